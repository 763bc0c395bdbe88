// Storage-time estimate: the simulated bytes of a setup, the record payloads,
// the scaling to a medium's space, bad input and estimates from several
// threads. The byte counts are worked out by hand from the block rules:
// a block holds 4096 bytes and starts at 41 (71 with a user logged in); a
// record of payload P takes P + 1 + delta bytes (delta 1, 2 or 5) plus its
// two length fields.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "firmware/storage/CConfigBlock.hpp"
#include "firmware/storage/CStorageCalculator.hpp"
#include "firmware/storage/IDataFamilySpace.hpp"
#include "firmware/storage/IStorageUserSource.hpp"
#include "framework/rtcontainers.hpp"

namespace vt::storage {
namespace {

class FakeSpace : public IDataFamilySpace {
public:
    explicit FakeSpace(uint32_t family = 0, uint32_t configLength = 0, uint32_t files = 0)
        : family(family), configLength(configLength), files(files) {}
    uint32_t GetDataFamilySpace() override { return family; }
    uint32_t GetDataConfigLength() override { return configLength; }
    uint32_t GetMaxDataFiles() override { return files; }
    uint32_t family, configLength, files;
};

class FakeUser : public IStorageUserSource {
public:
    bool GetCurrentUser(char16_t* userId, char16_t* userName, uint32_t& level) override {
        std::memcpy(userId, loggedIn ? u"U1" : u"", (loggedIn ? 3 : 1) * sizeof(char16_t));
        std::memcpy(userName, loggedIn ? u"Ann" : u"", (loggedIn ? 4 : 1) * sizeof(char16_t));
        level = loggedIn ? 1 : 0;
        return loggedIn;
    }
    std::atomic<bool> loggedIn{false};
};

struct Figures {
    int32_t internalWeeks, internalDays, internalHours, sdWeeks, sdDays, sdHours;
    bool operator==(const Figures&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Figures& f) {
    return out << "internal " << f.internalWeeks << "/" << f.internalDays << "/" << f.internalHours << ", SD "
               << f.sdWeeks << "/" << f.sdDays << "/" << f.sdHours;
}

constexpr Figures kNothingFits{-1, -1, -1, -1, -1, -1};

// The snapshot, the memory's lock over it, the rates, two media and a user.
struct Estimate {
    Estimate() { Apply(); }

    void Analog(uint16_t channel, uint32_t mode, bool integral = false) {
        image.analog[channel].signalRange = 1;
        image.analog[channel].storageMode = mode;
        image.analog[channel].integralFlag = integral ? 1 : 0;
    }
    void Slot(uint16_t group, uint16_t slot, uint16_t channel) { image.group[group].slotChannel[slot] = channel; }
    // The snapshot and the rates as the storage manager hands them over.
    void Apply() {
        snapshot->SetImage(&image);
        calculator.SetConfiguration(snapshot.get(), rates, &memoryLock);
    }
    void Link() {
        calculator.AddFileSystem(&internal);
        calculator.AddFileSystem(&sd);
        calculator.SetUserSource(&user);
    }
    Figures Calc(uint32_t memoryFormat = 0) {
        Figures f{};
        EXPECT_EQ(calculator.CalcStorageTime(f.internalWeeks, f.internalDays, f.internalHours, f.sdWeeks, f.sdDays,
                                             f.sdHours, memoryFormat),
                  7200);
        return f;
    }
    int32_t Payload(bool fast) {
        Apply();
        return CStorageCalculator::GroupPayload(*snapshot, fast, 0);
    }

