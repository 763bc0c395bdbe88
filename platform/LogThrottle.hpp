#pragma once
// Log lines of one cause at most once per interval (a second by default): a
// flood of the same fault, such as a page sending malformed messages in a
// loop, cannot fill the log or slow the program. What was held back is
// counted: the next line of that cause, or the next Flush once its interval
// has passed, says how many lines were suppressed. Safe from any thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace platform {

class LogThrottle {
public:
    using Clock = std::chrono::steady_clock;
    explicit LogThrottle(
        std::function<Clock::time_point()> now = [] { return Clock::now(); },
        std::chrono::milliseconds interval = std::chrono::seconds(1));

    // Logs `text` (LogLine) unless a line of `cause` went out within the
    // interval; false when it was suppressed.
    bool Line(std::string_view cause, std::string_view text);
    // Reports the suppressed lines of every cause whose interval has passed.
    void Flush();
    // Reports every suppressed line now (the program's end).
    void FlushAll();
    // Forgets every cause without a report (tests that start afresh).
    void Reset();

private:
    struct Cause {
        Clock::time_point last{};
        std::uint64_t suppressed = 0;
        std::string lastText;  // the last suppressed line
    };
    // Under mutex: the report of a cause's suppressed lines, then none left.
    static std::string Report(Cause& cause);

    std::function<Clock::time_point()> now;
    std::chrono::milliseconds interval;
    std::mutex mutex;
    std::map<std::string, Cause, std::less<>> causes;  // guarded by mutex
};

// The program's throttle for faults that outside input can repeat at will.
LogThrottle& FaultLog();

}  // namespace platform
