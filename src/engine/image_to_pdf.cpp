#include "engine/image_to_pdf.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "engine/image_class.h"
#include "engine/image_saving.h"
#include "engine/jbig2_encoding.h"
#include "engine/mrc_page.h"
#include "engine/ocr_text_layer.h"
#include "engine/page_geometry.h"
#include "engine/pending_pdf.h"
#include "image/convert.h"
#include "image/image_errors.h"
#include "image/image_probe.h"
#include "image/image_source.h"
#include "image/image_writers.h"
#include "ocr/helper_runner.h"
#include "ocr/layout_document.h"
#include "pdf/pdf_library.h"
#include "platform/temp_folder.h"
#include "store/deployment.h"
#include "util/error.h"
#include "util/files.h"
#include "util/message_pump.h"
#include "util/number_text.h"
#include "util/path_text.h"
#include "util/run_control.h"
#include "util/utf.h"

namespace pagefold {
namespace {

constexpr const char* kWorkBaseName = "pagefold_pdflibdll_demo";
constexpr const char* kPdfFailure = "PDF页面写入失败!";

// The parameters of the frame last loaded, as the log reports them. Before any frame is loaded
// they describe an empty 24-bit bitmap.
struct LoadedFrame {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t dpiX = 96;
  ImageInfo layout{.BitsPerSample = 8, .SamplesPerPixel = 3};
};

struct PageEncoding {
  std::string imageType;  // the PDF library's name for the codec
  std::string workFile;
};

std::string Millimetres(std::int32_t pixels, std::int32_t dpi) {
  return FormatGeneral(static_cast<double>(pixels) / dpi * 25.4, 15);
}

// Frame `page` of the source decoded; the message of a refusal carries the reader's reason.
DecodedImage LoadFrame(ImageSource& source, int page) {
  try {
    return source.DecodeOrRaise(page);
  } catch (const ImageReadError& error) {
    throw Error("图像加载失败!" + source.Path() + " " + error.what());
  }
}

// Owns the library's document handle; the handle is deleted however the conversion ends.
class PdfDocument {
 public:
  explicit PdfDocument(const PdfEntryPoints& pdf) : pdf_(pdf), handle_(pdf.PDF_new()) {
    if (handle_ == nullptr) {
      throw Error("pdflib动态库初始化失败!");
    }
  }
  ~PdfDocument() { PdfDeleteQuietly(pdf_, handle_); }
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  PdfHandle* Handle() const { return handle_; }

 private:
  const PdfEntryPoints& pdf_;
  PdfHandle* handle_;
};

class Conversion {
 public:
  Conversion(const PdfEntryPoints& pdf, std::string encoderPath, std::string ocrHelperPath,
             std::string sourcePath, std::string pdfPath, const ConversionOptions& options)
      : pdf_(pdf),
        encoderPath_(std::move(encoderPath)),
        ocrHelperPath_(std::move(ocrHelperPath)),
        sourcePath_(std::move(sourcePath)),
        pdfPath_(std::move(pdfPath)),
        options_(options),
        workBase_(TempFolder(false) + kWorkBaseName) {}

  const LoadedFrame& Frame() const { return frame_; }

  void Run() {
    try {
      source_.emplace(OpenImageSource(sourcePath_));
      const ImageInfo first = ProbeImage(*source_, 0);
      PdfDocument document(pdf_);
      PdfHandle* p = document.Handle();
      PdfCheck(pdf_, p, pdf_.PDF_set_parameter(p, "errorpolicy", "return"), kPdfFailure);
      PdfBeginDocument(pdf_, p, pdfPath_, "");
      if (EncodesFramesTogether(first)) {
        PlaceFramesEncodedTogether(p, first);
      } else {
        for (int page = 0; page < first.ImageCount; ++page) {
          ThrowIfStopRequested();
          const ItemProgressPart part(static_cast<double>(page) / first.ImageCount,
                                      static_cast<double>(page + 1) / first.ImageCount);
          const ImageInfo info = page == 0 ? first : ProbeImage(*source_, page);
          WritePage(p, PageGeometryFor(info.Width, info.Height, info.DpiX),
                    [&](const PageGeometry& geometry) { PlaceFrame(p, page, geometry); });
          ReportItemProgress(1);
        }
      }
      PdfCheck(pdf_, p, pdf_.PDF_end_document(p, ""), "PDF文件保存失败!" + pdfPath_ + " ");
    } catch (...) {
      DeleteFileRetry(workFile_, false, 3);
      throw;
    }
    DeleteFileRetry(workFile_, false, 3);
  }

