/*
 * Maps an index in the language list to its Tesseract data name; indexes outside the table fall
 * back to 0 or to an empty name.
 */
#include "ocr/ocr_languages.h"

namespace pagefold {
namespace {

constexpr const char* kTesseractLanguages[kOcrLanguageCount] = {
    "chi_sim", "chi_tra", "eng", "kor", "jpn", "rus", "fra",
};

}  // namespace

int OcrLanguageFromIndex(int index) {
  return index >= 1 && index < kOcrLanguageCount ? index : 0;
}

std::string TesseractLanguageOf(int index) {
  return index >= 0 && index < kOcrLanguageCount ? kTesseractLanguages[index] : "";
}

}  // namespace pagefold
