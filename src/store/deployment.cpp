#include "store/deployment.h"

#include <filesystem>

#include "store/carriers.h"
#include "store/tool_root.h"
#include "util/files.h"
#include "util/message_pump.h"
#include "util/path_text.h"

namespace pagefold {
namespace {

// A folder of that name does not count.
bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

std::string ToolDeployment::Jbig2EncoderTarget() {
  return ToolRoot() + "jbig2/jbig2";
}

std::string ToolDeployment::PdfLibraryTarget() {
  return ToolRoot() + "pdflib/pdflib.so";
}

std::string ToolDeployment::OcrHelperTarget() {
  return ToolRoot() + "qxocr/qxocr";
}

std::string ToolDeployment::DeployJbig2Encoder() {
  const std::string path = Jbig2EncoderTarget();
  if (!PathExists(path)) {
    Tf_jbig2 carrier;
    carrier.QxStoreFile1.ExtractTo(path);
  }
  jbig2EncoderPath_ = path;
  return path;
}

std::string ToolDeployment::DeployPdfLibrary() {
  const std::string path = PdfLibraryTarget();
  if (pdfLibraryDeployed_) {
    return path;
  }
  Tf_pdflibdll carrier;
  carrier.QxStoreFile1.SetFileName(FileNameOf(path, true));
  if (carrier.QxStoreFile1.NeedsUpdate(path)) {
    carrier.QxStoreFile1.ExtractTo(path);
    PumpMessages();
  }
  pdfLibraryDeployed_ = true;
  return path;
}

std::string ToolDeployment::DeployOcrHelper() {
  const std::string path = OcrHelperTarget();
  if (ocrHelperDeployed_ && !FileExists(path)) {
    ocrHelperDeployed_ = false;
  }
  if (ocrHelperDeployed_) {
    return path;
  }
  Tf_qxocr carrier;
  if (carrier.QxStoreFile1.NeedsUpdate(path)) {
    carrier.QxStoreFile1.ExtractTo(path);
    PumpMessages();
  }
  ocrHelperDeployed_ = true;
  return path;
}

}  // namespace pagefold
