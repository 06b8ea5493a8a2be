/*
 * Tests that TiffHandle keeps libtiff's messages for its owner instead of printing them, and that
 * FirstError and TakeError give them back. TakeError empties what it returns. A handle moved into
 * another keeps collecting errors for the new owner.
 */
#include "image/tiff_handle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <utility>

#include "image/image_writers.h"
#include "support/bitmap_fixtures.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using ::testing::HasSubstr;
using testing::ScopedTempDir;

// Stderr is captured only around the constructor. A refused open leaves Get() null yet keeps
// libtiff's reason, readable twice through FirstError but only once through TakeError.
TEST(TiffHandle, RefusedFileKeepsLibtiffsReasonAndPrintsNothing) {
  ScopedTempDir dir;
  const std::string path = dir.File("text.tif");
  testing::WriteFileBytes(path, "this is not a TIFF file");
  ::testing::internal::CaptureStderr();
  TiffHandle tiff(path, "r");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(tiff.Get(), nullptr);
  EXPECT_THAT(tiff.FirstError(), HasSubstr("Not a TIFF"));
  EXPECT_THAT(tiff.TakeError(), HasSubstr("Not a TIFF"));
  EXPECT_EQ(tiff.TakeError(), "") << "taken errors are not reported again";
}

// A one-page G4 file has no strip 99. The read must fail with -1, and its message must reach the
// moved-to handle, not the emptied one.
TEST(TiffHandle, MovedHandleStillCollectsItsErrors) {
  ScopedTempDir dir;
  const std::string path = dir.File("one.tif");
  WriteTiff(path, testing::PatternBilevel(), {300, 300}, TiffCompression::CcittG4,
            TiffWriteMode::NewFile);
  TiffHandle opened(path, "r");
  ASSERT_NE(opened.Get(), nullptr);
  TiffHandle moved(std::move(opened));
  char row[64];
  EXPECT_EQ(TIFFReadEncodedStrip(moved.Get(), 99, row, sizeof row), -1);
  EXPECT_THAT(moved.TakeError(), HasSubstr("out of range"));
}

}  // namespace
}  // namespace pagefold
