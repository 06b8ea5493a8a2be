#pragma once

#include <string>

namespace pagefold {

// The recognition languages in the order of the language list: 0 简体中文, 1 繁体中文, 2 英文,
// 3 朝鲜文, 4 日文, 5 俄文, 6 法文.
inline constexpr int kOcrLanguageCount = 7;
inline constexpr int kKoreanLanguage = 3;

// The index itself when it lies in 1..6, otherwise 0 (no selection, -1, larger numbers).
int OcrLanguageFromIndex(int index);

// The Tesseract language data that recognises language `index` (chi_sim, chi_tra, eng, kor,
// jpn, rus, fra); empty outside 0..6.
std::string TesseractLanguageOf(int index);

}  // namespace pagefold
