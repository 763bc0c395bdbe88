#pragma once
// Cuts one connection's received bytes into service frames, as the I/O
// thread needs them: every frame whose ETX and check byte have arrived is
// handed on whole (the main thread decodes it), so several frames in one
// segment are all answered. A frame still incomplete 10 ms after its first
// byte, and a frame longer than ServiceFrame::kMaxFrame, become one "broken"
// item (answered "9"); after a too long frame the bytes up to the next SOH
// are dropped. Bytes outside a frame that arrive together with a complete
// frame are dropped silently (a client that ends each frame with CR LF gets
// one answer per request); such bytes that did not come with a complete
// frame within 10 ms become one broken item. An SOH restarts the frame
// except in the check byte's place, as in the decoder.
// Used by one thread at a time.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.hpp"

namespace platform::service {

class FrameSplitter {
public:
    struct Item {
        bool broken = false;
        std::string frame;  // SOH to the check byte; empty when broken
    };
    static constexpr std::chrono::milliseconds kFrameTimeout{10};

    // Consumes bytes that arrived at `now` until `maxItems` items were
    // produced; returns how many bytes it consumed (the rest stays with the
    // caller). Appends the items to `items`.
    std::size_t Feed(const std::uint8_t* data, std::size_t length, Clock::time_point now, std::size_t maxItems,
                     std::vector<Item>& items);
    // Turns what has waited 10 ms into broken items.
    void Expire(Clock::time_point now, std::vector<Item>& items);
    // The next time Expire has something to do.
    std::optional<Clock::time_point> NextDeadline() const;
    // Bytes held for an incomplete frame.
    std::size_t Held() const { return frame.size(); }

private:
    enum class State { Idle, Address1, Address2, Start, Data, Escaped, Check };
    void Restart(Clock::time_point now);

    State state = State::Idle;
    std::string frame;  // the frame so far, from its SOH
    Clock::time_point frameStart{};
    bool discarding = false;  // after a too long frame, up to the next SOH
    std::optional<Clock::time_point> junkSince;
};

}  // namespace platform::service
