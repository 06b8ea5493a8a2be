#include "ocr/environment_check.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ocr/helper_runner.h"
#include "ocr_test_support.h"

namespace pagefold {
namespace {

using testing::ScopedTempDir;

// The flag that a passed check sets lasts for the process, so the steps run in one test, in the
// order a program meets them.
TEST(CheckOcrEnvironment, DeployedHelperReadsItsDemonstrationPictureOnce) {
  const ScopedTempDir dir;
  const std::string helper = testing::DeployOcrHelperInto(dir);
  const std::string folder = std::filesystem::path(helper).parent_path().string() + "/";
  ASSERT_FALSE(OcrEnvironmentOk());

  // A phrase that the picture does not hold fails the check, and a caller's phrase replaces
  // "开发环境".
  EXPECT_FALSE(CheckOcrEnvironment(helper, u"环境检查", true));
  EXPECT_FALSE(OcrEnvironmentOk());
  EXPECT_EQ(LastOcrHelperPath(), helper);
  EXPECT_FALSE(std::filesystem::exists(folder + "qxocr_ocrdemo.tif"));

  EXPECT_TRUE(CheckOcrEnvironment(helper, u"", true));
  EXPECT_TRUE(OcrEnvironmentOk());
  // The picture the helper leaves and its answers are gone.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"QxStoreFile.ini", "qxocr"}));

  // Later checks start no helper: they pass even without one.
  std::filesystem::remove(helper);
  EXPECT_TRUE(CheckOcrEnvironment(helper, u"", true));
}

}  // namespace
}  // namespace pagefold
