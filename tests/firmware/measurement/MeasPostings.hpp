/*
 * Keeps the posted display messages and event-log entries in two fakes and picks out the payloads
 * by event type. A test passes the fakes to the code under test, reads the payloads in order of
 * arrival and calls Clear between steps.
 */
#pragma once
// Collects what the measurement posts: display messages and event-log
// entries, readable as text for the assertions.

#include <string>
#include <vector>

#include "firmware/core/Events.hpp"
#include "support/CallRecorder.hpp"
#include "support/FakeEventList.hpp"
#include "support/FakeMessageList.hpp"

namespace meastest {

struct Postings {
    FakeMessageList messages;
    FakeEventList events;

    // The pointers lead into the recorded events, so they must not be used after Clear.
    std::vector<const TDisplayMsg*> Messages() const {
        std::vector<const TDisplayMsg*> out;
        for (std::size_t i = 0; i < messages.ReceivedCount(); ++i)
            if (const RtEvent* e = messages.Received(i); e->IsTypeOf(evAddDisplayMsg::kId))
                out.push_back(&static_cast<const evAddDisplayMsg*>(e)->msg);
        return out;
    }
    std::vector<const TEventEntry*> Entries() const {
        std::vector<const TEventEntry*> out;
        for (std::size_t i = 0; i < events.ReceivedCount(); ++i)
            if (const RtEvent* e = events.Received(i); e->IsTypeOf(evAddEvent::kId))
                out.push_back(&static_cast<const evAddEvent*>(e)->entry);
        return out;
    }
    void Clear() {
        messages.ClearReceived();
        events.ClearReceived();
    }
};

}  // namespace meastest
