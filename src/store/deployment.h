#pragma once

#include <string>

namespace pagefold {

// Writes the carried tools to their folders under ToolRoot() when they are needed, and
// remembers for the rest of the run what it has already brought up to date.
class ToolDeployment {
 public:
  // The encoder is written only when nothing exists at its path; an older copy is kept.
  std::string DeployJbig2Encoder();
  // Checked against its version record once per run.
  std::string DeployPdfLibrary();
  // Checked against its version record once per run, and again whenever the file has vanished.
  std::string DeployOcrHelper();

  // Set by DeployJbig2Encoder; empty until it has succeeded.
  const std::string& Jbig2EncoderPath() const { return jbig2EncoderPath_; }

  static std::string Jbig2EncoderTarget();
  static std::string PdfLibraryTarget();
  static std::string OcrHelperTarget();

 private:
  std::string jbig2EncoderPath_;
  bool pdfLibraryDeployed_ = false;
  bool ocrHelperDeployed_ = false;
};

}  // namespace pagefold
