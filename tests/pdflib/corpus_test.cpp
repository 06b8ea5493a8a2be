#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pdflib/pdflib_loader.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using ::testing::HasSubstr;
using testing::Pdf;
using testing::ScopedTempDir;

// The image type the program would hand over for a file of this extension, or nullptr.
const char* ImageTypeFor(const std::filesystem::path& file) {
  const std::string extension = file.extension().string();
  if (extension == ".jpg" || extension == ".jpeg") {
    return "JPEG";
  }
  if (extension == ".jp2" || extension == ".j2k") {
    return "JPEG2000";
  }
  if (extension == ".tif" || extension == ".tiff") {
    return "TIFF";
  }
  return nullptr;
}

// Every public sample image, good or damaged, either becomes a page or is refused with a
// message; the document stays valid either way.
TEST(PdflibCorpus, EverySampleImageLoadsOrFailsCleanly) {
  const auto corpus = testing::CorpusDir();
  if (!std::filesystem::exists(corpus)) {
    GTEST_SKIP() << "no corpus at " << corpus;
  }
  const ScopedTempDir dir;
  const std::string path = dir.File("corpus.pdf");
  auto p = testing::BeginDocument(path);
  int loaded = 0;
  int refused = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    const char* type = ImageTypeFor(entry.path());
    if (!entry.is_regular_file() || type == nullptr) {
      continue;
    }
    SCOPED_TRACE(entry.path().string());
    ASSERT_EQ(Pdf().BeginPage(p.get(), 595, 842, ""), 1);
    const int image = Pdf().LoadImage(p.get(), type, entry.path().c_str(), 0, "");
    if (image < 0) {
      EXPECT_NE(std::string(Pdf().ErrorMessage(p.get())).find(entry.path().string()),
                std::string::npos)
          << Pdf().ErrorMessage(p.get());
      ++refused;
    } else {
      // A page fitted to a tiny or huge picture would break the limits of a page side; that
      // refusal leaves the image to be placed on the page as it is.
      if (Pdf().FitImage(p.get(), image, 0, 0, "adjustpage dpi=300") != 1) {
        EXPECT_THAT(Pdf().ErrorMessage(p.get()), HasSubstr("outside 3 to 14400 units"));
        EXPECT_EQ(Pdf().FitImage(p.get(), image, 0, 0, "dpi=300"), 1)
            << Pdf().ErrorMessage(p.get());
      }
      EXPECT_EQ(Pdf().CloseImage(p.get(), image), 1);
      ++loaded;
    }
    ASSERT_EQ(Pdf().EndPage(p.get(), ""), 1);
  }
  ASSERT_EQ(Pdf().EndDocument(p.get(), ""), 1);
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
  const auto check = testing::RunCommand({"qpdf", "--check", path});
  EXPECT_EQ(check.exitCode, 0) << check.output;
}

}  // namespace
}  // namespace pagefold
