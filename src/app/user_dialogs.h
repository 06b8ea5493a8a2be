#pragma once

#include <exception>
#include <string>
#include <vector>

#include "app/folder_memory.h"

namespace pagefold::app {

// Every question and announcement the main window puts to the user. The program answers them
// with real dialogs; tests answer them in code.
class UserDialogs {
 public:
  virtual ~UserDialogs() = default;
  // OpenImageEnDialog1: one image file, or empty when cancelled.
  virtual std::string OpenImageFile() = 0;
  // OpenImageEnDialog2: several image files, in the order the dialog gives them.
  virtual std::vector<std::string> OpenImageFiles() = 0;
  // SaveImageEnDialog1: the multi-page TIFF to write, or empty when cancelled.
  virtual std::string SaveTiffFile() = 0;
  // A folder ending in "/", or empty when cancelled.
  virtual std::string ChooseFolder(const std::string& title, bool newStyle) = 0;
  virtual void ShowNotice(const std::string& text) = 0;
  // A question answered with 是 or 否; true for 是.
  virtual bool Confirm(const std::string& question) = 0;
  // The box of an error that ended an action.
  virtual void ShowError(const std::string& message) = 0;
};

// The real dialogs, owned by the active window. Each opens in the folder where the last one of
// its kind found or put something (folder_memory.h): the image dialogs and the classic folder
// chooser (the images' folder) in the image folder, the new-style folder chooser (where the PDFs
// go) in the PDF folder, the TIFF dialog in the TIFF folder.
class QtUserDialogs : public UserDialogs {
 public:
  // An empty path means the settings file beside the program.
  explicit QtUserDialogs(std::string settingsPath = {});

  std::string OpenImageFile() override;
  std::vector<std::string> OpenImageFiles() override;
  std::string SaveTiffFile() override;
  std::string ChooseFolder(const std::string& title, bool newStyle) override;
  void ShowNotice(const std::string& text) override;
  bool Confirm(const std::string& question) override;
  void ShowError(const std::string& message) override;

 private:
  void Remember(FolderKind kind, const std::string& folder);

  std::string settingsPath_;
};

}  // namespace pagefold::app

namespace pagefold::app {

// Runs an action the user started; an error that ends it is shown in the error box, so that no
// exception reaches the event loop.
template <typename Action>
void RunGuarded(UserDialogs& dialogs, Action&& action) {
  try {
    action();
  } catch (const std::exception& error) {
    dialogs.ShowError(error.what());
  }
}

}  // namespace pagefold::app
