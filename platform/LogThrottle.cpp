/*
 * Keeps a record per cause of when it last logged and how many lines it has held back since. Line
 * decides between logging and counting, and also reports other causes whose interval has run out;
 * the flushes do the same without a new line. Text is gathered under the throttle's mutex and
 * written after its release, so a slow log sink does not hold up threads that only count.
 */
#include "platform/LogThrottle.hpp"

#include <utility>
#include <vector>

#include "platform/Log.hpp"

namespace platform {

LogThrottle::LogThrottle(std::function<Clock::time_point()> now, std::chrono::milliseconds interval)
    : now(std::move(now)), interval(interval) {}

std::string LogThrottle::Report(Cause& cause) {
    std::string line = cause.lastText + " (" + std::to_string(cause.suppressed) + " more like it suppressed)";
    cause.suppressed = 0;
    cause.lastText.clear();
    return line;
}

bool LogThrottle::Line(std::string_view cause, std::string_view text) {
    std::vector<std::string> lines;
    bool logged = false;
    {
        std::lock_guard lock(mutex);
        const Clock::time_point at = now();
        auto it = causes.find(cause);
        if (it == causes.end()) it = causes.emplace(std::string(cause), Cause{}).first;
        Cause& c = it->second;
        // Without this test, a clock that starts near its epoch would hold back a cause's very
        // first line.
        const bool first = c.last == Clock::time_point{} && c.suppressed == 0;
        // With a one-second interval, lines at 0, 0.3, 0.6 and 1.2 s log the first, count two,
        // then log the fourth with "2 more".
        if (first || at - c.last >= interval) {
            c.last = at;
            lines.emplace_back(text);
            if (c.suppressed > 0)
                lines.back() += " (" + std::to_string(c.suppressed) + " more like it suppressed before)";
            c.suppressed = 0;
            c.lastText.clear();
            logged = true;
        } else {
            ++c.suppressed;
            c.lastText = text;
        }
        // Other causes whose flood has ended report what they held back.
        for (auto& [name, other] : causes)
            if (&other != &c && other.suppressed > 0 && at - other.last >= interval) {
                // The report counts as a line of its cause and starts a new interval.
                other.last = at;
                lines.push_back(Report(other));
            }
    }
    for (const std::string& line : lines) LogLine(line);
    return logged;
}

void LogThrottle::Flush() {
    std::vector<std::string> lines;
    {
        std::lock_guard lock(mutex);
        const Clock::time_point at = now();
        for (auto& [name, c] : causes)
            if (c.suppressed > 0 && at - c.last >= interval) {
                c.last = at;
                lines.push_back(Report(c));
            }
    }
    for (const std::string& line : lines) LogLine(line);
}

void LogThrottle::FlushAll() {
    std::vector<std::string> lines;
    {
        std::lock_guard lock(mutex);
        // Ignores the interval and leaves `last` alone, so a later line is still measured from the
        // cause's previous output.
        for (auto& [name, c] : causes)
            if (c.suppressed > 0) lines.push_back(Report(c));
    }
    for (const std::string& line : lines) LogLine(line);
}

void LogThrottle::Reset() {
    std::lock_guard lock(mutex);
    causes.clear();
}

LogThrottle& FaultLog() {
    static LogThrottle throttle;
    return throttle;
}

}  // namespace platform
