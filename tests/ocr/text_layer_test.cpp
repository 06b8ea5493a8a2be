#include "engine/ocr_text_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>

#include "ocr_test_support.h"
#include "store/deployment.h"
#include "util/error.h"
#include "util/utf.h"

namespace pagefold {
namespace {

using testing::ReadFileBytes;
using testing::RunCommand;
using testing::ScopedTempDir;

// One piece of text as the page's content stream shows it.
struct ShownText {
  double fontSize = 0;
  int renderingMode = 0;
  double scaling = 0;  // percent
  double x = 0;
  double y = 0;
  std::string text;  // UTF-8
};

std::string FromUtf16BigEndianHex(const std::string& hex) {
  std::u16string units;
  for (std::size_t i = 0; i + 4 <= hex.size(); i += 4) {
    units += static_cast<char16_t>(std::stoi(hex.substr(i, 4), nullptr, 16));
  }
  return Utf16ToUtf8(units);
}

// Writes a one-page PDF (595 x 842 points) whose text layer comes from `layout`, and reads back
// what its content stream shows.
class TextLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PAGEFOLD_REQUIRE_PROGRAMS("qpdf", "pdffonts");
    setenv("XDG_DATA_HOME", dir_.File("data").c_str(), 1);
    ToolDeployment tools;
    pdf_ = &LoadPdfLibrary(tools.DeployPdfLibrary());
  }

  void WritePage(const std::string& layout, int language, bool red, int resolution) {
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(layout.c_str()));
    PdfHandle* p = pdf_->PDF_new();
    pdf_->PDF_set_parameter(p, "errorpolicy", "return");
    PdfBeginDocument(*pdf_, p, dir_.File("page.pdf"), "");
    pdf_->PDF_begin_page_ext(p, 595, 842, "");
    try {
      PlaceOcrTextLayer(*pdf_, p, document, language, red, 72.0 / resolution, 842);
    } catch (...) {
      PdfDeleteQuietly(*pdf_, p);
      throw;
    }
    pdf_->PDF_end_page_ext(p, "");
    pdf_->PDF_end_document(p, "");
    PdfDeleteQuietly(*pdf_, p);
    const auto expanded =
        RunCommand({"qpdf", "--qdf", "--object-streams=disable", "--normalize-content=n",
                    dir_.File("page.pdf"), dir_.File("expanded.pdf")});
    ASSERT_EQ(expanded.exitCode, 0) << expanded.output;
    content_ = ReadFileBytes(dir_.File("expanded.pdf"));
  }

  std::vector<ShownText> Shown() const {
    static const std::regex kText(
        R"(BT /F\d+ ([-0-9.]+) Tf (\d) Tr ([-0-9.]+) Tz ([-0-9.]+) ([-0-9.]+) Td <([0-9A-Fa-f]*)> Tj ET)");
    std::vector<ShownText> shown;
    for (std::sregex_iterator it(content_.begin(), content_.end(), kText), end; it != end; ++it) {
      const std::smatch& m = *it;
      shown.push_back({std::stod(m[1]), std::stoi(m[2]), std::stod(m[3]), std::stod(m[4]),
                       std::stod(m[5]), FromUtf16BigEndianHex(m[6])});
    }
    return shown;
  }

  std::string Fonts() const { return RunCommand({"pdffonts", dir_.File("page.pdf")}).output; }

  ScopedTempDir dir_;
  const PdfEntryPoints* pdf_ = nullptr;
  std::string content_;
};

struct PlacementCase {
  int resolution;     // dpi of the frame
  std::string scale;  // the Bl_bz element, or empty for none
  int lineTop;        // the line's extent from two words: the first word's top ...
  int lineBottom;     // ... and the second word's bottom
  int wordLeft;       // left of the first word, with the Area at Left 10, Top 20
  double fontSize;    // expected
  double x;           // expected for the first word
  double y;           // expected for both words
};

class PlacementTest : public TextLayerTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementTest, LineSharesBaselineAndSizeFromItsExtent) {
  const PlacementCase& c = GetParam();
  const std::string layout =
      "<Data>" + c.scale + "<Area Left='10' Top='20'>" + "<Word RegionId='5' Left='" +
      std::to_string(c.wordLeft) + "' Top='" + std::to_string(c.lineTop) + "' Bottom='" +
      std::to_string(c.lineBottom - 1) + "' Text='one'/><Word RegionId='5' Left='400' Top='" +
      std::to_string(c.lineTop + 1) + "' Bottom='" + std::to_string(c.lineBottom) +
      "' Text='two'/></Area></Data>";
  WritePage(layout, 2, false, c.resolution);
  const std::vector<ShownText> shown = Shown();
  ASSERT_EQ(shown.size(), 3u) << content_;
  for (const ShownText& text : shown) {
    EXPECT_NEAR(text.fontSize, c.fontSize, 1e-3);
    EXPECT_NEAR(text.y, c.y, 1e-3);
    EXPECT_EQ(text.renderingMode, 3);
  }
  EXPECT_NEAR(shown[0].x, c.x, 1e-3);
  EXPECT_EQ(shown[0].text, "one");
  EXPECT_EQ(shown[1].text, " ");
  EXPECT_EQ(shown[2].text, "two");
}

