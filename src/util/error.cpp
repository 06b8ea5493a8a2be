/*
 * Rethrows the captured failure and catches from most to least specific, since Error and bad_alloc
 * also derive from std::exception.
 */
#include "util/error.h"

#include <new>

namespace pagefold {

std::string MessageOf(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Error& error) {
    return error.what();
  } catch (const std::bad_alloc&) {
    return "内存不足!";
  } catch (const std::exception& error) {
    return std::string("程序内部错误!") + error.what();
  } catch (...) {
    return "未知错误!";
  }
}

}  // namespace pagefold
