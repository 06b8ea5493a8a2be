#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdflib/pdf_fixtures.h"
#include "pdflib/pdflib_loader.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using ::testing::HasSubstr;
using testing::Pdf;
using testing::RunCommand;
using testing::RunReader;
using testing::ScopedTempDir;

struct Word {
  double x;
  double y;
  std::string text;
};

struct TextPage {
  const char* name;
  const char* fontName;            // handed to PDF_findfont, with a byte order mark in front
  const char* encoding;            // the font's CMap as pdffonts lists it
  std::vector<Word> words;         // shown one by one, each at its own position
  std::vector<const char*> lines;  // what the readers must extract, one entry per line
};

void PrintTo(const TextPage& page, std::ostream* os) {
  *os << page.name;
}

const std::vector<TextPage>& TextPages() {
  static const std::vector<TextPage> pages = {
      {"Chinese",
       "宋体",
       "UniGB-UTF16-H",
       {{72, 700, "扫描文档"}, {180, 700, "识别结果"}, {72, 650, "中文"}},
       {"扫描文档 识别结果", "中文"}},
      {"Korean",
       "Batang",
       "UniKS-UTF16-H",
       {{72, 700, "한국어"}, {156, 700, "텍스트"}, {72, 650, "인식"}},
       {"한국어 텍스트", "인식"}},
      {"LatinWithTheChineseFont",
       "宋体",
       "UniGB-UTF16-H",
       {{72, 700, "Quick"}, {160, 700, "brown"}, {250, 700, "fox,"}, {72, 650, "jumps!"}},
       {"Quick brown fox,", "jumps!"}},
      {"CyrillicWithTheChineseFont",
       "宋体",
       "UniGB-UTF16-H",
       {{72, 700, "История"}, {192, 700, "печати,"}, {72, 650, "Ёлка"}},
       {"История печати,", "Ёлка"}},
      {"GreekAndCyrillicWithTheKoreanFont",
       "Batang",
       "UniKS-UTF16-H",
       {{72, 700, "Σοφια"}, {152, 700, "и"}, {180, 700, "ёж"}},
       {"Σοφια и ёж"}},
  };
  return pages;
}

// Writes one page with the words in the given colour (red) or invisible (text rendering 3).
std::string WriteTextPage(const TextPage& page, bool red, const ScopedTempDir& dir) {
  const std::string path = dir.File("text.pdf");
  auto p = testing::BeginDocument(path);
  const auto& pdf = Pdf();
  EXPECT_EQ(pdf.BeginPage(p.get(), 595, 842, ""), 1);
  if (!red) {
    EXPECT_EQ(pdf.SetValue(p.get(), "textrendering", 3), 1);
  }
  const std::string fontName = std::string("\xEF\xBB\xBF") + page.fontName;
  const int font = pdf.FindFont(p.get(), fontName.c_str(), "unicode", 0);
  EXPECT_GE(font, 0) << pdf.ErrorMessage(p.get());
  for (const Word& word : page.words) {
    if (red) {
      EXPECT_EQ(pdf.SetColor(p.get(), "fill", "rgb", 1, 0, 0, 0), 1);
    }
    EXPECT_EQ(pdf.SetFont(p.get(), font, 24), 1);
    EXPECT_EQ(pdf.SetTextPos(p.get(), word.x, word.y), 1);
    EXPECT_EQ(pdf.Show(p.get(), ("\xEF\xBB\xBF" + word.text).c_str()), 1)
        << pdf.ErrorMessage(p.get());
  }
  EXPECT_EQ(pdf.EndPage(p.get(), ""), 1);
  EXPECT_EQ(pdf.EndDocument(p.get(), ""), 1);
  return path;
}

// Lines of text with their blanks squeezed; empty lines and the readers' own warnings about
// their build (MuPDF: "warning: ICC support is not available") dropped.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : '\n';
    if (c == '\n' || c == '\f') {
      while (!line.empty() && line.back() == ' ') {
        line.pop_back();
      }
      if (!line.empty() && line.rfind("warning: ", 0) != 0) {
        lines.push_back(line);
      }
      line.clear();
    } else if (c != ' ' || (!line.empty() && line.back() != ' ')) {
      line += c;
    }
  }
  return lines;
}

class TextLayer : public ::testing::TestWithParam<TextPage> {};

TEST_P(TextLayer, PopplerAndMupdfExtractTheWordsExactly) {
  const TextPage& page = GetParam();
  const ScopedTempDir dir;
  const std::string path = WriteTextPage(page, false, dir);
  EXPECT_EQ(RunCommand({"qpdf", "--check", path}).exitCode, 0);
  const std::vector<std::string> expected(page.lines.begin(), page.lines.end());
  EXPECT_EQ(Lines(RunReader({"pdftotext", "-layout", path, "-"})).size(), expected.size());
  EXPECT_EQ(Lines(RunReader({"pdftotext", path, "-"})), expected);
  EXPECT_EQ(Lines(RunReader({"mutool", "draw", "-q", "-F", "txt", path})), expected);
}

TEST_P(TextLayer, FontIsANonEmbeddedCidFontWithAToUnicodeMap) {
  const TextPage& page = GetParam();
  const ScopedTempDir dir;
  const std::string fonts = RunReader({"pdffonts", WriteTextPage(page, false, dir)});
  EXPECT_THAT(fonts, HasSubstr("CID Type 0"));
  EXPECT_THAT(fonts, HasSubstr(std::string(page.encoding) + "    no  no  yes"));
}

INSTANTIATE_TEST_SUITE_P(Pdflib, TextLayer, ::testing::ValuesIn(TextPages()),
                         [](const auto& info) { return std::string(info.param.name); });

