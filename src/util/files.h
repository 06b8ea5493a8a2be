#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// File and folder operations that the whole program shares. Those that may wait pump the
// message queue (util/message_pump.h) at fixed points.
namespace pagefold {

// True for an existing file or folder, or a wildcard pattern ("*", "?") with at least one match.
bool PathExists(std::string_view path);

// Size in bytes; when nothing is there, -1, or 0 with zeroWhenMissing.
std::int64_t FileSizeOf(std::string_view path, bool zeroWhenMissing);

// Sets or clears write protection; reports whether the file's state now equals the wanted one.
bool SetReadOnlyFlag(std::string_view path, bool readOnly);

// Deletes a file, clearing its write protection first, with up to `attempts` tries 100 ms apart.
// True when no file remains; otherwise raises "文件删除失败\r\n" + path when asked to.
bool DeleteFileRetry(std::string_view path, bool raise, int attempts = 3);

// Removes a folder with everything in it; true when it no longer exists afterwards.
bool DeleteFolderTree(std::string_view folder);

// Creates a folder with its missing parents; raises "目录为空!" or "目录不能被建立!\r\n" + path.
bool CreateFolder(std::string_view folder);

// CreateFolder of the folder part of a file path.
void EnsureFolderOf(std::string_view filePath);

}  // namespace pagefold
