/*
 * Tests the layout document functions: building an empty declared document, composing whole text
 * from words, writing the Data, Bl_bz, Area and Word tree, finding elements by folded name,
 * reading integer and scale values, and computing vertical extents per region. It also covers
 * loading layout files from disk, with encoding conversion and error messages. Most cases are
 * parameterised tables that print by name through PrintTo. The loading tests write raw bytes to a
 * temporary file and preload the document with "<Old/>". They then check the message text, and, on
 * failure, that nothing of either the old or the new content stays behind.
 */
#include "ocr/layout_document.h"

#include <gtest/gtest.h>

#include <climits>

#include "support/error_message.h"
#include "support/test_support.h"
#include "util/error.h"

namespace pagefold {
namespace {

using testing::MessageOf;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

TEST(NewLayoutDocumentText, DeclaresVersionAndEncodingAndHasAnEmptyRoot) {
  // The arguments are the encoding, the version and the root element's name, in that order.
  const std::string text = NewLayoutDocumentText("utf-8", "1.0", "Data");
  EXPECT_TRUE(text.starts_with(R"(<?xml version="1.0" encoding="utf-8"?>)")) << text;
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(text.c_str()));
  EXPECT_STREQ(document.document_element().name(), "Data");
  // The root is created with no children at all.
  EXPECT_FALSE(document.document_element().first_child());
}

struct WholeTextCase {
  std::vector<LayoutWord> words;  // only regionId and text matter
  std::u16string expected;
};

// Sets only the region and the text; every other field keeps LayoutWord's defaults, which
// WholeTextOf ignores.
LayoutWord Word(int region, const char* text) {
  LayoutWord word;
  word.regionId = region;
  word.text = text;
  return word;
}

class WholeTextTest : public ::testing::TestWithParam<WholeTextCase> {};

TEST_P(WholeTextTest, SpacesLatinJoinsCjkAndBreaksLinesAtRegionChanges) {
  EXPECT_EQ(WholeTextOf(GetParam().words), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Words, WholeTextTest,
    ::testing::Values(
        // Latin words of region 0 begin with a space, as the first one does.
        WholeTextCase{{Word(0, "The"), Word(0, "quick"), Word(1, "fox.")}, u" The quick\r\nfox."},
        // CJK words are joined; the first region not being 0 starts with a line break.
        WholeTextCase{{Word(2, "开发"), Word(2, "环境"), Word(3, "检查")}, u"\r\n开发环境\r\n检查"},
        // U+00FE is still spaced, U+00FF no longer.
        WholeTextCase{{Word(0, "\xC3\xBE"), Word(0, "\xC3\xBF"), Word(0, "a")}, u" \u00FE\u00FF a"},
        WholeTextCase{{}, u""}));

TEST(WholeTextTest, MixedScriptsSpaceOnlyBeforeLatinWords) {
  // A space is added only before a Latin word: "Seoul" gets one after 서울, but 평양 follows it
  // directly.
  EXPECT_EQ(WholeTextOf(std::vector{Word(0, "서울"), Word(0, "Seoul"), Word(0, "평양")}),
            u"서울 Seoul평양");
}

TEST(WriteLayoutDocument, WritesTheElementTreeWithItsAttributes) {
  LayoutWord word{.lineId = 4,
                  .regionId = 4,
                  .left = 10,
                  .top = 20,
                  .right = 90,
                  .bottom = 45,
                  .baseline = 41,
                  .lineHeight = 33,
                  .paragraphId = 2,
                  .blanks = 2,
                  .text = "a&b"};
  pugi::xml_document document;
  // Preloading "<Old/>" shows that writing replaces the whole tree, root included.
  document.load_string("<Old/>");
  WriteLayoutDocument(document, 640, 480, std::vector{word}, u"\r\na&b");

  const pugi::xml_node root = document.document_element();
  EXPECT_STREQ(root.name(), "Data");
  const pugi::xml_node scale = root.first_child();
  EXPECT_STREQ(scale.name(), "Bl_bz");
  // The Bl_bz element holds the text "1".
  EXPECT_STREQ(scale.child_value(), "1");
  const pugi::xml_node area = scale.next_sibling();
  EXPECT_STREQ(area.name(), "Area");
  EXPECT_FALSE(area.next_sibling());
  // Both elements carry the page's origin and size; as_int(-1) makes a missing Left or Top fail
  // rather than read as 0.
  for (const pugi::xml_node& element : {scale, area}) {
    EXPECT_EQ(element.attribute("Left").as_int(-1), 0);
    EXPECT_EQ(element.attribute("Top").as_int(-1), 0);
    EXPECT_EQ(element.attribute("Width").as_int(), 640);
    EXPECT_EQ(element.attribute("Height").as_int(), 480);
  }
  // The "&" is held raw in memory; pugixml escapes it only when the document is saved.
  EXPECT_STREQ(area.attribute("Text").value(), "\r\na&b");
  const pugi::xml_node written = area.first_child();
  EXPECT_STREQ(written.name(), "Word");
  EXPECT_FALSE(written.next_sibling());
  const std::pair<const char*, int> attributes[] = {
      {"LineId", 4},  {"RegionId", 4},  {"Left", 10},       {"Top", 20},        {"Right", 90},
      {"Bottom", 45}, {"Baseline", 41}, {"LineHeight", 33}, {"ParagraphId", 2}, {"Blanks", 2}};
  for (const auto& [name, value] : attributes) {
    // as_int(-1) distinguishes a missing attribute from a written 0.
    EXPECT_EQ(written.attribute(name).as_int(-1), value) << name;
  }
  EXPECT_STREQ(written.attribute("Text").value(), "a&b");
}

TEST(WriteLayoutDocument, LeavesOutTheBaselineAndBlanksThatAreNotKnown) {
  // A default-constructed word: Bottom is still written, but the four optional attributes are left
  // out.
  LayoutWord word;
  word.text = "a";
  pugi::xml_document document;
  WriteLayoutDocument(document, 640, 480, std::vector{word}, u"a");
  const pugi::xml_node written = document.document_element().child("Area").first_child();
  EXPECT_TRUE(written.attribute("Bottom"));
  EXPECT_FALSE(written.attribute("Baseline"));
  EXPECT_FALSE(written.attribute("LineHeight"));
  EXPECT_FALSE(written.attribute("ParagraphId"));
  EXPECT_FALSE(written.attribute("Blanks"));
}

TEST(FindLayoutElement, FoldsCaseAndBlanksSearchesDepthFirstAndSkipsTheRoot) {
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(
      "<Area><x><y><AREA Left='1'/></y></x><Area Left='2'/><bl_bz>2</bl_bz></Area>"));
  EXPECT_EQ(FindLayoutElement(document, "area").attribute("Left").as_int(), 1);
  // Matching folds case, so "bl_bz" finds the element and its text "2".
  EXPECT_STREQ(FindLayoutElement(document, "bl_bz").child_value(), "2");

  ASSERT_TRUE(document.load_string("<r><Other/><n><a/></n><z/></r>"));
  // No match gives an empty node, which converts to false; the root's own name "r" is not
  // searched.
  EXPECT_FALSE(FindLayoutElement(document, "area"));
  EXPECT_FALSE(FindLayoutElement(document, "r"));

  // Element names are matched with surrounding blanks removed; pugixml keeps none in names, so
  // the blanks come through a name set in code.
  document.reset();
  document.append_child("Data").append_child(" Area ").append_attribute("Left") = 3;
  EXPECT_EQ(FindLayoutElement(document, "area").attribute("Left").as_int(), 3);
}

TEST(IntegerAttribute, ReadsIntegersAndRaisesForAnythingElse) {
  pugi::xml_document document;
  // Top is not a number, Right is not an integer, and Bottom is absent, so each of the three
  // throws.
  ASSERT_TRUE(document.load_string("<W Left='-12' Top='x' Right='1.5' left='7'/>"));
  const pugi::xml_node word = document.document_element();
  EXPECT_EQ(IntegerAttribute(word, "Left"), -12);
  for (const char* name : {"Top", "Right", "Bottom"}) {
    EXPECT_THROW(IntegerAttribute(word, name), Error) << name;
  }
  // Attribute names are exact: "left" is another attribute, "LEFT" none.
  EXPECT_EQ(IntegerAttribute(word, "left"), 7);
  EXPECT_THROW(IntegerAttribute(word, "LEFT"), Error);
  // The message is the numeric-error prefix followed by the parser's detail quoting the bad value.
  EXPECT_EQ(MessageOf([&] { IntegerAttribute(word, "Top"); }),
            "版面文件数值错误!'x' is not a valid integer value");
}

struct ExtentCase {
  const char* name;
  const char* words;                            // Word elements: RegionId, Top, Bottom
  std::map<int, std::pair<int, int>> expected;  // region -> top, bottom
};

void PrintTo(const ExtentCase& c, std::ostream* os) {
  *os << c.name;
}

class RegionExtentTest : public ::testing::TestWithParam<ExtentCase> {};

TEST_P(RegionExtentTest, EveryRegionSpansAllItsWords) {
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(
      (std::string("<Area Left='0' Top='0'>") + GetParam().words + "</Area>").c_str()));
  std::map<int, std::pair<int, int>> extents;
  // The pairs are copied into a map, so the check does not depend on the order RegionExtentsOf
  // returns them in.
  for (const auto& [region, extent] : RegionExtentsOf(document.document_element())) {
    extents[region] = {extent.top, extent.bottom};
  }
  EXPECT_EQ(extents, GetParam().expected);
}

