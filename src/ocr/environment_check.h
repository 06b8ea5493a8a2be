#pragma once

#include <string>

namespace pagefold {

// Proves that recognition works end to end: the helper at `helperPath` must read its own
// demonstration picture and find `expectedText` ("开发环境" when empty) in it. One passed check
// covers the rest of the process; a failed one is tried again at the next call. Errors of the
// in-process fallback (helper missing) are raised.
bool CheckOcrEnvironment(const std::string& helperPath, const std::u16string& expectedText,
                         bool helperSwitch);

// True once a check has passed in this process.
bool OcrEnvironmentOk();

}  // namespace pagefold
