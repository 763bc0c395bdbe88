// Posting of display messages and event-log entries, the default user, the
// log forwarders and the registration slots.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/Posting.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeLog.hpp"
#include "support/RecordingReceiver.hpp"

namespace {

// The clock, receivers, logs and default user sit in slots that outlive a single test. TearDown
// empties them before the fixture's members are destroyed, so no slot keeps a pointer to a dead
// fake and no setting leaks into the next test.
class Posting : public ::testing::Test {
protected:
    void SetUp() override {
        clock.now = 46000.5;  // 2025-12-09 12:00
        // Set to 1 so that a flag taken from the clock differs from the 0 that the tests pass in
        // themselves.
        clock.repeatedHour = 1;
    }
    void TearDown() override {
        RegisterClock(nullptr);
        RegisterMessageList(nullptr);
        RegisterEventList(nullptr);
        RegisterMemory(nullptr);
        RegisterBootLog(nullptr);
        RegisterErrorLog(nullptr);
        SetEventUser(nullptr, nullptr);
    }

    // Posts with time 0.0, which asks for the clock's time, and returns the message just recorded.
    // The messages receiver must be registered before the call. The reference points into the
    // recorded event, so it is good only while the receiver keeps that event.
    const TDisplayMsg& PostAndTake(std::int16_t limit, std::uint8_t confirm, std::uint32_t seconds) {
        PostDisplayMessage(0.0, 3, 1, seconds, u"Text", limit, confirm, nullptr);
        const auto* event = messages.Last<evAddDisplayMsg>();
        EXPECT_NE(event, nullptr);
        return event->msg;
    }