INSTANTIATE_TEST_SUITE_P(
    Scales, PlacementTest,
    ::testing::Values(
        // 0.24 pt per pixel: size 50 x 0.24, x = 55 x 0.24; without a baseline the words stand
        // on the line's bottom: y = 842 - Trunc(120 x 0.24) - 12 + 1
        PlacementCase{300, "", 100, 150, 45, 12, 13.2, 803},
        // a factor of 0.5 doubles the scale
        PlacementCase{300, "<Bl_bz>0.5</Bl_bz>", 100, 150, 45, 24, 26.4, 762},
        // 10 pixels at 300 dpi are 2.4 points: the size is raised to 3, the position is not
        PlacementCase{300, "", 100, 110, 45, 3, 13.2, 812.6},
        // 1000 pixels at 72 dpi are 1000 points: the size is lowered to 200
        PlacementCase{72, "", 0, 1000, 0, 200, 10, -177}));

// Each word takes the extent of all words of its region, also when its region comes after a
// higher one.
TEST_F(TextLayerTest, RegionAfterAHigherOneKeepsItsExtent) {
  WritePage(
      "<Data><Area Left='0' Top='20'>"
      "<Word RegionId='0' Left='100' Top='100' Bottom='150' Text='one'/>"
      "<Word RegionId='2' Left='100' Top='300' Bottom='350' Text='two'/>"
      "<Word RegionId='1' Left='100' Top='200' Bottom='250' Text='three'/>"
      "</Area></Data>",
      2, false, 300);
  const std::vector<ShownText> shown = Shown();
  ASSERT_EQ(shown.size(), 3u) << content_;
  // 0.24 pt per pixel: size 50 x 0.24, y = 842 - Trunc((20 + top) x 0.24) - 12 + 1
  const std::pair<const char*, double> expected[] = {{"one", 803}, {"two", 755}, {"three", 779}};
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].text, expected[i].first);
    EXPECT_NEAR(shown[i].fontSize, 12, 1e-3) << shown[i].text;
    EXPECT_NEAR(shown[i].y, expected[i].second, 1e-3) << shown[i].text;
  }
}

// One loose box (a Han character's may reach far above its line) widens the region's extent but
// not the line height the recogniser measured, which sizes the words where it is given.
TEST_F(TextLayerTest, TheRecognisersLineHeightSizesTheWordsOfALineWithALooseBox) {
  WritePage(
      "<Data><Area Left='0' Top='0'>"
      "<Word RegionId='0' Left='100' Top='20' Bottom='150' Baseline='140' LineHeight='50' "
      "Text='港'/>"
      "<Word RegionId='0' Left='160' Top='100' Bottom='150' Baseline='140' LineHeight='50' "
      "Text='区'/>"
      "<Word RegionId='1' Left='100' Top='200' Bottom='250' Baseline='240' LineHeight='60' "
      "Text='市'/>"
      "</Area></Data>",
      0, true, 300);
  const std::vector<ShownText> shown = Shown();
  ASSERT_EQ(shown.size(), 3u) << content_;
  // 0.24 pt per pixel: the line height of 50 pixels gives 12 points, not the 130 pixels of the
  // first region's boxes; the second region's boxes are not loose and keep their 50 pixels.
  for (const ShownText& text : shown) {
    EXPECT_NEAR(text.fontSize, 12, 1e-3) << text.text;
  }
  EXPECT_NEAR(shown[0].y, 842 - 140 * 0.24, 1e-3);
}

