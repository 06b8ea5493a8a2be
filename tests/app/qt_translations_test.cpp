/*
 * Checks that installing Qt's own Chinese translations changes the texts of stock Qt widgets such
 * as dialog buttons and the file dialog.
 */
#include "app/qt_translations.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPushButton>

#include "app_test_support.h"

namespace pagefold {
namespace {

TEST(QtTranslations, StockDialogsSpeakChinese) {
  const QString file =
      QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm");
  // The test can only be run where the Qt translation file is installed, so it is skipped when
  // that file is absent.
  if (!QFileInfo::exists(file)) {
    GTEST_SKIP() << "Qt's translations are not installed: " << file.toStdString();
  }
  ASSERT_TRUE(app::InstallQtTranslations(*qApp));
  QDialogButtonBox buttons(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
  EXPECT_EQ(buttons.button(QDialogButtonBox::Open)->text().toStdString(), "打开");
  EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().toStdString(), "取消");
  // Any change to the file dialog's label shows that a QFileDialog translation is loaded, without
  // relying on its exact text.
  EXPECT_NE(QCoreApplication::translate("QFileDialog", "File &name:"),
            QStringLiteral("File &name:"));
}

}  // namespace
}  // namespace pagefold
