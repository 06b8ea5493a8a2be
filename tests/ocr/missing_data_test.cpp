// Recognition without Tesseract's language data: TESSDATA_PREFIX points at an empty folder for
// this whole program, so that no engine of the process ever loads a language.
#include <gtest/gtest.h>

#include <cstdlib>

#include "batch/conversion_driver.h"
#include "engine/image_to_pdf.h"
#include "ocr/environment_check.h"
#include "ocr/helper_runner.h"
#include "ocr/in_process_ocr.h"
#include "ocr_test_support.h"
#include "store/deployment.h"
#include "util/error.h"

namespace pagefold {
namespace {

using testing::ScopedTempDir;

class MissingDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PAGEFOLD_REQUIRE_PROGRAMS("convert");
    // dir_.File("") is the empty temporary folder itself, and the variable is overwritten and left
    // set for the rest of the process.
    setenv("TESSDATA_PREFIX", dir_.File("").c_str(), 1);
    // Deploys the recognition helper into the test folder and keeps its path for the helper tests.
    helper_ = testing::DeployOcrHelperInto(dir_);
    testing::RenderTextPage(dir_.File("page.png"), "Searchable pages", "DejaVu-Sans", 14);
  }

  ScopedTempDir dir_;
  std::string helper_;
};

TEST_F(MissingDataTest, EnvironmentCheckFailsCleanly) {
  // Both the explicit check with the helper and OcrEnvironmentOk report failure.
  EXPECT_FALSE(CheckOcrEnvironment(helper_, u"", true));
  EXPECT_FALSE(OcrEnvironmentOk());
}

TEST_F(MissingDataTest, HelperReportsTheEngineAsNotInstalled) {
  RecognitionRequest request;
  request.imagePath = dir_.File("page.png");
  request.helperPath = helper_;
  const RecognitionResult result = RecognizeImage(request);
  EXPECT_FALSE(result.succeeded);
  // The helper's failed text is "noocr" followed by the same not-installed message that the
  // in-process engine raises.
  EXPECT_EQ(result.text, u"noocr识别插件没有安装!");
}

TEST_F(MissingDataTest, InProcessEngineRaisesNotInstalled) {
  // A missing image gives the not-installed error rather than an image error, so the language-data
  // failure is reported before the image is read.
  for (const std::string& image : {dir_.File("page.png"), dir_.File("missing.png")}) {
    try {
      RecognizeImageInProcess(nullptr, image, nullptr, 2);
      FAIL() << "no error for " << image;
    } catch (const Error& error) {
      EXPECT_STREQ(error.what(), "ocr识别插件没有安装!");
    }
  }
}

TEST_F(MissingDataTest, TwoLayerConversionReportsTheFailureAndKeepsItsLogEntry) {
  ToolDeployment tools;
  FileLog log;
  ConversionOptions options;
  // Two-layer output with a language index makes the conversion run recognition.
  options.TwoLayerPdf = true;
  options.OcrLanguage = 2;
  try {
    ConvertImageToPdf(tools, tools.DeployJbig2Encoder(), helper_, dir_.File("page.png"),
                      dir_.File("page.pdf"), options, &log);
    FAIL() << "no error";
  } catch (const Error& error) {
    // The conversion puts its own recognition-failure prefix in front of the engine's message.
    EXPECT_STREQ(error.what(), "office_ocr识别失败!ocr识别插件没有安装!");
  }
  // The log keeps its seven entries even though the conversion throws.
  EXPECT_EQ(log.size(), 7u);
}

}  // namespace
}  // namespace pagefold
