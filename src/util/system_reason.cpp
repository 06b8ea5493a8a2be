/*
 * Looks the error number up in a fixed table of Chinese causes, where several related codes share
 * one cause, and joins the cause with the text std::system_category gives for the same number.
 */
#include "util/system_reason.h"

#include <cerrno>
#include <system_error>

namespace pagefold {
namespace {

const char* ChineseCause(int code) {
  switch (code) {
    case ENOSPC:
    case EDQUOT:
      return "磁盘空间不足";
    case EACCES:
    case EPERM:
      return "没有访问权限";
    case EROFS:
      return "只读文件系统";
    case ENOENT:
      return "文件或文件夹不存在";
    case ENAMETOOLONG:
      return "文件名或路径太长";
    case ENOTDIR:
      return "路径中有一部分不是文件夹";
    case EISDIR:
      return "是一个文件夹";
    case EEXIST:
      return "文件已存在";
    case EIO:
      return "输入输出错误";
    case EMFILE:
    case ENFILE:
      return "打开的文件太多";
    case ENOMEM:
      return "内存不足";
    case EBUSY:
    case ETXTBSY:
      return "文件正被使用";
    case ELOOP:
      return "链接层次太多";
    case EFBIG:
      return "文件太大";
    default:
      return nullptr;
  }
}

}  // namespace

std::string SystemReason(int code) {
  const std::string systemText = std::system_category().message(code);
  const char* cause = ChineseCause(code);
  // A code missing from the table, zero included, gets the system text alone.
  return cause == nullptr ? systemText : std::string(cause) + "(" + systemText + ")";
}

}  // namespace pagefold
