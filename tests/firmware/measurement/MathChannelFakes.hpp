#pragma once
// Neighbours of a math channel outside the engine: recording relays, a
// recorder of the posted display messages and event-log entries, and the
// measurement's persistent block as the store hands it out (4-byte aligned
// only).

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "firmware/core/Events.hpp"
#include "firmware/core/IRelais.hpp"
#include "firmware/core/Posting.hpp"
#include "support/RecordingReceiver.hpp"

struct RecordingRelays : IRelais {
    struct Request {
        std::int16_t relay;
        std::uint8_t on;
    };
    void UpdateRelays() override {}
    void SwitchRelay(std::uint8_t relay, std::uint8_t on) override { requests.push_back({relay, on}); }
    void ClearRelays() override {}
    std::uint8_t GetRelay(std::uint8_t) override { return 0; }
    std::uint32_t GetRelayMode(std::uint8_t relay) override { return relay < 12 ? 0 : 2; }
    void SetupRelay(std::uint8_t, const std::uint32_t*, std::uint8_t) override {}
    std::vector<Request> requests;
};

// Registered as message list and event list: every post, in order.
class RecordingPosting : public RecordingReceiver {
public:
    struct Post {
        bool event;
        std::uint32_t msgClass;
        std::uint32_t seconds;
        std::u16string text;
        std::uint8_t confirm;
    };
    RecordingPosting() {
        RegisterMessageList(this);
        RegisterEventList(this);
    }
    ~RecordingPosting() override {
        RegisterMessageList(nullptr);
        RegisterEventList(nullptr);
    }
    std::vector<Post> posts() const {
        std::vector<Post> out;
        for (std::size_t i = 0; i < ReceivedCount(); ++i) {
            const RtEvent* e = Received(i);
            if (e->IsTypeOf(evAddEvent::kId)) {
                const TEventEntry& entry = static_cast<const evAddEvent*>(e)->entry;
                out.push_back({true, entry.eventClass, 0, entry.text, 0});
            } else if (e->IsTypeOf(evAddDisplayMsg::kId)) {
                const TDisplayMsg& msg = static_cast<const evAddDisplayMsg*>(e)->msg;
                out.push_back({false, msg.msgClass, msg.seconds, msg.text, msg.confirm});
            }
        }
        return out;
    }
};

// The measurement's persistent block, cleared; its data starts 4 bytes past
// an 8-byte boundary, as a block of the persistent store may.
struct PersistentBlock {
    static constexpr std::size_t kSize = 69240;
    PersistentBlock() : storage(new std::uint64_t[kSize / 8 + 1]()) {}
    std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(storage.get()) + 4; }
    std::unique_ptr<std::uint64_t[]> storage;
};
