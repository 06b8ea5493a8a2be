#pragma once

#include <string>
#include <vector>

#include "platform/stop_signals.h"

namespace pagefold::cli {

// Exit statuses shared by every command. A run that SIGINT or SIGTERM stopped ends with
// kExitSignalBase + the signal's number (130, 143), as a shell shows a program the signal ended.
inline constexpr int kExitOk = 0;
inline constexpr int kExitNotPassed = 1;
inline constexpr int kExitError = 2;
inline constexpr int kExitSignalBase = 128;

using Arguments = std::vector<std::string>;

int RunProbeCommand(const Arguments& arguments);
int RunCheckCommand(const Arguments& arguments);
// The conversions take SIGINT and SIGTERM as a request to stop (StopAction).
int RunConvertCommand(const Arguments& arguments, StopSignals& stopSignals);
int RunBatchCommand(const Arguments& arguments, StopSignals& stopSignals);
int RunOcrCommand(const Arguments& arguments);
int RunTiffCommand(const Arguments& arguments);

}  // namespace pagefold::cli
