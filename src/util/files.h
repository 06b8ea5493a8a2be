#pragma once

#include <sys/types.h>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// File and folder operations that the whole program shares. Those that may wait pump the
// message queue (util/message_pump.h) at fixed points.
namespace pagefold {

// True for an existing file, folder or link. Every character of the path is literal.
bool PathExists(std::string_view path);

// What a path leads to, after links are followed: two paths name the same file exactly when
// their identities are equal.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

// Nothing when the path leads nowhere.
std::optional<FileIdentity> IdentityOf(std::string_view path);

// Whether `path` itself (a link there not followed) is the file open as `fd`: nothing has been
// put in its place since it was opened.
bool PathNamesOpenFile(std::string_view path, int fd);

// Raises "文件无法读取!" + path + the system's reason unless the path is a file this process can
// open for reading.
void RequireReadableFile(std::string_view path);

// Size in bytes; when nothing is there, -1, or 0 with zeroWhenMissing.
std::int64_t FileSizeOf(std::string_view path, bool zeroWhenMissing);

// Sets or clears write protection; reports whether the file's state now equals the wanted one.
bool SetReadOnlyFlag(std::string_view path, bool readOnly);

// Deletes a file, clearing its write protection first, with up to `attempts` tries 100 ms apart.
// True when no file remains; otherwise raises "文件删除失败\r\n" + path when asked to.
bool DeleteFileRetry(std::string_view path, bool raise, int attempts = 3);

// Removes a folder with everything in it; true when it no longer exists afterwards.
bool DeleteFolderTree(std::string_view folder);

// Creates a folder with its missing parents; raises "目录为空!" for a path of nothing but blanks,
// or "目录不能被建立!\r\n" + path + the system's reason.
bool CreateFolder(std::string_view folder);

// CreateFolder of the folder part of a file path.
void EnsureFolderOf(std::string_view filePath);

}  // namespace pagefold
