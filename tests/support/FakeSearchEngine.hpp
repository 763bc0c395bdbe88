#pragma once
// The search controller for tests: asks the measured-data memory for events
// and analyses as the real controller does (Init, Next, End, the requester
// being itself) and keeps the memory's answers (evAddEvent,
// evAddAnalysisHeader, evSearchResultAnalysis, evNoSearchResults,
// evNoSearchResults_configIDchanged) at the moment of the send. The requests
// are queued to the memory; the test dispatches them on the memory's thread
// (or its own, pumping the memory's queue).

#include <cstdint>
#include <new>
#include <vector>

#include "firmware/core/Events.hpp"
#include "support/RecordingReceiver.hpp"

class FakeSearchEngine final : public RecordingReceiver {
public:
    explicit FakeSearchEngine(RtReactive* memory = nullptr) : RtReactive(nullptr), memory_(memory) {}

    void SetMemory(RtReactive* memory) { memory_ = memory; }

    // Direction 0 searches backwards from `from`, any other forwards.
    void SearchEvents(std::uint64_t from, std::uint64_t limit, std::uint32_t kind, std::uint8_t direction = 0,
                      std::uint8_t dstOnly = 0) {
        Send(new (std::nothrow) evSearchEventInit(this, from, limit, dstOnly, direction, kind));
    }
    void NextEvent() { Send(new (std::nothrow) evSearchEventNext(this)); }
    void EndEvents() { Send(new (std::nothrow) evSearchEventEnd()); }

    // header: the period headers only (evSearchAnalysisHeaderInit).
    void SearchAnalysis(std::uint64_t from, std::uint64_t limit, std::uint32_t number, bool header,
                        std::uint8_t direction = 0, std::uint8_t dstOnly = 0) {
        if (header)
            Send(new (std::nothrow) evSearchAnalysisHeaderInit(this, from, limit, dstOnly, direction, number));
        else
            Send(new (std::nothrow) evSearchAnalysisInit(this, from, limit, dstOnly, direction, number));
    }
    void NextAnalysis(bool header) {
        if (header)
            Send(new (std::nothrow) evSearchAnalysisHeaderNext(this));
        else
            Send(new (std::nothrow) evSearchAnalysisNext(this));
    }
    void EndAnalysis() { Send(new (std::nothrow) evSearchAnalysisEnd()); }

    // The answers so far, by kind.
    std::vector<TEventEntry> Events() const {
        std::vector<TEventEntry> entries;
        for (std::size_t i = 0; i < ReceivedCount(); ++i) {
            const RtEvent* e = Received(i);
            if (e->IsTypeOf(evAddEvent::kId)) entries.push_back(static_cast<const evAddEvent*>(e)->entry);
        }
        return entries;
    }
    // The id of the newest answer; 0 when none came.
    std::int16_t LastAnswer() const {
        const std::size_t n = ReceivedCount();
        return n == 0 ? 0 : Received(n - 1)->GetId();
    }

private:
    void Send(RtEvent* event) {
        if (event != nullptr && (memory_ == nullptr || !memory_->GenerateDefaultEvent(event))) delete event;
    }

    RtReactive* memory_;
};
