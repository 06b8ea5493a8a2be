// pagefold-cli as a user runs it: searchable PDFs from convert and batch, the layout document
// from ocr, and a two-layer run refused when recognition does not work.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <pugixml.hpp>

#include "ocr_test_support.h"

namespace pagefold {
namespace {

using testing::RunCommand;
using testing::ScopedTempDir;
using testing::WithoutWhitespace;

// Each test gets its own temporary folder. SetUp points XDG_DATA_HOME into that folder, so
// anything the CLI writes under the user data directory lands there. It also renders one text page
// two folders deep, so the batch test can check that the input tree is mirrored in the output.
class CliOcrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PAGEFOLD_REQUIRE_PROGRAMS("convert", "pdftotext");
    setenv("XDG_DATA_HOME", dir_.File("data").c_str(), 1);
    std::filesystem::create_directories(dir_.File("in/sub"));
    testing::RenderTextPage(dir_.File("in/sub/page.png"), "Searchable pages", "DejaVu-Sans", 14);
  }

  ScopedTempDir dir_;
};

TEST_F(CliOcrTest, ConvertAndBatchMakeSearchablePdfs) {
  const auto convert = RunCommand({PAGEFOLD_CLI, "convert", dir_.File("in/sub/page.png"),
                                   dir_.File("page.pdf"), "--two-layer", "--ocr-language", "2"});
  ASSERT_EQ(convert.exitCode, 0) << convert.output;
  // Whitespace is dropped before comparing, so only the recognised characters and their order
  // count, not how pdftotext spaces or breaks the line.
  EXPECT_EQ(WithoutWhitespace(testing::PdfText(dir_.File("page.pdf"))), "Searchablepages");

  const auto batch = RunCommand({PAGEFOLD_CLI, "batch", dir_.File("in"), dir_.File("out"),
                                 "--two-layer", "--ocr-language", "2", "--patterns", "*.png"});
  ASSERT_EQ(batch.exitCode, 0) << batch.output;
  // Batch keeps the folder structure: in/sub/page.png becomes out/sub/page.pdf.
  EXPECT_EQ(WithoutWhitespace(testing::PdfText(dir_.File("out/sub/page.pdf"))), "Searchablepages");
}

TEST_F(CliOcrTest, OcrPrintsTheLayoutDocument) {
  const auto ocr =
      RunCommand({PAGEFOLD_CLI, "ocr", dir_.File("in/sub/page.png"), "--language", "2"});
  ASSERT_EQ(ocr.exitCode, 0) << ocr.output;
  pugi::xml_document layout;
  ASSERT_TRUE(layout.load_string(ocr.output.c_str())) << ocr.output;
  const pugi::xml_node area = layout.child("Data").child("Area");
  // The area text begins with a space, the same text that in-process recognition returns for this
  // page.
  EXPECT_STREQ(area.attribute("Text").value(), " Searchable pages");
  EXPECT_STREQ(area.child("Word").attribute("Text").value(), "Searchable");

  // With language 7, the ocr command must end with exit code 2 instead of printing a document.
  EXPECT_EQ(
      RunCommand({PAGEFOLD_CLI, "ocr", dir_.File("in/sub/page.png"), "--language", "7"}).exitCode,
      2);
}

TEST_F(CliOcrTest, TwoLayerBatchStopsWhenRecognitionDoesNotWork) {
  // Pointing Tesseract's data prefix at the empty temporary folder leaves recognition without
  // language data. It is unset right after the run so the other tests are not affected.
  setenv("TESSDATA_PREFIX", dir_.File("").c_str(), 1);
  const auto batch = RunCommand({PAGEFOLD_CLI, "batch", dir_.File("in"), dir_.File("out"),
                                 "--two-layer", "--patterns", "*.png"});
  unsetenv("TESSDATA_PREFIX");
  EXPECT_EQ(batch.exitCode, 2);
  EXPECT_NE(batch.output.find("OCR环境检查失败!"), std::string::npos) << batch.output;
  // The refused run stops before it creates the output folder.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("out")));
}

}  // namespace
}  // namespace pagefold
