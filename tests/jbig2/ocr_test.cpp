#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jbig2_test_helpers.h"

namespace pagefold::jbig2 {
namespace {

using pagefold::testing::HaveProgram;
using pagefold::testing::RunCommand;
using pagefold::testing::ScopedTempDir;

// Text full of shapes that plain correlation confuses at a low threshold (6/8, e/c, h/b, 1/l,
// O/Q, n/u), in several fonts and sizes at 300 dpi.
const char* const kText =
    "The 68 checks of 1986 held 886 bunches, 6868 each.\n"
    "Once each week he checked both ledgers: 1 l I 0 O Q.\n"
    "Numbers 13579 and 24680 ebb and flow; cheap beach huts.\n"
    "Quench your thirst, number one, nouns up and down.\n";

// OCR output without blanks: whether a gap of a pixel more or less reads as a word break is the
// recogniser's guess, not a change of text.
std::string WithoutBlanks(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') {
      out += c;
    }
  }
  return out;
}

// Hanzi that differ in one stroke's length or position (未/末, 土/士, 己/已, 日/曰, 人/入, 千/干).
const char* const kHanziText =
    "未来不是末日，土地上的士兵。\n"
    "自己已经知道，日曰人入天夫。\n"
    "千万干活于午后，刀力牛毛手。\n";

// Marks that a few pixels turn into others: straight against curly quotes, square brackets
// against braces, hyphens against dashes, commas against full stops, accents.
const char* const kPunctuationText =
    "He said \"yes\" and \"no\" to [them] and {us}.\n"
    "It's the cat's toy; don't 'quote' me (ok).\n"
    "Values: [1, 2, 3] {a; b} (x - y) -- end...\n"
    "\"Open\" [brackets] {braces} (parens) \"again\"\n"
    "Caf\u00e9, na\u00efve, r\u00e9sum\u00e9, \u00fcber, d\u00e9j\u00e0 vu, fa\u00e7ade.\n"
    "A-B, C--D, e.g. i.e. etc. \"Q\" [R] {S} (T)\n"
    "'single' \"double\" [square] {curly} - dash\n";

struct OcrCase {
  const char* font;
  const char* pointSize;
  const char* text = kText;
  const char* language = "eng";
  const char* expectedWord = "checks";  // shows that OCR read the page at all
};

void PrintTo(const OcrCase& c, std::ostream* os) {
  *os << c.font << " " << c.pointSize << " pt";
}

class SymbolModeOcrTest : public ::testing::TestWithParam<OcrCase> {};

// What the page says must not change: OCR of the decoded page equals OCR of the source.
TEST_P(SymbolModeOcrTest, DecodedPageReadsLikeTheSource) {
  for (const char* program : {"convert", "jbig2dec", "tesseract"}) {
    if (!HaveProgram(program)) {
      GTEST_SKIP() << program << " is not installed";
    }
  }
  const ScopedTempDir dir;
  const std::string source = dir.File("source.pbm");
  ASSERT_EQ(RunCommand({"convert",    "-size", "2480x900",      "xc:white",   "-density",
                        "300",        "-font", GetParam().font, "-pointsize", GetParam().pointSize,
                        "-fill",      "black", "-annotate",     "+150+150",   GetParam().text,
                        "-threshold", "50%",   "-type",         "bilevel",    source})
                .exitCode,
            0);
  const auto encoded = RunCommand({testing::EncoderProgram(), "-s", "-t", "0.4005", source});
  ASSERT_EQ(encoded.exitCode, 0) << encoded.output;
  const auto decoded = testing::DecodeWithJbig2dec(
      dir, std::vector<std::uint8_t>(encoded.output.begin(), encoded.output.end()));
  ASSERT_TRUE(decoded.page.has_value()) << decoded.run.output;
  EXPECT_TRUE(decoded.run.output.empty()) << decoded.run.output;
  const std::string decodedPath = dir.File("decoded.pbm");
  testing::WriteFileBytes(decodedPath, testing::ToPbm(*decoded.page));

  // PBM files carry no resolution; without one Tesseract estimates it from each page, and the
  // estimate goes into its output.
  const auto sourceText =
      RunCommand({"tesseract", source, "-", "--dpi", "300", "-l", GetParam().language});
  const auto decodedText =
      RunCommand({"tesseract", decodedPath, "-", "--dpi", "300", "-l", GetParam().language});
  ASSERT_EQ(sourceText.exitCode, 0) << sourceText.output;
  EXPECT_NE(sourceText.output.find(GetParam().expectedWord), std::string::npos)
      << sourceText.output;
  EXPECT_EQ(WithoutBlanks(decodedText.output), WithoutBlanks(sourceText.output));
}

INSTANTIATE_TEST_SUITE_P(Fonts, SymbolModeOcrTest,
                         ::testing::Values(
                             // ImageMagick font name, size in points
                             OcrCase{"DejaVu-Serif", "10"}, OcrCase{"DejaVu-Sans", "8"},
                             OcrCase{"Nimbus-Sans-Regular", "12"}, OcrCase{"C059-Roman", "9"},
                             OcrCase{"DejaVu-Serif-Bold", "7"},
                             OcrCase{"Noto-Sans-CJK-SC", "8", kHanziText, "chi_sim", "士兵"},
                             OcrCase{"Noto-Serif-CJK-SC", "10", kHanziText, "chi_sim", "士兵"},
                             OcrCase{"C059-Roman", "11", kPunctuationText, "eng", "brackets"},
                             OcrCase{"Times-Roman", "12", kPunctuationText, "eng", "brackets"},
                             OcrCase{"Times-Italic", "11", kPunctuationText, "eng", "brackets"},
                             OcrCase{"Times-Roman", "9", kPunctuationText, "eng", "brackets"},
                             OcrCase{"DejaVu-Serif-Italic", "10", kPunctuationText, "eng",
                                     "brackets"}));

}  // namespace
}  // namespace pagefold::jbig2
