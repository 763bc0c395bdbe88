#pragma once
// The platform's diagnostic log: one line per call, on stderr unless a test
// installs its own sink. Safe from any thread.

#include <functional>
#include <string>
#include <string_view>

namespace platform {

void LogLine(std::string_view text);

// Replaces the sink (null restores stderr); returns the previous one.
using LogSink = std::function<void(std::string_view)>;
LogSink SetLogSink(LogSink sink);

// Names the calling thread (cut to the 15 characters the system keeps).
void SetThreadName(std::string_view name);

}  // namespace platform