// Region 3 appears in two runs and is merged to the smallest top, 5, and the largest bottom, 30;
// the extreme case keeps INT_MIN and INT_MAX unclamped.
INSTANTIATE_TEST_SUITE_P(
    Words, RegionExtentTest,
    ::testing::Values(
        ExtentCase{"InOrder",
                   "<Word RegionId='0' Top='10' Bottom='30'/><Word RegionId='0' Top='12' "
                   "Bottom='35'/><Word RegionId='1' Top='50' Bottom='70'/>",
                   {{0, {10, 35}}, {1, {50, 70}}}},
        ExtentCase{"RegionAfterAHigherOne",
                   "<Word RegionId='0' Top='10' Bottom='30'/><Word RegionId='2' Top='90' "
                   "Bottom='110'/><Word RegionId='1' Top='50' Bottom='70'/>",
                   {{0, {10, 30}}, {1, {50, 70}}, {2, {90, 110}}}},
        ExtentCase{"RegionInTwoRuns",
                   "<Word RegionId='3' Top='10' Bottom='30'/><Word RegionId='4' Top='50' "
                   "Bottom='70'/><Word RegionId='3' Top='5' Bottom='20'/>",
                   {{3, {5, 30}}, {4, {50, 70}}}},
        ExtentCase{"NegativeAndExtremeValues",
                   "<Word RegionId='-1' Top='-20' Bottom='-5'/><Word RegionId='7' "
                   "Top='-2147483648' Bottom='2147483647'/>",
                   {{-1, {-20, -5}}, {7, {INT_MIN, INT_MAX}}}},
        ExtentCase{"NoWords", "", {}}));

