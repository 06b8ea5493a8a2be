// Two-layer PDFs from ConvertImageToPdf with the deployed helper, judged by poppler: the text
// that poppler extracts is the text that was recognised, where it lies on the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <numeric>
#include <sstream>

#include "engine/image_to_pdf.h"
#include "ocr/helper_runner.h"
#include "ocr_test_support.h"
#include "store/deployment.h"
#include "support/error_message.h"
#include "util/utf.h"

namespace pagefold {
namespace {

using testing::BoxedWord;
using testing::PdfText;
using testing::PdfWords;
using testing::RenderTextPage;
using testing::ScopedTempDir;
using testing::WithoutWhitespace;

class TwoLayerPdfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PAGEFOLD_REQUIRE_PROGRAMS("convert", "tesseract", "pdftotext", "pdftoppm", "qpdf");
    helper_ = testing::DeployOcrHelperInto(dir_);
    encoder_ = tools_.DeployJbig2Encoder();
  }

  std::string Convert(const std::string& image, int language, bool red = false,
                      bool layered = false) {
    const std::string pdf = image + ".pdf";
    ConversionOptions options;
    options.TwoLayerPdf = true;
    options.RedText = red;
    options.Mrc = layered;
    options.OcrLanguage = language;
    FileLog log;
    ConvertImageToPdf(tools_, encoder_, helper_, image, pdf, options, &log);
    const auto check = testing::RunCommand({"qpdf", "--check", pdf});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    return pdf;
  }

  // The whole text that the helper recognises in the image.
  std::string Recognised(const std::string& image, int language) {
    RecognitionRequest request;
    request.imagePath = image;
    request.language = language;
    request.helperPath = helper_;
    const RecognitionResult result = RecognizeImage(request);
    EXPECT_TRUE(result.succeeded);
    return Utf16ToUtf8(result.text);
  }

  ScopedTempDir dir_;
  ToolDeployment tools_;
  std::string helper_;
  std::string encoder_;
};

struct PageCase {
  const char* name;
  const char* text;  // rendered at 300 dpi
  const char* font;  // ImageMagick's name
  int points;
  int language;  // 0..6
  const char* tesseractLanguage;
  // The share of extracted words whose box must overlap Tesseract's box for them with an
  // intersection over union of at least 0.5. Tesseract's boxes of CJK words are loose (some
  // characters reach into the line gaps, others are narrower than their glyphs), and a line's
  // font size follows its tallest box, so CJK text is drawn larger than it is printed.
  double minimumShare;
};

void PrintTo(const PageCase& c, std::ostream* os) {
  *os << c.name;
}

class SearchablePageTest : public TwoLayerPdfTest,
                           public ::testing::WithParamInterface<PageCase> {};

// The words that poppler finds are Tesseract's words for the image, and their boxes lie over the
// words in the image.
TEST_P(SearchablePageTest, ExtractedWordsAreTesseractsWordsInTheirPlaces) {
  const PageCase& page = GetParam();
  const std::string image = dir_.File("page.png");
  RenderTextPage(image, page.text, page.font, page.points);
  const std::string pdf = Convert(image, page.language);

  const std::vector<BoxedWord> expected = testing::TesseractWords(image, page.tesseractLanguage);
  ASSERT_GT(expected.size(), 10u);
  const std::string expectedText =
      std::accumulate(expected.begin(), expected.end(), std::string(),
                      [](std::string text, const BoxedWord& word) { return text + word.text; });
  EXPECT_EQ(WithoutWhitespace(PdfText(pdf)), expectedText);

  const std::vector<BoxedWord> extracted = PdfWords(pdf);
  const auto pairs = testing::PairWords(extracted, expected, 72.0 / 300);
  ASSERT_TRUE(pairs) << "extracted words do not line up with Tesseract's";
  int overlapping = 0;
  for (const auto& [pdfWord, imageWord] : *pairs) {
    overlapping += testing::IntersectionOverUnion(pdfWord, imageWord) >= 0.5 ? 1 : 0;
  }
  const double share = static_cast<double>(overlapping) / pairs->size();
  RecordProperty("WordsWithIoUAtLeastHalf", std::to_string(share));
  std::cout << page.name << ": " << overlapping << " of " << pairs->size()
            << " extracted words overlap their image words with IoU >= 0.5\n";
  EXPECT_GE(share, page.minimumShare);
}

// Latin words of one line are extracted one by one, each as Tesseract read it.
TEST_F(TwoLayerPdfTest, LatinWordsAreExtractedSeparately) {
  const std::string image = dir_.File("page.png");
  RenderTextPage(image, "Movable type changed how books were made, sold and read.",
                 "Nimbus-Roman-Regular", 11);
  EXPECT_EQ(testing::TextsOf(PdfWords(Convert(image, 2))),
            testing::TextsOf(testing::TesseractWords(image, "eng")));
}

