// Group storage: when records are due, the alarm rate, interval resets and
// what is sent.

#include <gtest/gtest.h>

#include <vector>

#include "firmware/storage/CGroupStorage.hpp"

namespace vt::storage {
namespace {

// Runs CGroupStorage one tenth of a second at a time against channels whose values and alarm bit
// are set by the test, and compares what reaches a recording sink with the expected times and
// contents. Group wires two channels, the sink and the storage together, and its Cycle calls
// Process and, only when that returns true, ResetIntervalValues. Data runs from the channels
// through Process to AddData or, at the fast rate, to AddDataHS. Resets take two steps: the
// storage marks channels through SetResetPending, and the next ResetIntervalValues restarts the
// marked ones.
constexpr uint64_t kT0 = 3'900'002'400;  // a multiple of 3600

class FakeChannel : public IGroupChannel {
public:
    void GetValue(double* value, uint16_t* status) override {
        *value = current;
        *status = alarm ? 0x80 : 0;
    }
    void GetStorageValues(double* a, double* b, uint16_t* status) override {
        *a = first;
        *b = second;
        *status = storageStatus;
    }
    // The value encodes channel and tenth, so a swapped slot or tenth shows up: channel 2 at tenth
    // 3 gives 23. Bit 0x100 lies above the low byte and must be gone from the stored sample
    // status.
    void GetTenthValue(uint8_t tenth, float* value, uint16_t* status) override {
        *value = 10.0f * id + tenth;
        *status = static_cast<uint16_t>(0x100 | tenth);
    }
    uint8_t IsResetPending() override { return resetPending; }
    void SetResetPending(uint8_t flag) override { resetPending = flag; }
    // Clearing the mark here is what makes a second ResetIntervalValues without a new request
    // leave the count unchanged.
    void ResetInterval() override {
        ++intervalRestarts;
        resetPending = 0;
    }

