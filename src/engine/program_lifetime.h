#pragma once

namespace pagefold {

// Lives as long as a front end's main(): at a normal end it releases what the conversions keep
// for the whole process, the OCR engine and the PDF library, and removes the work files.
class ProgramLifetime {
 public:
  ProgramLifetime() = default;
  ~ProgramLifetime();
  ProgramLifetime(const ProgramLifetime&) = delete;
  ProgramLifetime& operator=(const ProgramLifetime&) = delete;
};

}  // namespace pagefold
