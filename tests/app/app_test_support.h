#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/progress_window.h"
#include "app/user_dialogs.h"

// What every test of the desktop program shares: one QApplication on the offscreen platform for
// the whole test program, and dialogs whose answers the test sets beforehand.
namespace pagefold::testing {

class QtEnvironment : public ::testing::Environment {
 public:
  // The offscreen platform with a desktop-sized screen, so that the whole window fits, and beside
  // it the smallest screen the window is made for (kSmallScreen).
  void SetUp() override {
    const std::filesystem::path config =
        std::filesystem::temp_directory_path() /
        ("pagefold-offscreen-" + std::to_string(getpid()) + ".json");
    std::ofstream(config) << R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1600,)"
                             R"( "height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96,)"
                             R"( "dpr": 1},)"
                             R"( {"name": "small", "x": 1600, "y": 0, "width": 1024,)"
                             R"( "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96,)"
                             R"( "dpr": 1}]})";
    configFile_ = config;
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 0);
    application_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override {
    app::CloseProgress();
    application_.reset();
    std::filesystem::remove(configFile_);
  }

 private:
  int argc_ = 1;
  char name_[16] = "pagefold_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> application_;
  std::filesystem::path configFile_;
};

// The name of the 1024 x 768 screen.
inline constexpr const char* kSmallScreen = "small";

// gtest owns the environments it is given.
inline ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Answers every question with what the test put in beforehand and records what was shown.
class ScriptedDialogs : public app::UserDialogs {
 public:
  std::string OpenImageFile() override {
    ++opened;
    return imageFile;
  }
  std::vector<std::string> OpenImageFiles() override {
    ++opened;
    return imageFiles;
  }
  std::string SaveTiffFile() override {
    ++opened;
    return tiffFile;
  }
  std::string ChooseFolder(const std::string& title, bool newStyle) override {
    ++opened;
    folderQuestions.push_back(title + (newStyle ? " (new)" : " (classic)"));
    if (folders.empty()) {
      return {};
    }
    std::string folder = folders.front();
    folders.erase(folders.begin());
    return folder;
  }
  void ShowNotice(const std::string& text) override { notices.push_back(text); }
  bool Confirm(const std::string& question) override {
    questions.push_back(question);
    return confirm;
  }
  void ShowError(const std::string& message) override { errors.push_back(message); }

  std::string imageFile;
  std::vector<std::string> imageFiles;
  std::string tiffFile;
  std::vector<std::string> folders;  // the answers to the folder questions, in order
  bool confirm = true;               // the answer to every yes-or-no question

  int opened = 0;  // dialogs opened
  std::vector<std::string> folderQuestions;
  std::vector<std::string> notices;
  std::vector<std::string> questions;
  std::vector<std::string> errors;
};

}  // namespace pagefold::testing
