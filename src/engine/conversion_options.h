#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace pagefold {

// The user's choices for one image.
struct ConversionOptions {
  int ColourFactor = 15;       // 0..1000: JPEG 2000 rate for colour pages is ColourFactor / 1000
  int GreyFactor = 3;          // 0..1000: the same for grey pages
  int BwFactor = 1;            // 0..1000: JBIG2 classifier threshold 0.4 + 0.5 * BwFactor / 1000
  int JpegQuality = 75;        // 0..100
  bool BwAsJbig2 = true;       // black-and-white pages as JBIG2, else CCITT G4
  bool Jbig2Lossless = false;  // JBIG2 pages keep every pixel (symbols refined where they differ)
  bool BwAsColour = false;
  bool ColourAsJpeg2000 = true;  // colour and grey pages as JPEG 2000, else JPEG
  bool Mrc = false;  // grey and colour document pages as layers: a mask per ink over a background
  bool TwoLayerPdf = false;  // add the recognised text over each page
  bool RedText = false;      // draw that text in red instead of invisibly
  int OcrLanguage = 0;       // 0..6
  std::string FilePatterns = "*.jpg,*.tif";
};

// The JBIG2 classifier threshold that the black-and-white factor stands for.
inline double Jbig2ThresholdOf(const ConversionOptions& options) {
  return 0.4 + 0.5 * options.BwFactor / 1000;
}

// The JPEG 2000 rate of a factor in thousandths; 0 asks for the strongest compression the encoder
// offers.
inline double Jpeg2000RateOf(double factor) {
  return std::max(factor / 1000, 0.001);
}

// The lines that one conversion appends for its log entry.
using FileLog = std::vector<std::string>;

}  // namespace pagefold
