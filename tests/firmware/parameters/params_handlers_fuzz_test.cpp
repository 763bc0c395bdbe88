// Fuzz-style run over a seeded corpus: random bytes in every parameter of
// every module (stored values can hold anything: parameter files and service
// writes run no entry check), then every bound handler that draws a line or
// a list, checks a proposed value or reacts to a change, the setup exit
// check, the change scan and the factory setup. Under ASan and UBSan: no
// crash, and every text a handler writes ends within its buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/MemoryImage.hpp"
#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/ChangeScan.hpp"
#include "firmware/parameters/FactorySetup.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/MathEditor.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/OperatingMenu.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SetupExitCheck.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/parameters/UserTableOps.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeCommunication.hpp"
#include "support/FakeFileSystem.hpp"
#include "support/FakeGraphicSysMgr.hpp"
#include "support/FakeMeasurement.hpp"
#include "support/FakeMemory.hpp"
#include "support/FakeOptions.hpp"
#include "support/FakeUserManagement.hpp"

namespace {

using namespace vt::params;

void IgnorePost(double, std::uint8_t, std::uint32_t, const char16_t*, const char16_t*, const char16_t*, std::uint8_t,
                const char16_t*, std::uint32_t) {}

constexpr char16_t kSentinel = u'\xA5A5';

// A buffer of `capacity` units followed by a guard; the produced text must
// end within the capacity and leave the guard alone.
struct GuardedBuffer {
    std::vector<char16_t> units;
    explicit GuardedBuffer(std::size_t capacity) : units(capacity + 8, kSentinel) {}
    char16_t* data() { return units.data(); }
    void Check(const char16_t* produced, std::size_t capacity, const char* what) {
        for (std::size_t i = capacity; i < units.size(); ++i) ASSERT_EQ(units[i], kSentinel) << what;
        if (produced != data()) return;  // a constant text of the handler's own
        ASSERT_NE(std::find(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(capacity), u'\0'),
                  units.begin() + static_cast<std::ptrdiff_t>(capacity))
            << what;
    }
};

// Random bytes in every parameter of a module: mostly small values (they
// reach the tables' edges), sometimes anything.
void FillRandom(const ModuleDesc& m, ValueRecord& record, std::mt19937& random, unsigned small) {
    for (std::uint16_t k : m.byName) {
        const Record& r = m.records[k];
        for (std::uint32_t i = 0; i < r.instances; ++i) {
            std::vector<std::byte> bytes(r.width);
            for (auto& b : bytes) b = std::byte(random() % 3 == 0 ? random() : random() % small);
            record.Write(r, i, bytes);
        }
    }
}

// Every handler that draws one line or its list.
void DrawLine(const ModuleDesc& m, const Record& r, std::uint16_t instance) {
    if (r.kind == RecordKind::Node) {
        const NodeHandlers* h = NodeHandlersOf(m, r);
        if (h == nullptr) return;
        if (h->isVisible != nullptr) (void)h->isVisible(instance, instance);
        if (h->getTitle != nullptr) {
            GuardedBuffer buffer(57);
            buffer.Check(h->getTitle(instance, instance, 56, buffer.data()), 57, r.name);
        }
        return;
    }
    const ParamHandlers* h = ParamHandlersOf(m, r);
    if (h == nullptr) return;
    if (h->isVisible != nullptr) (void)h->isVisible(instance);
    if (h->computeValue != nullptr) {
        GuardedBuffer buffer(26);
        buffer.Check(h->computeValue(instance, 25, buffer.data()), 26, r.name);
    }
    if (const ListDesc* list = m.ListOf(r)) {
        for (std::uint16_t p = 0; p < list->count; ++p) {
            const auto value = list->values[p];
            if (h->isEntryAllowed != nullptr) (void)h->isEntryAllowed(instance, value);
            if (h->getEntryText != nullptr) {
                GuardedBuffer buffer(kEntryTextCapacity);
                buffer.Check(h->getEntryText(instance, value, kEntryTextCapacity, buffer.data()), kEntryTextCapacity,
                             r.name);
            }
        }
    }
}

// The bytes an editor hands to the record's check, in a heap block of
// exactly their size, so that a check reading past them is caught: a number
// as one f64 (the numeric editor), a list entry as a u16 (the choice
// editor), a text as typed with its terminator and no more (the text
// editor's string, 0 to 30 characters), a date or time as three u16, an
// address as four bytes; other kinds in their stored width.
std::vector<std::byte> ProposedBytes(const Record& r, std::mt19937& random) {
    std::size_t size = r.width;
    if (IsNumberType(r.type)) size = sizeof(double);
    if (r.type == kListValue || r.type == kYesNo) size = sizeof(std::uint16_t);
    if (r.type == kDate || r.type == kTime || r.type == kTime2 || r.type == kTimeSeconds)
        size = 3 * sizeof(std::uint16_t);
    if (r.type == kIpAddress) size = 4;
    if (r.type == kText) size = (random() % kEnteredTextUnits + 1) * sizeof(char16_t);
    std::vector<std::byte> bytes(size);
    for (auto& b : bytes) b = std::byte(random());
    if (r.type == kText) {
        for (std::size_t i = 0; i + 1 < size; i += 2)
            if (bytes[i] == std::byte{0} && bytes[i + 1] == std::byte{0}) bytes[i] = std::byte{'A'};
        bytes[size - 1] = bytes[size - 2] = std::byte{0};
    }
    if (r.type == kFormula) bytes.back() = std::byte{0};
    return bytes;
}

// A proposed value to the record's check, then the reaction to a change of
// the stored value.
void ProposeAndChange(const ModuleDesc& m, const Record& r, std::uint16_t instance, std::mt19937& random) {
    if (r.kind == RecordKind::Node) return;
    const ParamHandlers* h = ParamHandlersOf(m, r);
    if (h == nullptr) return;
    if (h->validateInput != nullptr) {
        const std::vector<std::byte> entered = ProposedBytes(r, random);
        (void)h->validateInput(instance, entered.data());
    }
    if (h->onChanged != nullptr) (void)h->onChanged(instance);
}

std::uint32_t LineCount(const Record& r) {
    return r.kind == RecordKind::Node ? std::max<std::uint32_t>(r.nodeInstances, 1)
                                      : std::max<std::uint32_t>(r.instances, 1);
}

void FuzzOnce(std::uint32_t seed) {
    std::mt19937 random(seed);
    FakeOptions options;
    options.SetCards(static_cast<std::uint8_t>(random() % 8), static_cast<std::uint8_t>(random() % 3),
                     static_cast<std::uint8_t>(random() % 3), static_cast<std::uint8_t>(random() % 3),
                     static_cast<std::uint8_t>(random() % 8), static_cast<std::uint8_t>(random() % 2),
                     static_cast<std::uint8_t>(random() % 10), static_cast<std::uint8_t>(random() % 2),
                     static_cast<std::uint16_t>(random()));
    SetOptionsObject(random() % 4 != 0 ? &options : nullptr);
    auto lock = LockSetup();
    UpdateCardConfiguration();

    for (const ModuleDesc* m : Modules()) {
        ModuleState* state = StateOf(*m);
        if (state == nullptr) continue;
        FillRandom(*m, state->record, random, 64);
        for (const Record& r : m->records)
            for (std::uint32_t i = 0; i < std::min<std::uint32_t>(LineCount(r), 3); ++i) {
                DrawLine(*m, r, static_cast<std::uint16_t>(i));
                ProposeAndChange(*m, r, static_cast<std::uint16_t>(i), random);
            }
    }
    (void)CheckSetupOnExit();
    LogSetupChanges();
    LoadFactorySetup(StateOf(SetupModule())->record, kEnglish, random() % 2 == 0);
}

// The menus' own modules (not the setup or the user table) through every
// handler, actions included: entering and leaving pages, changes, checks of
// entered values, with neighbours present or not, a setup in force of random
// bytes (output signals past their list), a global block with any extras
// byte or none, and any element code of the math editor.
void FuzzMenusOnce(std::uint32_t seed) {
    std::mt19937 random(seed);
    FakeOptions options;
    options.SetCards(static_cast<std::uint8_t>(random() % 3), static_cast<std::uint8_t>(random() % 3),
                     static_cast<std::uint8_t>(random() % 3), static_cast<std::uint8_t>(random() % 3),
                     static_cast<std::uint8_t>(random() % 4), static_cast<std::uint8_t>(random() % 2),
                     static_cast<std::uint8_t>(random() % 6), static_cast<std::uint8_t>(random() % 3),
                     static_cast<std::uint16_t>(random()));
    for (auto& row : options.cardVersions) std::memset(row, 'v', sizeof row);  // unterminated
    for (auto& row : options.cardSerials) std::memset(row, 's', sizeof row);
    FakeClock clock;
    for (auto& b : clock.counters) b = static_cast<std::uint8_t>(random());
    FakeGraphicSysMgr graphic;
    graphic.activeGroupMask = static_cast<std::uint16_t>(random());
    graphic.currentGroup = static_cast<std::uint16_t>(random() % 12);
    graphic.keyboardLocked = random() % 2 == 0;
    FakeMeasurement measurement;
    FakeMemory memory;
    memory.sizes[0] = random() % 2 == 0 ? 0 : ~std::uint64_t{0} >> (random() % 64);
    memory.storageTimes[0][0] = static_cast<std::int32_t>(random());
    FakeCommunication communication;
    communication.hasIpConfig = random() % 2 == 0;
    FakeUserManagement users;
    users.active = random() % 2 == 0;
    users.administratorLoggedIn = random() % 2 == 0;
    std::vector<std::uint8_t> active(SetupModule().recordSize);
    for (auto& b : active) b = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : random() % 8);
    std::vector<std::uint8_t> image(4096, 0);
    std::unique_ptr<CSRAMMgr> store;
    if (random() % 3 != 0) {
        store = std::make_unique<CSRAMMgr>(ImageOf(image));
        std::uint8_t* block = GetGlobalSRAMVars();
        for (std::uint32_t i = 0; i < CSRAMMgr::kGlobalVarsSize; ++i) block[i] = static_cast<std::uint8_t>(random());
        block[392] = 0x80;
    }