// A layered page carries the words recognised on the page as read, as a plain page does.
TEST_F(TwoLayerPdfTest, LayeredPageCarriesTheWordsOfThePlainPage) {
  const std::string image = dir_.File("page.png");
  RenderTextPage(image, "Movable type changed how books were made, sold and read.",
                 "Nimbus-Roman-Regular", 11);
  const std::vector<BoxedWord> plain = PdfWords(Convert(image, 2));
  const std::string layered = Convert(image, 2, false, true);
  const auto images = testing::RunCommand({"pdfimages", "-list", layered});
  EXPECT_NE(images.output.find("jbig2"), std::string::npos) << images.output;
  const std::vector<BoxedWord> words = PdfWords(layered);
  EXPECT_EQ(testing::TextsOf(words), testing::TextsOf(plain));
  const auto pairs = testing::PairWords(words, plain, 1);
  ASSERT_TRUE(pairs);
  for (const auto& [layeredWord, plainWord] : *pairs) {
    EXPECT_GE(testing::IntersectionOverUnion(layeredWord, plainWord), 0.99) << layeredWord.text;
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, SearchablePageTest,
                         ::testing::Values(PageCase{"English",
                                                    testing::LanguagePages().front().text,
                                                    "Nimbus-Roman-Regular", 11, 2, "eng", 0.8},
                                           PageCase{"SimplifiedChinese",
                                                    "扫描的页面变成可以搜索的文字。\n"
                                                    "识别程序读出每一个字的位置，\n"
                                                    "然后把文字放在图像的上面。\n"
                                                    "用户可以复制和查找这些文字。",
                                                    "Noto-Serif-CJK-SC", 12, 0, "chi_sim", 0.5}));

class LanguagePageTest : public TwoLayerPdfTest,
                         public ::testing::WithParamInterface<testing::LanguagePage> {
 protected:
  void SetUp() override {
    TwoLayerPdfTest::SetUp();
    if (!IsSkipped() && !testing::HaveTesseractLanguage(GetParam().tesseractLanguage)) {
      GTEST_SKIP() << "Tesseract has no data for " << GetParam().tesseractLanguage;
    }
  }

  // The page rendered into `image` and converted into a two-layer PDF; its path.
  std::string SearchablePdf(const std::string& image) {
    RenderTextPage(image, GetParam().text, GetParam().font, 11);
    return Convert(image, GetParam().language);
  }
};

// Tesseract's words, as its text separates them, come out of plain pdftotext in order and out
// of pdftotext -bbox over their ink; Chinese comes out character by character in order.
TEST_P(LanguagePageTest, WordsLieOnTheirInkAndAreExtractedInOrder) {
  const testing::LanguagePage& page = GetParam();
  const std::string image = dir_.File("page.png");
  const std::string pdf = SearchablePdf(image);
  const std::vector<BoxedWord> words = testing::TesseractTextWords(image, page.tesseractLanguage);
  ASSERT_GT(words.size(), 4u);
  const testing::TextLayerFigures figures =
      testing::MeasureTextLayer(pdf, words, 72.0 / 300, page.byCharacter);
  RecordProperty("PlacedOnInk", std::to_string(figures.placed));
  RecordProperty("ExtractedInOrder", std::to_string(figures.order));
  if (page.byCharacter) {
    EXPECT_EQ(figures.order, 1.0) << PdfText(pdf);
  } else {
    EXPECT_GE(figures.placed, 0.9);
    EXPECT_GE(figures.order, 0.9) << PdfText(pdf);
  }
}

// The whitespace-separated words of a text, without the lines of MuPDF's warnings about its
// build ("warning: ICC support is not available").
std::vector<std::string> WordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("warning: ")) {
      continue;
    }
    std::istringstream stream(line);
    for (std::string word; stream >> word;) {
      words.push_back(word);
    }
  }
  return words;
}

