// Tagged allocation, float classification and the signal-group duplicate filter.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

#include "firmware/core/EventRecords.hpp"
#include "firmware/core/FloatClass.hpp"
#include "firmware/core/SourceIfFirstUse.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "support/FakeSetupAccess.hpp"

namespace {

// The virtual destructor adds a hidden pointer, so the object is larger than its two ints; the
// byte count below therefore uses sizeof.
struct Probe {
    explicit Probe(int v) : value(v) {}
    virtual ~Probe() = default;
    int value;
    int untouched;  // left to the zero fill
};

TEST(CoreEventsAllocation, TaggedNewZeroFillsAndCountsEachSize) {
    // The counter covers the whole process and may already be above zero, so the tests compare
    // differences.
    const std::uint32_t before = GetAllocatedBytes();
    auto* bytes = static_cast<unsigned char*>(TaggedNew(100, "CTest::cBuffer", 0));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(bytes[i], 0) << i;
    ::operator delete(bytes);

    // Each allocation is released in its matching form: operator delete for raw memory, delete[]
    // for this array, plain delete for the object.
    unsigned char* array = CountedNew(28);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array[27], 0);
    delete[] array;

    // Arguments after the tag and the 0 go to the constructor, so 7 ends up in value.
    Probe* probe = TaggedNewObject<Probe>("CTest::cProbe", 0, 7);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->value, 7);
    EXPECT_EQ(probe->untouched, 0);
    delete probe;

    EXPECT_EQ(GetAllocatedBytes() - before, 100u + 28u + sizeof(Probe));  // never decreases on release
}

// Construction fails every time, after the memory for the object has been obtained.
struct Refuses {
    explicit Refuses(int) { throw std::runtime_error("refused"); }
    char payload[64];
};

// Under the leak checker: the memory of an object whose constructor throws is
// given back.
TEST(CoreEventsAllocation, ThrowingConstructorLeavesNoMemoryBehind) {
    // The exception must also reach the caller unchanged. The expectation checks only that; lost
    // memory shows up in the leak checker.
    EXPECT_THROW(TaggedNewObject<Refuses>("CTest::cRefuses", 0, 1), std::runtime_error);
}

TEST(CoreEventsAllocation, CounterIsExactUnderConcurrentAllocation) {
    const std::uint32_t before = GetAllocatedBytes();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            // Reads of the counter are mixed in with the additions from all four threads. A lost
            // update would leave the total below 32000.
            for (int i = 0; i < 1000; ++i) {
                void* p = TaggedNew(8, "CTest::cWord", 0);
                ::operator delete(p);
                (void)GetAllocatedBytes();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(GetAllocatedBytes() - before, 4u * 1000u * 8u);
}

TEST(CoreEventsAllocation, FloatClassification) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Within Row, nan is a flag; in the initialisers it is the float declared above. The rows
    // include both signs of NaN and infinity, and the largest and smallest positive values, which
    // border on the special encodings.
    struct Row {
        float value;
        bool nan, infinite;
    } rows[] = {{0.0f, false, false},
                {-0.0f, false, false},
                {1.5f, false, false},
                {nan, true, false},
                {-nan, true, false},
                {inf, false, true},
                {-inf, false, true},
                {std::numeric_limits<float>::max(), false, false},
                {std::numeric_limits<float>::denorm_min(), false, false}};
    for (const auto& row : rows) {
        EXPECT_EQ(IsNaN(row.value), row.nan) << row.value;
        EXPECT_EQ(IsInfinite(row.value), row.infinite) << row.value;
    }
    // Negative zero compares equal to zero, so a test for less than zero would miss it; the sign
    // bit itself has to be read.
    EXPECT_TRUE(IsSignBitSet(-0.0));
    EXPECT_FALSE(IsSignBitSet(0.0));
    EXPECT_TRUE(IsSignBitSet(-1e-300));
    EXPECT_FALSE(IsSignBitSet(std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(IsSignBitSet(-std::numeric_limits<double>::infinity()));
}

TEST(CoreEventsAllocation, SourceIfFirstUse) {
    FakeSetupAccess setup;
    // Group 2: slot 0 channel 5 kind 1, slot 1 channel 5 kind 11, slot 2 channel 7 kind 9 (not handed over).
    const char* channels[] = {"GRPBLUE", "GRPBLACK", "GRPRED"};
    const char* kinds[] = {"GRP_S1MD", "GRP_S2MD", "GRP_S3MD"};
    const std::uint16_t slotChannel[] = {5, 5, 7};
    const std::uint16_t slotKind[] = {1, 11, 9};
    // Each slot has its own pair of names for channel and kind, with the group as index.
    for (int s = 0; s < 3; ++s) {
        setup.Put(channels[s], 2, slotChannel[s]);
        setup.Put(kinds[s], 2, slotKind[s]);
    }
    // The filter returns the channel, or 0 if an earlier slot of the group already shows it with
    // an accepted kind. The kinds need not match: slot 1 with kind 11 is dropped because slot 0
    // has channel 5 with kind 1. Channel 7 in slot 3 passes, since kind 9 in slot 2 does not count
    // as showing it.
    struct Row {
        std::uint16_t group, slot, channel, kind, expected;
    } rows[] = {
        {2, 0, 5, 1, 5},                     // slot 0: the channel, whatever the table holds
        {2, 0, 9, 11, 9}, {2, 1, 5, 11, 0},  // slot 0 already shows channel 5 with kind 1
        {2, 2, 5, 4, 0},  {2, 3, 7, 2, 7},   // slot 2 shows channel 7, but with kind 9
        {2, 1, 6, 3, 6},  {3, 1, 5, 1, 5},   // another group
        {2, 0, 5, 0, 0},                     // kinds other than 1 to 4 and 11
        {2, 0, 5, 5, 0},  {2, 0, 5, 10, 0},
        {2, 0, 5, 12, 0}, {2, 200, 5, 1, 0},  // slots past 7 look at slots 0 to 7 only
    };
    for (const auto& r : rows)
        EXPECT_EQ(SourceIfFirstUse(setup, r.group, r.slot, r.channel, r.kind), r.expected)
            << "group " << r.group << " slot " << r.slot << " channel " << r.channel << " kind " << r.kind;
}

}  // namespace
