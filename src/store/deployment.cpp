/*
 * ToolDeployment writes the carried tools below ToolRoot on demand and remembers, under one mutex,
 * what it has written, so that later calls skip the carrier. The methods differ in how far they
 * trust that memory: the jbig2 encoder and the OCR helper are checked for still existing, while
 * the PDF library is not. The lock is held through extraction, so concurrent callers wait for it.
 * Whether a tool is rewritten is left to the store's NeedsUpdate.
 */
#include "store/deployment.h"

#include <filesystem>
#include <mutex>
#include <utility>

#include "store/carriers.h"
#include "store/tool_root.h"
#include "util/message_pump.h"
#include "util/path_text.h"

namespace pagefold {
namespace {

// A folder of that name does not count.
bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// The folders are checked before the tool is: in a folder that someone else can write to, a
// tool that is current now may be replaced before it runs.
void BringUpToDate(TQxStoreFile& store, const std::string& path) {
  MakeToolFolder(ToolRoot());
  MakeToolFolder(FolderOfPath(path));
  if (store.NeedsUpdate(path)) {
    store.ExtractTo(path);
    PumpMessages();
  }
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

ToolDeployment& ToolDeployment::operator=(ToolDeployment&& other) noexcept {
  if (this != &other) {
    // scoped_lock takes both mutexes without a fixed order, so two moves in opposite directions
    // cannot deadlock.
    const std::scoped_lock lock(mutex_, other.mutex_);
    jbig2EncoderPath_ = std::move(other.jbig2EncoderPath_);
    pdfLibraryDeployed_ = other.pdfLibraryDeployed_;
    ocrHelperDeployed_ = other.ocrHelperDeployed_;
  }
  return *this;
}

std::string ToolDeployment::Jbig2EncoderPath() const {
  const std::lock_guard lock(mutex_);
  return jbig2EncoderPath_;
}

std::string ToolDeployment::DeployJbig2Encoder() {
  const std::lock_guard lock(mutex_);
  const std::string path = Jbig2EncoderTarget();
  // A remembered path counts only while a regular file is still there.
  if (!jbig2EncoderPath_.empty() && FileExists(path)) {
    return path;
  }
  // Cleared first, so that when extraction throws, Jbig2EncoderPath returns an empty string until
  // a deployment succeeds.
  jbig2EncoderPath_.clear();
  Tf_jbig2 carrier;
  BringUpToDate(carrier.QxStoreFile1, path);
  jbig2EncoderPath_ = path;
  return path;
}

std::string ToolDeployment::DeployPdfLibrary() {
  const std::lock_guard lock(mutex_);
  const std::string path = PdfLibraryTarget();
  // Not checked again: a library removed after deployment is not written anew by this object.
  if (pdfLibraryDeployed_) {
    return path;
  }
  Tf_pdflibdll carrier;
  // Only the library's carrier has its stored file name set to the target's name.
  carrier.QxStoreFile1.SetFileName(FileNameOf(path, true));
  BringUpToDate(carrier.QxStoreFile1, path);
  pdfLibraryDeployed_ = true;
  return path;
}

std::string ToolDeployment::DeployOcrHelper() {
  const std::lock_guard lock(mutex_);
  const std::string path = OcrHelperTarget();
  // A helper that has been deleted since is forgotten, so it is written again.
  if (ocrHelperDeployed_ && !FileExists(path)) {
    ocrHelperDeployed_ = false;
  }
  if (ocrHelperDeployed_) {
    return path;
  }
  Tf_qxocr carrier;
  BringUpToDate(carrier.QxStoreFile1, path);
  ocrHelperDeployed_ = true;
  return path;
}

}  // namespace pagefold