// MuPDF measures the glyphs of the font it substitutes rather than the declared widths; it
// extracts the same words as poppler, neither split into letters nor run together.
TEST_P(LanguagePageTest, MupdfExtractsTheWordsThatPopplerExtracts) {
  PAGEFOLD_REQUIRE_PROGRAMS("mutool");
  const testing::LanguagePage& page = GetParam();
  const std::string pdf = SearchablePdf(dir_.File("page.png"));
  const auto mupdf = testing::RunCommand({"mutool", "draw", "-q", "-F", "txt", pdf});
  ASSERT_EQ(mupdf.exitCode, 0) << mupdf.output;
  const std::vector<std::string> words = WordsOf(mupdf.output);
  const std::vector<std::string> expected = WordsOf(PdfText(pdf));
  EXPECT_EQ(words.size(), expected.size()) << mupdf.output;
  // The Chinese font's CMap has no code for ç and î, and MuPDF drops what it cannot map.
  if (std::string_view(page.name) != "French") {
    EXPECT_EQ(words, expected) << mupdf.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguagePageTest, ::testing::ValuesIn(testing::LanguagePages()),
                         [](const auto& info) { return std::string(info.param.name); });

// Red text shows in a rendering; invisible text does not, and is extracted all the same.
TEST_F(TwoLayerPdfTest, RedTextIsVisibleAndInvisibleTextIsNot) {
  const std::string image = dir_.File("page.png");
  RenderTextPage(image, "Proof reading in red\nagainst the scanned page.", "DejaVu-Serif", 14);
  const std::string red = Convert(image, 2, true);
  std::filesystem::rename(red, dir_.File("red.pdf"));
  const std::string invisible = Convert(image, 2, false);

  EXPECT_GT(testing::RedShareOfRendering(dir_.File("red.pdf"), dir_), 0.005);
  EXPECT_EQ(testing::RedShareOfRendering(invisible, dir_), 0);
  for (const std::string& pdf : {dir_.File("red.pdf"), invisible}) {
    EXPECT_EQ(WithoutWhitespace(PdfText(pdf)), "Proofreadinginredagainstthescannedpage.");
  }
}

struct ScriptCase {
  const char* name;
  const char* text;
  const char* font;
  int language;
  const char* sample;  // a word of the script that the recognised text must hold
};

void PrintTo(const ScriptCase& c, std::ostream* os) {
  *os << c.name;
}

class ScriptSurvivesTest : public TwoLayerPdfTest,
                           public ::testing::WithParamInterface<ScriptCase> {};

// Every recognised character reaches the PDF: what poppler extracts equals what was recognised.
TEST_P(ScriptSurvivesTest, ExtractedTextEqualsRecognisedText) {
  const ScriptCase& c = GetParam();
  const std::string image = dir_.File("page.png");
  RenderTextPage(image, c.text, c.font, 12);
  const std::string recognised = Recognised(image, c.language);
  EXPECT_NE(recognised.find(c.sample), std::string::npos) << recognised;
  EXPECT_EQ(WithoutWhitespace(PdfText(Convert(image, c.language))), WithoutWhitespace(recognised));
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptSurvivesTest,
    ::testing::Values(ScriptCase{"Korean",
                                 "스캔한 페이지는 검색할 수 있는 문서가 됩니다.\n"
                                 "인식 프로그램이 글자의 위치를 읽습니다.",
                                 "Noto-Sans-CJK-KR", 3, "프로그램이"},
                      ScriptCase{"Japanese",
                                 "スキャンしたページは検索できる文書になります。\n"
                                 "文字の位置を読み取ります。",
                                 "Noto-Serif-CJK-JP", 4, "文字の位置"},
                      ScriptCase{"Russian",
                                 "Сканированная страница становится документом,\n"
                                 "в котором можно искать слова и копировать текст.",
                                 "DejaVu-Serif", 5, "страница"},
                      ScriptCase{"French",
                                 "La page numérisée devient un document où l'on peut\n"
                                 "chercher des mots et copier le texte déjà reconnu.",
                                 "DejaVu-Serif", 6, "numérisée"},
                      ScriptCase{"TraditionalChinese",
                                 "掃描的頁面變成可以搜尋的文字。\n"
                                 "識別程式讀出每一個字的位置。",
                                 "Noto-Serif-CJK-TC", 1, "位置"}));

struct CorpusCase {
  const char* file;  // below the corpus folder
  int language;
  bool document;  // a page of text (not a photograph of a sign), so poppler finds all of it
};

void PrintTo(const CorpusCase& c, std::ostream* os) {
  *os << c.file;
}

// The characters of a text without whitespace, in code point order.
std::u16string SortedCharacters(const std::string& text) {
  std::u16string characters = Utf8ToUtf16(WithoutWhitespace(text));
  std::sort(characters.begin(), characters.end());
  return characters;
}

class CorpusPageTest : public TwoLayerPdfTest, public ::testing::WithParamInterface<CorpusCase> {};

// Scans and photographs of other projects' test suites: every recognised character is shown in
// the PDF, in order. On pages of text poppler extracts them all; on photographs a line's font
// size follows its tallest box, so some characters lie beyond the page, where poppler ignores
// them.
TEST_P(CorpusPageTest, EveryRecognisedCharacterReachesThePdf) {
  const std::filesystem::path source = testing::CorpusDir() / GetParam().file;
  if (!std::filesystem::exists(source)) {
    GTEST_SKIP() << source << " is not there";
  }
  const std::string image = dir_.File(source.filename().string());
  std::filesystem::copy_file(source, image);
  const std::string recognised = Recognised(image, GetParam().language);
  EXPECT_FALSE(WithoutWhitespace(recognised).empty());
  const std::string pdf = Convert(image, GetParam().language);
  EXPECT_EQ(WithoutWhitespace(testing::ShownText(pdf)), WithoutWhitespace(recognised));
  if (GetParam().document) {
    EXPECT_EQ(SortedCharacters(PdfText(pdf, true)), SortedCharacters(recognised));
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusPageTest,
                         ::testing::Values(CorpusCase{"tesseract-test/phototest.tif", 2, true},
                                           CorpusCase{"tesseract-test/eurotext.tif", 6, true},
                                           CorpusCase{"ocrmypdf/linn.png", 2, true},
                                           CorpusCase{"easyocr/chinese.jpg", 0, false},
                                           CorpusCase{"easyocr/french.jpg", 6, false},
                                           CorpusCase{"easyocr/japanese.jpg", 4, false},
                                           CorpusCase{"easyocr/korean.png", 3, false}));

// A layout file beside the image is used for every page, and no helper runs.
TEST_F(TwoLayerPdfTest, ReadyLayoutServesEveryPageWithoutTheHelper) {
  PAGEFOLD_REQUIRE_PROGRAMS("tiffcp");
  RenderTextPage(dir_.File("one.tif"), "The first page of the scan", "DejaVu-Sans", 14, true);
  RenderTextPage(dir_.File("two.tif"), "The second page of the scan", "DejaVu-Sans", 14, true);
  const std::string image = dir_.File("scan.tif");
  ASSERT_EQ(
      testing::RunCommand({"tiffcp", dir_.File("one.tif"), dir_.File("two.tif"), image}).exitCode,
      0);
  testing::WriteFileBytes(dir_.File("scan.xml"),
                          "<?xml version=\"1.0\" encoding=\"utf-8\"?><Data><Bl_bz>1</Bl_bz>"
                          "<Area Left=\"0\" Top=\"0\"><Word RegionId=\"0\" Left=\"150\" "
                          "Top=\"150\" Bottom=\"200\" Text=\"Ready\"/><Word RegionId=\"0\" "
                          "Left=\"600\" Top=\"150\" Bottom=\"200\" Text=\"made\"/></Area></Data>");
  // Moving the helper away would make the conversion recognise in process; a helper that
  // leaves a mark shows whether it ran.
  testing::WriteFileBytes(helper_, "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
  const std::string pdf = Convert(image, 2);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("data/qxware/qxocr/ran")));
  for (const char* page : {"1", "2"}) {
    const auto text = testing::RunCommand({"pdftotext", "-f", page, "-l", page, pdf, "-"});
    EXPECT_EQ(WithoutWhitespace(text.output), "Readymade") << "page " << page;
  }
}

struct ReadyFileCase {
  const char* name;
  std::string layout;  // the bytes of scan.xml
  const char* text;    // what pdftotext reads on the page, without whitespace
  const char* error;   // or the start of the conversion's error
};

void PrintTo(const ReadyFileCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadyFileTest : public TwoLayerPdfTest,
                      public ::testing::WithParamInterface<ReadyFileCase> {};

TEST_P(ReadyFileTest, ReadyLayoutIsReadInItsEncodingOrRefused) {
  const std::string image = dir_.File("scan.tif");
  RenderTextPage(image, "Scan", "DejaVu-Sans", 14, true);
  testing::WriteFileBytes(dir_.File("scan.xml"), GetParam().layout);
  if (*GetParam().error != '\0') {
    EXPECT_TRUE(testing::MessageOf([&] { Convert(image, 0); }).starts_with(GetParam().error));
    return;
  }
  const auto text = testing::RunCommand({"pdftotext", Convert(image, 0), "-"});
  EXPECT_EQ(WithoutWhitespace(text.output), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadyFileTest,
    ::testing::Values(
        // "中文" is D6D0 CEC4 in GB2312.
        ReadyFileCase{"Gb2312",
                      "<?xml version=\"1.0\" encoding=\"gb2312\"?><Data><Area Left=\"0\" "
                      "Top=\"0\"><Word RegionId=\"0\" Left=\"150\" Top=\"150\" "
                      "Bottom=\"200\" Text=\"\xD6\xD0\xCE\xC4\"/></Area></Data>",
                      "中文", ""},
        // An empty or blank file gives the page no text, without recognition.
        ReadyFileCase{"Empty", "", "", ""}, ReadyFileCase{"Blank", "\r\n", "", ""},
        ReadyFileCase{"Broken", "<Data><Area>", "", "版面文件解析失败!"}));

}  // namespace
}  // namespace pagefold
