#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace pagefold {

// A failure whose message is the exact text that the user sees and the logs record.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// The text a user sees for any failure: an Error's own message, "内存不足!" when memory ran
// out, and a Chinese cause before the detail of anything else.
std::string MessageOf(std::exception_ptr failure);

}  // namespace pagefold
