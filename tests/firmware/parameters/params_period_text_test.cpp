// The period text of the signal-analysis window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "HandlerFixture.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/parameters/PeriodText.hpp"

namespace {

using namespace vt::params;
using params_test::HandlerFixture;

// Checks the text that joins a period's start and end: which separator it takes and where it is
// cut. Two pieces of state outside the fixture steer it, the linked setup record with F_TIME and
// F_DATE and the main menu module's format. The fixture resets the format before each test and
// restores it afterwards. It also unlinks the record, whose bytes live in the fixture's own
// vector, so that no pointer outlasts them.
struct PeriodFixture : HandlerFixture {
    std::vector<std::uint8_t> active = std::vector<std::uint8_t>(setup.Module().recordSize);
    ModuleFormat saved{};
    void SetUp() override {
        HandlerFixture::SetUp();
        saved = StateOf(MainMenuModule())->format;
        StateOf(MainMenuModule())->format = ModuleFormat{};
    }
    void TearDown() override {
        SetActiveSetupRecord(nullptr);
        StateOf(MainMenuModule())->format = saved;
        HandlerFixture::TearDown();
    }
    void ActiveSetup(std::uint16_t time, std::uint16_t date) {
        std::memcpy(active.data() + Param("F_TIME").offset, &time, 2);
        std::memcpy(active.data() + Param("F_DATE").offset, &date, 2);
        SetActiveSetupRecord(active.data());
    }
    std::u16string Period(bool withTime, double extraDays = 1) {
        const double start = EncodeDateDays(2024, 3, 1) + EncodeTimeDays(6, 0, 0, 0);
        char16_t out[kPeriodTextLength + 1];
        // The non-zero filling exposes a missing terminator, which a zeroed buffer would hide.
        std::memset(out, 0x55, sizeof out);
        return FormatPeriodText(start, start + extraDays, out, withTime);
    }
};

TEST_F(PeriodFixture, SeparatorFollowsTheClock) {
    EXPECT_EQ(Period(true), u"01.03.2024 06:00:00 .. 02.03.2024 06:00:00") << "without the link F_TIME counts as 0";
    ActiveSetup(0, 0);
    EXPECT_EQ(Period(true), u"01.03.2024 06:00:00 .. 02.03.2024 06:00:00");
    ActiveSetup(1, 2);
    EXPECT_EQ(Period(true), u"01.03.2024 06:00:00..02.03.2024 06:00:00");
    ActiveSetup(1, 3);
    EXPECT_EQ(Period(true), u"01.03.2024 06:00:00 .. 02.03.2024 06:00:00");
    // With this record the date-only text keeps its spaces, while the text with times below loses
    // them.
    ActiveSetup(1, 0);
    EXPECT_EQ(Period(false), u"01.03.2024 .. 02.03.2024");
    std::memcpy(StateOf(MainMenuModule())->format.longTimePattern, u"HH:NN:SS AMPM", sizeof u"HH:NN:SS AMPM");
    EXPECT_EQ(Period(true), u"01.03.2024 06:00:00 AM..02.03.2024 06:00:00 AM");
}

TEST_F(PeriodFixture, LongTextsAreCutAt56) {
    // Each side becomes 19 characters of date, a space and 8 of time, so 28; two sides and a
    // separator of 4 make 60, past the limit.
    std::memcpy(StateOf(MainMenuModule())->format.datePattern, u"DD.MM.YYYY DD.MM.YY", sizeof u"DD.MM.YYYY DD.MM.YY");
    const std::u16string text = Period(true);
    EXPECT_EQ(text.size(), 56u);
    EXPECT_EQ(text.substr(0, 11), u"01.03.2024 ");
}

}  // namespace
