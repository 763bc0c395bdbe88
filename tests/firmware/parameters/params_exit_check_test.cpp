// The check on leaving the setup with the changes accepted: first failing
// rule only, its message in the usage buffer, display modes corrected.
#include <gtest/gtest.h>

#include <string>

#include "HandlerFixture.hpp"
#include "firmware/parameters/ChannelProperties.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/LinearisationTable.hpp"
#include "firmware/parameters/SetupExitCheck.hpp"

namespace {

using namespace vt::params;
using params_test::HandlerFixture;

// Runs CheckSetupOnExit on setups with chosen defects and compares its answer, 0 for a pass and
// 999 for a failure, with the message left in the usage buffer. The fixture starts from a setup
// with analyses, math channels and digital inputs switched off, so a failure comes from what the
// test adds. The check also writes to the setup: it corrects display modes and sorts linearisation
// points, and the order of its rules decides whether it gets that far. Indexes count from zero and
// messages from one.
constexpr std::uint16_t kGroup4 = 3;

struct ExitCheckFixture : HandlerFixture {
    void SetUp() override {
        HandlerFixture::SetUp();
        // Anything left active here could fail a rule earlier than the one under test and hide its
        // message.
        for (const char* a : {"ANALYSE1", "ANALYSE2", "ANALYSE3", "ANALYSE4"}) Set(a, 0, 0);
        for (std::uint16_t m = 0; m < 8; ++m) Set("M_FKT", m, 0);
        for (std::uint16_t d = 0; d < 14; ++d) Set("D_SIGNAL", d, 0);
    }
    void Set(const char* name, std::uint32_t instance, std::uint32_t value) {
        PresetValue(setup, name, instance, value);
    }
    std::u16string Usage() { return std::u16string(UsageBuffer().data()); }
    // Builds the expected message from the device's own English text, so a test names an id and a
    // number instead of repeating the wording.
    static std::u16string FormatText(std::uint16_t id, std::uint32_t number) {
        char16_t buffer[kUsageBufferLength] = {};
        return FormatBounded(GuiText(kEnglish, id), number, buffer, kUsageBufferLength);
    }
    void ControlInput(std::uint16_t input, std::uint32_t analysis) {
        Set("D_SIGNAL", input, 1);
        // Start/stop actions begin at 8, so analysis 2 is stored as 7 + 2 = 9.
        Set("D_CTRL", input, 7 + analysis);
    }
    // Group 4's blue slot on analog input 1 with a totaliser display that
    // the input (no totalisation) no longer allows.
    void StaleDisplayMode(std::uint16_t group) {
        Set("A_SIGRNG", 0, 5);
        Set("A_INTEGR", 0, 0);
        // The slot stores the input's number, not its index: 1 refers to the analog input set up
        // at index 0 above.
        Set("GRPBLUE", group, 1);
        Set("GRP_S1MD", group, kModeTotalizer);
    }
};

TEST_F(ExitCheckFixture, ConsistentSetupPasses) {
    // Leaves a stray character behind, so the empty text proves that a passing check clears the
    // buffer.
    UsageBuffer()[0] = u'x';
    EXPECT_EQ(CheckSetupOnExit(), 0);
    EXPECT_EQ(Usage(), u"");
}

TEST_F(ExitCheckFixture, FirstFailureOnly) {
    // Two defects at once: math channel index 2 has no formula, and analysis 1 has no control
    // input. Only the math message may appear, as that rule comes first.
    Set("M_FKT", 2, 1);
    Set("ANALYSE1", 0, 1);
    EXPECT_EQ(CheckSetupOnExit(), 999);
    EXPECT_EQ(Usage(), u"Missing formula for math channel 3!");

    Set("M_FKT", 2, 0);
    Set("ANALYSE1", 0, 0);
    Set("ANALYSE2", 0, 1);
    ControlInput(0, 2);
    ControlInput(5, 2);
    EXPECT_EQ(CheckSetupOnExit(), 999);
    EXPECT_EQ(Usage(), u"Several control inputs have been assigned to analysis 2!");
    // With one of the two inputs removed, analysis 2 has exactly one control input, which this
    // mode accepts.
    Set("D_SIGNAL", 5, 0);
    EXPECT_EQ(CheckSetupOnExit(), 0);

    // Analysis 4 gets the same mode but no control input, which fails as well. Analysis 2 is still
    // active and consistent, so the number reported is 4.
    Set("ANALYSE4", 0, 1);
    EXPECT_EQ(CheckSetupOnExit(), 999);
    EXPECT_EQ(Usage(), FormatText(373, 4));
}

TEST_F(ExitCheckFixture, StaleDisplayModesAreCorrected) {
    {
        auto lock = LockSetup();
        PresetTextValue(setup, "GRP_TAG", kGroup4, u"Boiler");
    }
    StaleDisplayMode(kGroup4);
    // A correction counts as a failure so that the message is seen. The valid mode is already
    // stored, so the next call finds nothing to correct.
    EXPECT_EQ(CheckSetupOnExit(), 999);
    EXPECT_EQ(Usage(),
              u"The settings for group \"Boiler\" have been automatically corrected (\"Display\" parameter). "
              u"Please check the settings.");
    EXPECT_NE(ReadValue(setup, "GRP_S1MD", kGroup4), kModeTotalizer);
    EXPECT_EQ(setup.Changed(Param("GRP_S1MD"), kGroup4), 1);
    EXPECT_EQ(CheckSetupOnExit(), 0) << "leaving again passes";

    // Nothing after the first failure runs.
    StaleDisplayMode(kGroup4);
    Set("M_FKT", 2, 1);
    EXPECT_EQ(CheckSetupOnExit(), 999);
    EXPECT_EQ(Usage(), u"Missing formula for math channel 3!");
    // The missing formula ended the check before the display rule, so the stale mode is still in
    // place.
    EXPECT_EQ(ReadValue(setup, "GRP_S1MD", kGroup4), kModeTotalizer);
    Set("M_FKT", 2, 0);

    // The first group is not examined here.
    Set("GRP_S1MD", kGroup4, 1);
    StaleDisplayMode(0);
    EXPECT_EQ(CheckSetupOnExit(), 0);
}

// Analog input 5 (index 4), current, scaled 0 ... 100, linearised with
// three points.
TEST_F(ExitCheckFixture, LinearisationTableOffItsRange) {
    constexpr std::uint16_t kInput5 = 4;
    Set("A_SIGNAL", kInput5, 1);
    PresetNumberValue(setup, "A_SCAL_L", kInput5, {0.0f, 1});
    PresetNumberValue(setup, "A_SCAL_H", kInput5, {100.0f, 1});
    Set("L_LINEAR", kInput5, 1);
    Set("L_COUNT", kInput5, 3);
    // Stored out of order on purpose. Sorted they are 0, 50, 90, and the last point misses the
    // scale end of 100, so the check fails with input number 5.
    PresetNumberValue(setup, "L_VALX01", kInput5, {50.0f, 1});
    PresetNumberValue(setup, "L_VALX02", kInput5, {0.0f, 1});
    PresetNumberValue(setup, "L_VALX03", kInput5, {90.0f, 1});
    EXPECT_EQ(CheckSetupOnExit(), 999);
    EXPECT_EQ(Usage(), FormatText(264, 5));
    EXPECT_EQ(ReadNumberValue(setup, "L_VALX01", kInput5).value, 0.0f) << "sorted on the way";

    // The points are now 0, 50, 100 and meet both ends of the scale.
    PresetNumberValue(setup, "L_VALX03", kInput5, {100.0f, 1});
    EXPECT_EQ(CheckSetupOnExit(), 0);
    EXPECT_EQ(Usage(), u"");

    // An earlier failure keeps the tables untouched.
    PresetNumberValue(setup, "L_VALX01", kInput5, {100.0f, 1});
    Set("M_FKT", 2, 1);
    EXPECT_EQ(CheckSetupOnExit(), 999);
    // Sorting would have moved 100 away from the first place, so finding it there shows the table
    // was not touched.
    EXPECT_EQ(ReadNumberValue(setup, "L_VALX01", kInput5).value, 100.0f);
}

TEST_F(ExitCheckFixture, BadStoredValuesStayInside) {
    // Fills every slot and mode with the largest 16-bit value, so any lookup by these numbers has
    // to check its range first.
    for (std::uint16_t g = 0; g < kGroupCount; ++g)
        for (std::uint16_t s = 0; s < kGroupSlotCount; ++s) {
            Set(kGroupSlotNames[s], g, 65535);
            Set(kGroupSlotModeNames[s], g, 65535);
        }
    for (std::uint16_t d = 0; d < 14; ++d) {
        Set("D_SIGNAL", d, 1);
        Set("D_CTRL", d, 200);
    }
    {
        auto lock = LockSetup();
        std::u16string longTag(40, u'W');
        PresetTextValue(setup, "GRP_TAG", 1, longTag);
    }
    const std::uint16_t answer = CheckSetupOnExit();
    // Which answer comes back does not matter here, only that the check returns and its message
    // keeps within bounds.
    EXPECT_TRUE(answer == 0 || answer == 999);
    EXPECT_LE(Usage().size(), 350u);
}

}  // namespace
