// Fuzz-style run over a seeded corpus: random bytes in every parameter of
// every module (stored values can hold anything: parameter files and service
// writes run no entry check), then every bound handler that draws a line or
// a list, checks a proposed value or reacts to a change, the setup exit
// check, the change scan and the factory setup. Under ASan and UBSan: no
// crash, and every text a handler writes ends within its buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/ChangeScan.hpp"
#include "firmware/parameters/FactorySetup.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SetupExitCheck.hpp"
#include "support/FakeOptions.hpp"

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
        ValueRecord& record = state->record;
        for (std::uint16_t k : m->byName) {
            const Record& r = m->records[k];
            for (std::uint32_t i = 0; i < r.instances; ++i) {
                std::vector<std::byte> bytes(r.width);
                // Mostly small values (they reach the tables' edges), sometimes anything.
                for (auto& b : bytes) b = std::byte(random() % 3 == 0 ? random() : random() % 64);
                record.Write(r, i, bytes);
            }
        }
        for (const Record& r : m->records) {
            const std::uint32_t instances = r.kind == RecordKind::Node ? std::max<std::uint32_t>(r.nodeInstances, 1)
                                                                       : std::max<std::uint32_t>(r.instances, 1);
            for (std::uint32_t i = 0; i < std::min<std::uint32_t>(instances, 3); ++i) {
                const auto instance = static_cast<std::uint16_t>(i);
                if (r.kind == RecordKind::Node) {
                    const NodeHandlers* h = NodeHandlersOf(*m, r);
                    if (h == nullptr) continue;
                    if (h->isVisible != nullptr) (void)h->isVisible(instance, instance);
                    if (h->getTitle != nullptr) {
                        GuardedBuffer buffer(57);
                        buffer.Check(h->getTitle(instance, instance, 56, buffer.data()), 57, r.name);
                    }
                    continue;
                }
                const ParamHandlers* h = ParamHandlersOf(*m, r);
                if (h == nullptr) continue;
                if (h->isVisible != nullptr) (void)h->isVisible(instance);
                if (h->computeValue != nullptr) {
                    GuardedBuffer buffer(26);
                    buffer.Check(h->computeValue(instance, 25, buffer.data()), 26, r.name);
                }
                if (h->validateInput != nullptr) {
                    // A proposed value of the record's width; texts arrive terminated.
                    std::vector<std::byte> proposed(std::max<std::size_t>(r.width, 64) + 2);
                    for (auto& b : proposed) b = std::byte(random() % 64);
                    if (r.type == kText) std::fill(proposed.begin() + 60, proposed.end(), std::byte{0});
                    (void)h->validateInput(instance, proposed.data());
                }
                if (h->onChanged != nullptr) (void)h->onChanged(instance);
                if (const ListDesc* list = m->ListOf(r)) {
                    for (std::uint16_t p = 0; p < list->count; ++p) {
                        const auto value = list->values[p];
                        if (h->isEntryAllowed != nullptr) (void)h->isEntryAllowed(instance, value);
                        if (h->getEntryText != nullptr) {
                            GuardedBuffer buffer(kEntryTextCapacity);
                            buffer.Check(h->getEntryText(instance, value, kEntryTextCapacity, buffer.data()),
                                         kEntryTextCapacity, r.name);
                        }
                    }
                }
            }
        }
    }
    (void)CheckSetupOnExit();
    LogSetupChanges();
    LoadFactorySetup(StateOf(SetupModule())->record, kEnglish, random() % 2 == 0);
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
