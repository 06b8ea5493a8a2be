/*
 * Checks the two reading styles: ReadImageInfo and DecodeImage return empty results on failure,
 * while the OrRaise forms throw ImageReadError with a reason. Content in no known format still
 * yields parameters, with Format Unknown, but no pixels.
 */
#include "image/image_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "image/image_errors.h"
#include "image/image_writers.h"
#include "support/bitmap_fixtures.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using ::testing::HasSubstr;
using testing::ScopedTempDir;

// The reader's reason, or "(no error)" when `read` returns.
template <typename Read>
std::string ReasonOf(Read&& read) {
  // Only ImageReadError is caught; any other exception escapes and fails the test.
  try {
    read();
  } catch (const ImageReadError& error) {
    return error.what();
  }
  return "(no error)";
}

TEST(ImageReader, RaisingReadsSayWhyWhereOptionalReadsGiveNothing) {
  ScopedTempDir dir;
  const std::string whole = dir.File("whole.tif");
  WriteTiff(whole, testing::PatternBilevel(), {300, 300}, TiffCompression::CcittG4,
            TiffWriteMode::NewFile);
  const std::string headerOnly = dir.File("header.tif");
  // The first 8 bytes are only the TIFF header, so its first-directory offset points past the end
  // of the file.
  testing::WriteFileBytes(headerOnly, testing::ReadFileBytes(whole).substr(0, 8));

  EXPECT_FALSE(ReadImageInfo(headerOnly, 0));
  EXPECT_THAT(ReasonOf([&] { ReadImageInfoOrRaise(headerOnly, 0); }), HasSubstr("TIFF"));
  // Images are indexed from 0, so page 1 of a one-page TIFF is the second page, which is missing.
  EXPECT_FALSE(DecodeImage(whole, 1));
  EXPECT_EQ(ReasonOf([&] { DecodeImageOrRaise(whole, 1); }), "TIFF has no page 1");
  EXPECT_EQ(DecodeImageOrRaise(whole, 0).info.Format, ImageFormat::Tiff);
}

TEST(ImageReader, UnrecognisedContentHasParametersButNoPixels) {
  ScopedTempDir dir;
  const std::string text = dir.File("text.png");
  testing::WriteFileBytes(text, "this is not an image");
  // Parameters read without raising even for text; only decoding fails.
  EXPECT_EQ(ReadImageInfoOrRaise(text, 0).Format, ImageFormat::Unknown);
  EXPECT_FALSE(DecodeImage(text, 0));
  EXPECT_EQ(ReasonOf([&] { DecodeImageOrRaise(text, 0); }), "unknown image format");
}

}  // namespace
}  // namespace pagefold
