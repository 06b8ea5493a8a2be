/*
 * Builds the multi-page TIFF page: a bar of tool buttons above a splitter, with the file list on
 * the left and the preview pane on the right. Every button and both list signals run their member
 * function through RunGuarded with the page's dialogs. List edits block the list's signals and
 * then decide for themselves whether to preview, so a move never reloads the image and a removal
 * loads it once. Build passes the listed paths in list order to BuildMultipageTiff, with callbacks
 * that drive the shared progress window, and closes that window whether the build succeeds or
 * fails.
 */
#include "app/tiff_tool_page.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "app/button_icons.h"
#include "app/position_splitter.h"
#include "app/preview_pane.h"
#include "app/progress_window.h"
#include "app/user_dialogs.h"
#include "tifftool/multipage_tiff.h"
#include "util/path_text.h"

namespace pagefold::app {
namespace {

constexpr int kListWidth = 297;

// One bar step per listed file, with the file as the detail line.
void TiffProgressStart(int fileCount) {
  // The bar's maximum is the file count, so with 4 files each step adds 25%. A count of 0 shows
  // nothing, because the minimum count is 1.
  ShowProgress("正在处理,请稍等", 1, true, fileCount, std::string());
}

void TiffProgressStep(const std::string& source) {
  // −1, −1 moves the bar one step and keeps its maximum. Each step repaints the window and pumps
  // events twice, once for the bar and once for the detail line.
  StepProgress(true, -1, -1);
  SetProgressDetail(source, true);
}

}  // namespace

TiffToolPage::TiffToolPage(UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), buttonBar_(new QWidget(this)) {
  setObjectName(QStringLiteral("TabSheet3"));
  buttonBar_->setObjectName(QStringLiteral("RzPanel1"));
  auto* bar = new QHBoxLayout(buttonBar_);
  bar->setContentsMargins(4, 2, 4, 2);
  bar->setSpacing(2);
  const QSize arrowSize(20, 20);
  // The order of this array is the order on the bar and the order of the indices used for the
  // icons below.
  QToolButton* buttons[] = {
      AddButton("SpeedButton3", QStringLiteral("+"), QStringLiteral("添加图像文件"),
                &TiffToolPage::AddFiles),
      AddButton("SpeedButton4", QStringLiteral("-"), QStringLiteral("删除所选文件"),
                &TiffToolPage::RemoveSelected),
      AddButton("SpeedButton5", QString(), QStringLiteral("移到最前"), &TiffToolPage::MoveToTop),
      AddButton("SpeedButton6", QString(), QStringLiteral("上移"), &TiffToolPage::MoveUp),
      AddButton("SpeedButton7", QString(), QStringLiteral("下移"), &TiffToolPage::MoveDown),
      AddButton("SpeedButton8", QString(), QStringLiteral("移到最后"), &TiffToolPage::MoveToBottom),
      AddButton("SpeedButton9", QStringLiteral("生成"), QStringLiteral("生成多页TIFF文件"),
                &TiffToolPage::Build),
  };
  buttons[0]->setIcon(PlusIcon());
  buttons[1]->setIcon(MinusIcon());
  buttons[2]->setIcon(MoveIcon(true, true));
  buttons[3]->setIcon(MoveIcon(true, false));
  buttons[4]->setIcon(MoveIcon(false, false));
  buttons[5]->setIcon(MoveIcon(false, true));
  buttons[6]->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  buttons[6]->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  for (QToolButton* button : buttons) {
    button->setIconSize(arrowSize);
    button->setMinimumSize(28, 28);
    bar->addWidget(button);
  }
  bar->addStretch();

  splitter_ = new PositionSplitter(Qt::Horizontal, kListWidth, this);
  splitter_->setObjectName(QStringLiteral("RzSplitter1"));
  list_ = new QListWidget(splitter_);
  list_->setObjectName(QStringLiteral("ListBox1"));
  preview_ = new PreviewPane(splitter_);
  splitter_->setChildrenCollapsible(false);
  splitter_->setStretchFactor(1, 1);
  // Fires on every change of the current row that is not blocked, whether by keys or by mouse.
  connect(list_, &QListWidget::currentRowChanged, this,
          [this] { RunGuarded(dialogs_, [this] { PreviewSelected(); }); });
  // A click on another item has changed the current one already; only a click on the current
  // item whose preview is not shown loads it here.
  connect(list_, &QListWidget::itemClicked, this, [this](const QListWidgetItem* item) {
    if (item != previewed_ && item == list_->currentItem()) {
      RunGuarded(dialogs_, [this] { PreviewSelected(); });
    }
  });
  // The zoom keys work wherever the focus is on the page, in the list too.
  addActions(preview_->actions());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(buttonBar_);
  layout->addWidget(splitter_, 1);
}

QToolButton* TiffToolPage::AddButton(const char* name, const QString& caption, const QString& hint,
                                     void (TiffToolPage::*action)()) {
  auto* button = new QToolButton(buttonBar_);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(caption);
  button->setToolTip(hint);
  button->setAccessibleName(hint);
  button->setAutoRaise(true);
  // The pointer-to-member is captured by value, so each button calls its own action.
  connect(button, &QToolButton::clicked, this,
          [this, action] { RunGuarded(dialogs_, [this, action] { (this->*action)(); }); });
  return button;
}

std::vector<std::string> TiffToolPage::Files() const {
  std::vector<std::string> files;
  for (int row = 0; row < list_->count(); ++row) {
    files.push_back(list_->item(row)->text().toStdString());
  }
  return files;
}

void TiffToolPage::AddFiles() {
  const std::vector<std::string> chosen = dialogs_.OpenImageFiles();
  if (chosen.empty()) {
    return;
  }
  // Signals stay blocked while adding and while selecting row 0, so adding files loads no preview.
  const QSignalBlocker quiet(list_);
  for (const std::string& file : chosen) {
    list_->addItem(QString::fromStdString(file));
  }
  if (list_->currentRow() < 0) {
    list_->setCurrentRow(0);
  }
}

void TiffToolPage::RemoveSelected() {
  const int row = list_->currentRow();
  if (row < 0) {
    return;
  }
  {
    // One preview of the item selected at the end, not one of each item passed on the way.
    const QSignalBlocker quiet(list_);
    // takeItem hands the item to the caller; the unique_ptr deletes it at once.
    std::unique_ptr<QListWidgetItem>(list_->takeItem(row)).reset();
    // The selection goes back to the first row, not to the removed item's neighbour. An emptied
    // list gets no current row.
    list_->setCurrentRow(list_->count() > 0 ? 0 : -1);
  }
  // Runs after the blocker is gone and either previews row 0 or clears the pane.
  PreviewSelected();
}

// Callers make sure the current row exists and differs from the target. The item keeps its
// identity, so previewed_ still matches it. Moving row 1 to the bottom of 4 items: the target is
// 3, and insertItem(3) on the 3 remaining items appends it.
void TiffToolPage::MoveSelectedTo(int target) {
  const int row = list_->currentRow();
  const QSignalBlocker quiet(list_);
  list_->insertItem(target, list_->takeItem(row));
  list_->setCurrentRow(target);
}

void TiffToolPage::MoveToTop() {
  if (list_->currentRow() > 0) {
    MoveSelectedTo(0);
  }
}

void TiffToolPage::MoveUp() {
  if (list_->currentRow() > 0) {
    MoveSelectedTo(list_->currentRow() - 1);
  }
}

void TiffToolPage::MoveDown() {
  const int row = list_->currentRow();
  if (row >= 0 && row < list_->count() - 1) {
    MoveSelectedTo(row + 1);
  }
}

void TiffToolPage::MoveToBottom() {
  const int row = list_->currentRow();
  if (row >= 0 && row < list_->count() - 1) {
    MoveSelectedTo(list_->count() - 1);
  }
}

void TiffToolPage::Build() {
  if (list_->count() == 0) {
    return;
  }
  std::string output = dialogs_.SaveTiffFile();
  // An empty answer means the dialog was cancelled.
  if (output.empty()) {
    return;
  }
  // Only a name with no extension gets ".tif"; a name with any extension is kept as typed.
  if (FileExtOf(output).empty()) {
    output += ".tif";
  }
  try {
    BuildMultipageTiff(Files(), output, TiffProgressStart, TiffProgressStep);
  } catch (...) {
    CloseProgress();
    throw;
  }
  CloseProgress();
  // The notice is shown only after a build that did not throw.
  dialogs_.ShowNotice("生成完毕!");
}

void TiffToolPage::PreviewSelected() {
  // Cleared first, so a failed load leaves the pane empty.
  preview_->Clear();
  // Set before loading, so the item counts as previewed even when Load throws, and a click on it
  // does not retry.
  previewed_ = list_->currentItem();
  if (const QListWidgetItem* selected = list_->currentItem()) {
    preview_->Load(selected->text().toStdString());
  }
}

}  // namespace pagefold::app