TEST(LayoutRegionExtent, HeightDoesNotOverflow) {
  // 2147483647 - (-2147483648) = 4294967295, which fits in std::int64_t but would overflow int.
  EXPECT_EQ((LayoutRegionExtent{INT_MIN, INT_MAX}.Height()), std::int64_t{4294967295});
}

TEST(ScaleFactorOf, TakesOneTextNodeWithAPositiveNumber) {
  pugi::xml_document document;
  ASSERT_TRUE(
      document.load_string("<r><a>0.5</a><b>2</b><c/><d>x</d><e>1<f/></e><g>0</g><h>-1</h></r>"));
  const pugi::xml_node root = document.document_element();
  EXPECT_DOUBLE_EQ(ScaleFactorOf(root.child("a")), 0.5);
  EXPECT_DOUBLE_EQ(ScaleFactorOf(root.child("b")), 2);
  for (const char* name : {"c", "d", "e", "g", "h"}) {
    EXPECT_THROW(ScaleFactorOf(root.child(name)), Error) << name;
  }
  EXPECT_EQ(MessageOf([&] { ScaleFactorOf(root.child("d")); }),
            "版面文件数值错误!'x' is not a valid floating point value");
}

struct UnloadableCase {
  const char* name;
  std::string bytes;  // the file
  const char* cause;  // the start of the message
};

void PrintTo(const UnloadableCase& c, std::ostream* os) {
  *os << c.name;
}

class UnloadableLayoutTest : public ::testing::TestWithParam<UnloadableCase> {};

