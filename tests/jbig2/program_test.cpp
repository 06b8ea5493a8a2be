/*
 * Runs the built encoder program as a child process and checks its command-line handling and its
 * output. ProgramErrorTest feeds it bad arguments, with "IMAGE" replaced by a real two-row PBM. It
 * expects a given exit code, a message fragment and output that starts with "jbig2: ". The other
 * tests take the bytes it writes, decode them with jbig2dec and compare pixels: first for the
 * two-row image in three modes, then for a two-frame TIFF and a PBM given together.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "image/image_writers.h"
#include "jbig2_test_helpers.h"

namespace pagefold::jbig2 {
namespace {

using pagefold::testing::HaveProgram;
using pagefold::testing::RunCommand;
using pagefold::testing::ScopedTempDir;
using testing::EncoderProgram;

// An 8x2 PBM: the left half of the first row black, the right half of the second.
constexpr std::string_view kTwoRowImage = "P4\n8 2\n\xF0\x0F";

struct BadArguments {
  const char* name;
  std::vector<std::string> arguments;  // after the program name; "IMAGE" is a valid input
  int exitCode;                        // 2: command line refused, 1: run failed
  const char* message;                 // part of what goes to standard error
};

class ProgramErrorTest : public ::testing::TestWithParam<BadArguments> {};

TEST_P(ProgramErrorTest, RefusesWithAClearMessage) {
  const ScopedTempDir dir;
  const std::string image = dir.File("page.pbm");
  // A valid image is written every time, so cases naming IMAGE fail only on the argument under
  // test.
  testing::WriteFileBytes(image, kTwoRowImage);
  std::vector<std::string> command = {EncoderProgram()};
  for (const std::string& argument : GetParam().arguments) {
    command.push_back(argument == "IMAGE" ? image : argument);
  }
  const auto result = RunCommand(command);
  EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.output;
  EXPECT_NE(result.output.find(GetParam().message), std::string::npos) << result.output;
  // rfind from position 0 can only match at 0, so this holds only when the output begins with the
  // prefix.
  EXPECT_EQ(result.output.rfind("jbig2: ", 0), 0u) << result.output;
}

// MissingFile and NotAnImage expect 1 because their command lines parse; /proc/self/status exists
// but is text, not an image. Both 0.3 and 0.95 are refused as out of range, while 0.4005, used by
// the passing tests, is accepted.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ProgramErrorTest,
    ::testing::Values(
        BadArguments{"NoArguments", {}, 2, "no input image given"},
        BadArguments{"OnlySwitches", {"-s", "-t", "0.5"}, 2, "no input image given"},
        BadArguments{"ThresholdMissing", {"IMAGE", "-t"}, 2, "needs a threshold value"},
        BadArguments{"ThresholdNotANumber", {"-t", "abc", "IMAGE"}, 2, "is not a number"},
        BadArguments{"ThresholdWithJunk", {"-t", "0.5x", "IMAGE"}, 2, "is not a number"},
        BadArguments{"ThresholdTooLow", {"-t", "0.3", "IMAGE"}, 2, "outside the range"},
        BadArguments{"ThresholdTooHigh", {"-t", "0.95", "IMAGE"}, 2, "outside the range"},
        BadArguments{"UnknownOption", {"-x", "IMAGE"}, 2, "unknown option '-x'"},
        BadArguments{"MissingFile", {"-s", "/nonexistent/page.tif"}, 1, "does not exist"},
        BadArguments{"NotAnImage", {"/proc/self/status"}, 1, "cannot be read"}),
    [](const ::testing::TestParamInfo<BadArguments>& info) { return info.param.name; });

TEST(ProgramTest, WritesAFileThatJbig2decReads) {
  if (!HaveProgram("jbig2dec")) {
    GTEST_SKIP() << "jbig2dec is not installed";
  }
  const ScopedTempDir dir;
  // The name with blanks checks that the path reaches the program as one argument.
  const std::string image = dir.File("page with spaces.pbm");
  testing::WriteFileBytes(image, kTwoRowImage);
  // Default mode, symbol mode at threshold 0.4005, and the same with -l.
  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{}, std::vector<std::string>{"-s", "-t", "0.4005"},
        std::vector<std::string>{"-s", "-l", "-t", "0.4005"}}) {
    std::vector<std::string> command = {EncoderProgram()};
    command.insert(command.end(), mode.begin(), mode.end());
    command.push_back(image);
    const auto result = RunCommand(command);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // The program's output is taken as the whole JBIG2 file.
    const std::vector<std::uint8_t> file(result.output.begin(), result.output.end());
    const auto decoded = testing::DecodeWithJbig2dec(dir, file);
    ASSERT_TRUE(decoded.page.has_value()) << decoded.run.output;
    // Eight pixels per byte, leftmost in the top bit: 0xF0 is the four black pixels on the left of
    // row 0, and 0x0F the four on the right of row 1.
    EXPECT_EQ(decoded.page->Row(0)[0], 0xF0);
    EXPECT_EQ(decoded.page->Row(1)[0], 0x0F);
  }
}

// Every frame of a multi-page TIFF and every input given become pages, in order.
TEST(ProgramTest, EveryPageOfEveryInputBecomesAPage) {
  if (!HaveProgram("jbig2dec")) {
    GTEST_SKIP() << "jbig2dec is not installed";
  }
  const ScopedTempDir dir;
  const std::vector<BilevelBitmap> pages = {testing::ScatteredShapesPage(300, 200, 1),
                                            testing::ScatteredShapesPage(200, 300, 2),
                                            testing::ScatteredShapesPage(250, 250, 3)};
  const std::string tiff = dir.File("two pages.tif");
  // NewFile then AppendPage give a TIFF of two frames, which must come out as pages 1 and 2 ahead
  // of the PBM.
  WriteTiff(tiff, pages[0], {300, 300}, TiffCompression::CcittG4, TiffWriteMode::NewFile);
  WriteTiff(tiff, pages[1], {300, 300}, TiffCompression::CcittG4, TiffWriteMode::AppendPage);
  const std::string pbm = dir.File("third.pbm");
  testing::WriteFileBytes(pbm, testing::ToPbm(pages[2]));
  // Symbol mode with no -t option; the pages must still come back exactly.
  const auto result = RunCommand({EncoderProgram(), "-s", tiff, pbm});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const auto decoded = testing::DecodeWithJbig2dec(
      dir, std::vector<std::uint8_t>(result.output.begin(), result.output.end()));
  ASSERT_EQ(decoded.pages.size(), pages.size()) << decoded.run.output;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_TRUE(testing::SamePixels(decoded.pages[i], pages[i])) << "page " << i + 1;
  }
}

}  // namespace
}  // namespace pagefold::jbig2
