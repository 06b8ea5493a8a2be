#include "ocr/ocr_engine.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <array>
#include <cmath>
#include <optional>

#include "image/image_reader.h"
#include "util/error.h"
#include "util/message_pump.h"

namespace pagefold {
namespace {

// Tesseract takes bilevel rows with a set bit for white; ours mark black.
std::vector<std::uint8_t> InvertedBits(const BilevelBitmap& bitmap) {
  std::vector<std::uint8_t> bits(bitmap.Bits().begin(), bitmap.Bits().end());
  for (std::uint8_t& byte : bits) {
    byte = static_cast<std::uint8_t>(~byte);
  }
  return bits;
}

tesseract::PageSegMode SegmentationOf(PageLayout layout, const std::string& languageCode) {
  if (layout == PageLayout::SparseText) {
    return tesseract::PSM_SPARSE_TEXT;
  }
  // The automatic layout analysis breaks lines of Hangul into fragments and loses words; read
  // as one column, the same pages come out whole.
  return languageCode == "kor" ? tesseract::PSM_SINGLE_COLUMN : tesseract::PSM_AUTO;
}

// Tesseract's thresholding_method: 0 global Otsu, 2 Sauvola (locally adaptive).
const char* ThresholdingOf(PageLayout layout) {
  return layout == PageLayout::AdaptiveThreshold ? "2" : "0";
}

// The row of the baseline through (x1, y1) and (x2, y2) at column x.
int BaselineBelow(const std::array<int, 4>& ends, int x) {
  const auto [x1, y1, x2, y2] = ends;
  if (x1 == x2) {
    return y1;
  }
  return static_cast<int>(std::lround(y1 + static_cast<double>(y2 - y1) * (x - x1) / (x2 - x1)));
}

std::vector<LayoutWord> CollectWords(tesseract::TessBaseAPI& api) {
  std::vector<LayoutWord> words;
  const std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it) {
    return words;
  }
  // Tesseract's text keeps the blanks it found between words only where the language's data asks
  // for it (Chinese, Japanese, Korean: characters and syllables often come as words of their own);
  // elsewhere it puts one blank between any two words of a line.
  bool keepsBlanks = false;
  api.GetBoolVariable("preserve_interword_spaces", &keepsBlanks);
  int line = -1;
  // The line's baseline through two points, when Tesseract has one for the line.
  std::array<int, 4> baseline{};
  bool baselineKnown = false;
  std::optional<int> lineHeight;
  int paragraph = -1;
  do {
    if (it->IsAtBeginningOf(tesseract::RIL_PARA)) {
      ++paragraph;
    }
    if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
      ++line;
      baselineKnown = it->Baseline(tesseract::RIL_TEXTLINE, &baseline[0], &baseline[1],
                                   &baseline[2], &baseline[3]);
      float rowHeight = 0;
      float descenders = 0;
      float ascenders = 0;
      it->RowAttributes(&rowHeight, &descenders, &ascenders);
      lineHeight.reset();
      if (rowHeight >= 1) {
        lineHeight = static_cast<int>(std::lround(rowHeight));
      }
    }
    if (it->Empty(tesseract::RIL_WORD)) {
      continue;
    }
    const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
    // Tesseract reports stray marks (rules, specks) as words of blanks.
    if (!text ||
        std::string_view(text.get()).find_first_not_of(" \t\r\n") == std::string_view::npos) {
      continue;
    }
    LayoutWord word;
    word.lineId = word.regionId = line;
    it->BoundingBox(tesseract::RIL_WORD, &word.left, &word.top, &word.right, &word.bottom);
    if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
      word.blanks = 0;
    } else {
      word.blanks = keepsBlanks ? it->BlanksBeforeWord() : 1;
    }
    if (baselineKnown) {
      word.baseline = BaselineBelow(baseline, (word.left + word.right) / 2);
    }
    word.lineHeight = lineHeight;
    word.paragraphId = paragraph;
    word.text = text.get();
    words.push_back(std::move(word));
  } while (it->Next(tesseract::RIL_WORD));
  return words;
}

}  // namespace

void TBaseOcr::Recognize(const std::string& /*languageCode*/) {
  text_.clear();
  words_.clear();
}

TMIOcr::TMIOcr() = default;
TMIOcr::~TMIOcr() = default;

void TMIOcr::Init() {
  if (!api_) {
    api_ = std::make_unique<tesseract::TessBaseAPI>();
  }
}

bool TMIOcr::Installed(const std::string& languageCode) {
  Init();
  if (loadedLanguage_ == languageCode) {
    return true;
  }
  loadedLanguage_.clear();
  // Data found through TESSDATA_PREFIX or Tesseract's own default folder.
  if (api_->Init(nullptr, languageCode.c_str(), tesseract::OEM_DEFAULT) != 0) {
    return false;
  }
  loadedLanguage_ = languageCode;
  return true;
}

void TMIOcr::Recognize(const std::string& languageCode) {
  TBaseOcr::Recognize(languageCode);
  if (!Installed(languageCode)) {
    throw Error("ocr识别插件没有安装!");
  }
  const std::optional<ImageInfo> info = ReadImageInfo(fileName_, 0);
  std::optional<DecodedImage> image;
  if (info) {
    image = DecodeImage(fileName_, info->ImageCount - 1);
  }
  if (!image) {
    throw Error("图像加载失败!" + fileName_);
  }
  PumpMessages();
  words_ = RecognizeWords(*image, SegmentationOf(layout_, languageCode));
  // The layout analysis misses some pages altogether (Hangul lines, for one); such a page is
  // read once more as a single block of text.
  if (words_.empty() && layout_ != PageLayout::SparseText) {
    words_ = RecognizeWords(*image, tesseract::PSM_SINGLE_BLOCK);
  }
  text_ = WholeTextOf(words_);
}

std::vector<LayoutWord> TMIOcr::RecognizeWords(const DecodedImage& image,
                                               tesseract::PageSegMode segmentation) {
  // Setting the image also drops the results of an earlier pass over it.
  std::vector<std::uint8_t> bilevelBits;
  if (const auto* bilevel = std::get_if<BilevelBitmap>(&image.bitmap)) {
    bilevelBits = InvertedBits(*bilevel);
    api_->SetImage(bilevelBits.data(), bilevel->Width(), bilevel->Height(), 0,
                   static_cast<int>(bilevel->Stride()));
  } else if (const auto* grey = std::get_if<GreyBitmap>(&image.bitmap)) {
    api_->SetImage(grey->Pixels().data(), grey->Width(), grey->Height(), 1,
                   static_cast<int>(grey->Stride()));
  } else {
    const auto& rgb = std::get<RgbBitmap>(image.bitmap);
    api_->SetImage(rgb.Pixels().data(), rgb.Width(), rgb.Height(), 3,
                   static_cast<int>(rgb.Stride()));
  }
  api_->SetSourceResolution(image.info.DpiX);
  api_->SetVariable("thresholding_method", ThresholdingOf(layout_));
  api_->SetPageSegMode(segmentation);
  const int status = api_->Recognize(nullptr);
  std::vector<LayoutWord> words;
  if (status == 0) {
    words = CollectWords(*api_);
  }
  // Tesseract keeps its own copy of the pixels; it is freed here rather than at the next page.
  api_->Clear();
  if (status != 0) {
    throw Error("文字识别失败!Tesseract: the page could not be recognised " + fileName_);
  }
  return words;
}

void TMIOcr::Release() {
  api_.reset();
  loadedLanguage_.clear();
}

}  // namespace pagefold
