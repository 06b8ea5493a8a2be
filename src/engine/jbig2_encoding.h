#pragma once

#include <string>
#include <vector>

namespace pagefold {

// Encodes image 0 of `sourcePath` with the JBIG2 encoder program in symbol mode at the
// classifier `threshold` (clamped to 0.4..0.9) into `outputPath` - with `lossless`, every pixel
// kept (the encoder's -l) - then writes the image's horizontal resolution into both resolution
// fields of the page information. Raises Error with
// the message of the step that failed; when the encoder cannot start, exits with a status other
// than 0 or is ended by a signal, "jbig2编码失败!" with that cause and the start of what it wrote
// to standard error (kept meanwhile in outputPath + ".stderr").
void EncodeJbig2(const std::string& encoderPath, const std::string& sourcePath,
                 const std::string& outputPath, double threshold, bool lossless = false);

// Encodes image 0 of each of `sourcePaths` together, in order, into one JBIG2 file of as many
// pages at `outputPath`, with the encoder program in symbol mode: the symbols that recur on
// several pages are coded once, in a dictionary of no page (with `lossless`, each page is coded
// exactly with symbols of its own). Then writes each page's horizontal
// resolution into both resolution fields of its page information. Errors as EncodeJbig2.
void EncodeJbig2Pages(const std::string& encoderPath, const std::vector<std::string>& sourcePaths,
                      const std::string& outputPath, double threshold, bool lossless = false);

// The threshold as the encoder's -t argument: 15 significant digits, trailing zeros dropped.
std::string Jbig2ThresholdText(double threshold);

}  // namespace pagefold
