// The live parameter model with a test's options and clock registered, the
// change scan's entries recorded, and small readers of setup values: the
// fixture of the handler tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/ChangeScan.hpp"
#include "firmware/parameters/FactorySetup.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/parameters/SignalRangePresets.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeOptions.hpp"

namespace params_test {

using namespace vt::params;

// The text is a copy, so an entry stays readable after the poster's own buffer is gone.
struct Posted {
    double time;
    std::uint32_t eventClass;
    std::u16string text;
    // True only if the post gave neither a user id nor a user name and left noDefaultUser at 0.
    bool defaultUser;
    std::uint32_t detail;
};
// The poster is a plain function with no context argument, so its results go to a global. SetUp
// empties it for each test.
inline std::vector<Posted> gPosted;

// The text must not be null, as a string is built from it. The two unnamed arguments are dropped.
inline void RecordPost(double time, std::uint8_t, std::uint32_t eventClass, const char16_t* text,
                       const char16_t* userId, const char16_t* userName, std::uint8_t noDefaultUser, const char16_t*,
                       std::uint32_t detail) {
    gPosted.push_back({time, eventClass, text, userId == nullptr && userName == nullptr && noDefaultUser == 0, detail});
}

// The live model with a test's options and clock registered.
struct HandlerFixture : ::testing::Test {
    FakeOptions options;
    // SetUp registers no clock, so a test that needs this one has to register it itself.
    FakeClock clock;
    // The record belongs to the live model and outlives the test, which is why SetUp has to reset
    // it.
    ValueRecord& setup = StateOf(SetupModule())->record;

    // Holds the setup lock until it returns. The changed bytes are cleared after the defaults are
    // loaded, so that counts start at zero.
    void SetUp() override {
        auto lock = LockSetup();
        SetOptionsObject(&options);
        SetClockObject(nullptr);
        setup.LoadDefaults();
        setup.ClearChanged();
        ClearSetupScanFlags();
        StateOf(SetupModule())->format = ModuleFormat{};
        SetRememberedTemperatureUnit(0);
        SetScanPoster(&RecordPost);
        gPosted.clear();
    }
    void TearDown() override {
        SetOptionsObject(nullptr);
        SetClockObject(nullptr);
        SetScanPoster(nullptr);
        // Runs after the options are unregistered, so the card configuration no longer rests on
        // this fixture's object.
        UpdateCardConfiguration();
    }

    const Record& Param(const char* name) {
        const Record* r = ParamOf(setup, name);
        EXPECT_NE(r, nullptr) << name;
        return *r;
    }
    // Changes a value as a service write does (stored, changed byte set).
    void Touch(const char* name, std::uint32_t instance) {
        const Record& r = Param(name);
        // Works on a copy, so the new value reaches the record through Write and not behind its
        // back.
        std::vector<std::byte> bytes(setup.Read(r, instance).begin(), setup.Read(r, instance).end());
        ASSERT_FALSE(bytes.empty()) << name << " " << instance;
        // Flipping the lowest bit gives a different value whatever was stored: 4 becomes 5 and 5
        // becomes 4.
        bytes[0] ^= std::byte{1};
        ASSERT_EQ(setup.Write(r, instance, bytes), ParamStatus::Ok);
    }
    std::vector<std::u16string> Texts() const {
        std::vector<std::u16string> texts;
        for (const Posted& p : gPosted) texts.push_back(p.text);
        return texts;
    }
    std::size_t ChangedCount() const {
        std::size_t n = 0;
        const ModuleDesc& m = SetupModule();
        for (std::uint16_t k : m.byName)
            for (std::uint32_t i = 0; i < m.records[k].instances; ++i) n += setup.Changed(m.records[k], i);
        // Adds the flags up, so the sum is a count as long as Changed answers 0 or 1.
        return n;
    }
    std::u16string Text(const char* name, std::uint32_t instance = 0) {
        return std::u16string(setup.ReadText(Param(name), instance));
    }
    PresetNumber Number(const char* name, std::uint32_t instance) {
        PresetNumber n{};
        const auto bytes = setup.Read(Param(name), instance);
        // The value is stored as a four-byte float with the decimals in the byte after it. Copying
        // the bytes needs no alignment.
        std::memcpy(&n.value, bytes.data(), 4);
        std::memcpy(&n.decimals, bytes.data() + 4, 1);
        return n;
    }
    // The handlers of a node of the setup.
    const NodeHandlers& Node(const char* name) {
        for (const Record& r : SetupModule().records)
            if (r.kind == RecordKind::Node && r.Name() == name) {
                const NodeHandlers* h = NodeHandlersOf(SetupModule(), r);
                // A node without handlers doesn't end the search, so it is reported like a missing
                // name.
                if (h != nullptr) return *h;
            }
        ADD_FAILURE() << name;
        // Static because a reference to it is returned. Its handlers are empty, so a caller must
        // test one before calling it.
        static const NodeHandlers kNone{};
        return kNone;
    }
    const ParamHandlers& Handlers(const char* name) {
        const ParamHandlers* h = ParamHandlersOf(SetupModule(), Param(name));
        EXPECT_NE(h, nullptr) << name;
        static const ParamHandlers kNone{};
        return h != nullptr ? *h : kNone;
    }
};

}  // namespace params_test
