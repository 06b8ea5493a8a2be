#include "ocr/layout_document.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "util/error.h"

namespace pagefold {
namespace {

using testing::ScopedTempDir;
using testing::WriteFileBytes;

TEST(NewLayoutDocumentText, DeclaresVersionAndEncodingAndHasAnEmptyRoot) {
  const std::string text = NewLayoutDocumentText("utf-8", "1.0", "Data");
  EXPECT_TRUE(text.starts_with(R"(<?xml version="1.0" encoding="utf-8"?>)")) << text;
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(text.c_str()));
  EXPECT_STREQ(document.document_element().name(), "Data");
  EXPECT_FALSE(document.document_element().first_child());
}

struct WholeTextCase {
  std::vector<LayoutWord> words;  // only regionId and text matter
  std::u16string expected;
};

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
  EXPECT_EQ(WholeTextOf(std::vector{Word(0, "서울"), Word(0, "Seoul"), Word(0, "평양")}),
            u"서울 Seoul평양");
}

TEST(WriteLayoutDocument, WritesTheElementTreeWithItsAttributes) {
  LayoutWord word{
      .lineId = 4, .regionId = 4, .left = 10, .top = 20, .right = 90, .bottom = 45, .text = "a&b"};
  pugi::xml_document document;
  document.load_string("<Old/>");
  WriteLayoutDocument(document, 640, 480, std::vector{word}, u"\r\na&b");

  const pugi::xml_node root = document.document_element();
  EXPECT_STREQ(root.name(), "Data");
  const pugi::xml_node scale = root.first_child();
  EXPECT_STREQ(scale.name(), "Bl_bz");
  EXPECT_STREQ(scale.child_value(), "1");
  const pugi::xml_node area = scale.next_sibling();
  EXPECT_STREQ(area.name(), "Area");
  EXPECT_FALSE(area.next_sibling());
  for (const pugi::xml_node& element : {scale, area}) {
    EXPECT_EQ(element.attribute("Left").as_int(-1), 0);
    EXPECT_EQ(element.attribute("Top").as_int(-1), 0);
    EXPECT_EQ(element.attribute("Width").as_int(), 640);
    EXPECT_EQ(element.attribute("Height").as_int(), 480);
  }
  EXPECT_STREQ(area.attribute("Text").value(), "\r\na&b");
  const pugi::xml_node written = area.first_child();
  EXPECT_STREQ(written.name(), "Word");
  EXPECT_FALSE(written.next_sibling());
  const std::pair<const char*, int> attributes[] = {{"LineId", 4}, {"RegionId", 4}, {"Left", 10},
                                                    {"Top", 20},   {"Right", 90},   {"Bottom", 45}};
  for (const auto& [name, value] : attributes) {
    EXPECT_EQ(written.attribute(name).as_int(-1), value) << name;
  }
  EXPECT_STREQ(written.attribute("Text").value(), "a&b");
}

TEST(FindLayoutElement, FoldsCaseAndBlanksSearchesDepthFirstAndSkipsTheRoot) {
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(
      "<Area><x><y><AREA Left='1'/></y></x><Area Left='2'/><bl_bz>2</bl_bz></Area>"));
  EXPECT_EQ(FindLayoutElement(document, "area").attribute("Left").as_int(), 1);
  EXPECT_STREQ(FindLayoutElement(document, "bl_bz").child_value(), "2");

  ASSERT_TRUE(document.load_string("<r><Other/><n><a/></n><z/></r>"));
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
  ASSERT_TRUE(document.load_string("<W Left='-12' Top='x' Right='1.5' left='7'/>"));
  const pugi::xml_node word = document.document_element();
  EXPECT_EQ(IntegerAttribute(word, "Left"), -12);
  for (const char* name : {"Top", "Right", "Bottom"}) {
    EXPECT_THROW(IntegerAttribute(word, name), Error) << name;
  }
  // Attribute names are exact: "left" is another attribute, "LEFT" none.
  EXPECT_EQ(IntegerAttribute(word, "left"), 7);
  EXPECT_THROW(IntegerAttribute(word, "LEFT"), Error);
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
}

TEST(LoadLayoutDocument, EmptyFileIsAnEmptyDocumentAndBrokenXmlRaises) {
  const ScopedTempDir dir;
  pugi::xml_document document;
  WriteFileBytes(dir.File("empty.xml"), "");
  LoadLayoutDocument(document, dir.File("empty.xml"));
  EXPECT_TRUE(LayoutDocumentEmpty(document));

  WriteFileBytes(dir.File("broken.xml"), "<Data><Area>");
  try {
    LoadLayoutDocument(document, dir.File("broken.xml"));
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_NE(std::string(error.what()).find(dir.File("broken.xml")), std::string::npos);
  }
  EXPECT_THROW(LoadLayoutDocument(document, dir.File("missing.xml")), Error);
}

TEST(LoadLayoutDocument, ReadsUtf16FilesAsTheirMarkSays) {
  const ScopedTempDir dir;
  const std::u16string text =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><Data><Area Text=\"开发\"/></Data>";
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
