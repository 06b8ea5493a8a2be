#pragma once

#include <string>
#include <vector>

namespace pagefold::cli {

// Exit statuses shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitNotPassed = 1;
inline constexpr int kExitError = 2;

using Arguments = std::vector<std::string>;

int RunProbeCommand(const Arguments& arguments);
int RunCheckCommand(const Arguments& arguments);
int RunConvertCommand(const Arguments& arguments);
int RunBatchCommand(const Arguments& arguments);
int RunOcrCommand(const Arguments& arguments);
int RunTiffCommand(const Arguments& arguments);

}  // namespace pagefold::cli