 private:
  // Begins a page of the geometry, fills it with `place` and ends it.
  template <typename Place>
  void WritePage(PdfHandle* p, const PageGeometry& geometry, Place&& place) {
    PdfCheck(
        pdf_, p,
        pdf_.PDF_begin_page_ext(p, geometry.width, geometry.height, geometry.pageOptions.c_str()),
        kPdfFailure);
    place(geometry);
    PdfCheck(pdf_, p, pdf_.PDF_end_page_ext(p, ""), kPdfFailure);
  }

  bool IsBlackWhite(const ImageInfo& info) const {
    return info.BitsPerSample == 1 && info.SamplesPerPixel == 1 && !options_.BwAsColour;
  }

  // A file of several frames, all black-and-white and converted as JBIG2, is encoded in one
  // encoder run, so that the symbols its pages share are coded once. A frame that cannot be
  // probed leaves the file to the page-by-page way, which reports it where it stands.
  bool EncodesFramesTogether(const ImageInfo& first) {
    if (!options_.BwAsJbig2 || first.ImageCount < 2) {
      return false;
    }
    for (int page = 0; page < first.ImageCount; ++page) {
      try {
        if (!IsBlackWhite(page == 0 ? first : ProbeImage(*source_, page))) {
          return false;
        }
      } catch (const Error&) {
        return false;
      }
    }
    return true;
  }

  // Every frame goes to a bilevel BMP work file, one encoder run makes a JBIG2 file of all of
  // them, and each page places its page of that file.
  void PlaceFramesEncodedTogether(PdfHandle* p, const ImageInfo& first) {
    const int count = first.ImageCount;
    // Rough shares of the file's time: reading the frames, encoding them, and placing the pages
    // with the recognition of their text when asked for.
    constexpr double kRead = 0.1;
    const double encoded = options_.TwoLayerPdf ? 0.5 : 0.95;
    std::vector<PageGeometry> geometries;
    std::vector<std::string> bmpFiles;
    const auto removeBmpFiles = [&] {
      for (const std::string& bmpFile : bmpFiles) {
        DeleteFileRetry(bmpFile, false, 3);
      }
    };
    try {
      for (int page = 0; page < count; ++page) {
        ThrowIfStopRequested();
        const ItemProgressPart part(kRead * page / count, kRead * (page + 1) / count);
        const ImageInfo info = page == 0 ? first : ProbeImage(*source_, page);
        geometries.push_back(PageGeometryFor(info.Width, info.Height, info.DpiX));
        SaveFrameForEncoder(page, bmpFiles);
        ReportItemProgress(1);
      }
      ThrowIfStopRequested();
      const ItemProgressPart part(kRead, encoded);
      workFile_ = workBase_ + ".jb2";
      DeleteFileRetry(workFile_, true, 3);
      EncodeJbig2Pages(encoderPath_, bmpFiles, workFile_, Jbig2ThresholdOf(options_),
                       options_.Jbig2Lossless);
    } catch (...) {
      removeBmpFiles();
      throw;
    }
    removeBmpFiles();
    for (int page = 0; page < count; ++page) {
      ThrowIfStopRequested();
      const ItemProgressPart part(encoded + (1 - encoded) * page / count,
                                  encoded + (1 - encoded) * (page + 1) / count);
      WritePage(p, geometries[page],
                [&](const PageGeometry& geometry) { PlaceEncodedPage(p, page, geometry); });
      ReportItemProgress(1);
    }
  }