// The message is the cause, a detail from the parser or iconv, and the path; nothing of the file
// stays in the document.
TEST_P(UnloadableLayoutTest, RaisesItsCauseWithTheDetailAndThePath) {
  const ScopedTempDir dir;
  const std::string path = dir.File("page.xml");
  WriteFileBytes(path, GetParam().bytes);
  pugi::xml_document document;
  // Old content that has to be gone after the failed load.
  document.load_string("<Old/>");
  const std::string message = MessageOf([&] { LoadLayoutDocument(document, path); });
  const std::string cause = GetParam().cause;
  EXPECT_TRUE(message.starts_with(cause)) << message;
  EXPECT_TRUE(message.ends_with("\r\n" + path)) << message;
  // Longer than the cause, "\r\n" and the path together, so a detail must sit between the cause
  // and the line break.
  EXPECT_GT(message.size(), cause.size() + 2 + path.size()) << message;
  // A failed load leaves the document empty rather than holding "<Old/>" or part of the file.
  EXPECT_TRUE(LayoutDocumentEmpty(document));
}

// Empty, blank, declaration-only and unclosed input fail to parse; an unknown encoding name and
// bytes that are invalid in GB2312 each get their own cause.
INSTANTIATE_TEST_SUITE_P(
    Files, UnloadableLayoutTest,
    ::testing::Values(
        UnloadableCase{"Empty", "", "版面文件解析失败!"},
        UnloadableCase{"Blank", " \r\n", "版面文件解析失败!"},
        UnloadableCase{"DeclarationOnly", "<?xml version='1.0'?>", "版面文件解析失败!"},
        UnloadableCase{"Unclosed", "<Data><Area>", "版面文件解析失败!"},
        UnloadableCase{"UnknownEncoding", "<?xml version='1.0' encoding='x-none'?><Data/>",
                       "版面文件编码不支持!"},
        UnloadableCase{"NotInTheDeclaredEncoding",
                       "<?xml version='1.0' encoding='gb2312'?><Data T='\xFF\xFF'/>",
                       "版面文件编码转换失败!"}));

struct ReadyLayoutCase {
  const char* name;
  std::string bytes;  // the file beside the image
  const char* root;   // the root element loaded, "" when the document stays empty
  const char* cause;  // the start of the message, "" when it loads
};

