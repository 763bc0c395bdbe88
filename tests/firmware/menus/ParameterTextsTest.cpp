// Parameters by name as the service commands read and write them, on the
// live setup with its defaults and its handlers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/menus/ParameterTexts.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "support/FakeClock.hpp"

namespace {

using vt::menus::ReadParameterText;
using vt::menus::WriteParameterText;

struct LiveSetupTexts : ::testing::Test {
    vt::params::SetupLock lock = vt::params::LockSetup();
    vt::params::ModuleState* state = vt::params::StateOf(vt::params::SetupModule());
    CMenuFkts fkts{&state->format, &state->record, 0};

    LiveSetupTexts() {
        state->record.LoadDefaults();
        state->record.ClearChanged();
    }
    std::vector<std::byte> Bytes() const {
        const auto all = state->record.Bytes();
        return {all.begin(), all.end()};
    }
    std::string Read(const char* name, const char* instance) {
        std::string text;
        EXPECT_EQ(ReadParameterText(fkts, name, instance, text), '0') << name;
        return text;
    }
};

TEST_F(LiveSetupTexts, InstanceTextsOutsideTheCountAreUnknown) {
    std::string text = "x";
    EXPECT_EQ(ReadParameterText(fkts, "A_CHNAME", "40", text), '3');
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(ReadParameterText(fkts, "A_CHNAME", "0", text), '0');
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(ReadParameterText(fkts, "A_CHNAME", "39;junk", text), '0');  // characters after the digits
    EXPECT_EQ(ReadParameterText(fkts, "NO_SUCH", "0", text), '3');
    const auto before = Bytes();
    for (const char* instance : {"-1", "+0", "", " 0", "x1", "65536", "99999999999", "4294967296", "4294967335"}) {
        EXPECT_EQ(ReadParameterText(fkts, "A_CHNAME", instance, text), '3') << instance;
        EXPECT_EQ(WriteParameterText(fkts, "A_CHNAME", instance, "Boiler"), '3') << instance;
    }
    EXPECT_EQ(WriteParameterText(fkts, nullptr, "0", "Boiler"), '3');
    EXPECT_EQ(Bytes(), before);
}

TEST_F(LiveSetupTexts, WritesStoreWhatTheParserAndTheInputCheckAccept) {
    EXPECT_EQ(WriteParameterText(fkts, "A_CHNAME", "2", "Boiler;3"), '0');
    EXPECT_EQ(Read("A_CHNAME", "2"), "Boiler;3");
    std::uint8_t changed = 0;
    fkts.GetChangedFlag(fkts.FindParameter("A_CHNAME"), 2, &changed);
    EXPECT_EQ(changed, 1);

    const auto before = Bytes();
    const std::string scaleEnd = Read("A_SCAL_H", "0");
    const struct {
        const char* name;
        const char* value;
        char status;
    } refused[] = {
        {"LANGUAGE", "99", 'B'},              // not in the list
        {"A_CHNAME", "", '8'},                // a channel needs a name
        {"SER_NO", "1234567890", '8'},        // a serial number has 11 characters
        {"A_SCAL_L", scaleEnd.c_str(), '8'},  // the range's start equals its end
    };
    for (const auto& c : refused) {
        EXPECT_EQ(WriteParameterText(fkts, c.name, "0", c.value), c.status) << c.name;
        changed = 9;
        fkts.GetChangedFlag(fkts.FindParameter(c.name), 0, &changed);
        EXPECT_EQ(changed, 0) << c.name;
    }
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(WriteParameterText(fkts, "SER_NO", "0", "12345678901"), '0');
    EXPECT_EQ(Read("SER_NO", "0"), "12345678901");
}

// A service write asks the check with the number the device's editor hands
// it (an f64), whatever width the record stores: analog input 1 scaled
// 100…200.
TEST_F(LiveSetupTexts, NumberWritesAreCheckedAsTheEditorChecksThem) {
    for (const auto& [name, value] : {std::pair{"A_SIGNAL", "1"},
                                      {"A_SCAL_L", "100"},
                                      {"A_SCAL_H", "200"},
                                      {"A_ZOOM_H", "200"},
                                      {"A_ZOOM_L", "100"}})
        ASSERT_EQ(WriteParameterText(fkts, name, "0", value), '0') << name;
    const struct {
        const char* name;
        const char* value;
        char status;
    } cases[] = {
        {"A_ZOOM_L", "150", '0'}, {"A_ZOOM_L", "250", '8'}, {"GW_TIME", "30", '0'}, {"GW_TIME", "0", '8'},
        {"FB_TOUT", "5", '0'},    {"FB_TOUT", "0", '8'},    {"TA_VERNR", "3", '0'}, {"TA_VERNR", "0", '8'},
        {"AOEVALUE", "21", '0'},  {"AOEVALUE", "30", '8'},
    };
    for (const auto& c : cases) {
        const std::string before = Read(c.name, "0");
        EXPECT_EQ(WriteParameterText(fkts, c.name, "0", c.value), c.status) << c.name << " " << c.value;
        std::string now = Read(c.name, "0");
        if (c.status == '0') {
            EXPECT_EQ(std::stod(now), std::stod(c.value)) << c.name;
            ASSERT_EQ(WriteParameterText(fkts, c.name, "0", before.c_str()), '0') << c.name;
        } else {
            EXPECT_EQ(now, before) << c.name;
        }
    }
}

// A set point written by name is checked against the range of the channel it
// watches as that channel is set now, though no page of the set point was
// ever built: an upper set point on analog input 1, scaled 0…100 by default,
// then 100…200 and 300…250 (either order of the ends).
TEST_F(LiveSetupTexts, SetPointWritesAreCheckedAgainstTheChannelsRangeOfNow) {
    for (const auto& [name, value] : {std::pair{"A_SIGNAL", "1"}, {"GW_CH", "1"}, {"GW_TYPE", "2"}})
        ASSERT_EQ(WriteParameterText(fkts, name, "0", value), '0') << name;
    const struct {
        const char* low;
        const char* high;
        const char* value;
        char status;
    } cases[] = {
        {"100", "200", "150", '0'}, {"100", "200", "100", '0'}, {"100", "200", "200", '0'}, {"100", "200", "50", '8'},
        {"100", "200", "250", '8'}, {"300", "250", "275", '0'}, {"300", "250", "150", '8'}, {"300", "250", "310", '8'},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(WriteParameterText(fkts, "A_SCAL_L", "0", c.low), '0') << c.low;
        ASSERT_EQ(WriteParameterText(fkts, "A_SCAL_H", "0", c.high), '0') << c.high;
        const std::string before = Read("GW_ANLG", "0");
        EXPECT_EQ(WriteParameterText(fkts, "GW_ANLG", "0", c.value), c.status)
            << c.value << " on " << c.low << "…" << c.high;
        if (c.status == '0')
            EXPECT_EQ(std::stod(Read("GW_ANLG", "0")), std::stod(c.value)) << c.value;
        else
            EXPECT_EQ(Read("GW_ANLG", "0"), before) << c.value;
    }
}

TEST_F(LiveSetupTexts, AcceptedSameValueKeepsTheChangedByteClear) {
    const std::string name = Read("A_CHNAME", "5");
    EXPECT_EQ(WriteParameterText(fkts, "A_CHNAME", "5", name.c_str()), '0');
    std::uint8_t changed = 9;
    fkts.GetChangedFlag(fkts.FindParameter("A_CHNAME"), 5, &changed);
    EXPECT_EQ(changed, 0);
}

// The device time is computed from the clock: reading brings it up to date,
// and a write is handed to the clock by its change handler.
TEST_F(LiveSetupTexts, ComputedValuesReadAndWriteThroughTheirHandlers) {
    FakeClock clock;
    clock.now = 46000.0 + 13.0 / 24.0 + 5.5 / 1440.0;  // 13:05:30
    vt::params::SetClockObject(&clock);
    vt::params::SetDateTimeChanged(false);
    EXPECT_EQ(Read("ACT_TIME", "0"), "13:05:00");
    EXPECT_EQ(WriteParameterText(fkts, "ACT_TIME", "0", "07:30:00"), '0');
    EXPECT_EQ(clock.calls.Count("SetTime"), 1u);
    EXPECT_TRUE(vt::params::IsDateTimeChanged());
    EXPECT_EQ(WriteParameterText(fkts, "ACT_TIME", "0", "25:00:00"), 'A');
    EXPECT_EQ(clock.calls.Count("SetTime"), 1u);
    vt::params::SetClockObject(nullptr);
    vt::params::SetDateTimeChanged(false);
}

}  // namespace