  // Writes the frame as a bilevel BMP work file for the encoder, named in `bmpFiles`.
  void SaveFrameForEncoder(int page, std::vector<std::string>& bmpFiles) {
    DecodedImage decoded = LoadFrame(*source_, page);
    frame_ = {WidthOf(decoded.bitmap), HeightOf(decoded.bitmap), decoded.info.DpiX, decoded.info};
    const BilevelBitmap bilevel = ThresholdToBilevel(std::move(decoded.bitmap));
    const std::string bmpFile =
        bmpFiles.emplace_back(workBase_ + "-" + std::to_string(page + 1) + ".bmp");
    DeleteFileRetry(bmpFile, true, 3);
    SaveOrRaise(bmpFile, [&] {
      WriteBilevelBmp(bmpFile, bilevel, {decoded.info.DpiX, decoded.info.DpiY});
    });
  }

  // Places page `page` + 1 of the JBIG2 work file, with its recognised text for a two-layer PDF.
  void PlaceEncodedPage(PdfHandle* p, int page, const PageGeometry& geometry) {
    PumpMessages();
    const std::string options = "page=" + std::to_string(page + 1);
    const int image = PdfLoadImageFile(pdf_, p, "JBIG2", workFile_, options);
    PdfCheck(pdf_, p, pdf_.PDF_fit_image(p, image, 0, 0, geometry.fitOptions.c_str()), kPdfFailure);
    PdfCheck(pdf_, p, pdf_.PDF_close_image(p, image), kPdfFailure);
    if (options_.TwoLayerPdf) {
      DecodedImage decoded = LoadFrame(*source_, page);
      const Bitmap bitmap = ThresholdToBilevel(std::move(decoded.bitmap));
      PlaceTextLayer(p, OcrPicture{bitmap, {decoded.info.DpiX, decoded.info.DpiY}}, geometry);
    }
  }

  // Decodes, re-encodes and places one frame, with its recognised text for a two-layer PDF.
  void PlaceFrame(PdfHandle* p, int page, const PageGeometry& geometry) {
    DecodedImage decoded = LoadFrame(*source_, page);
    frame_ = {WidthOf(decoded.bitmap), HeightOf(decoded.bitmap), decoded.info.DpiX, decoded.info};
    const bool loadedGrey = ImageClassOf(decoded.info, false) == ImageClass::Grey;
    // The frame's parameters choose the codec, whatever bitmap type its reader produced.
    const bool blackWhite = IsBlackWhite(decoded.info);
    Bitmap bitmap = std::move(decoded.bitmap);
    if (!blackWhite) {
      bitmap = ToRgb(bitmap);
      frame_.layout.BitsPerSample = 8;
      frame_.layout.SamplesPerPixel = 3;
    } else if (!std::holds_alternative<BilevelBitmap>(bitmap)) {
      bitmap = ThresholdToBilevel(bitmap);
    }
    const Resolution resolution{decoded.info.DpiX, decoded.info.DpiY};
    ThrowIfStopRequested();
    // Rough shares of a frame's time: reading, encoding, and recognition when asked for.
    constexpr double kRead = 0.1;
    const double encoded = options_.TwoLayerPdf ? 0.5 : 0.95;
    ReportItemProgress(kRead);
    const bool layered = !blackWhite && options_.Mrc && [&] {
      const ItemProgressPart part(kRead, encoded);
      return PlaceMrcPage(pdf_, p, {std::get<RgbBitmap>(bitmap), resolution, loadedGrey}, geometry,
                          options_, {encoderPath_, workBase_});
    }();
    if (layered) {
      ReportItemProgress(encoded);
    } else {
      const PageEncoding encoding = [&] {
        const ItemProgressPart part(kRead, encoded);
        return blackWhite ? EncodeBlackWhite(std::get<BilevelBitmap>(bitmap), resolution)
                          : EncodeColour(bitmap, resolution, loadedGrey);
      }();
      ThrowIfStopRequested();
      ReportItemProgress(encoded);
      PumpMessages();
      const int image = PdfLoadImageFile(pdf_, p, encoding.imageType, encoding.workFile, "");
      PdfCheck(pdf_, p, pdf_.PDF_fit_image(p, image, 0, 0, geometry.fitOptions.c_str()),
               kPdfFailure);
      PdfCheck(pdf_, p, pdf_.PDF_close_image(p, image), kPdfFailure);
    }
    if (options_.TwoLayerPdf) {
      PlaceTextLayer(p, OcrPicture{bitmap, resolution}, geometry);
    }
  }

