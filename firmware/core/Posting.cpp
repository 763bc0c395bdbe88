#include "firmware/core/Posting.hpp"

#include <atomic>
#include <cstddef>
#include <mutex>

#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/core/ILog.hpp"
#include "framework/rtreactive.hpp"

namespace {

// Written at start and end of the firmware, read by every thread.
std::atomic<ILog*> bootLog{nullptr};
std::atomic<ILog*> errorLog{nullptr};
std::atomic<IClock*> deviceClock{nullptr};
std::atomic<RtReactive*> messageList{nullptr};
std::atomic<RtReactive*> eventList{nullptr};
std::atomic<RtReactive*> memory{nullptr};

// The default user of event-log entries, kept as a copy: the caller may change
// or free its texts while other threads post. A leaf lock: nothing is called
// while it is held.
struct DefaultUser {
    std::mutex lock;
    bool set = false;
    char16_t id[9] = {};
    char16_t name[21] = {};
};
DefaultUser& TheDefaultUser() {
    static DefaultUser user;
    return user;
}

// An object registered while another thread reads the slot is seen whole:
// registration publishes it, every read acquires it.
constexpr auto kPublish = std::memory_order_release;
constexpr auto kRead = std::memory_order_acquire;

// Copies at most max units of text (null: none) and terminates; field holds max + 1.
void CopyCut(char16_t* field, std::size_t max, const char16_t* text) {
    std::size_t i = 0;
    if (text != nullptr)
        for (; i < max && text[i] != 0; ++i) field[i] = text[i];
    field[i] = 0;
}

// The same into an 8-bit field, keeping the low byte of each unit.
void NarrowCut(char* field, std::size_t max, const char16_t* text) {
    std::size_t i = 0;
    if (text != nullptr)
        for (; i < max && text[i] != 0; ++i) field[i] = static_cast<char>(static_cast<unsigned char>(text[i] & 0xFF));
    field[i] = 0;
}

// Sends a new event to the receiver; a refused event stays with the sender.
template <class Event, class Record>
void SendTo(RtReactive* receiver, const Record& record) {
    if (receiver == nullptr) return;
    auto* event = new Event(record);
    if (!receiver->GenerateDefaultEvent(event)) delete event;
}

}  // namespace

void RegisterBootLog(ILog* log) { bootLog.store(log, kPublish); }
void RegisterErrorLog(ILog* log) { errorLog.store(log, kPublish); }
void RegisterClock(IClock* c) { deviceClock.store(c, kPublish); }
void RegisterMessageList(RtReactive* messages) { messageList.store(messages, kPublish); }
void RegisterEventList(RtReactive* list) { eventList.store(list, kPublish); }
void RegisterMemory(RtReactive* m) { memory.store(m, kPublish); }
ILog* GetRegisteredBootLog() { return bootLog.load(kRead); }
ILog* GetRegisteredErrorLog() { return errorLog.load(kRead); }
IClock* GetRegisteredClock() { return deviceClock.load(kRead); }
RtReactive* GetRegisteredMessageList() { return messageList.load(kRead); }
RtReactive* GetRegisteredEventList() { return eventList.load(kRead); }
RtReactive* GetRegisteredMemory() { return memory.load(kRead); }

void SetEventUser(const char16_t* userId, const char16_t* userName) {
    DefaultUser& user = TheDefaultUser();
    std::lock_guard<std::mutex> hold(user.lock);
    user.set = userId != nullptr || userName != nullptr;
    CopyCut(user.id, 8, userId);
    CopyCut(user.name, 20, userName);
}

void BootLogWrite(const char* text) {
    if (ILog* log = bootLog.load(kRead)) log->Write(text);
}

void ErrorLogWrite(const char* text) {
    if (ILog* log = errorLog.load(kRead)) log->Write(text);
}

void PostDisplayMessage(double time, std::uint32_t msgClass, std::uint32_t secondClass, std::uint32_t seconds,
                        const char16_t* text, std::int16_t limit, std::uint8_t confirm, const char16_t* code) {
    TDisplayMsg msg{};
    IClock* c = deviceClock.load(kRead);
    msg.time = (time == 0.0 && c != nullptr) ? c->GetNow() : time;
    msg.msgClass = msgClass;
    msg.secondClass = secondClass;
    msg.confirm = limit < 0 ? confirm : 1;
    msg.seconds = msg.confirm != 0 ? 0 : seconds;
    msg.limit = limit;
    CopyCut(msg.text, 120, text);
    CopyCut(msg.code, 4, code);
    SendTo<evAddDisplayMsg>(messageList.load(kRead), msg);
}

void PostEvent(double time, std::uint8_t repeatedHour, std::uint32_t eventClass, const char16_t* text,
               const char16_t* userId, const char16_t* userName, std::uint8_t noDefaultUser, const char16_t* code,
               std::uint32_t detail) {
    TEventEntry entry{};
    IClock* c = deviceClock.load(kRead);
    if (time == 0.0 && c != nullptr) {
        entry.time = static_cast<std::uint64_t>(DateTimeToSeconds(c->GetNow()));
        entry.repeatedHour = c->IsRepeatedHour();
    } else {
        entry.time = static_cast<std::uint64_t>(DateTimeToSeconds(time));
        entry.repeatedHour = repeatedHour;
    }
    entry.eventClass = eventClass;
    CopyCut(entry.text, 40, text);
    const bool useDefault = noDefaultUser == 0;
    char16_t defaultId[9] = {};
    char16_t defaultName[21] = {};
    bool haveDefault = false;
    if (useDefault && (userId == nullptr || userName == nullptr)) {
        DefaultUser& user = TheDefaultUser();
        std::lock_guard<std::mutex> hold(user.lock);
        haveDefault = user.set;
        CopyCut(defaultId, 8, user.id);
        CopyCut(defaultName, 20, user.name);
    }
    NarrowCut(entry.userId, 8, userId != nullptr ? userId : (haveDefault ? defaultId : nullptr));
    NarrowCut(entry.userName, 20, userName != nullptr ? userName : (haveDefault ? defaultName : nullptr));
    CopyCut(entry.code, 4, code);
    entry.detail = detail;
    SendTo<evAddEvent>(eventList.load(kRead), entry);
    SendTo<evAddEvent>(memory.load(kRead), entry);
}
