#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "ocr/ocr_picture.h"

// Recognition through the OCR helper program, which runs once per attempt and answers through
// files in its own folder D (H is its file name without extension, B the recognised image's):
// the flag file H_ocrflag.txt ("ok..." or an error text), the text B.txt and the layout B.xml.
namespace pagefold {

struct RecognitionRequest {
  const OcrPicture* picture = nullptr;     // recognised when given (saved as D + H_temp0.tif)
  std::string imagePath;                   // recognised when no picture is given
  pugi::xml_document* document = nullptr;  // receives the layout document when given
  int language = 0;                        // 0..6, see ocr_languages.h
  std::string helperPath;
  std::string caption;  // shown by the helper; defaults to the image's file name
  bool trimMargins = false;
  bool helperSwitch = true;
  // How long one helper run may take; HelperTimeLimit of the image's size when not given.
  std::optional<std::chrono::milliseconds> timeLimit;
};

struct RecognitionResult {
  bool succeeded = false;
  // The recognised text, or the last attempt's failure text: a two-character status and the
  // message ("no文字识别超时!180秒"), or the text read before its layout failed, one space and
  // the message.
  std::u16string text;
};

// Recognises the request's image. When the helper program is missing, the work is done in
// process (errors of that path are raised). When a layout B.xml lies beside an image file
// outside the helper's folder, it is the result (with B.txt as its text, when present; a blank
// layout gives no layout) and nothing runs; a picture has no ready result. Otherwise the helper
// runs up to twice, in modes chosen by the image's TIFF layout, each time after its answer files
// are removed; errors inside an attempt, a helper that cannot start or runs out of time and a
// layout answer that does not load (an empty one included) fail the attempt with their message as
// failure text. Raises for a picture that cannot be saved, a ready layout that cannot be loaded and
// an image whose parameters cannot be read. A stop of the run that this thread works for ends a
// running helper and raises RunStopped, with no further attempt.
RecognitionResult RecognizeImage(const RecognitionRequest& request);

// The helper that the last RecognizeImage on this thread found (its full path), or empty.
const std::string& LastOcrHelperPath();

// Ends every running instance of the helper at `helperPath` (of this user).
void StopHelperInstances(const std::string& helperPath);

// The helper's nine arguments for attempt `attempt` (from 1) in `mode`.
std::vector<std::string> HelperArguments(const std::string& imagePath,
                                         const std::string& textResultPath, const std::string& mode,
                                         const std::string& workImagePath, int language,
                                         bool trimMargins, int attempt, const std::string& caption,
                                         bool helperSwitch);

// Which TIFF layout a file has; the helper's attempts are ordered by it.
enum class TiffOcrKind {
  Other = 0,    // missing file, other format, or another layout
  Bilevel = 1,  // TIFF, 1 bit x 1 sample
  Rgb24 = 2,    // TIFF, 8 bits x 3 samples
};
TiffOcrKind ClassifyTiffForOcr(const std::string& path);

// How long one helper run may take before it is ended and counted as failed: three minutes plus
// fifteen seconds per million pixels of the image.
std::chrono::milliseconds HelperTimeLimit(std::int64_t pixels);

}  // namespace pagefold
