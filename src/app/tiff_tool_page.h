#pragma once

#include <QWidget>
#include <string>
#include <vector>

class QListWidget;
class QToolButton;

namespace pagefold::app {

class PositionSplitter;
class PreviewPane;
class UserDialogs;

// The page "生成多页TIFF工具" (TabSheet3): a list of image files to put in order, a preview of
// the selected one, and "生成", which writes them all as the pages of one TIFF.
class TiffToolPage : public QWidget {
  Q_OBJECT

 public:
  TiffToolPage(UserDialogs& dialogs, QWidget* parent);

  QListWidget* List() const { return list_; }
  PreviewPane* Preview() const { return preview_; }
  std::vector<std::string> Files() const;

  // The buttons "+", "-", to the top, up, down, to the bottom and "生成". Changing the selection
  // from here does not load the preview; only the user's own choice in the list does.
  void AddFiles();
  void RemoveSelected();
  void MoveToTop();
  void MoveUp();
  void MoveDown();
  void MoveToBottom();
  void Build();
  // What the user's choice of a list item does: previews the selected file.
  void PreviewSelected();

 private:
  QToolButton* AddButton(const char* name, const QString& caption, const QString& hint,
                         void (TiffToolPage::*action)());
  void MoveSelectedTo(int row);

  UserDialogs& dialogs_;
  QWidget* buttonBar_;
  PositionSplitter* splitter_;
  QListWidget* list_;
  PreviewPane* preview_;
};

}  // namespace pagefold::app
