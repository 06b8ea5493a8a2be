/*
 * Tests in-process recognition through RecognizeImageInProcess on pages rendered with
 * ImageMagick's convert. Most tests compare the layout document it fills against what the
 * tesseract command reports for the same file. Each test writes its page into a per-test temporary
 * folder and recognises it either from a path or from an in-memory OcrPicture. It then reads the
 * Word children of the root's Area element and their attributes. The suite releases the shared
 * engine once, after its last test, and SetUp requires the convert and tesseract programs before
 * any test runs.
 */
#include "ocr/in_process_ocr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "image/image_reader.h"
#include "ocr/ocr_languages.h"
#include "ocr_test_support.h"
#include "platform/temp_folder.h"
#include "util/error.h"
#include "util/utf.h"

namespace pagefold {
namespace {

using testing::BoxedWord;
using testing::RenderTextPage;
using testing::ScopedTempDir;
using testing::TesseractWords;

// Language index passed to recognition; LanguagePages in the test support also pairs index 2 with
// the English page and the "eng" data.
constexpr int kEnglish = 2;

// Three lines, so the region test expects exactly the regions 0, 1 and 2, and the whole text holds
// "page and places" and "them," across a line break.
const char* const kEnglishText =
    "Movable type changed how books were made, sold and read.\n"
    "A recogniser reads the words of a scanned page and places\n"
    "them, invisible, over the picture of the page.";

// Reads the Word children of the root's first Area in document order and keeps their coordinates
// as doubles, so they compare directly with the TSV values of TesseractWords; a missing attribute
// reads as 0 or as empty text.
std::vector<BoxedWord> WordsOf(const pugi::xml_document& document) {
  std::vector<BoxedWord> words;
  for (const pugi::xml_node& word : document.document_element().child("Area").children("Word")) {
    words.push_back({word.attribute("Text").value(), word.attribute("Left").as_double(),
                     word.attribute("Top").as_double(), word.attribute("Right").as_double(),
                     word.attribute("Bottom").as_double()});
  }
  return words;
}

class InProcessOcrTest : public ::testing::Test {
 protected:
  void SetUp() override { PAGEFOLD_REQUIRE_PROGRAMS("convert", "tesseract"); }
  // Tesseract's own caches must outlive the engine, which a static would not ensure.
  static void TearDownTestSuite() { ReleaseOcrEngine(); }
  // Per-test temporary folder; each test names its page files inside it with File().
  ScopedTempDir dir_;
};

// The engine is Tesseract with its defaults: the words and boxes of the layout are exactly what
// Tesseract's own program reports for the same file.
TEST_F(InProcessOcrTest, FileGivesTesseractsWordsAndBoxes) {
  const std::string page = dir_.File("page.png");
  RenderTextPage(page, kEnglishText, "Nimbus-Roman-Regular", 11);
  pugi::xml_document document;
  // A null picture makes the engine read the path; the document receives the layout, and the
  // returned string is the whole text.
  const std::u16string text = RecognizeImageInProcess(nullptr, page, &document, kEnglish);

  const std::vector<BoxedWord> expected = TesseractWords(page, "eng");
  const std::vector<BoxedWord> words = WordsOf(document);
  // ASSERT rather than EXPECT, because the loop below indexes expected by the positions of words
  // and would read past its end if the counts differed.
  ASSERT_EQ(testing::TextsOf(words), testing::TextsOf(expected));
  // Exact equality: every box must match the command-line program's pixel for pixel.
  for (std::size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(words[i].left, expected[i].left) << words[i].text;
    EXPECT_EQ(words[i].top, expected[i].top) << words[i].text;
    EXPECT_EQ(words[i].right, expected[i].right) << words[i].text;
    EXPECT_EQ(words[i].bottom, expected[i].bottom) << words[i].text;
  }
  // The returned text and the Area's Text attribute are the same string.
  EXPECT_EQ(Utf16ToUtf8(text), document.document_element().child("Area").attribute("Text").value());
  // The first Latin word of region 0 starts with a space, so the text begins " Movable".
  EXPECT_TRUE(Utf16ToUtf8(text).starts_with(" Movable type changed")) << Utf16ToUtf8(text);
  // The change from the first line's region to the second's becomes "\r\n" in the whole text.
  EXPECT_NE(text.find(u"page and places\r\nthem,"), std::u16string::npos);

  // The Area's Width and Height must equal the pixel size of the file's first image.
  const auto info = ReadImageInfo(page, 0);
  const pugi::xml_node area = document.document_element().child("Area");
  EXPECT_EQ(area.attribute("Width").as_int(), info->Width);
  EXPECT_EQ(area.attribute("Height").as_int(), info->Height);
}

TEST_F(InProcessOcrTest, RegionsAreTextLinesNumberedFromZero) {
  const std::string page = dir_.File("page.png");
  RenderTextPage(page, kEnglishText, "DejaVu-Serif", 10);
  pugi::xml_document document;
  RecognizeImageInProcess(nullptr, page, &document, kEnglish);
  std::vector<int> regions;
  // An id is pushed only when it differs from the previous word's, so the check passes only if
  // each line's words form one run and the runs are numbered 0, 1, 2 in reading order.
  for (const pugi::xml_node& word : document.document_element().child("Area").children("Word")) {
    // Each word's LineId equals its RegionId: every region is a single text line.
    EXPECT_EQ(word.attribute("LineId").as_int(), word.attribute("RegionId").as_int());
    if (regions.empty() || regions.back() != word.attribute("RegionId").as_int()) {
      regions.push_back(word.attribute("RegionId").as_int());
    }
  }
  EXPECT_EQ(regions, (std::vector<int>{0, 1, 2}));
}

struct LineCase {
  const char* name;
  const char* text;  // one line, recognised as it is written
  const char* font;
  int language;
};

// Lets gtest name a failing case by its name field instead of dumping the struct's bytes.
void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

// Inherits the fixture, so each line case gets the same program check, temporary folder and engine
// release.
class LineTest : public InProcessOcrTest, public ::testing::WithParamInterface<LineCase> {};

// Each word carries the baseline of its line, which lies at the bottom of the words without
// descenders, and the blanks of Tesseract's text before it: the words joined by them give the
// line as it was written (Tesseract boxes Hangul syllables one by one).
TEST_P(LineTest, WordsCarryTheirLinesBaselineAndTheBlanksBeforeThem) {
  const LineCase& c = GetParam();
  const std::string page = dir_.File("page.png");
  RenderTextPage(page, c.text, c.font, 12);
  pugi::xml_document document;
  RecognizeImageInProcess(nullptr, page, &document, c.language);
  // The line is rebuilt from each word's Blanks spaces followed by its text; for Korean, syllables
  // boxed one by one have zero Blanks between them, so the join still reproduces the written
  // spacing.
  std::string line;
  std::set<int> baselines;
  std::set<int> lineHeights;
  // Tallest inclusive box height, Bottom - Top + 1, which the line height is bounded against
  // below.
  int tallestBox = 0;
  for (const pugi::xml_node& word : document.document_element().child("Area").children("Word")) {
    ASSERT_TRUE(word.attribute("Baseline")) << word.attribute("Text").value();
    ASSERT_TRUE(word.attribute("Blanks")) << word.attribute("Text").value();
    ASSERT_TRUE(word.attribute("LineHeight")) << word.attribute("Text").value();
    // as_int(-1) so that a missing ParagraphId fails rather than reading as 0.
    EXPECT_EQ(word.attribute("ParagraphId").as_int(-1), 0) << word.attribute("Text").value();
    lineHeights.insert(word.attribute("LineHeight").as_int());
    tallestBox = std::max(tallestBox,
                          word.attribute("Bottom").as_int() - word.attribute("Top").as_int() + 1);
    line += std::string(word.attribute("Blanks").as_int(), ' ') + word.attribute("Text").value();
    const int baseline = word.attribute("Baseline").as_int();
    // The baseline lies strictly below the word's top and at most one pixel past its inclusive
    // bottom.
    EXPECT_GT(baseline, word.attribute("Top").as_int());
    EXPECT_LE(baseline, word.attribute("Bottom").as_int() + 1);
    baselines.insert(baseline);
  }
  EXPECT_EQ(line, c.text);
  // A level line: one baseline within a pixel or two (Tesseract fits it through the letters'
  // bottoms), though the bottom of "page" is its descender's.
  EXPECT_LE(*baselines.rbegin() - *baselines.begin(), 3);
  // One height for the line, from its ascenders to its descenders: about its tallest word.
  ASSERT_EQ(lineHeights.size(), 1u);
  // Integer bounds: a tallest box of 50 pixels allows a line height from 50*7/10 = 35 to 50*3/2 =
  // 75.
  EXPECT_GE(*lineHeights.begin(), tallestBox * 7 / 10);
  EXPECT_LE(*lineHeights.begin(), tallestBox * 3 / 2);
}

// One instance per script, each with its own font and language index; the Korean case uses
// kKoreanLanguage.
INSTANTIATE_TEST_SUITE_P(
    Scripts, LineTest,
    ::testing::Values(LineCase{"English", "A recogniser reads the page", "DejaVu-Serif", kEnglish},
                      LineCase{"Korean", "스캔한 페이지는 검색할 수 있는 문서가 됩니다.",
                               "Noto-Sans-CJK-KR", kKoreanLanguage}));

TEST_F(InProcessOcrTest, PictureIsRecognisedAtItsOwnSizeAndLeavesNoWorkFile) {
  const std::string page = dir_.File("page.png");
  // The final true renders the page bilevel rather than as 8-bit gray.
  RenderTextPage(page, "Searchable pages", "DejaVu-Sans", 14, true);
  const std::optional<DecodedImage> decoded = DecodeImage(page, 0);
  ASSERT_TRUE(decoded);
  const OcrPicture picture{decoded->bitmap, {300, 300}};
  pugi::xml_document document;
  // With a picture and an empty path, the engine recognises the bitmap in memory.
  const std::u16string text = RecognizeImageInProcess(&picture, "", &document, kEnglish);
  // One line in region 0 gives a single leading space before the words and no line break.
  EXPECT_EQ(text, u" Searchable pages");
  const pugi::xml_node area = document.document_element().child("Area");
  // The Area's size comes from the bitmap itself.
  EXPECT_EQ(area.attribute("Width").as_int(), WidthOf(decoded->bitmap));
  EXPECT_EQ(area.attribute("Height").as_int(), HeightOf(decoded->bitmap));
  // No entry whose name contains "ocr_temp" may be left in the shared temporary folder after
  // recognising from memory.
  for (const auto& entry : std::filesystem::directory_iterator(TempFolder(true))) {
    EXPECT_EQ(entry.path().filename().string().find("ocr_temp"), std::string::npos) << entry.path();
  }
}

TEST_F(InProcessOcrTest, BlankPageIsAnEmptyResult) {
  const std::string page = dir_.File("blank.png");
  // convert's xc:white draws a plain white 600x400 page with nothing to recognise.
  ASSERT_EQ(testing::RunCommand({"convert", "-size", "600x400", "xc:white", page}).exitCode, 0);
  pugi::xml_document document;
  EXPECT_EQ(RecognizeImageInProcess(nullptr, page, &document, kEnglish), u"");
  const pugi::xml_node root = document.document_element();
  // Even without text, the document gets its Bl_bz element and an Area, just with no Word
  // children.
  EXPECT_TRUE(root.child("Bl_bz"));
  ASSERT_TRUE(root.child("Area"));
  EXPECT_FALSE(root.child("Area").child("Word"));
}

TEST_F(InProcessOcrTest, MultiPageFileGivesItsLastPage) {
  // Needs tiffcp as well, to join two pages into one file.
  PAGEFOLD_REQUIRE_PROGRAMS("tiffcp");
  RenderTextPage(dir_.File("first.tif"), "First page", "DejaVu-Sans", 14, true);
  RenderTextPage(dir_.File("last.tif"), "Second page", "DejaVu-Sans", 14, true);
  const std::string both = dir_.File("both.tif");
  // tiffcp copies the pages in argument order, so "Second page" is the file's last page.
  ASSERT_EQ(
      testing::RunCommand({"tiffcp", dir_.File("first.tif"), dir_.File("last.tif"), both}).exitCode,
      0);
  // A null document is accepted; only the returned text is checked.
  EXPECT_EQ(RecognizeImageInProcess(nullptr, both, nullptr, kEnglish), u" Second page");
}

TEST_F(InProcessOcrTest, MissingFileRaisesWithItsPath) {
  const std::string missing = dir_.File("missing.tif");
  try {
    RecognizeImageInProcess(nullptr, missing, nullptr, kEnglish);
    FAIL() << "no error";
  } catch (const Error& error) {
    // The message is the image-info failure prefix followed directly by the path, with no
    // separator.
    EXPECT_EQ(std::string(error.what()), "图像信息获取失败!" + missing);
  }
}

// Tesseract takes no page wider than 32767 pixels; its refusal comes after the cause.
TEST_F(InProcessOcrTest, PageTesseractRefusesRaisesWithTheCauseFirst) {
  // 40000 pixels wide is past the limit the comment above gives; 8 rows are enough to trigger the
  // refusal.
  const OcrPicture picture{BilevelBitmap(40000, 8), {300, 300}};
  try {
    RecognizeImageInProcess(&picture, "", nullptr, kEnglish);
    FAIL() << "no error";
  } catch (const Error& error) {
    // The recognition-failure prefix comes first, then Tesseract's own text.
    EXPECT_TRUE(std::string(error.what()).starts_with("文字识别失败!Tesseract")) << error.what();
  }
}

// An Error's message passes through unchanged, while any other exception gets the
// recognition-failure prefix in front of its what() text.
TEST(RecognitionFailureMessage, ForeignTextsGetTheCauseInFront) {
  EXPECT_EQ(RecognitionFailureMessage(Error("图像加载失败!/a.tif")), "图像加载失败!/a.tif");
  EXPECT_EQ(RecognitionFailureMessage(
                std::system_error(std::make_error_code(std::errc::io_error), "waitpid")),
            "文字识别失败!waitpid: " + std::make_error_code(std::errc::io_error).message());
  EXPECT_EQ(RecognitionFailureMessage(std::bad_alloc()), "文字识别失败!std::bad_alloc");
}

TEST_F(InProcessOcrTest, EveryLanguageHasItsData) {
  const std::string page = dir_.File("page.png");
  RenderTextPage(page, "123", "DejaVu-Sans", 14);
  // Each index from 0 to kOcrLanguageCount - 1 must load its data and recognise without throwing;
  // digits are used because any language can read them, and a failure names the Tesseract
  // language.
  for (int language = 0; language < kOcrLanguageCount; ++language) {
    EXPECT_NO_THROW(RecognizeImageInProcess(nullptr, page, nullptr, language))
        << TesseractLanguageOf(language);
  }
}

}  // namespace
}  // namespace pagefold