void PrintTo(const ReadyLayoutCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadyLayoutTest : public ::testing::TestWithParam<ReadyLayoutCase> {};

// A blank layout beside an image stands for a page without text; anything else must be a layout.
TEST_P(ReadyLayoutTest, ABlankFileIsAnEmptyLayoutAndAnythingElseMustParse) {
  const ScopedTempDir dir;
  const std::string path = dir.File("page.xml");
  WriteFileBytes(path, GetParam().bytes);
  pugi::xml_document document;
  document.load_string("<Old/>");
  // MessageOf gives "(no error)" when the call does not throw, which the success branch below
  // relies on.
  const std::string message = MessageOf([&] { LoadReadyLayoutDocument(document, path); });
  // A non-empty cause marks a case that must fail; an empty one marks a case that must load.
  if (*GetParam().cause != '\0') {
    EXPECT_TRUE(message.starts_with(GetParam().cause)) << message;
    EXPECT_TRUE(message.ends_with("\r\n" + path)) << message;
    EXPECT_TRUE(LayoutDocumentEmpty(document));
    return;
  }
  EXPECT_EQ(message, "(no error)");
  // An empty document's root name reads as "", so the blank cases expect the "<Old/>" root to have
  // been cleared.
  EXPECT_EQ(std::string(document.document_element().name()), GetParam().root);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadyLayoutTest,
    ::testing::Values(ReadyLayoutCase{"Empty", "", "", ""},
                      ReadyLayoutCase{"Blank", " \t\r\n\r\n", "", ""},
                      ReadyLayoutCase{"ByteOrderMarkAndBlanks", "\xEF\xBB\xBF\r\n", "", ""},
                      ReadyLayoutCase{"Layout", "\xEF\xBB\xBF<Data><Area/></Data>", "Data", ""},
                      ReadyLayoutCase{"Unclosed", "<Data><Area>", "", "版面文件解析失败!"},
                      ReadyLayoutCase{"DeclarationOnly", "<?xml version='1.0'?>", "",
                                      "版面文件解析失败!"},
                      ReadyLayoutCase{"Text", "page without text", "", "版面文件解析失败!"}));

TEST(LoadLayoutDocument, MissingFileRaises) {
  const ScopedTempDir dir;
  pugi::xml_document document;
  // A missing file is reported with the file-open prefix before any parsing.
  EXPECT_TRUE(MessageOf([&] {
                LoadLayoutDocument(document, dir.File("missing.xml"));
              }).starts_with("文件打开失败!"));
}

struct EncodingCase {
  const char* name;
  std::string bytes;     // the file, holding <Area Text="...">
  const char* expected;  // the Text attribute, UTF-8
};

void PrintTo(const EncodingCase& c, std::ostream* os) {
  *os << c.name;
}

class LayoutEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(LayoutEncodingTest, FileIsReadInItsDeclaredEncoding) {
  const ScopedTempDir dir;
  WriteFileBytes(dir.File("page.xml"), GetParam().bytes);
  pugi::xml_document document;
  LoadLayoutDocument(document, dir.File("page.xml"));
  // The Area is found with the lowercase name "area", relying on FindLayoutElement's case folding.
  EXPECT_STREQ(FindLayoutElement(document, "area").attribute("Text").value(), GetParam().expected);
}

// UTF-16 text of an ASCII string, big or little endian.
std::string Utf16Bytes(std::string_view ascii, bool bigEndian) {
  // ASCII only: each character is paired with a zero byte, the zero first for big-endian.
  std::string bytes;
  for (const char c : ascii) {
    bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, LayoutEncodingTest,
    ::testing::Values(
        // "中文" is D6D0 CEC4 in GB2312.
        EncodingCase{"Gb2312",
                     "<?xml version=\"1.0\" encoding=\"gb2312\"?>"
                     "<Data><Area Text=\"\xD6\xD0\xCE\xC4\"/></Data>",
                     "中文"},
        EncodingCase{"GbkInCapitalsWithSingleQuotesAndBlanks",
                     "<?xml version='1.0' encoding = 'GBK'?><Data><Area Text='\xD6\xD0'/></Data>",
                     "中"},
        // U+1F600 takes four bytes in GB18030.
        EncodingCase{"Gb18030",
                     "<?xml version='1.0' encoding='GB18030'?>"
                     "<Data><Area Text='\xD6\xD0\x94\x39\xFC\x36'/></Data>",
                     "中\xF0\x9F\x98\x80"},
        EncodingCase{"Big5",
                     "<?xml version='1.0' encoding='big5'?><Data><Area Text='\xC1\x63\xC5\xE9'/>"
                     "</Data>",
                     "繁體"},
        EncodingCase{
            "Latin1",
            "<?xml version='1.0' encoding='ISO-8859-1'?><Data><Area Text='caf\xE9'/></Data>",
            "café"},
        // A byte-order mark outweighs the declaration.
        EncodingCase{"Utf8MarkBeforeAGbDeclaration",
                     "\xEF\xBB\xBF<?xml version='1.0' encoding='gb2312'?>"
                     "<Data><Area Text='中文'/></Data>",
                     "中文"},
        EncodingCase{"Utf8WithoutDeclaration", "<Data><Area Text='中文'/></Data>", "中文"},
        EncodingCase{"Utf16BigEndianWithMark",
                     "\xFE\xFF" + Utf16Bytes("<?xml version='1.0' encoding='UTF-16'?>"
                                             "<Data><Area Text='ok'/></Data>",
                                             true),
                     "ok"},
        EncodingCase{
            "Utf16LittleEndianDeclaredWithoutMark",
            Utf16Bytes("<?xml version='1.0' encoding='UTF-16'?><Data><Area Text='ok'/></Data>",
                       false),
            "ok"}));

TEST(LoadLayoutDocument, ReadsUtf16FilesAsTheirMarkSays) {
  const ScopedTempDir dir;
  const std::u16string text =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><Data><Area Text=\"开发\"/></Data>";
  // FF FE marks little-endian UTF-16; each unit is then written low byte first, so the non-ASCII
  // 开发 survives the round trip.
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  WriteFileBytes(dir.File("wide.xml"), bytes);
  pugi::xml_document document;
  LoadLayoutDocument(document, dir.File("wide.xml"));
  EXPECT_STREQ(FindLayoutElement(document, "area").attribute("Text").value(), "开发");
}

}  // namespace
}  // namespace pagefold