    std::unique_ptr<TStorageConfigImage> imageOwner = std::make_unique<TStorageConfigImage>();
    TStorageConfigImage& image = *imageOwner;
    std::unique_ptr<CConfigBlock> snapshot = std::make_unique<CConfigBlock>();
    RtProtected memoryLock;
    uint32_t rates[kSignalGroups] = {};
    FakeSpace internal{15'000'000};
    FakeSpace sd{0};
    FakeUser user;
    CStorageCalculator calculator;
};

// Group 0 at the given rate index recording analog channel 0 in mode 0.
void OneAnalogGroup(Estimate& e, uint32_t rateIndex) {
    e.Analog(0, 0);
    e.Slot(0, 0, 0);
    e.rates[0] = rateIndex;
}

// A fast group of analog channel 0 (in the given mode) and a digital channel
// of the given function.
void FastGroupWithState(Estimate& e, uint16_t digital, uint32_t function, uint32_t analogMode = 0) {
    OneAnalogGroup(e, 1);
    e.image.analog[0].storageMode = analogMode;
    e.image.digital[digital].function = function;
    e.Slot(0, 1, static_cast<uint16_t>(kFirstDigitalChannel + digital));
}

void TwoSecondGroup(Estimate& e) { OneAnalogGroup(e, 3); }
void FastGroupWithControlInput(Estimate& e) { FastGroupWithState(e, 0, 1); }
void FastGroupWithOnOffEvent(Estimate& e) { FastGroupWithState(e, 3, 2); }
void FastGroupWithCounterAndEvent(Estimate& e) { FastGroupWithState(e, 13, 5, 5); }

struct Conditions {
    bool earlierEstimate;  // one estimate ran before on the same object
    bool loggedIn;
    uint32_t memoryFormat;
};
constexpr Conditions kFresh{false, false, 0}, kLater{true, false, 0}, kWithUser{false, true, 0}, kCsv{false, false, 1};

struct EstimateCase {
    const char* name;
    void (*setup)(Estimate&);
    Conditions when;
    int32_t counted;  // after the memory format
    Figures figures;  // internal data family 15,000,000 bytes, SD card 0
};

const EstimateCase kEstimateCases[] = {
    {"every group and analysis off", [](Estimate&) {}, kFresh, 0, kNothingFits},
    // Records at t = 1, 2, 4, ..., 7200 (3,601) of 9 bytes: 450 a block
    // (41 + 450 x 9 = 4091), eight blocks completed.
    {"2 s group, fresh", TwoSecondGroup, kFresh, 8 * 4091, {5, 3, 4, -1, -1, -1}},
    // The first record's delta wraps from the earlier estimate's last time:
    // 13 bytes, so the first block holds 41 + 13 + 449 x 9 = 4095.
    {"2 s group, later estimate", TwoSecondGroup, kLater, 4095 + 7 * 4091, {5, 3, 4, -1, -1, -1}},
    // 447 records a block from 71 bytes: 71 + 447 x 9 = 4094.
    {"2 s group, user logged in", TwoSecondGroup, kWithUser, 8 * 4094, {5, 3, 3, -1, -1, -1}},
    // The same bytes counted three times: 305.5 hours instead of 916.6.
    {"2 s group, CSV format", TwoSecondGroup, kCsv, 3 * 8 * 4091, {1, 5, 17, -1, -1, -1}},
    // Ten records of payload 5 + 2 a second, 11 bytes each: 368 a block
    // (4089), 72,000 records fill 195 blocks.
    {"fast group, analog and control input", FastGroupWithControlInput, kFresh, 195 * 4089, {0, 1, 13, -1, -1, -1}},
    {"fast group, analog and on/off event", FastGroupWithOnOffEvent, kFresh, 195 * 4089, {0, 1, 13, -1, -1, -1}},
    // A fast group records single samples, also of a counter.
    {"fast group, counter and event with operating time",
     FastGroupWithCounterAndEvent,
     kFresh,
     195 * 4089,
     {0, 1, 13, -1, -1, -1}},
    {"fast group, CSV format", FastGroupWithControlInput, kCsv, 3 * 195 * 4089, {0, 0, 12, -1, -1, -1}},
    // Analysis 2 every 60 s over analog channel 0: payload 21 + 30, 55 bytes,
    // records at t = 1, 60, ..., 7200; 73 fill the first block (4056).
    {"60 s analysis",
     [](Estimate& e) {
         e.image.analog[0].signalRange = 2;
         e.image.analysis.setting[1] = 2;
     },
     kFresh,
     4056,
     {44, 0, 4, -1, -1, -1}},
    {"group without channels", [](Estimate& e) { e.rates[4] = 2; }, kFresh, 0, kNothingFits},
    // Indexes outside the table are off; 65,539 must not pass for index 3.
    {"rate indexes outside the table",
     [](Estimate& e) {
         OneAnalogGroup(e, 19);
         for (uint16_t g = 1; g < 4; ++g) e.Slot(g, 0, 0);
         e.rates[1] = 65'539;
         e.rates[2] = 1'000;
         e.rates[3] = 0xFFFFFFFF;
     },
     kFresh, 0, kNothingFits},
    {"analysis settings off, external or outside the table",
     [](Estimate& e) {
         e.image.analog[0].signalRange = 2;
         e.image.analysis.setting[0] = 0;
         e.image.analysis.setting[1] = 1;
         e.image.analysis.setting[2] = 21;
         e.image.analysis.setting[3] = 0xFFFF;
     },
     kFresh, 0, kNothingFits},
};

TEST(StorageCalculator, EstimatesTheBytesOfASetupAndTheTimeTheyLast) {
    for (const EstimateCase& c : kEstimateCases) {
        SCOPED_TRACE(c.name);
        auto e = std::make_unique<Estimate>();
        e->Link();
        e->user.loggedIn = c.when.loggedIn;
        c.setup(*e);
        e->Apply();
        if (c.when.earlierEstimate) e->Calc();
        EXPECT_EQ(e->Calc(c.when.memoryFormat), c.figures);
        EXPECT_EQ(e->calculator.GetCountedBytes(), c.when.memoryFormat == 1 ? c.counted / 3 : c.counted);
    }
}

TEST(StorageCalculator, WorkedCaseOfAnHourlyGroup) {
    // Records at t = 1, 3600 and 7200 of payload 5 with deltas of 1, 2 and 2
    // bytes: 9 + 10 + 10 on the empty block's 41. No block completes, so the
    // open block's 70 bytes count: 15,000,000 / 35 = 428,571.4 hours, that is
    // 2,551 weeks (428,568 hours) and 3 hours.
    auto e = std::make_unique<Estimate>();
    e->Link();
    OneAnalogGroup(*e, 18);
    e->Apply();
    EXPECT_EQ(e->Calc(), (Figures{2551, 0, 3, -1, -1, -1}));
    EXPECT_EQ(e->calculator.GetCountedBytes(), 70);
}

TEST(StorageCalculator, EachMediumLosesOneSnapshotPerFile) {
    auto e = std::make_unique<Estimate>();
    e->Link();
    OneAnalogGroup(*e, 3);
    e->Apply();
    // The internal memory's snapshot length counts for both media; the SD
    // card's own is not asked for.
    e->internal = FakeSpace{15'000'000, 11'263, 100};  // 13,873,700 bytes
    e->sd = FakeSpace{2'000'000, 999'999, 100};        // 873,700 bytes
    EXPECT_EQ(e->Calc(), (Figures{5, 0, 7, 0, 2, 5}));
    e->sd.files = 178;  // 2,004,814 bytes of snapshots: nothing fits
    EXPECT_EQ(e->Calc(), (Figures{5, 0, 7, -1, -1, -1}));
    // Products beyond 32 bits do not wrap into room.
    e->internal = FakeSpace{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    e->sd = FakeSpace{0xFFFFFFFF, 0, 0xFFFFFFFF};
    EXPECT_EQ(e->Calc(), kNothingFits);
}

TEST(StorageCalculator, MissingLinksCountAsNothing) {
    auto e = std::make_unique<Estimate>();
    OneAnalogGroup(*e, 3);
    e->Apply();
    EXPECT_EQ(e->Calc(), kNothingFits) << "no file system";
    EXPECT_EQ(e->calculator.GetCountedBytes(), 8 * 4091) << "no user source: no user section";
    EXPECT_EQ(e->calculator.GetStorageTime(), -1);

    CStorageCalculator unlinked;
    int32_t f[6];
    EXPECT_EQ(unlinked.CalcStorageTime(f[0], f[1], f[2], f[3], f[4], f[5], 0), 7200);
    EXPECT_EQ(std::vector<int32_t>(f, f + 6), std::vector<int32_t>(6, -1)) << "no snapshot";
}

TEST(StorageCalculator, AFourthFileSystemIsIgnored) {
    auto e = std::make_unique<Estimate>();
    OneAnalogGroup(*e, 3);
    e->Apply();
    FakeSpace usb{1}, fourth{2'000'000};
    e->calculator.AddFileSystem(&e->internal);
    e->calculator.AddFileSystem(&e->sd);
    e->calculator.AddFileSystem(&usb);
    e->calculator.AddFileSystem(&fourth);
    EXPECT_EQ(e->Calc(), (Figures{5, 3, 4, -1, -1, -1}));
}

struct SplitCase {
    int64_t space;
    int32_t counted;
    int32_t weeks, days, hours;
};

TEST(StorageCalculator, SplitsTheHoursIntoWeeksDaysAndHours) {
    const SplitCase cases[] = {
        {1'000'000, 500'000, 0, 0, 4},  // 4 hours
        {1'000'000, 1'000, 11, 6, 8},   // 2,000 hours
        {15'000'000, 70, 2551, 0, 3},  {1, 1, 0, 0, 2},
        {0, 1'000, -1, -1, -1},        {-5, 1'000, -1, -1, -1},
        {1'000'000, 0, -1, -1, -1},    {1'000'000, -3, -1, -1, -1},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.space) + " bytes, " + std::to_string(c.counted) + " counted");
        int32_t w = 0, d = 0, h = 0;
        CStorageCalculator::SplitStorageTime(c.space, c.counted, w, d, h);
        EXPECT_EQ(w, c.weeks);
        EXPECT_EQ(d, c.days);
        EXPECT_EQ(h, c.hours);
    }
}

TEST(StorageCalculator, StorageTimeCountsThousandEventRecords) {
    auto e = std::make_unique<Estimate>();
    e->Link();
    // 98-byte records, 41 a block (4059): 24 blocks complete.
    EXPECT_EQ(e->calculator.GetStorageTime(), 153'978);  // 15,000,000 / 97,416 x 1,000
    EXPECT_EQ(e->calculator.GetCountedBytes(), 24 * 4059);
    // The first record now wraps from t = 1000: 102 bytes in the first block.
    EXPECT_EQ(e->calculator.GetStorageTime(), 153'972);
    EXPECT_EQ(e->calculator.GetCountedBytes(), 4063 + 23 * 4059);

    // Payload 124 with a user: 128-byte records, 31 a block from 71 (4039).
    auto withUser = std::make_unique<Estimate>();
    withUser->Link();
    withUser->user.loggedIn = true;
    EXPECT_EQ(withUser->calculator.GetStorageTime(), 116'055);
    EXPECT_EQ(withUser->calculator.GetCountedBytes(), 32 * 4039);

    e->internal = FakeSpace{0};
    EXPECT_EQ(e->calculator.GetStorageTime(), -1);
    e->internal = FakeSpace{1'000'000, 10'000, 100};
    EXPECT_EQ(e->calculator.GetStorageTime(), -1);
    e->internal = FakeSpace{0xFFFFFFFF};
    EXPECT_EQ(e->calculator.GetStorageTime(), 44'087'120);
}

struct PayloadCase {
    const char* name;
    void (*setup)(TStorageConfigImage&);
    int32_t payload;
};

TEST(StorageCalculator, AnalysisPayloadByFlagsAndChannels) {
    const PayloadCase cases[] = {
        {"nothing", [](TStorageConfigImage&) {}, 21},
        {"flag bit 0", [](TStorageConfigImage& i) { i.analysis.flags[0] = 1; }, 150},
        {"flag bit 1", [](TStorageConfigImage& i) { i.analysis.flags[0] = 2; }, 182},
        {"flag bits 0 and 1", [](TStorageConfigImage& i) { i.analysis.flags[0] = 3; }, 182},
        {"other flag bits", [](TStorageConfigImage& i) { i.analysis.flags[0] = 0xFC; }, 21},
        {"another analysis's flags", [](TStorageConfigImage& i) { i.analysis.flags[1] = 2; }, 21},
        {"analog channel", [](TStorageConfigImage& i) { i.analog[39].signalRange = 5; }, 21 + 30},
        {"analog channel with integral",
         [](TStorageConfigImage& i) {
             i.analog[0].signalRange = 1;
             i.analog[0].integralFlag = 1;
         },
         21 + 47},
        {"analog channel switched off", [](TStorageConfigImage& i) { i.analog[0].integralFlag = 1; }, 21},
        {"math kind 0", [](TStorageConfigImage& i) { i.math[0].integralFlag = 1; }, 21},
        {"math kind 1", [](TStorageConfigImage& i) { i.math[0].mathKind = 1; }, 21 + 30},
        {"math kind 5 with integral",
         [](TStorageConfigImage& i) {
             i.math[7].mathKind = 5;
             i.math[7].integralFlag = 1;
         },
         21 + 47},
        {"math kind 6", [](TStorageConfigImage& i) { i.math[0].mathKind = 6; }, 21},
        {"math kind 7", [](TStorageConfigImage& i) { i.math[0].mathKind = 7; }, 21 + 18},
        {"math kind 8", [](TStorageConfigImage& i) { i.math[0].mathKind = 8; }, 21 + 18},
        {"math kind 200", [](TStorageConfigImage& i) { i.math[0].mathKind = 200; }, 21 + 18},
        {"digital functions 3 to 6",
         [](TStorageConfigImage& i) {
             for (int k = 0; k < 4; ++k) i.digital[k].function = 3 + static_cast<uint32_t>(k);
         },
         21 + 4 * 18},
        {"digital functions 0, 1, 2 and 7",
         [](TStorageConfigImage& i) {
             i.digital[1].function = 1;
             i.digital[2].function = 2;
             i.digital[13].function = 7;
         },
         21},
        {"everything",
         [](TStorageConfigImage& i) {
             i.analysis.flags[0] = 2;
             for (auto& a : i.analog) {
                 a.signalRange = 1;
                 a.integralFlag = 1;
             }
             for (auto& m : i.math) m.mathKind = 1;
             for (auto& d : i.digital) d.function = 3;
         },
         182 + 40 * 47 + 8 * 30 + 14 * 18},
    };
    for (const PayloadCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = std::make_unique<TStorageConfigImage>();
        c.setup(*image);
        auto snapshot = std::make_unique<CConfigBlock>();
        snapshot->SetImage(image.get());
        EXPECT_EQ(CStorageCalculator::AnalysisPayload(*snapshot, 0), c.payload);
    }
    auto snapshot = std::make_unique<CConfigBlock>();
    EXPECT_EQ(CStorageCalculator::AnalysisPayload(*snapshot, 4), 0) << "no fifth analysis";
}

TEST(StorageCalculator, GroupPayloadBySlotChannel) {
    // Slot 0 of group 0 shows the channel; the setting is an analog
    // channel's storage mode, a digital channel's function or a math
    // channel's kind.
    struct SlotCase {
        const char* name;
        uint16_t channel;
        uint32_t setting;
        int32_t payload, fastPayload;
    };
    const SlotCase cases[] = {
        {"analog instantaneous", 3, 0, 5, 5},
        {"analog average", 3, 1, 5, 5},
        {"analog minimum", 3, 2, 5, 5},
        {"analog maximum", 39, 3, 5, 5},
        {"analog minimum and maximum", 3, 4, 9, 5},
        {"analog counter", 3, 5, 0, 5},
        {"analog value and counter", 3, 6, 5, 5},
        {"analog mode 7", 3, 7, 0, 5},
        {"math off", 61, 0, 0, 0},
        {"math average", 54, 1, 5, 5},
        {"math instantaneous", 54, 2, 5, 5},
        {"math minimum and maximum", 55, 5, 9, 5},
        {"math state", 61, 6, 1, 2},
        {"math counter", 61, 7, 0, 0},
        {"math operating time", 61, 8, 0, 0},
        {"digital off", 40, 0, 0, 0},
        {"digital control input", 40, 1, 1, 2},
        {"digital on/off event", 45, 2, 1, 2},
        {"digital pulse counter", 40, 3, 0, 0},
        {"digital operating time", 40, 4, 0, 0},
        {"digital event and operating time", 53, 5, 1, 2},
        {"digital quantity from time", 40, 6, 0, 0},
        {"channel beyond the math channels", 62, 0, 0, 0},
        {"no channel", kNoChannel, 0, 0, 0},
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = std::make_unique<Estimate>();
        if (c.channel < kFirstDigitalChannel) {
            e->Analog(c.channel, c.setting);
        } else if (c.channel < kFirstMathChannel) {
            e->image.digital[c.channel - kFirstDigitalChannel].function = c.setting;
        } else if (c.channel < kFirstMathChannel + kMathChannels) {
            e->image.math[c.channel - kFirstMathChannel].mathKind = static_cast<uint8_t>(c.setting);
        }
        e->Slot(0, 0, c.channel);
        EXPECT_EQ(e->Payload(false), c.payload);
        EXPECT_EQ(e->Payload(true), c.fastPayload);
    }

    auto e = std::make_unique<Estimate>();
    for (uint16_t k = 0; k < 8; ++k) {
        e->Analog(k, 4);
        e->Slot(0, k, k);
    }
    EXPECT_EQ(e->Payload(false), 72) << "eight minimum and maximum slots";
    EXPECT_EQ(e->Payload(true), 40);
    EXPECT_EQ(CStorageCalculator::GroupPayload(*e->snapshot, false, 1), 0) << "another group";
    EXPECT_EQ(CStorageCalculator::GroupPayload(*e->snapshot, false, 10), 0) << "no eleventh group";
}

TEST(StorageCalculator, AnalysisIntervalTable) {
    const uint32_t expected[] = {0,    0,     60,    120,   180,   240,   300,   600,    900,     1800,    3600,
                                 7200, 10800, 14400, 21600, 28800, 43200, 86400, 604800, 2592000, 31536000};
    for (uint32_t s = 0; s < 21; ++s) EXPECT_EQ(CStorageCalculator::AnalysisInterval(s), expected[s]) << s;
    EXPECT_EQ(CStorageCalculator::AnalysisInterval(21), 0u);
    EXPECT_EQ(CStorageCalculator::AnalysisInterval(0xFFFFFFFF), 0u);
}

// Menu and service threads ask for estimates while the storage manager gives
// new rates and the memory's thread rewrites the snapshot under its lock:
// every estimate sees one whole configuration.
TEST(StorageCalculator, EstimatesRunWhileTheConfigurationChanges) {
    auto e = std::make_unique<Estimate>();
    e->Link();
    // Image A: group 0 records analog channel 0; image B: also a 60 s
    // analysis over it. Rates R: 2 s; rates S: 1 s.
    OneAnalogGroup(*e, 3);
    auto imageA = std::make_unique<TStorageConfigImage>(e->image);
    auto imageB = std::make_unique<TStorageConfigImage>(e->image);
    imageB->analysis.setting[0] = 2;
    using Rates = uint32_t[kSignalGroups];
    const Rates ratesR = {3};
    const Rates ratesS = {2};

    // The figures of the four combinations, each after an earlier estimate.
    std::vector<Figures> expected;
    for (const TStorageConfigImage* image : {imageA.get(), imageB.get()}) {
        for (const Rates* rates : {&ratesR, &ratesS}) {
            e->snapshot->SetImage(image);
            e->calculator.SetConfiguration(e->snapshot.get(), *rates, &e->memoryLock);
            e->Calc();
            expected.push_back(e->Calc());
        }
    }
    ASSERT_NE(expected[0], expected[1]);
    ASSERT_NE(expected[0], expected[2]);
    const int32_t eventsExpected = e->calculator.GetStorageTime();

    std::atomic<bool> done{false};
    std::thread memoryThread([&] {
        for (int i = 0; !done; ++i) {
            RtResourceGuard<> guard(&e->memoryLock);
            e->snapshot->SetImage(i % 2 == 0 ? imageB.get() : imageA.get());
        }
    });
    std::thread managerThread([&] {
        for (int i = 0; !done; ++i) {
            e->calculator.SetConfiguration(e->snapshot.get(), i % 2 == 0 ? ratesS : ratesR, &e->memoryLock);
        }
    });
    std::vector<Figures> seen[2];
    std::vector<int32_t> events[2];
    auto menu = [&](int k) {
        for (int i = 0; i < 20; ++i) {
            seen[k].push_back(e->Calc());
            events[k].push_back(e->calculator.GetStorageTime());
        }
    };
    std::thread menuThread(menu, 0);
    std::thread serviceThread(menu, 1);
    menuThread.join();
    serviceThread.join();
    done = true;
    memoryThread.join();
    managerThread.join();

    for (int k = 0; k < 2; ++k) {
        for (const Figures& f : seen[k]) {
            EXPECT_NE(std::find(expected.begin(), expected.end(), f), expected.end()) << f;
        }
        for (int32_t n : events[k]) EXPECT_EQ(n, eventsExpected);
    }
}

}  // namespace
}  // namespace vt::storage
