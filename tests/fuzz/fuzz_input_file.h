#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "util/unique_handles.h"

namespace pagefold::fuzz {

// The fuzzed bytes as a file in memory-backed /dev/shm, for readers that take a path:
// "/dev/shm/pagefold-fuzz-<name>-<pid>.<extension>". Empty when the file cannot be written.
inline std::string WriteInputFile(std::string_view name, std::string_view extension,
                                  const std::uint8_t* data, std::size_t size) {
  std::string path = "/dev/shm/pagefold-fuzz-" + std::string(name) + "-" +
                     std::to_string(getpid()) + "." + std::string(extension);
  UniqueFile file(std::fopen(path.c_str(), "wb"));
  if (!file || std::fwrite(data, 1, size, file.get()) != size || std::fclose(file.release()) != 0) {
    return {};
  }
  return path;
}

}  // namespace pagefold::fuzz
