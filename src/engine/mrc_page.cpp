/*
 * Splits a page into a reduced background and one bilevel mask per ink, and places them as layers
 * on the open PDF page. The background is written through WriteLayer, and all ink masks are
 * encoded together into a single multi-page JBIG2 file. Every work file path comes from a
 * WorkFiles object, which deletes them all when it goes out of scope, so they are removed whether
 * placing returns or throws. The background is placed first. Each mask is then placed after its
 * ink's fill colour is set.
 */
#include "engine/mrc_page.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/image_saving.h"
#include "engine/jbig2_encoding.h"
#include "image/image_writers.h"
#include "mrc/mrc_layers.h"
#include "util/error.h"
#include "util/files.h"
#include "util/number_text.h"
#include "util/run_control.h"

namespace pagefold {
namespace {

constexpr const char* kPdfFailure = "PDF页面写入失败!";

// Removes the work files of one layered page however its placing ends.
class WorkFiles {
 public:
  explicit WorkFiles(std::string base) : base_(std::move(base)) {}
  ~WorkFiles() {
    for (const std::string& path : paths_) {
      DeleteFileRetry(path, false, 3);
    }
  }
  WorkFiles(const WorkFiles&) = delete;
  WorkFiles& operator=(const WorkFiles&) = delete;

  // Records the path so the destructor removes it, and clears any stale file first. For example,
  // base "/tmp/w" with suffix "_inks.jb2" gives "/tmp/w_inks.jb2".
  std::string Named(const std::string& suffix) {
    paths_.push_back(base_ + suffix);
    DeleteFileRetry(paths_.back(), true, 3);
    return paths_.back();
  }

 private:
  std::string base_;
  std::vector<std::string> paths_;
};

struct EncodedLayer {
  std::string type;  // the PDF library's name for the codec
  std::string path;
};

// Writes a reduced layer in the page's codec.
EncodedLayer WriteLayer(WorkFiles& files, const std::string& name, const Bitmap& layer,
                        Resolution resolution, bool grey, const ConversionOptions& options) {
  // JPEG is used unless JPEG 2000 is chosen in the options.
  if (!options.ColourAsJpeg2000) {
    const std::string path = files.Named(name + ".jpg");
    SaveOrRaise(path, [&] { WriteJpeg(path, layer, resolution, options.JpegQuality); });
    return {"JPEG", path};
  }
  // The plain page is coded as RGB even when grey; a grey layer gets the same bytes per pixel.
  const double rate = Jpeg2000RateOf(grey ? 3.0 * options.GreyFactor : options.ColourFactor);
  const std::string path = files.Named(name + ".jp2");
  SaveOrRaise(path, [&] { WriteJp2(path, layer, resolution, rate); });
  return {"JPEG2000", path};
}

// Integer division with a floor of 1, so a tiny resolution never reaches 0. For example, 300 dpi
// reduced by 3 gives 100, and 2 dpi reduced by 3 gives 1.
Resolution Reduced(Resolution resolution, int reduction) {
  return {std::max(1, resolution.dpiX / reduction), std::max(1, resolution.dpiY / reduction)};
}

}  // namespace

bool PlaceMrcPage(const PdfEntryPoints& pdf, PdfHandle* p, const LayeredSource& source,
                  const PageGeometry& geometry, const ConversionOptions& options,
                  const LayerTools& tools) {
  const std::optional<mrc::PageLayers> layers =
      mrc::SplitPage(source.pixels, source.resolution.dpiX, source.grey);
  // Returns before any work file is written or any PDF call is made, so nothing is placed.
  if (!layers) {
    return false;
  }
  ThrowIfStopRequested();
  WorkFiles files(tools.workBase);
  const EncodedLayer background =
      WriteLayer(files, "_background", layers->background,
                 Reduced(source.resolution, mrc::kBackgroundReduction), source.grey, options);
  // One JBIG2 file of a page per ink: symbols that recur in several inks are coded once.
  const Resolution maskResolution{source.resolution.dpiX * layers->maskScale,
                                  source.resolution.dpiY * layers->maskScale};
  // Masks are named _ink1.bmp, _ink2.bmp and so on, in ink order, so the JBIG2 file's page N holds
  // ink N-1.
  std::vector<std::string> inkBmps;
  for (std::size_t ink = 0; ink < layers->inks.size(); ++ink) {
    inkBmps.push_back(files.Named("_ink" + std::to_string(ink + 1) + ".bmp"));
    SaveOrRaise(inkBmps.back(),
                [&] { WriteBilevelBmp(inkBmps.back(), layers->inks[ink].mask, maskResolution); });
  }
  const std::string inks = files.Named("_inks.jb2");
  // The threshold comes from the options, and lossless stays off.
  EncodeJbig2Pages(tools.encoderPath, inkBmps, inks, Jbig2ThresholdOf(options));
  ThrowIfStopRequested();

  // Every layer covers the frame, whatever its pixel size.
  const std::string fit =
      std::string(geometry.fitOptions.starts_with("adjustpage") ? "adjustpage " : "") +
      "boxsize={" + FormatGeneral(source.pixels.Width() * geometry.unitsPerPixel) + " " +
      FormatGeneral(source.pixels.Height() * geometry.unitsPerPixel) + "} fitmethod=entire";
  // Loads a layer, fits it at the page origin with the shared box, and closes the image.
  const auto place = [&](const EncodedLayer& layer, const std::string& loadOptions) {
    const int image = PdfLoadImageFile(pdf, p, layer.type, layer.path, loadOptions);
    PdfCheck(pdf, p, pdf.PDF_fit_image(p, image, 0, 0, fit.c_str()), kPdfFailure);
    PdfCheck(pdf, p, pdf.PDF_close_image(p, image), kPdfFailure);
  };
  // Placed before the masks so that the inks paint over it.
  place(background, "");
  for (std::size_t ink = 0; ink < layers->inks.size(); ++ink) {
    // On grey pages, the red component alone becomes the gray level.
    const auto& [red, green, blue] = layers->inks[ink].colour;
    PdfCheck(pdf, p,
             source.grey
                 ? pdf.PDF_setcolor(p, "fill", "gray", red / 255.0, 0, 0, 0)
                 : pdf.PDF_setcolor(p, "fill", "rgb", red / 255.0, green / 255.0, blue / 255.0, 0),
             kPdfFailure);
    // Page numbers start at 1, matching the order in which the masks were encoded.
    place({"JBIG2", inks}, "mask page=" + std::to_string(ink + 1));
  }
  return true;
}

}  // namespace pagefold
