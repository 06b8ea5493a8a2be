#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cid_font.h"
#include "encoded_image.h"
#include "jbig2_file.h"
#include "page.h"
#include "pdf_writer.h"

namespace pagefold::pdflib {

// One PDF being written, behind the C interface. Every method throws PdfError on failure and
// leaves the object as it was before the call, so that the caller may go on.
//
// Objects go to the file as soon as they are complete: an image when it is first placed, a
// page when it ends, fonts and the page tree when the document ends. What stays in memory is
// the open page's content, the images loaded but not yet placed, and per page one object number.
class Document {
 public:
  Document() = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document();

  void SetParameter(std::string_view key, std::string_view value);
  void SetInfo(std::string_view key, std::string_view value);
  void SetValue(std::string_view key, double value);

  void Begin(const std::string& path, std::string_view options);
  void End(std::string_view options);
  // Ends a begun document as far as its finished pages go (an open page is dropped; without
  // finished pages the file is left with its header only). Used when the handle is deleted
  // without the document being ended; errors are ignored.
  void Abandon() noexcept;

  void BeginPage(double width, double height, std::string_view options);
  void EndPage(std::string_view options);

  int LoadImage(std::string_view type, const std::string& path, std::string_view options);
  void FitImage(int image, double x, double y, std::string_view options);
  void CloseImage(int image);

  int FindFont(std::string_view name, std::string_view encoding, int embed);
  void SetFont(int font, double size);
  void SetColor(std::string_view target, std::string_view space, double c1, double c2, double c3,
                double c4);
  void SetTextPos(double x, double y);
  double StringWidth(std::string_view text, int font, double size);
  void Show(std::string_view text);

 private:
  // An image handle: the encoded data until it is written, then the numbers of its objects.
  struct LoadedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<EncodedImage> pending;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> objects;  // (object, rows) per stream
    bool imageMask = false;                   // a stencil painted in the fill colour
    std::optional<std::uint32_t> maskObject;  // the stencil that limits where the image paints
  };

  PdfWriter& Writer(const char* call);
  Page& OpenPage(const char* call);
  LoadedImage& Image(int handle, const char* call);
  // The loaded image mask named by the option masked, checked to fit as the stencil of `image`.
  LoadedImage& StencilFor(const std::vector<double>& handle, const EncodedImage& image,
                          const std::string& path);
  void WriteImage(LoadedImage& image);
  void WriteClosingObjects();
  void Forget() noexcept;
  std::string InfoDictionary() const;
  std::string FileIdentifier() const;

  bool staticId_ = false;
  std::vector<std::pair<std::string, std::string>> info_;
  std::unique_ptr<PdfWriter> writer_;
  std::uint32_t catalogObject_ = 0;
  std::uint32_t pagesObject_ = 0;
  std::uint32_t infoObject_ = 0;
  std::string path_;
  std::vector<std::uint32_t> pageObjects_;
  bool usesUserUnit_ = false;
  std::optional<Page> page_;
  std::vector<std::optional<LoadedImage>> images_;
  // Each JBIG2Globals stream written, by its content: the pages of one JBIG2 file share it.
  std::map<std::string, std::uint32_t, std::less<>> jbig2Globals_;
  // The JBIG2 file last loaded from, whose further pages are loaded without reading it again.
  std::optional<Jbig2File> lastJbig2File_;
  std::vector<std::unique_ptr<CidFont>> fonts_;
};

}  // namespace pagefold::pdflib
