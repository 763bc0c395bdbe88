#pragma once
// What a fake was called with, one line per call ("Write(System started)"),
// safe to fill from several threads.

#include <mutex>
#include <string>
#include <vector>

class CallRecorder {
public:
    void Record(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    std::vector<std::string> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::size_t Count(const std::string& call) const {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const auto& c : calls_) n += c == call;
        return n;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

// Narrows a UTF-16 text to its low bytes, for readable records and checks.
inline std::string Narrow(const char16_t* text) {
    std::string s;
    if (text != nullptr)
        for (; *text != 0; ++text) s.push_back(static_cast<char>(*text & 0xFF));
    return s;
}