    auto lock = LockSetup();
    const auto maybe = [&random](auto* object) { return random() % 4 != 0 ? object : nullptr; };
    SetOptionsObject(maybe(&options));
    SetClockObject(maybe(&clock));
    SetGraphicSysMgrObject(maybe(&graphic));
    SetHandlerMeasurement(maybe(&measurement));
    ParamStorageObject(maybe(&memory));
    SetCommunicationObject(maybe(&communication));
    SetActiveSetupRecord(random() % 4 != 0 ? active.data() : nullptr);
    RefreshUserAccessFlags(maybe(&users));
    UpdateCardConfiguration();
    FakeFileSystem card, stick;
    card.setupSaved = stick.usersSaved = random() % 2 == 0;
    ParamMediaTable(1, maybe(&card));
    ParamMediaTable(2, maybe(&stick));
    graphic.mediumPresent[1] = graphic.mediumPresent[2] = random() % 2 == 0;
    // A preset far in the future, at the start of time, or none.
    static constexpr std::int64_t kPresets[] = {0, 1, INT64_MAX / 2, -86400, 3355911000};
    SetTextEntryPreset(kPresets[random() % std::size(kPresets)], static_cast<std::uint8_t>(random()));
    static constexpr std::uint16_t kCodes[] = {0, 26, 27, 28, 29, 30, 31, 32, 33, 34, 255};
    SetMathEditorKind(kCodes[random() % std::size(kCodes)]);

