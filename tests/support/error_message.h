#pragma once

#include <functional>
#include <string>

#include "util/error.h"

namespace pagefold::testing {

// The message of the Error that `call` raises, or "(no error)" when it returns.
inline std::string MessageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& error) {
    return error.what();
  }
  return "(no error)";
}

}  // namespace pagefold::testing