  // The layout comes from a file named like the source with ".xml" beside it when there is one
  // (for every page of the source; a blank one places no text), otherwise from recognising the
  // page as it was encoded.
  void PlaceTextLayer(PdfHandle* p, const OcrPicture& picture, const PageGeometry& geometry) {
    PumpMessages();
    pugi::xml_document layout;
    const std::string readyLayout =
        FolderOfPath(sourcePath_) + FileNameOf(sourcePath_, false) + ".xml";
    if (PathExists(readyLayout)) {
      LoadReadyLayoutDocument(layout, readyLayout);
    } else {
      RecognitionRequest request;
      request.picture = &picture;
      request.document = &layout;
      request.language = options_.OcrLanguage;
      request.helperPath = ocrHelperPath_;
      request.caption = FileNameOf(sourcePath_, true);
      const RecognitionResult result = RecognizeImage(request);
      if (!result.succeeded) {
        // A failure text begins with a two-character status, which the message leaves out.
        const std::u16string detail = result.text.size() > 2 ? result.text.substr(2) : u"";
        throw Error("office_ocr识别失败!" + Utf16ToUtf8(detail));
      }
    }
    if (!LayoutDocumentEmpty(layout)) {
      PlaceOcrTextLayer(pdf_, p, layout, options_.OcrLanguage, options_.RedText,
                        geometry.unitsPerPixel, geometry.frameTop);
    }
    PumpMessages();
  }

  PageEncoding EncodeBlackWhite(const BilevelBitmap& bitmap, Resolution resolution) {
    const std::string workFile = workFile_ = workBase_ + (options_.BwAsJbig2 ? ".jb2" : ".tif");
    DeleteFileRetry(workFile, true, 3);
    if (!options_.BwAsJbig2) {
      SaveOrRaise(workFile, [&] {
        WriteTiff(workFile, bitmap, resolution, TiffCompression::CcittG4, TiffWriteMode::NewFile);
      });
      return {"TIFF", workFile};
    }
    const std::string bmpFile = workBase_ + ".bmp";
    DeleteFileRetry(bmpFile, true, 3);
    try {
      SaveOrRaise(bmpFile, [&] { WriteBilevelBmp(bmpFile, bitmap, resolution); });
      EncodeJbig2(encoderPath_, bmpFile, workFile, Jbig2ThresholdOf(options_),
                  options_.Jbig2Lossless);
    } catch (...) {
      DeleteFileRetry(bmpFile, true, 3);
      throw;
    }
    DeleteFileRetry(bmpFile, true, 3);
    return {"JBIG2", workFile};
  }

  PageEncoding EncodeColour(const Bitmap& bitmap, Resolution resolution, bool loadedGrey) {
    const std::string workFile = workFile_ =
        workBase_ + (options_.ColourAsJpeg2000 ? ".jp2" : ".jpg");
    DeleteFileRetry(workFile, true, 3);
    if (options_.ColourAsJpeg2000) {
      const double rate = Jpeg2000RateOf(loadedGrey ? options_.GreyFactor : options_.ColourFactor);
      SaveOrRaise(workFile, [&] { WriteJp2(workFile, bitmap, resolution, rate); });
      return {"JPEG2000", workFile};
    }
    SaveOrRaise(workFile, [&] { WriteJpeg(workFile, bitmap, resolution, options_.JpegQuality); });
    return {"JPEG", workFile};
  }