    for (const ModuleDesc* m : Modules()) {
        ModuleState* state = StateOf(*m);
        if (state == nullptr || m == &SetupModule() || m == &UserManagementModule()) continue;
        FillRandom(*m, state->record, random, 128);
        for (const Record& r : m->records) {
            for (std::uint32_t i = 0; i < std::min<std::uint32_t>(LineCount(r), 13); ++i) {
                const auto instance = static_cast<std::uint16_t>(i);
                if (r.kind == RecordKind::Node) {
                    const NodeHandlers* h = NodeHandlersOf(*m, r);
                    if (h != nullptr && h->onEnter != nullptr) (void)h->onEnter(instance);
                    DrawLine(*m, r, instance);
                    if (h != nullptr && h->needsFastRefresh != nullptr) (void)h->needsFastRefresh(instance, instance);
                    if (h != nullptr && h->mayLeave != nullptr) (void)h->mayLeave(instance, instance);
                    continue;
                }
                DrawLine(*m, r, instance);
                ProposeAndChange(*m, r, instance, random);
            }
        }
    }
    (void)BuildMathElement();
    SetGraphicSysMgrObject(nullptr);
    SetHandlerMeasurement(nullptr);
    ParamStorageObject(nullptr);
    SetCommunicationObject(nullptr);
    SetActiveSetupRecord(nullptr);
    SetClockObject(nullptr);
    SetOptionsObject(nullptr);
    RefreshUserAccessFlags(nullptr);
    SetMathEditorKind(0);
    SetTextEntryPreset(0, 0);
    ParamMediaTable(1, nullptr);
    ParamMediaTable(2, nullptr);
}

TEST(ParamsHandlersFuzz, MenuModulesRunCleanly) {
    SetScanPoster(&IgnorePost);
    for (std::uint32_t seed : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u, 55u, 89u, 144u, 0xBEEFu}) {
        SCOPED_TRACE(seed);
        FuzzMenusOnce(seed);
        if (HasFatalFailure()) break;
    }
    SetScanPoster(nullptr);
    UpdateCardConfiguration();
}

TEST(ParamsHandlersFuzz, SeededCorpusRunsCleanly) {
    SetScanPoster(&IgnorePost);
    for (std::uint32_t seed : {1u, 2u, 3u, 7u, 42u, 1234u, 99991u, 0xC0FFEEu}) {
        SCOPED_TRACE(seed);
        FuzzOnce(seed);
        if (HasFatalFailure()) break;
    }
    SetScanPoster(nullptr);
    SetOptionsObject(nullptr);
    UpdateCardConfiguration();
}

}  // namespace
