#pragma once

#include <QWidget>
#include <string>
#include <vector>

class QListWidget;
class QListWidgetItem;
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

  // The buttons "+", "-", to the top, up, down, to the bottom and "生成". "+" selects the first
  // file of a list that had no selection without loading its preview; "-" previews the file
  // selected after it, or clears the preview of the emptied list.
  void AddFiles();
  void RemoveSelected();
  void MoveToTop();
  void MoveUp();
  void MoveDown();
  void MoveToBottom();
  void Build();
  // What a change of the list's current item does, by the keys or the mouse, and a click on the
  // current item whose preview is not shown: previews the selected file.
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
  // The item whose file the preview was last loaded from, whether or not that succeeded; null
  // after "+" has selected an item without loading it.
  const QListWidgetItem* previewed_ = nullptr;
};

}  // namespace pagefold::app
