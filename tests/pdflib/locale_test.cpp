/*
 * Writes PDFs while the process runs under a decimal-comma locale and under a Turkish locale, and
 * checks that numbers in the file and option keywords are unaffected. A scoped class swaps the
 * process-wide C locale for one test and restores the previous one. Each test first proves the
 * locale really behaves differently, then builds a document and checks it with qpdf, pdfinfo,
 * pdfimages and the raw bytes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <string>

#include "pdflib/pdf_fixtures.h"
#include "pdflib/pdflib_loader.h"
#include "support/test_support.h"

// The locale is global to the process, so these cases have a test program of their own.
namespace pagefold {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::Pdf;
using testing::RunReader;
using testing::ScopedTempDir;

// Sets the whole locale of the process for the lifetime of the object.
class ScopedLocale {
 public:
  // setlocale's returned name may be overwritten by the next call, so it is copied into a string
  // before the locale is changed.
  explicit ScopedLocale(const char* name) : previous_(std::setlocale(LC_ALL, nullptr)) {
    // A locale that is not installed makes setlocale return null and leaves the locale as it was;
    // Active then lets the test skip.
    active_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  // Restores even when the change failed, which then sets the same locale again.
  ~ScopedLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
  // A copy would restore the old locale a second time.
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

  bool Active() const { return active_; }

 private:
  std::string previous_;
  bool active_ = false;
};

TEST(PdflibLocale, DecimalCommaLocaleChangesNeitherTheFileNorTheOptions) {
  const ScopedLocale german("de_DE.UTF-8");
  if (!german.Active()) {
    GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed (scripts/install-packages.sh test)";
  }
  // Guards the test's premise: if printf still wrote 0.5, the locale would prove nothing.
  char formatted[16];
  std::snprintf(formatted, sizeof formatted, "%.1f", 0.5);
  ASSERT_STREQ(formatted, "0,5") << "the locale does not write decimal commas";

  const ScopedTempDir dir;
  const std::string tiff = dir.File("page.tif");
  testing::WriteG4Tiff(tiff, testing::PatternBitmap(64, 48), {});
  const std::string path = dir.File("german.pdf");
  auto p = testing::BeginDocument(path);
  const auto& pdf = Pdf();
  ASSERT_EQ(pdf.BeginPage(p.get(), 595.2, 841.92, ""), 1) << pdf.ErrorMessage(p.get());
  const int image = pdf.LoadImage(p.get(), "TIFF", tiff.c_str(), 0, "");
  ASSERT_GE(image, 0) << pdf.ErrorMessage(p.get());
  // 64 pixels at 150.5 dpi are 30.618 points, halved by scale to 15.30897, and 48 pixels give
  // 11.481728. These are the cm values checked below, which pdfimages reports as 301 pixels per
  // inch.
  ASSERT_EQ(pdf.FitImage(p.get(), image, 10.5, 20.25, "scale=0.5 dpi=150.5"), 1)
      << pdf.ErrorMessage(p.get());
  const int font = pdf.FindFont(p.get(), "宋体", "unicode", 0);
  ASSERT_GE(font, 0) << pdf.ErrorMessage(p.get());
  ASSERT_EQ(pdf.SetFont(p.get(), font, 10.5), 1);
  ASSERT_EQ(pdf.SetColor(p.get(), "fill", "gray", 0.25, 0, 0, 0), 1);
  ASSERT_EQ(pdf.SetTextPos(p.get(), 30.5, 40.75), 1);
  ASSERT_EQ(pdf.Show(p.get(), "Text"), 1);
  ASSERT_EQ(pdf.EndPage(p.get(), ""), 1);
  // The second page takes its size from the image: 64 / 150.5 inch wide at twice 72 units/inch.
  ASSERT_EQ(pdf.BeginPage(p.get(), 100.25, 200.75, "userunit=0.5"), 1) << pdf.ErrorMessage(p.get());
  // Two dpi values, horizontal then vertical: 48 pixels at 301 dpi are 11.48 points, or 22.9635
  // units of 0.5 point.
  ASSERT_EQ(pdf.FitImage(p.get(), image, 0, 0, "adjustpage dpi={150.5 301}"), 1)
      << pdf.ErrorMessage(p.get());
  ASSERT_EQ(pdf.EndPage(p.get(), ""), 1);
  ASSERT_EQ(pdf.EndDocument(p.get(), ""), 1) << pdf.ErrorMessage(p.get());

  const auto check = testing::RunCommand({"qpdf", "--check", path});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const std::string info = RunReader({"pdfinfo", "-f", "1", "-l", "2", path});
  EXPECT_THAT(info, HasSubstr("Page    1 size:  595.2 x 841.92 pts"));
  EXPECT_THAT(info, HasSubstr("Page    2 size:  61.2359 x 22.9635 pts"));
  // 150.5 dpi at half the size shows as 301 pixels per inch.
  EXPECT_THAT(RunReader({"pdfimages", "-list", path}), HasSubstr("   301   301 "));

  const std::string bytes = testing::ReadFileBytes(path);
  EXPECT_THAT(bytes, HasSubstr("/MediaBox[0 0 595.2 841.92]"));
  EXPECT_THAT(bytes, HasSubstr("/UserUnit 0.5/"));
  const std::string expanded = dir.File("expanded.pdf");
  RunReader({"qpdf", "--qdf", "--object-streams=disable", path, expanded});
  const std::string content = testing::ReadFileBytes(expanded);
  EXPECT_THAT(content, HasSubstr("q 15.30897 0 0 11.481728 10.5 20.25 cm"));
  EXPECT_THAT(content, HasSubstr("0.25 g"));
  EXPECT_THAT(content, HasSubstr(" 10.5 Tf 0 Tr 100 Tz 30.5 40.75 Td "));
  // No number anywhere in the expanded file may be written with a comma.
  EXPECT_THAT(content, Not(HasSubstr(",5")));
}

TEST(PdflibLocale, TurkishCaseMappingChangesNoKeyword) {
  const ScopedLocale turkish("tr_TR.ISO-8859-9");
  if (!turkish.Active()) {
    GTEST_SKIP() << "the locale tr_TR.ISO-8859-9 is not installed "
                    "(scripts/install-packages.sh test)";
  }
  // In this locale toupper('i') is not plain I, so case folding through the locale would break
  // keywords containing I, such as USERUNIT, DPI and FITMETHOD.
  ASSERT_NE(std::toupper('i'), 'I') << "the locale maps i to I";

  const ScopedTempDir dir;
  const std::string tiff = dir.File("page.tif");
  testing::WriteG4Tiff(tiff, testing::PatternBitmap(600, 300), {});
  const std::string path = dir.File("turkish.pdf");
  auto p = testing::BeginDocument(path);
  const auto& pdf = Pdf();
  // Upper-case option keywords here, and a lower-case image type below, must still be recognised.
  ASSERT_EQ(pdf.BeginPage(p.get(), 595, 842, "USERUNIT=1"), 1) << pdf.ErrorMessage(p.get());
  const int image = pdf.LoadImage(p.get(), "tiff", tiff.c_str(), 0, "");
  ASSERT_GE(image, 0) << pdf.ErrorMessage(p.get());
  ASSERT_EQ(pdf.FitImage(p.get(), image, 0, 0, "ADJUSTPAGE DPI=300 FITMETHOD=MEET"), 1)
      << pdf.ErrorMessage(p.get());
  ASSERT_EQ(pdf.EndPage(p.get(), ""), 1);
  ASSERT_EQ(pdf.EndDocument(p.get(), ""), 1) << pdf.ErrorMessage(p.get());
  const auto check = testing::RunCommand({"qpdf", "--check", path});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  // 600 and 300 pixels at 300 dpi are 2 x 1 inches, which is 144 x 72 points.
  EXPECT_THAT(RunReader({"pdfinfo", path}), HasSubstr("Page size:       144 x 72 pts"));
}

}  // namespace
}  // namespace pagefold