// The lines of a paragraph share the median of their heights, so that readers see one block of
// even lines; a line of no paragraph keeps its own.
TEST_F(TextLayerTest, LinesOfAParagraphShareTheMedianHeight) {
  WritePage(
      "<Data><Area Left='0' Top='0'>"
      "<Word RegionId='0' ParagraphId='0' Left='100' Top='100' Bottom='150' Text='one'/>"
      "<Word RegionId='1' ParagraphId='0' Left='100' Top='160' Bottom='220' Text='two'/>"
      "<Word RegionId='2' ParagraphId='0' Left='100' Top='230' Bottom='285' Text='three'/>"
      "<Word RegionId='3' Left='100' Top='300' Bottom='340' Text='four'/>"
      "</Area></Data>",
      2, false, 300);
  const std::vector<ShownText> shown = Shown();
  ASSERT_EQ(shown.size(), 4u) << content_;
  // 0.24 pt per pixel: the median of 50, 60 and 55 pixels for the paragraph, 40 for the last.
  const std::pair<const char*, double> expected[] = {
      {"one", 13.2}, {"two", 13.2}, {"three", 13.2}, {"four", 9.6}};
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].text, expected[i].first);
    EXPECT_NEAR(shown[i].fontSize, expected[i].second, 1e-3) << shown[i].text;
  }
}

TEST_F(TextLayerTest, RedTextIsVisibleAndInvisibleTextSetsNoColour) {
  const std::string layout =
      "<Data><Area Left='0' Top='0'><Word RegionId='0' Left='100' "
      "Top='100' Bottom='150' Text='Proof'/></Area></Data>";
  WritePage(layout, 2, true, 300);
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].renderingMode, 0);
  EXPECT_NE(content_.find("1 0 0 rg"), std::string::npos);

  WritePage(layout, 2, false, 300);
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].renderingMode, 3);
  EXPECT_EQ(content_.find(" rg"), std::string::npos);
}

struct ScriptCase {
  int language;
  const char* baseFont;            // what pdffonts lists
  std::vector<std::string> words;  // one region, in order
  std::vector<std::string> shown;  // the texts shown for them
};

class ScriptTest : public TextLayerTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(ScriptTest, WordsKeepEveryCharacterAndSpacedScriptsGetSpaces) {
  std::string layout = "<Data><Area Left='0' Top='0'>";
  int left = 100;
  for (const std::string& word : GetParam().words) {
    layout += "<Word RegionId='0' Left='" + std::to_string(left) +
              "' Top='100' Bottom='150' Text='" + word + "'/>";
    left += 300;
  }
  layout += "</Area></Data>";
  WritePage(layout, GetParam().language, false, 300);
  std::vector<std::string> shown;
  for (const ShownText& text : Shown()) {
    shown.push_back(text.text);
  }
  EXPECT_EQ(shown, GetParam().shown);
  EXPECT_NE(Fonts().find(GetParam().baseFont), std::string::npos) << Fonts();
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ScriptTest,
    ::testing::Values(
        ScriptCase{0, "STSong-Light", {"开发", "环境", "v2"}, {"开发", "环境", " ", "v2"}},
        ScriptCase{3,
                   "HYSMyeongJo-Medium",
                   {"서울", "평양", "Seoul"},
                   {"서울", " ", "평양", " ", "Seoul"}},
        ScriptCase{4, "STSong-Light", {"ポイ捨て", "禁止!"}, {"ポイ捨て", "禁止!"}},
        ScriptCase{
            5, "STSong-Light", {"Сканированная", "страница"}, {"Сканированная", " ", "страница"}},
        ScriptCase{6,
                   "STSong-Light",
                   {"Théâtre", "déjà", "Œuvre"},
                   {"Théâtre", " ", "déjà", " ", "Œuvre"}}));

struct FitCase {
  const char* name;
  int language;
  // Word elements of one line (Top 100, Bottom 150: 12 points at 300 dpi), with Left, Right,
  // and where given Blanks and Baseline.
  const char* words;
  std::vector<std::string> shown;  // texts shown, spaces included
  std::vector<double> starts;      // where each begins, in points
  std::vector<double> ends;        // and where it ends, its width stretched by its scaling
  double y;
};

void PrintTo(const FitCase& c, std::ostream* os) {
  *os << c.name;
}

class FitTest : public TextLayerTest, public ::testing::WithParamInterface<FitCase> {};