// Counts pixels of a 72 dpi rendering that are clearly red and clearly not white.
struct InkCount {
  std::size_t red = 0;
  std::size_t any = 0;
};

InkCount CountInk(const std::string& pdfPath, const ScopedTempDir& dir) {
  RunReader({"pdftoppm", "-r", "72", "-singlefile", pdfPath, dir.File("render")});
  const testing::Raster raster = testing::ReadPnm(dir.File("render.ppm"));
  InkCount count;
  for (std::size_t i = 0; i + 2 < raster.samples.size(); i += 3) {
    const int r = raster.samples[i];
    const int g = raster.samples[i + 1];
    const int b = raster.samples[i + 2];
    count.red += r > 200 && g < 80 && b < 80;
    count.any += r < 240 || g < 240 || b < 240;
  }
  return count;
}

TEST(TextVisibility, RedTextIsDrawnInRedAndInvisibleTextIsNotDrawnButStillExtracted) {
  const TextPage& page = TextPages().front();
  const ScopedTempDir dir;
  const InkCount red = CountInk(WriteTextPage(page, true, dir), dir);
  EXPECT_GT(red.red, 500u);
  // Apart from anti-aliased edges, everything drawn is red.
  EXPECT_GT(red.red * 2, red.any);

  const std::string invisiblePath = WriteTextPage(page, false, dir);
  EXPECT_EQ(CountInk(invisiblePath, dir).any, 0u);
  EXPECT_THAT(RunReader({"pdftotext", invisiblePath, "-"}), HasSubstr("扫描文档"));
}

TEST(TextVisibility, ShowAdvancesTheTextPosition) {
  const ScopedTempDir dir;
  const std::string path = dir.File("advance.pdf");
  auto p = testing::BeginDocument(path);
  const auto& pdf = Pdf();
  ASSERT_EQ(pdf.BeginPage(p.get(), 595, 842, ""), 1);
  const int font = pdf.FindFont(p.get(), "宋体", "unicode", 0);
  ASSERT_EQ(pdf.SetFont(p.get(), font, 20), 1);
  ASSERT_EQ(pdf.SetTextPos(p.get(), 72, 700), 1);
  ASSERT_EQ(pdf.Show(p.get(), "前半"), 1);
  ASSERT_EQ(pdf.Show(p.get(), "后半"), 1);
  ASSERT_EQ(pdf.EndPage(p.get(), ""), 1);
  ASSERT_EQ(pdf.EndDocument(p.get(), ""), 1);
  // The second piece starts where the first ended (two full-width characters of 20 points), so
  // readers see one word at 72..152.
  const std::string bbox = RunReader({"pdftotext", "-bbox", path, "-"});
  EXPECT_THAT(bbox, HasSubstr("xMin=\"72.000000\""));
  EXPECT_THAT(bbox, HasSubstr("xMax=\"152.000000\""));
  EXPECT_THAT(bbox, HasSubstr(">前半后半<"));
}

TEST(TextVisibility, HorizontalScalingStretchesTheAdvanceThatStringWidthMeasures) {
  const ScopedTempDir dir;
  const std::string path = dir.File("scaled.pdf");
  auto p = testing::BeginDocument(path);
  const auto& pdf = Pdf();
  const int font = pdf.FindFont(p.get(), "宋体", "unicode", 0);
  // Declared widths: a full em for Han, the glyphs' own for ASCII (A 718, V 714) and Cyrillic
  // (М 975, и 701, р 638).
  EXPECT_DOUBLE_EQ(pdf.StringWidth(p.get(), "前半", 0, font, 20), 40);
  EXPECT_DOUBLE_EQ(pdf.StringWidth(p.get(),
                                   "\xEF\xBB\xBF"
                                   "AVx",
                                   2 + 3, font, 10),
                   14.32);
  EXPECT_DOUBLE_EQ(pdf.StringWidth(p.get(), "Мир", 0, font, 10), 23.14);
  EXPECT_EQ(pdf.StringWidth(p.get(), "a", 0, font + 1, 10), -1);
  EXPECT_EQ(pdf.StringWidth(p.get(), "a", 0, font, 0), -1);

  ASSERT_EQ(pdf.BeginPage(p.get(), 595, 842, ""), 1);
  for (const double refused : {0.0, -50.0, 10001.0}) {
    EXPECT_EQ(pdf.SetValue(p.get(), "horizscaling", refused), -1) << refused;
  }
  ASSERT_EQ(pdf.SetFont(p.get(), font, 20), 1);
  ASSERT_EQ(pdf.SetValue(p.get(), "horizscaling", 50), 1);
  ASSERT_EQ(pdf.SetTextPos(p.get(), 72, 700), 1);
  ASSERT_EQ(pdf.Show(p.get(), "前半"), 1);
  ASSERT_EQ(pdf.Show(p.get(), "后半"), 1);
  // Text objects after it are scaled only as far as it is set again.
  ASSERT_EQ(pdf.SetValue(p.get(), "horizscaling", 100), 1);
  ASSERT_EQ(pdf.SetTextPos(p.get(), 72, 600), 1);
  ASSERT_EQ(pdf.Show(p.get(), "全宽字"), 1);
  ASSERT_EQ(pdf.EndPage(p.get(), ""), 1);
  ASSERT_EQ(pdf.EndDocument(p.get(), ""), 1);
  // Four characters at half of 20 points each end at 112; three at full width at 132.
  const std::string bbox = RunReader({"pdftotext", "-bbox", path, "-"});
  EXPECT_THAT(bbox, HasSubstr("xMax=\"112.000000\" yMax=\"144.400000\">前半后半<"));
  EXPECT_THAT(bbox, HasSubstr("xMax=\"132.000000\" yMax=\"244.400000\">全宽字<"));
}

}  // namespace
}  // namespace pagefold
