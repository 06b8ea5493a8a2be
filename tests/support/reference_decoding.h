#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/bitmap.h"

// Decodings by programs we did not write (ImageMagick, and the PNM files that djpeg and
// opj_decompress write), and measures of how close our pixels come to them.
namespace pagefold::testing {

// ImageMagick's decoding of `source` (a file name, "[n]" appended to pick image n) as 8-bit
// samples laid out as `layout`, "rgb" or "gray"; `options` are applied to the image as read.
// Throws when convert fails.
std::vector<std::uint8_t> MagickSamples(const std::string& source, const std::string& layout,
                                        const std::vector<std::string>& options = {});

// ImageMagick's decoding of image `index` as our readers give it: alpha drawn over white, as
// 8-bit sRGB samples. `afterRead` are switches applied to the image as read, before that.
std::vector<std::uint8_t> MagickRgb(const std::string& path, int index,
                                    const std::vector<std::string>& afterRead = {});

// Peak signal-to-noise ratio in dB of two 8-bit sample sequences; infinite when they are equal.
// Throws when their lengths differ or are 0.
double Psnr(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// Our decoding of image 0 against ImageMagick's (MagickRgb): the same size, and no sample further
// off than `largestDifference`.
void ExpectMagickAgrees(const std::string& path, const Bitmap& decoded, int largestDifference,
                        const std::vector<std::string>& afterRead = {});

// How close our decoding of image `index` comes to ImageMagick's, in dB.
double PsnrAgainstMagick(const std::string& path, int index, const Bitmap& decoded,
                         const std::vector<std::string>& afterRead = {});

// For a bilevel decoding: the pixels whose colour differs from ImageMagick's decoding put
// through the same grey-level threshold (a palette entry is black below level 128); -1 when the
// sizes differ.
int BilevelMismatchesAgainstMagick(const std::string& path, int index, const BilevelBitmap& decoded,
                                   const std::vector<std::string>& afterRead = {});

// A binary PNM (P5 grey or P6 colour, 8 bits) as djpeg and opj_decompress write it.
struct PnmImage {
  int width = 0;
  int height = 0;
  int components = 0;
  std::vector<std::uint8_t> samples;
};

// Throws when the file is not an 8-bit binary PNM or is cut short.
PnmImage ReadPnm(const std::string& path);

}  // namespace pagefold::testing
