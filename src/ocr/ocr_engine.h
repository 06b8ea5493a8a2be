#pragma once

#include <memory>
#include <string>
#include <vector>

#include <tesseract/publictypes.h>

#include "image/bitmap.h"
#include "ocr/layout_document.h"

namespace tesseract {
class TessBaseAPI;
}

namespace pagefold {

// How a recognition finds the text on the page.
enum class PageLayout {
  Automatic,          // full-page layout analysis, as Tesseract does by default; a page where
                      // it finds nothing is read again as one block of text
  AdaptiveThreshold,  // the same after locally adaptive binarisation, for unevenly lit pages
  SparseText,         // as much text as can be found, in no particular order
};

// The base of the OCR engines: recognises the image file set with SetFileName and keeps the
// words and the whole text of the last recognition.
class TBaseOcr {
 public:
  TBaseOcr() = default;
  virtual ~TBaseOcr() = default;
  TBaseOcr(const TBaseOcr&) = delete;
  TBaseOcr& operator=(const TBaseOcr&) = delete;

  // Prepares what the engine needs before its first recognition.
  virtual void Init() {}
  // True when the engine can recognise `languageCode`.
  virtual bool Installed(const std::string& languageCode) = 0;
  // Recognises FileName() in `languageCode`. The base forgets the last result.
  virtual void Recognize(const std::string& languageCode);

  void SetFileName(std::string path) { fileName_ = std::move(path); }
  const std::string& FileName() const { return fileName_; }
  void SetPageLayout(PageLayout layout) { layout_ = layout; }

  // Empty when nothing was recognised.
  const std::u16string& Text() const { return text_; }
  // In reading order; regions are the text lines, numbered from 0.
  const std::vector<LayoutWord>& Words() const { return words_; }

 protected:
  std::string fileName_;
  PageLayout layout_ = PageLayout::Automatic;
  std::u16string text_;
  std::vector<LayoutWord> words_;
};

// The engine over Tesseract. Language data is loaded on first use of a language and kept until
// another language is asked for or Release is called.
class TMIOcr : public TBaseOcr {
 public:
  TMIOcr();
  ~TMIOcr() override;

  void Init() override;
  // Loads the language's data when it is not loaded yet; false when Tesseract cannot.
  bool Installed(const std::string& languageCode) override;
  // Recognises the file's last image. Raises "ocr识别插件没有安装!" when the language's data is
  // missing, "图像加载失败!" + path when the file cannot be decoded and "文字识别失败!" with
  // Tesseract's refusal and the path when Tesseract cannot recognise the page (one wider or
  // taller than 32767 pixels); a page without text leaves an empty result.
  void Recognize(const std::string& languageCode) override;
  // Frees Tesseract and its language data.
  void Release();

 private:
  std::vector<LayoutWord> RecognizeWords(const DecodedImage& image,
                                         tesseract::PageSegMode segmentation);

  std::unique_ptr<tesseract::TessBaseAPI> api_;
  std::string loadedLanguage_;
};

}  // namespace pagefold
