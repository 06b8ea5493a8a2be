// How a conversion reads the frames of a multi-frame file: once per conversion, however many
// frames the file holds.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "engine/image_to_pdf.h"
#include "image/image_writers.h"
#include "store/deployment.h"
#include "support/bitmap_fixtures.h"
#include "support/file_opens.h"
#include "support/test_names.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::RunCommand;
using testing::ScopedTempDir;

// A layout with one word, which a two-layer conversion reads instead of recognising the pages.
constexpr const char* kReadyLayout =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><Data><Area Left=\"0\" Top=\"0\"><Word "
    "RegionId=\"0\" Left=\"1\" Top=\"1\" Bottom=\"4\" Text=\"dot\"/></Area></Data>";

class FrameReadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::HaveProgram("qpdf")) {
      GTEST_SKIP() << "qpdf is not installed";
    }
    setenv("XDG_DATA_HOME", dir_.File("data").c_str(), 1);
    encoder_ = tools_.DeployJbig2Encoder();
  }

  void Convert(const std::string& source, const std::string& pdf,
               const ConversionOptions& options) {
    FileLog log;
    ConvertImageToPdf(tools_, encoder_, "", source, pdf, options, &log);
  }

  int PagesOf(const std::string& pdf) {
    const auto result = RunCommand({"qpdf", "--show-npages", pdf});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return std::atoi(result.output.c_str());
  }

  ScopedTempDir dir_;
  ToolDeployment tools_;
  std::string encoder_;
};

// The 8 x 8 animation of one-pixel frames that used to take half a minute for 2,000 frames.
TEST_F(FrameReadingTest, EveryFrameOfALongAnimationBecomesAPage) {
  const std::string gif = dir_.File("dots.gif");
  testing::WriteFileBytes(gif, testing::DotFramesGif(2000));
  const std::string pdf = dir_.File("dots.pdf");
  Convert(gif, pdf, {});
  EXPECT_EQ(PagesOf(pdf), 2000);
  const auto check = RunCommand({"qpdf", "--check", pdf});
  EXPECT_EQ(check.exitCode, 0) << check.output;
}

struct FrameWayCase {
  const char* name;
  bool tiff;       // a multi-page TIFF, else a GIF animation
  bool bwAsJbig2;  // all frames encoded together as JBIG2, else page by page as G4
  bool twoLayer;   // with a ready layout; the JBIG2 way then decodes every frame a second time
};

class FrameWayTest : public FrameReadingTest, public ::testing::WithParamInterface<FrameWayCase> {
 protected:
  // `frames` frames of 8 x 8 pixels, frame i with i + 1 black pixels.
  std::string Source(int frames) {
    const std::string stem = dir_.File("frames" + std::to_string(frames));
    if (GetParam().twoLayer) {
      testing::WriteFileBytes(stem + ".xml", kReadyLayout);
    }
    if (!GetParam().tiff) {
      testing::WriteFileBytes(stem + ".gif", testing::DotFramesGif(frames));
      return stem + ".gif";
    }
    BilevelBitmap page(8, 8);
    for (int i = 0; i < frames; ++i) {
      page.SetBlack(i % 8, i / 8 % 8, true);
      WriteTiff(stem + ".tif", page, {100, 100}, TiffCompression::CcittG4,
                TiffWriteMode::AppendPage);
    }
    return stem + ".tif";
  }
};

// The source is opened as often for 40 frames as for 2, whichever way its frames go.
TEST_P(FrameWayTest, OpensOfTheSourceDoNotGrowWithItsFrames) {
  ConversionOptions options;
  options.BwAsJbig2 = GetParam().bwAsJbig2;
  options.TwoLayerPdf = GetParam().twoLayer;
  int opens[2] = {};
  const int frames[2] = {2, 40};
  for (int i = 0; i < 2; ++i) {
    const std::string source = Source(frames[i]);
    const std::string pdf = dir_.File("frames" + std::to_string(frames[i]) + ".pdf");
    testing::FileOpenCounter counter(source);
    Convert(source, pdf, options);
    opens[i] = counter.Opens();
    EXPECT_EQ(PagesOf(pdf), frames[i]);
  }
  EXPECT_GE(opens[0], 1);
  EXPECT_EQ(opens[1], opens[0]);
}

INSTANTIATE_TEST_SUITE_P(Ways, FrameWayTest,
                         ::testing::Values(FrameWayCase{"GifJbig2Together", false, true, false},
                                           FrameWayCase{"GifG4PageByPage", false, false, false},
                                           FrameWayCase{"GifJbig2TwoLayer", false, true, true},
                                           FrameWayCase{"TiffJbig2Together", true, true, false},
                                           FrameWayCase{"TiffJbig2TwoLayer", true, true, true},
                                           FrameWayCase{"TiffG4TwoLayer", true, false, true}),
                         testing::ParamName());

}  // namespace
}  // namespace pagefold