    FakeClock clock;
    // None of them is registered by SetUp; each test registers the ones it needs.
    RecordingReceiver messages, eventList, memory;
};

TEST_F(Posting, DisplayMessageTimeAndConfirmation) {
    RegisterMessageList(&messages);
    PostDisplayMessage(0.0, 3, 1, 10, u"No clock", -1, 0, nullptr);
    ASSERT_EQ(messages.ReceivedCount(), 1u);  // sent even without a clock
    EXPECT_EQ(messages.Last<evAddDisplayMsg>()->msg.time, 0.0);

    RegisterClock(&clock);
    // A limit of 0 or more, or a set confirm argument, makes the message one to be confirmed and
    // drops its display time: {5, 0, 10} is stored as confirm 1, seconds 0. Only a negative limit
    // with confirm 0 keeps the time: {-7, 0, 15} stays 0 and 15. Zero counts as a limit, as the
    // fourth row shows.
    struct Row {
        std::int16_t limit;
        std::uint8_t confirm;
        std::uint32_t seconds;
        std::uint8_t storedConfirm;
        std::uint32_t storedSeconds;
    } rows[] = {{5, 0, 10, 1, 0}, {-1, 0, 10, 0, 10}, {-1, 1, 10, 1, 0}, {0, 0, 3600, 1, 0}, {-7, 0, 15, 0, 15}};
    for (const auto& r : rows) {
        const TDisplayMsg& msg = PostAndTake(r.limit, r.confirm, r.seconds);
        SCOPED_TRACE("limit " + std::to_string(r.limit));
        EXPECT_EQ(msg.confirm, r.storedConfirm);
        EXPECT_EQ(msg.seconds, r.storedSeconds);
        // The limit itself is stored unchanged, -7 included.
        EXPECT_EQ(msg.limit, r.limit);
        EXPECT_EQ(msg.time, 46000.5);
        EXPECT_EQ(msg.msgClass, 3u);
        EXPECT_EQ(msg.secondClass, 1u);
    }

    // A time other than zero wins over the registered clock, which would give 46000.5.
    PostDisplayMessage(45000.25, 0, 2, 0, u"Explicit", -1, 0, u"F314");
    const TDisplayMsg& msg = messages.Last<evAddDisplayMsg>()->msg;
    EXPECT_EQ(msg.time, 45000.25);
    EXPECT_EQ(std::u16string(msg.code), u"F314");
}

TEST_F(Posting, DisplayMessageTextsAreCutAtTheirFields) {
    RegisterMessageList(&messages);
    const std::u16string longText(500, u'm');
    // Of the 500 units 120 are kept, and of the six-unit code the first four.
    PostDisplayMessage(0.0, 0, 1, 0, longText.c_str(), -1, 0, u"F30912");
    const TDisplayMsg& msg = messages.Last<evAddDisplayMsg>()->msg;
    EXPECT_EQ(std::u16string(msg.text), std::u16string(120, u'm'));
    EXPECT_EQ(std::u16string(msg.code), u"F309");

    // Null texts are stored as empty ones.
    PostDisplayMessage(0.0, 0, 1, 0, nullptr, -1, 0, nullptr);
    EXPECT_EQ(messages.Last<evAddDisplayMsg>()->msg.text[0], 0);
    EXPECT_EQ(messages.Last<evAddDisplayMsg>()->msg.code[0], 0);
}

TEST_F(Posting, NothingIsSentWithoutReceiversAndARefusedEventIsNotLost) {
    // No slot is filled yet, so both calls must simply return.
    PostDisplayMessage(0.0, 0, 1, 0, u"Nobody", -1, 0, nullptr);
    PostEvent(0.0, 0, 5, u"Nobody", nullptr, nullptr, 0, nullptr, 0);
    EXPECT_EQ(messages.ReceivedCount(), 0u);

    messages.SetRefuseEvents(true);  // the sender deletes the refused event (ASan: no leak)
    RegisterMessageList(&messages);
    PostDisplayMessage(0.0, 0, 1, 0, u"Refused", -1, 0, nullptr);
    EXPECT_EQ(messages.ReceivedCount(), 0u);
}

TEST_F(Posting, EventTimeComesFromTheClockOnlyForZero) {
    RegisterEventList(&eventList);
    PostEvent(0.0, 0, 5, u"No clock", nullptr, nullptr, 0, nullptr, 0);
    // Without a clock the time stays 0, and the event is sent all the same.
    EXPECT_EQ(eventList.Last<evAddEvent>()->entry.time, 0u);

    RegisterClock(&clock);
    PostEvent(0.0, 0, 5, u"Now", nullptr, nullptr, 0, nullptr, 3);
    const TEventEntry& now = eventList.Last<evAddEvent>()->entry;
    // 46000.5 days are 46000 * 86400 + 43200 = 3974443200 seconds, more than a signed 32-bit
    // integer holds.
    EXPECT_EQ(now.time, static_cast<std::uint64_t>(DateTimeToSeconds(46000.5)));
    EXPECT_EQ(now.repeatedHour, 1);
    EXPECT_EQ(now.eventClass, 5u);
    EXPECT_EQ(now.detail, 3u);

    PostEvent(45000.0, 0, 4, u"Explicit", nullptr, nullptr, 0, nullptr, 0);
    const TEventEntry& explicitTime = eventList.Last<evAddEvent>()->entry;
    // The product is 3888000000, which still fits unsigned 32-bit arithmetic; without the u
    // suffixes it would overflow int.
    EXPECT_EQ(explicitTime.time, 45000u * 86400u);
    // The clock still reports 1, so this 0 shows that an explicit time takes its flag from the
    // second argument.
    EXPECT_EQ(explicitTime.repeatedHour, 0);  // the caller's flag
}

// A receiver takes over the event it accepts, so one object cannot serve two receivers; PostEvent
// has to build one for each.
TEST_F(Posting, EveryReceiverGetsItsOwnCopy) {
    RegisterEventList(&eventList);
    RegisterMemory(&memory);
    PostEvent(45000.0, 1, 7, u"Media", nullptr, nullptr, 0, u"M432", 2);
    ASSERT_EQ(eventList.ReceivedCount(), 1u);
    ASSERT_EQ(memory.ReceivedCount(), 1u);
    const auto* first = eventList.Last<evAddEvent>();
    const auto* second = memory.Last<evAddEvent>();
    EXPECT_NE(first, second);
    // memcmp also covers any padding and the bytes behind the terminators, so the entries must be
    // equal byte for byte, not just in their texts.
    EXPECT_EQ(0, std::memcmp(&first->entry, &second->entry, sizeof(TEventEntry)));
    EXPECT_EQ(std::u16string(second->entry.code), u"M432");

    RegisterEventList(nullptr);  // a receiver that is not registered is skipped
    PostEvent(45000.0, 1, 7, u"Media", nullptr, nullptr, 0, nullptr, 2);
    // Memory still gets its event, which makes two, although the event list slot is empty.
    EXPECT_EQ(memory.ReceivedCount(), 2u);
}

TEST_F(Posting, EventTextsAndUsersAreCutAndNarrowed) {
    RegisterEventList(&eventList);
    const std::u16string longText(100, u't');
    // User texts are stored in one byte per character by keeping the low byte of each unit. The
    // ten units are also cut to eight, so the last two digits are lost.
    const char16_t wideId[] = {u'A', 0x0142, 0x20AC, u'1', u'2', u'3', u'4', u'5', u'6', u'7', 0};  // 10 units
    const std::u16string longName(30, u'n');
    PostEvent(1.0, 0, 1, longText.c_str(), wideId, longName.c_str(), 0, u"F3099", 0);
    const TEventEntry& e = eventList.Last<evAddEvent>()->entry;
    EXPECT_EQ(std::u16string(e.text), std::u16string(40, u't'));
    // The text field has room for the terminator behind its 40 units.
    EXPECT_EQ(e.text[40], 0);
    const std::string id(e.userId);
    ASSERT_EQ(id.size(), 8u);
    // The cast is needed because plain char may be signed; 0xAC would then compare as a negative
    // number.
    EXPECT_EQ(static_cast<unsigned char>(id[1]), 0x42);  // low byte of U+0142
    EXPECT_EQ(static_cast<unsigned char>(id[2]), 0xAC);  // low byte of U+20AC
    EXPECT_EQ(std::string(e.userName), std::string(20, 'n'));
    EXPECT_EQ(std::u16string(e.code), u"F309");
}

// A null user text is replaced by the default set with SetEventUser, unless the seventh argument
// of PostEvent is 1, which leaves both user fields empty.
TEST_F(Posting, DefaultUserUnlessSuppressedOrGiven) {
    RegisterEventList(&eventList);
    SetEventUser(u"admin", u"Administrator");
    PostEvent(1.0, 0, 3, u"Setup", nullptr, nullptr, 0, nullptr, 0);
    EXPECT_EQ(std::string(eventList.Last<evAddEvent>()->entry.userId), "admin");
    EXPECT_EQ(std::string(eventList.Last<evAddEvent>()->entry.userName), "Administrator");

    PostEvent(1.0, 0, 3, u"Setup", nullptr, nullptr, 1, nullptr, 0);
    EXPECT_EQ(eventList.Last<evAddEvent>()->entry.userId[0], 0);
    EXPECT_EQ(eventList.Last<evAddEvent>()->entry.userName[0], 0);

    PostEvent(1.0, 0, 3, u"Setup", u"op", nullptr, 0, nullptr, 0);  // each field falls back by itself
    EXPECT_EQ(std::string(eventList.Last<evAddEvent>()->entry.userId), "op");
    EXPECT_EQ(std::string(eventList.Last<evAddEvent>()->entry.userName), "Administrator");

    // Null texts remove the default user, so later events carry none.
    SetEventUser(nullptr, nullptr);
    PostEvent(1.0, 0, 3, u"Setup", nullptr, nullptr, 0, nullptr, 0);
    EXPECT_EQ(eventList.Last<evAddEvent>()->entry.userId[0], 0);
}

// The default user is a copy: the caller may reuse its texts at once.
TEST_F(Posting, DefaultUserIsKeptAsACopy) {
    RegisterEventList(&eventList);
    std::u16string id = u"first";
    std::u16string name = u"First User";
    SetEventUser(id.c_str(), name.c_str());
    // The new text has the same length, so the string can reuse its buffer; a pointer kept by
    // SetEventUser would then read "later".
    id.assign(u"later");
    name.clear();
    // May release the buffer, so a kept pointer could even read freed memory.
    name.shrink_to_fit();
    PostEvent(1.0, 0, 3, u"Setup", nullptr, nullptr, 0, nullptr, 0);
    EXPECT_EQ(std::string(eventList.Last<evAddEvent>()->entry.userId), "first");
    EXPECT_EQ(std::string(eventList.Last<evAddEvent>()->entry.userName), "First User");
    SetEventUser(nullptr, nullptr);
}

TEST_F(Posting, LogForwarders) {
    BootLogWrite("lost");  // no log registered: nothing
    // Two separate logs show that each forwarder writes to its own slot.
    FakeLog boot, error;
    RegisterBootLog(&boot);
    RegisterErrorLog(&error);
    BootLogWrite("cGraphicSysMgr created");
    ErrorLogWrite("Restart error");
    // "lost" is not in the list: a line written before the log was registered is not kept for
    // later.
    EXPECT_EQ(boot.calls.Calls(), std::vector<std::string>{"cGraphicSysMgr created"});
    EXPECT_EQ(error.calls.Calls(), std::vector<std::string>{"Restart error"});
}

// Objects built on one thread and registered while another thread posts
// through the slots: the poster must see them whole (ThreadSanitizer reports
// the object's construction racing with the poster's reads otherwise).
TEST_F(Posting, ObjectsRegisteredWhileAnotherThreadPostsAreSeenWhole) {
    constexpr int kRounds = 300;
    // These vectors keep each object alive until the poster has been joined. The poster may still
    // be using a clock or receiver whose slot has already been given to the next one.
    std::vector<std::unique_ptr<FakeClock>> clocks;
    std::vector<std::unique_ptr<RecordingReceiver>> receivers;
    std::vector<std::unique_ptr<char16_t[]>> users;
    std::atomic<bool> done{false};
    std::atomic<int> posted{0};
    std::thread poster([&] {
        // Each pass goes through both posting functions, and so reads the clock, receiver and user
        // slots.
        while (!done.load()) {
            PostEvent(0.0, 0, 5, u"x", nullptr, nullptr, 0, nullptr, 0);
            PostDisplayMessage(0.0, 0, 1, 0, u"x", -1, 0, nullptr);
            posted.fetch_add(1);
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        clocks.push_back(std::make_unique<FakeClock>());
        clocks.back()->now = 46000.0 + i;
        // Registered only after now is set: from this call on the poster may read the clock.
        RegisterClock(clocks.back().get());
        // Odd rounds replace the event list and even rounds the message list, so both slots change
        // while they are in use.
        receivers.push_back(std::make_unique<RecordingReceiver>());
        (i % 2 ? RegisterEventList : RegisterMessageList)(receivers.back().get());
        // make_unique fills the four units with zeros, so the two written below are already
        // terminated.
        users.push_back(std::make_unique<char16_t[]>(4));
        users.back()[0] = u'a';
        users.back()[1] = static_cast<char16_t>(u'0' + i % 10);
        SetEventUser(users.back().get(), users.back().get());
        users.back()[0] = u'z';  // changed in place right after it was handed over: the poster reads a copy
        // Waits until the poster has finished another pass, so the rounds mix with the posting
        // instead of running through before the thread has started.
        const int before = posted.load();
        while (posted.load() == before) std::this_thread::yield();  // let the poster see it
    }
    done.store(true);
    // Must come before the slots are emptied and the vectors destroyed, since only then is the
    // poster no longer using the objects.
    poster.join();
    // TearDown would be too late: it runs after the local vectors have freed the objects the slots
    // point to.
    RegisterClock(nullptr);
    RegisterEventList(nullptr);
    RegisterMessageList(nullptr);
    SetEventUser(nullptr, nullptr);
}

}  // namespace
