/*
 * Sorts incoming bytes into whole frames and broken items with a state machine that carries over
 * from one Feed to the next. It checks only the outline of a frame, not its address or check
 * value. Time matters only in Expire, so the caller has to call that when NextDeadline is reached,
 * even if no bytes arrive.
 */
#include "platform/service/FrameSplitter.hpp"

#include "platform/service/ServiceFrame.hpp"

namespace platform::service {

void FrameSplitter::Restart(Clock::time_point now) {
    frame.assign(1, static_cast<char>(ServiceFrame::kSOH));
    frameStart = now;
    state = State::Address1;
    discarding = false;
}

std::size_t FrameSplitter::Feed(const std::uint8_t* data, std::size_t length, Clock::time_point now,
                                std::size_t maxItems, std::vector<Item>& items) {
    std::size_t produced = 0;
    bool completed = false;
    bool junk = false;
    std::size_t i = 0;
    for (; i < length && produced < maxItems; ++i) {
        const std::uint8_t b = data[i];
        // The check byte may happen to equal SOH, so in that one place it must not start a new
        // frame.
        if (b == ServiceFrame::kSOH && state != State::Check) {
            // A frame cut short by a new SOH is abandoned, as the decoder does.
            Restart(now);
            continue;
        }
        if (state == State::Idle) {
            // The rest of a too long frame has already been answered by its broken item and must
            // not count as junk as well.
            if (!discarding) junk = true;
            continue;
        }
        frame.push_back(static_cast<char>(b));
        switch (state) {
            case State::Address1:
                state = State::Address2;
                break;
            case State::Address2:
                state = State::Start;
                break;
            case State::Start:
                if (b == ServiceFrame::kSTX) {
                    state = State::Data;
                } else {
                    // Not a frame: its bytes count as bytes outside a frame.
                    frame.clear();
                    state = State::Idle;
                    junk = true;
                }
                break;
            case State::Data:
                if (b == ServiceFrame::kEscape)
                    state = State::Escaped;
                else if (b == ServiceFrame::kETX)
                    state = State::Check;
                break;
            case State::Escaped:
                state = State::Data;
                break;
            case State::Check:
                items.push_back({false, std::move(frame)});
                // A moved-from string has no specified content, so it is cleared before reuse.
                frame.clear();
                state = State::Idle;
                completed = true;
                ++produced;
                continue;
            case State::Idle:
                break;
        }
        // Completed frames have left through the continue above, so a frame of exactly kMaxFrame
        // bytes still passes if its last byte is the check byte.
        if (state != State::Idle && frame.size() >= ServiceFrame::kMaxFrame) {
            // It cannot end within the limit: one failure answer, then the
            // rest of it is skipped up to the next SOH.
            items.push_back({true, {}});
            frame.clear();
            state = State::Idle;
            discarding = true;
            ++produced;
        }
    }
    // One complete frame clears the junk of this call and any still waiting from earlier calls.
    // Otherwise the first junk time is kept, so further junk does not push the deadline back.
    if (completed)
        junkSince.reset();
    else if (junk && !junkSince)
        junkSince = now;
    // Counts the byte that produced the last item, so the caller goes on with the one after it.
    return i;
}

void FrameSplitter::Expire(Clock::time_point now, std::vector<Item>& items) {
    // Late bytes of an expired frame count as bytes outside a frame. One call can add two items,
    // as the junk has its own start time.
    if (state != State::Idle && now - frameStart >= kFrameTimeout) {
        items.push_back({true, {}});
        frame.clear();
        state = State::Idle;
    }
    if (junkSince && now - *junkSince >= kFrameTimeout) {
        items.push_back({true, {}});
        junkSince.reset();
    }
}

std::optional<Clock::time_point> FrameSplitter::NextDeadline() const {
    std::optional<Clock::time_point> next;
    if (state != State::Idle) next = frameStart + kFrameTimeout;
    if (junkSince && (!next || *junkSince + kFrameTimeout < *next)) next = *junkSince + kFrameTimeout;
    return next;
}

}  // namespace platform::service
