/*
 * Checks that SystemReason puts a Chinese cause before the system's own message, in parentheses,
 * for common errno codes, and gives only the system's message for a code outside that set.
 */
#include "util/system_reason.h"

#include <cerrno>
#include <system_error>

#include <gtest/gtest.h>

namespace pagefold {
namespace {

TEST(SystemReason, GivesTheChineseCauseBeforeTheSystemsText) {
  const struct {
    int code;
    const char* cause;
  } cases[] = {
      {ENOSPC, "磁盘空间不足"},       {EACCES, "没有访问权限"},           {EROFS, "只读文件系统"},
      {ENOENT, "文件或文件夹不存在"}, {ENAMETOOLONG, "文件名或路径太长"},
  };
  for (const auto& c : cases) {
    // The streamed code names the failing errno when an expectation fails.
    EXPECT_EQ(SystemReason(c.code),
              std::string(c.cause) + "(" + std::system_category().message(c.code) + ")")
        << c.code;
  }
}

TEST(SystemReason, LeavesUncommonErrorsToTheSystemsText) {
  EXPECT_EQ(SystemReason(EPROTONOSUPPORT), std::system_category().message(EPROTONOSUPPORT));
}

}  // namespace
}  // namespace pagefold
