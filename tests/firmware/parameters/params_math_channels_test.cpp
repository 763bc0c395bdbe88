// The maths channel settings: lines by result type, fault modes that fit
// the result, totalisation and copying.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "HandlerFixture.hpp"
#include "firmware/parameters/MenuLines.hpp"

namespace {

using namespace vt::params;
using params_test::HandlerFixture;

// Instances count from zero, so instance 2 is the third maths channel; the last test reads its
// title as "Maths 3 (active)".
constexpr std::uint16_t kChannel3 = 2;

// Every test starts with application code 1 and with M_FKT = 1 on channel 3. Visible, Offered and
// Changed take the setup lock themselves and release it on return.
struct MathFixture : HandlerFixture {
    void SetUp() override {
        HandlerFixture::SetUp();
        Application(1);
        Set("M_FKT", kChannel3, 1);
    }
    void Application(std::uint16_t code) {
        auto lock = LockSetup();
        // Only the last argument varies. The update runs under the same lock, so no other holder
        // of the lock sees the new code with the old configuration.
        options.SetCards(1, 0, 0, 0, 0, 1, 0, 0, code);
        UpdateCardConfiguration();
    }
    std::uint32_t Value(const char* name, std::uint32_t instance = 0) { return ReadValue(setup, name, instance); }
    void Set(const char* name, std::uint32_t instance, std::uint32_t value) {
        PresetValue(setup, name, instance, value);
    }
    std::uint16_t Visible(const char* name) {
        auto lock = LockSetup();
        return Handlers(name).isVisible(kChannel3);
    }
    // Tries entries 0 to last inclusive and keeps those the filter lets through, in ascending
    // order. It calls isEntryAllowed directly, so it fits only parameters that have one; M_RELAY
    // has none.
    std::vector<std::uint16_t> Offered(const char* name, std::uint16_t last) {
        auto lock = LockSetup();
        std::vector<std::uint16_t> offered;
        for (std::uint16_t e = 0; e <= last; ++e)
            if (Handlers(name).isEntryAllowed(kChannel3, e) != 0) offered.push_back(e);
        return offered;
    }
    std::int16_t Changed(const char* name) {
        auto lock = LockSetup();
        return Handlers(name).onChanged(kChannel3);
    }
};

TEST_F(MathFixture, MathsNeedAnApplication) {
    auto nodeVisible = [&](const char* node) {
        auto lock = LockSetup();
        return Node(node).isVisible(0, 0);
    };
    EXPECT_EQ(nodeVisible("M_MATH"), kLineEditable);
    Application(0);
    EXPECT_EQ(nodeVisible("M_MATH"), kLineHidden);
    EXPECT_EQ(nodeVisible("M_MATHCH"), kLineHidden);
}

TEST_F(MathFixture, LinesFollowTheResultType) {
    constexpr std::uint16_t H = kLineHidden, E = kLineEditable;
    struct Row {
        const char* name;
        // Indexed by M_RESULT: M_DIM has {E, H, E, H}, so it is editable for results 0 and 2 and
        // hidden for 1 and 3.
        std::array<std::uint16_t, 4> byResult;
    };
    const Row rows[] = {
        {"M_DIM", {E, H, E, H}},    {"M_KOMMA", {E, H, E, H}}, {"M_MODE", {E, H, H, H}},   {"M_ZOOM_L", {E, H, H, H}},
        {"M_ZOOM_H", {E, H, H, H}}, {"M_HIGH", {H, E, H, H}},  {"M_LOW", {H, E, H, H}},    {"M_SHWMSG", {H, E, H, H}},
        {"M_STOREM", {H, E, H, H}}, {"M_RELAY", {H, E, H, H}}, {"M_RESULT", {E, E, E, E}},
    };
    for (std::uint32_t result = 0; result <= 3; ++result) {
        Set("M_RESULT", kChannel3, result);
        for (const Row& row : rows) EXPECT_EQ(Visible(row.name), row.byResult[result]) << row.name << result;
        // Taken after the loop because Visible locks for itself; it is released at the end of each
        // pass, before the next one begins.
        auto lock = LockSetup();
        EXPECT_EQ(Node("M_M_INTG").isVisible(kChannel3, 0), result == 0 ? E : H) << result;
    }
    Set("M_FKT", kChannel3, 0);
    for (const Row& row : rows) EXPECT_EQ(Visible(row.name), H) << row.name;
    EXPECT_EQ(Offered("M_SHWMSG", 1), std::vector<std::uint16_t>{0});
    EXPECT_EQ(Handlers("M_RELAY").isEntryAllowed, nullptr) << "no filter: every relay is offered";
}

TEST_F(MathFixture, FaultModesFitTheResult) {
    const std::vector<std::uint16_t> expected[] = {{0, 1, 2, 3, 6, 7}, {0, 4, 5}, {0, 6}, {0, 6}};
    for (std::uint32_t result = 0; result <= 3; ++result) {
        Set("M_RESULT", kChannel3, result);
        EXPECT_EQ(Offered("M_ERROR", 20), expected[result]) << result;
    }
    struct Case {
        // mode is stored in M_ERROR before result goes into M_RESULT; after and changed are the
        // mode and the changed byte expected once the handler has run.
        std::uint32_t mode, result, after;
        std::uint8_t changed;
    };
    // Mode 2 is not offered for result 1, whose modes are 0, 4 and 5, so it turns into 4 and is
    // marked changed. Mode 7 stays 7 and unmarked even there.
    const Case cases[] = {
        {2, 1, 4, 1}, {5, 0, 1, 1}, {3, 2, 6, 1}, {1, 3, 6, 1}, {7, 1, 7, 0}, {0, 2, 0, 0}, {6, 3, 6, 0}, {4, 1, 4, 0},
    };
    for (const Case c : cases) {
        setup.ClearChanged();
        Set("M_ERROR", kChannel3, c.mode);
        Set("M_RESULT", kChannel3, c.result);
        EXPECT_EQ(Changed("M_RESULT"), 1);
        EXPECT_EQ(Value("M_ERROR", kChannel3), c.after) << c.mode << " " << c.result;
        EXPECT_EQ(setup.Changed(Param("M_ERROR"), kChannel3), c.changed) << c.mode << " " << c.result;
    }
}

TEST_F(MathFixture, TotalisationEnsuresAnAnalysis) {
    // All four start at 0, so the 17 found in ANALYSE2 later can only come from the M_INTEGR
    // handler.
    for (const char* a : {"ANALYSE1", "ANALYSE2", "ANALYSE3", "ANALYSE4"}) Set(a, 0, 0);
    Set("M_INTEGR", kChannel3, 0);
    EXPECT_EQ(Changed("M_INTEGR"), 1);
    EXPECT_EQ(Value("ANALYSE2"), 0u);
    Set("M_INTEGR", kChannel3, 1);
    EXPECT_EQ(Changed("M_INTEGR"), 1);
    EXPECT_EQ(Value("ANALYSE2"), 17u);
    EXPECT_EQ(Visible("M_I_BASE"), kLineEditable);
    EXPECT_EQ(Visible("M_I_FACT"), kLineHidden);
    Set("M_I_FAC2", kChannel3, 10);
    EXPECT_EQ(Visible("M_I_FACT"), kLineEditable);
}

TEST_F(MathFixture, FactorPresetsAndTheirTexts) {
    auto factor = [&] {
        // The value is a double in bytes 0 to 7 and a signed count of decimals in byte 8: 0.001
        // comes back with 3. memcpy reads the double without any demand on alignment.
        std::byte b[16];
        std::memcpy(b, setup.Read(Param("M_I_FACT"), kChannel3).data(), 16);
        double v;
        std::memcpy(&v, b, 8);
        return std::make_pair(v, static_cast<int>(static_cast<std::int8_t>(b[8])));
    };
    Set("M_INTEGR", kChannel3, 1);
    Set("M_I_FAC2", kChannel3, 2);
    setup.ClearChanged();
    EXPECT_EQ(Changed("M_I_FAC2"), 1);
    EXPECT_NEAR(factor().first, 0.001, 1e-9);
    EXPECT_EQ(factor().second, 3);
    EXPECT_EQ(setup.Changed(Param("M_I_FACT"), kChannel3), 1);
    // Choice 11 does not stay: the handler stores 10 in its place, the choice that makes M_I_FACT
    // editable.
    Set("M_I_FAC2", kChannel3, 11);
    EXPECT_EQ(Changed("M_I_FAC2"), 1);
    EXPECT_EQ(Value("M_I_FAC2", kChannel3), 10u);
    const double zero = 0.0;
    const double one = 1.0;
    EXPECT_EQ(Handlers("M_I_FACT").validateInput(kChannel3, &zero), 173);
    EXPECT_EQ(Handlers("M_I_FACT").validateInput(kChannel3, &one), 1);
    // Unlike the analog inputs' factors, these keep the list's '.'.
    SetupFormat().decimalSeparator = ',';
    EXPECT_EQ(Handlers("M_I_FAC2").getEntryText, nullptr);
    EXPECT_EQ(SetupModule().ListOf(Param("M_I_FAC2"))->EntryText(kEnglish, 2), u"0.001");
}

TEST_F(MathFixture, CopyLeavesTheFaultRelay) {
    {
        auto lock = LockSetup();
        PresetTextValue(setup, "M_CHNAME", 0, u"Flow sum");
    }
    Set("M_FKT", 0, 1);
    Set("M_RESULT", 0, 2);
    Set("M_RELERR", 0, 4);
    Set("M_RELERR", kChannel3, 2);
    // Entry 3 names the target by its channel number, so the settings go from instance 0 to
    // instance 2.
    Set("M_COPY", 0, 3);
    {
        auto lock = LockSetup();
        EXPECT_EQ(Handlers("M_COPY").onChanged(0), 1);
    }
    EXPECT_EQ(Text("M_CHNAME", kChannel3), u"Flow sum02");
    EXPECT_EQ(Value("M_RESULT", kChannel3), 2u);
    EXPECT_EQ(Value("M_RELERR", kChannel3), 2u);
    // The choice acts once: the handler puts it back to 0 and leaves it unmarked.
    EXPECT_EQ(Value("M_COPY", 0), 0u);
    EXPECT_EQ(setup.Changed(Param("M_COPY"), 0), 0);
    EXPECT_EQ(setup.Changed(Param("M_RESULT"), kChannel3), 1);
    // Entry 3 is missing because a channel is not offered itself as the target, and nothing past
    // channel 8 is offered.
    EXPECT_EQ(Offered("M_COPY", 200), (std::vector<std::uint16_t>{0, 1, 2, 4, 5, 6, 7, 8}));
}

TEST_F(MathFixture, StoredValuesPastTheListsStayInside) {
    // The result types end at 3; 7 is treated like 2 and 3, so mode 3 becomes 6.
    Set("M_RESULT", kChannel3, 7);
    Set("M_ERROR", kChannel3, 3);
    EXPECT_EQ(Changed("M_RESULT"), 1);
    EXPECT_EQ(Value("M_ERROR", kChannel3), 6u);
    Set("M_COPY", kChannel3, 200);
    EXPECT_EQ(Changed("M_COPY"), 1);
    EXPECT_EQ(Value("M_COPY", kChannel3), 0u);
    auto lock = LockSetup();
    char16_t buffer[57] = {};
    EXPECT_EQ(Node("M_MATHCH").getTitle(200, 0, 56, buffer), nullptr);
    EXPECT_EQ(std::u16string(Node("M_MATHCH").getTitle(kChannel3, 0, 56, buffer)), u"Maths 3 (active)");
}

}  // namespace
