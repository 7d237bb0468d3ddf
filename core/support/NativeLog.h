#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace halvex {

// Writes "[<ISO-8601 time>] [HalvexMacHelper] <message>\n" to standard error and appends the same
// bytes to the log file when one is set. Safe from any thread; never fails and never waits on the
// reader of standard error: a line goes out at once when standard error has room, otherwise it is
// queued (up to nativeLogQueueBytes) for a thread that writes it when the reader drains; lines
// beyond that are dropped, and when writing resumes a line says how many. The log file is a
// regular file and receives every line at once.
void halvexNativeLog(std::string_view message);

// Closes the current log file, then opens (creating it if needed) and appends to `path` when it is
// absolute. A relative or missing path, or a file that cannot be opened, leaves no log file.
void halvexSetLogFile(const std::optional<std::string>& path);

// Waits up to `timeoutSeconds` for the lines queued for standard error to be written; true when
// nothing is left. It runs by itself at exit with nativeLogExitFlushSeconds, then gives up on a
// reader that is still not reading, so lines logged just before exit still come out.
bool halvexFlushNativeLog(double timeoutSeconds);

// Diagnostic lines are a few hundred bytes, a few a minute and a few hundred in a burst: 1 MiB
// holds thousands of them, so a parent that reads standard error late loses nothing, and one that
// never reads it costs a bounded amount of memory.
inline constexpr std::size_t nativeLogQueueBytes = 1 << 20;
inline constexpr double nativeLogExitFlushSeconds = 2.0;

}  // namespace halvex
