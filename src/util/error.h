#pragma once

#include <stdexcept>
#include <string>

namespace pagefold {

// A failure whose message is the exact text that the user sees and the logs record.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace pagefold
