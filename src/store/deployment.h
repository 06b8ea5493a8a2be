#pragma once

#include <mutex>
#include <string>

namespace pagefold {

// Writes the carried tools to their folders under ToolRoot() when they are needed, and
// remembers for the rest of the run what it has already brought up to date.
//
// Before a tool is first used in a run, its folder and ToolRoot() are checked to belong to this
// user alone (CheckToolFolder), and a copy that is not byte for byte the carried one (by size,
// mode, recorded version and content digest) is written again. Errors raise Error and leave the
// tool to be checked again on the next call. The workers of a run call it side by side: the
// calls are taken one at a time.
class ToolDeployment {
 public:
  ToolDeployment() = default;
  ToolDeployment(const ToolDeployment&) = delete;
  // Takes over what `other` remembers; assigning a new one starts again from nothing deployed.
  ToolDeployment& operator=(ToolDeployment&& other) noexcept;

  // Checked once per run, and again whenever the file has vanished.
  std::string DeployJbig2Encoder();
  // Checked once per run.
  std::string DeployPdfLibrary();
  // Checked once per run, and again whenever the file has vanished.
  std::string DeployOcrHelper();

  // Set by DeployJbig2Encoder; empty until it has succeeded.
  std::string Jbig2EncoderPath() const;

  static std::string Jbig2EncoderTarget();
  static std::string PdfLibraryTarget();
  static std::string OcrHelperTarget();

 private:
  mutable std::mutex mutex_;
  std::string jbig2EncoderPath_;
  bool pdfLibraryDeployed_ = false;
  bool ocrHelperDeployed_ = false;
};

}  // namespace pagefold