  const PdfEntryPoints& pdf_;
  const std::string encoderPath_;
  const std::string ocrHelperPath_;
  const std::string sourcePath_;
  const std::string pdfPath_;
  const ConversionOptions& options_;
  const std::string workBase_;
  std::optional<ImageSource> source_;  // the source file, read once for all its frames
  std::string workFile_;  // the work file of the page being written, deleted at the end
  LoadedFrame frame_;
};

// Opening a named pipe waits for a writer, and opening a device may act on it: only regular files
// (and folders, which reading refuses) go on to be read.
void RefuseSpecialFile(const std::string& sourcePath) {
  struct stat info {};
  if (::stat(sourcePath.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
    return;
  }
  const char* kind = S_ISFIFO(info.st_mode)                           ? "命名管道"
                     : S_ISSOCK(info.st_mode)                         ? "套接字"
                     : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? "设备文件"
                                                                      : "特殊文件";
  throw Error("图像加载失败!" + sourcePath + " 不是普通文件(" + kind + ")");
}

// Converting a file onto itself would destroy the source before it is read.
void RefuseToOverwrite(const std::string& sourcePath, const std::string& pdfPath) {
  const std::optional<FileIdentity> source = IdentityOf(sourcePath);
  if (source && source == IdentityOf(pdfPath)) {
    throw Error("输出文件就是源文件,不能覆盖!" + pdfPath);
  }
}

void AppendLogEntry(FileLog& log, const std::string& sourcePath, std::int64_t sourceSize,
                    const std::string& pdfPath, std::int64_t pdfSize, bool passed,
                    const LoadedFrame& frame) {
  log.push_back("原图像:" + sourcePath);
  log.push_back("    宽高:" + Millimetres(frame.width, frame.dpiX) + "," +
                Millimetres(frame.height, frame.dpiX) + "mm dpi:" + std::to_string(frame.dpiX) +
                " " + DescribePixelFormat(frame.layout));
  log.push_back(" 大小:" + std::to_string(sourceSize));
  log.push_back("转换后:" + pdfPath);
  log.push_back(" 大小:" + std::to_string(pdfSize));
  log.push_back(passed ? "处理结果:合格" : "处理结果:不合格");
  log.push_back("----------");
}

}  // namespace

bool ConvertImageToPdf(ToolDeployment& tools, const std::string& encoderPath,
                       const std::string& ocrHelperPath, const std::string& sourcePath,
                       const std::string& pdfPath, const ConversionOptions& options, FileLog* log) {
  RefuseSpecialFile(sourcePath);
  const std::int64_t sourceSize = FileSizeOf(sourcePath, true);
  RefuseToOverwrite(sourcePath, pdfPath);
  const PdfEntryPoints& pdf = LoadPdfLibrary(tools.DeployPdfLibrary());
  TempFolder(true);
  EnsureFolderOf(pdfPath);

  const std::string temporaryPath = PendingPdf::TemporaryNameFor(pdfPath);
  Conversion conversion(pdf, encoderPath, ocrHelperPath, sourcePath, temporaryPath, options);
  std::exception_ptr failure;
  // Only a conversion that succeeded replaces the PDF: after an error or a stop, whatever was
  // written goes and an earlier PDF stays as it was.
  try {
    PendingPdf pending(pdfPath);
    conversion.Run();
    pending.Commit();
  } catch (const std::exception& error) {
    // People know the PDF, not the temporary name it is written under.
    const std::string message = ReplaceText(error.what(), temporaryPath, pdfPath, false);
    failure = message == error.what() ? std::current_exception()
                                      : std::make_exception_ptr(Error(message));
  } catch (...) {
    failure = std::current_exception();
  }

  PumpMessages();
  const std::int64_t pdfSize = failure ? 0 : FileSizeOf(pdfPath, true);
  const bool passed = pdfSize > 0 && pdfSize <= sourceSize;
  if (log != nullptr) {
    AppendLogEntry(*log, sourcePath, sourceSize, pdfPath, pdfSize, passed, conversion.Frame());
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
  return passed;
}

}  // namespace pagefold