// Each word spans its box, a space fills the gap to a spaced word, and joined words touch.
TEST_P(FitTest, WordsSpanTheirBoxesAndSpacesFillTheGaps) {
  const FitCase& c = GetParam();
  WritePage(std::string("<Data><Area Left='0' Top='0'>") + c.words + "</Area></Data>", c.language,
            false, 300);
  const std::vector<ShownText> shown = Shown();
  ASSERT_EQ(shown.size(), c.shown.size()) << content_;
  // The widths the library declares for the font, from a document of its own.
  PdfHandle* p = pdf_->PDF_new();
  PdfBeginDocument(*pdf_, p, dir_.File("widths.pdf"), "");
  const int font =
      pdf_->PDF_findfont(p, Utf8WithBom(c.language == 3 ? "Batang" : "宋体").c_str(), "unicode", 0);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const double width = pdf_->PDF_stringwidth(p, shown[i].text.c_str(), 0, font, 12);
    EXPECT_EQ(shown[i].text, c.shown[i]) << i;
    EXPECT_NEAR(shown[i].x, c.starts[i], 1e-3) << i;
    EXPECT_NEAR(shown[i].x + width * shown[i].scaling / 100, c.ends[i], 2e-3) << i;
    EXPECT_NEAR(shown[i].y, c.y, 1e-3) << i;
  }
  PdfDeleteQuietly(*pdf_, p);
}

INSTANTIATE_TEST_SUITE_P(
    Words, FitTest,
    ::testing::Values(
        // Tesseract's blanks: syllables without one are joined, reaching the next across a gap
        // and ending where an overlapping next one begins; the baseline is the line's.
        FitCase{"HangulByBlanks",
                3,
                "<Word RegionId='0' Left='100' Right='150' Top='100' Bottom='150' Blanks='0' "
                "Baseline='140' Text='인'/>"
                "<Word RegionId='0' Left='140' Right='200' Top='100' Bottom='150' Blanks='0' "
                "Baseline='140' Text='쇄'/>"
                "<Word RegionId='0' Left='230' Right='300' Top='100' Bottom='150' Blanks='1' "
                "Baseline='140' Text='역사'/>"
                "<Word RegionId='0' Left='320' Right='380' Top='100' Bottom='150' Blanks='0' "
                "Baseline='140' Text='는'/>",
                {"인", "쇄", " ", "역사", "는"},
                {24, 33.6, 48, 55.2, 76.8},
                {33.6, 48, 55.2, 76.8, 91.2},
                842 - 140 * 0.24},
        // Without blanks, Cyrillic words are spaced like Latin ones.
        FitCase{"CyrillicByScript",
                5,
                "<Word RegionId='0' Left='100' Right='300' Top='100' Bottom='150' "
                "Text='Сканированная'/>"
                "<Word RegionId='0' Left='340' Right='500' Top='100' Bottom='150' "
                "Text='страница'/>",
                {"Сканированная", " ", "страница"},
                {24, 72, 81.6},
                {72, 81.6, 120},
                807},
        // Han words close together are joined; a Latin word after them is spaced.
        FitCase{"HanByScript",
                0,
                "<Word RegionId='0' Left='100' Right='140' Top='100' Bottom='150' Text='开发'/>"
                "<Word RegionId='0' Left='145' Right='190' Top='100' Bottom='150' Text='环境'/>"
                "<Word RegionId='0' Left='400' Right='450' Top='100' Bottom='150' Text='v2'/>",
                {"开发", "环境", " ", "v2"},
                {24, 34.8, 45.6, 96},
                {34.8, 45.6, 96, 108},
                807},
        // Far apart, Han words are neither joined nor spaced: the gap speaks for itself.
        FitCase{"HanFarApart",
                0,
                "<Word RegionId='0' Left='100' Right='140' Top='100' Bottom='150' Text='开发'/>"
                "<Word RegionId='0' Left='300' Right='340' Top='100' Bottom='150' Text='环境'/>",
                {"开发", "环境"},
                {24, 72},
                {33.6, 81.6},
                807}));

TEST_F(TextLayerTest, NoAreaPlacesNothing) {
  WritePage("<Data><Bl_bz>1</Bl_bz></Data>", 0, false, 300);
  EXPECT_TRUE(Shown().empty());
  WritePage("<Data><Area Left='x' Top='y'/></Data>", 0, false, 300);
  EXPECT_TRUE(Shown().empty());
}

TEST_F(TextLayerTest, MalformedLayoutsRaise) {
  const char* const layouts[] = {
      "<Data><Area Top='0'><Word RegionId='0' Left='1' Top='1' Bottom='2' Text='a'/></Area></Data>",
      "<Data><Area Left='0' Top='0'><Word Left='1' Top='1' Bottom='2' Text='a'/></Area></Data>",
      "<Data><Area Left='0' Top='0'><Word RegionId='0' Left='1' Top='1' Text='a'/></Area></Data>",
      "<Data><Bl_bz>x</Bl_bz><Area Left='0' Top='0'/></Data>",
  };
  for (const char* layout : layouts) {
    EXPECT_THROW(WritePage(layout, 0, false, 300), Error) << layout;
  }
}

}  // namespace
}  // namespace pagefold