    int id = 1;
    double current = 0, first = 0, second = 0;
    uint16_t storageStatus = 0;
    bool alarm = false;
    uint8_t resetPending = 0;
    int intervalRestarts = 0;
};

struct Sent {
    uint64_t time;
    uint8_t status;
    uint16_t group;
    bool fast;
};

// Both kinds of record go into one list, told apart by `fast`, so their order and total count stay
// visible. Only the latest contents of each kind are kept.
class RecordingSink : public IGroupStorageSink {
public:
    void AddData(uint64_t time, uint8_t status, uint16_t group, const TGroupRecordValues& v) override {
        sent.push_back({time, status, group, false});
        lastValues = v;
    }
    void AddDataHS(uint64_t time, uint8_t status, uint16_t group, const TSampleBlock& s) override {
        sent.push_back({time, status, group, true});
        lastSamples = s;
    }
    std::vector<Sent> sent;
    TGroupRecordValues lastValues;
    TSampleBlock lastSamples;
};

struct Group {
    // Slots 0 and 2 are linked and slot 1 is left empty, so code that packs the channels together
    // instead of keeping their slots would fail. The storage holds pointers to this object's own
    // members, so a Group must stay where it was built and not be copied.
    explicit Group(int16_t normal, int16_t alarm = 0, bool withChannels = true) : storage(3) {
        IGroupChannel* links[8] = {};
        if (withChannels) {
            links[0] = &a;
            links[2] = &b;
        }
        b.id = 2;
        storage.Setup(normal, alarm, links);
        storage.LinkItsIMemory(&sink);
    }
    // One measurement cycle as the measurement runs it.
    bool Cycle(uint64_t t, uint8_t tenth, bool on = true) {
        // A reset requested in a cycle that is not due stays pending until a due one, because
        // nothing else here calls ResetIntervalValues.
        const bool due = storage.Process(t, 1, tenth, on);
        if (due) storage.ResetIntervalValues();
        return due;
    }
    FakeChannel a, b;
    RecordingSink sink;
    CGroupStorage storage;
};

TEST(StorageGroup, EveryRateSendsExactlyAtItsCycles) {
    // Indexed by the rate setting: -1 never records, 0 is the fast record once a second, and the
    // rest are seconds between records.
    const int32_t rates[19] = {-1, 0, 1, 2, 3, 4, 5, 10, 15, 20, 30, 60, 120, 180, 240, 300, 600, 1800, 3600};
    for (int16_t index = 0; index < 19; ++index) {
        EXPECT_EQ(CGroupStorage::RateOfIndex(index), rates[index]);
        Group g(index);
        std::vector<uint64_t> expected;
        // Two hours from a multiple of 3600 let even the slowest rate come up twice, at kT0 and
        // kT0 + 3600.
        for (uint64_t t = kT0; t < kT0 + 7200; ++t) {
            for (uint8_t tenth = 0; tenth < 10; ++tenth) {
                const bool due = g.Cycle(t, tenth);
                const int32_t rate = rates[index];
                // Records fall on multiples of the rate in absolute time, not on a count since the
                // start, and only in the tenth-0 cycle.
                const bool record = rate > 0 && tenth == 0 && t % static_cast<uint64_t>(rate) == 0;
                // At the fast rate each of the ten cycles is due, since each takes a sample, but
                // the send comes only at tenth 9. Due and sent are therefore checked separately.
                ASSERT_EQ(due, record || rate == 0) << "index " << index << " t " << t << " tenth " << int{tenth};
                if (record || (rate == 0 && tenth == 9)) expected.push_back(t);
            }
        }
        ASSERT_EQ(g.sink.sent.size(), expected.size()) << "index " << index;
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(g.sink.sent[i].time, expected[i]) << "index " << index;
            ASSERT_EQ(g.sink.sent[i].fast, index == 1);
            ASSERT_EQ(g.sink.sent[i].group, 3);
            ASSERT_EQ(g.sink.sent[i].status, 1);
        }
    }
    EXPECT_EQ(CGroupStorage::RateOfIndex(19), -1);
    EXPECT_EQ(CGroupStorage::RateOfIndex(-2), -1);
}

TEST(StorageGroup, AlarmRateAppliesWhileAChannelIsInAlarm) {
    Group g(11, 2);  // 60 s, in alarm 1 s
    std::vector<uint64_t> sends;
    for (uint64_t t = kT0; t < kT0 + 130; ++t) {
        for (uint8_t tenth = 0; tenth < 10; ++tenth) {
            // Channels publish the alarm bit from tenth 1 on; in the tenth-0 cycle
            // it is never set.
            if (tenth != 0)
                g.b.alarm = t >= kT0 + 10 && t < kT0 + 20;
            else
                g.b.alarm = false;
            const size_t before = g.sink.sent.size();
            const int restartsBefore = g.a.intervalRestarts;
            g.Cycle(t, tenth);
            // The bit is first seen at tenth 1, after this second's record time has passed. The
            // cycle is not due, so the reset request is still pending when it is checked.
            if (t == kT0 + 10 && tenth == 1) {
                // Entering the alarm: every channel restarts its interval values.
                EXPECT_TRUE(g.storage.IsInAlarm());
                EXPECT_EQ(g.storage.GetCurrentRate(), 1);
                EXPECT_EQ(g.a.resetPending, 1);
            }
            if (t == kT0 + 20 && tenth == 1) {
                EXPECT_FALSE(g.storage.IsInAlarm());
                EXPECT_EQ(g.storage.GetCurrentRate(), 60);
            }
            if (g.sink.sent.size() > before) {
                sends.push_back(t);
                // One restart per send, even when an alarm change has already requested a reset
                // since the last one.
                EXPECT_EQ(g.a.intervalRestarts, restartsBefore + 1) << t;
            }
        }
    }
    // The alarm is entered at kT0 + 10, tenth 1, so the first record at 1 s is kT0 + 11. It ends
    // at kT0 + 20, tenth 1, after that second's tenth 0 was still sent at the alarm rate. That
    // gives ten records, then the 60 s grid again. The cleared bit at tenth 0 must not end the
    // alarm, or these records would be missing.
    std::vector<uint64_t> expected = {kT0};
    for (uint64_t t = kT0 + 11; t <= kT0 + 20; ++t) expected.push_back(t);
    expected.push_back(kT0 + 60);
    expected.push_back(kT0 + 120);
    EXPECT_EQ(sends, expected);
}

TEST(StorageGroup, AlarmChangeRequestsResetsWhichRunAfterTheCycle) {
    Group g(11, 2);
    g.b.alarm = true;
    EXPECT_FALSE(g.Cycle(kT0 + 1, 5));  // not due: the measurement does not reset
    EXPECT_EQ(g.a.resetPending, 1);
    EXPECT_EQ(g.b.resetPending, 1);
    EXPECT_EQ(g.a.intervalRestarts, 0);
    // kT0 + 2 is no multiple of 60, so being due proves that the 1 s alarm rate is in force.
    EXPECT_TRUE(g.Cycle(kT0 + 2, 0));  // due at the alarm rate
    EXPECT_EQ(g.a.intervalRestarts, 1);
    EXPECT_EQ(g.b.intervalRestarts, 1);
    g.storage.ResetIntervalValues();  // nothing pending any more
    EXPECT_EQ(g.a.intervalRestarts, 1);
}

TEST(StorageGroup, RecordCarriesNarrowedValuesAndZeroTriplesForEmptySlots) {
    Group g(2);
    // One third has no exact binary form, so the comparison with the float cast shows that the
    // double is narrowed once and not otherwise changed.
    g.a.first = 1.0 / 3.0;
    g.a.second = 7.5;
    g.a.storageStatus = 0x1234;
    g.b.first = -2.0;
    ASSERT_TRUE(g.Cycle(kT0, 0));
    const TGroupRecordValues& v = g.sink.lastValues;
    EXPECT_EQ(v.slot[0].value, static_cast<float>(1.0 / 3.0));
    EXPECT_EQ(v.slot[0].secondValue, 7.5f);
    // Only the low byte of the 16-bit status is kept: 0x1234 becomes 0x34.
    EXPECT_EQ(v.slot[0].status, 0x34);
    EXPECT_EQ(v.slot[2].value, -2.0f);
    for (int k : {1, 3, 4, 5, 6, 7}) {
        EXPECT_EQ(v.slot[k].value, 0.0f);
        EXPECT_EQ(v.slot[k].status, 0);
    }
}

TEST(StorageGroup, FastRecordCarriesTenSamplesOfEachLinkedSlot) {
    Group g(1);
    // These nine due cycles also call ResetIntervalValues, but nothing is pending before the send,
    // so the channels are not restarted in the middle of the second.
    for (uint8_t tenth = 0; tenth < 9; ++tenth) EXPECT_TRUE(g.Cycle(kT0, tenth));
    EXPECT_TRUE(g.sink.sent.empty());
    EXPECT_TRUE(g.Cycle(kT0, 9));
    ASSERT_EQ(g.sink.sent.size(), 1u);
    const TSampleBlock& s = g.sink.lastSamples;
    EXPECT_EQ(s.count, 10);
    EXPECT_EQ(s.firstIndex, 0);
    for (int tenth = 0; tenth < 10; ++tenth) {
        EXPECT_EQ(s.sample[tenth][0].value, 10.0f + tenth);
        EXPECT_EQ(s.sample[tenth][2].value, 20.0f + tenth);
        EXPECT_EQ(s.sample[tenth][0].status, tenth);
        EXPECT_EQ(s.sample[tenth][0].secondValue, 0.0f);
        EXPECT_EQ(s.sample[tenth][1].value, 0.0f);
    }
    EXPECT_EQ(g.a.intervalRestarts, 1);  // requested by the send, run once after it
}

TEST(StorageGroup, StoppedStorageEmptyGroupAndMissingReceiver) {
    Group stopped(2);
    EXPECT_FALSE(stopped.Cycle(kT0, 0, false));
    Group fastStopped(1);
    // At the fast rate a stopped storage still reports the cycle as due, unlike the 1 s rate
    // above, yet sends nothing.
    EXPECT_TRUE(fastStopped.Cycle(kT0, 9, false));
    EXPECT_TRUE(stopped.sink.sent.empty());
    EXPECT_TRUE(fastStopped.sink.sent.empty());

    Group empty(2, 2, false);
    for (uint8_t tenth = 0; tenth < 10; ++tenth) EXPECT_FALSE(empty.Cycle(kT0, tenth));
    EXPECT_TRUE(empty.sink.sent.empty());

    Group unlinked(2);
    unlinked.storage.LinkItsIMemory(nullptr);
    // Process is called directly because Cycle would run the pending resets and clear the very
    // mark checked next.
    EXPECT_TRUE(unlinked.storage.Process(kT0, 0, 0, true));
    EXPECT_EQ(unlinked.a.resetPending, 0) << "nothing sent, nothing reset";
}

}  // namespace
}  // namespace vt::storage
