// Identity and device information over the service interpreter: reading the
// fitted components, writing the identity in calibration mode, the clock's
// faults and counters, and the refusals that change nothing.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/core/NeighbourServices.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeConfigData.hpp"
#include "support/FakeGuiTexts.hpp"
#include "support/FakeMeasurement.hpp"
#include "support/FakeOptions.hpp"
#include "tests/firmware/comm/InterpreterCases.hpp"

namespace {

using commtest::Case;

// Runs identity requests against an interpreter whose options, measurement, configuration and
// clock are fakes, then checks the answers and the bytes the fakes hold. An answer starts with a
// status digit: 0 with any data behind it, 1 for a component that is not fitted, 8 for a failed
// save, 9 for a refusal. Accepted writes change data in the options or the clock, and the
// configuration fake keeps what was saved. Counter reads the 32-bit value at byte index * 4 in
// host order; copying avoids any alignment demand on the byte array.
std::uint32_t Counter(const FakeClock& clock, std::size_t index) {
    std::uint32_t value = 0;
    std::memcpy(&value, clock.counters + index * 4, sizeof value);
    return value;
}

class IdentityTest : public ::testing::Test {
protected:
    // Starts each test with calibration active and saving allowed, so that refusals come from the
    // request itself; tests of the other paths switch one of them off.
    void SetUp() override {
        SetGuiTextTable(&texts);
        options.SetSerial("AB123456789");
        std::strcpy(options.cardSerials[0], "AB123456789");
        std::strcpy(options.cardVersions[0], "00.01.06_BETA");
        std::strcpy(options.cardSerials[3], "S-ANALOG-1");
        std::strcpy(options.cardVersions[3], "V2.10");
        interpreter.itsIOptions.Store(&options);
        interpreter.itsIMeasurement.Store(&measurement);
        interpreter.itsIConfigData.Store(&config);
        interpreter.itsIClock.Store(&clock);
        config.unitDataSaves = true;
        measurement.calibrating = 1;
    }
    // The text table is set globally and points at a member of this fixture, so it must be cleared
    // before the fixture goes.
    void TearDown() override { SetGuiTextTable(nullptr); }

    std::string Ask(const std::string& request) { return commtest::Ask(interpreter, request); }
    void Expect(const std::vector<Case>& cases) { commtest::ExpectAnswers(interpreter, cases); }
    std::vector<std::uint8_t> Unit() const { return {options.unitData, options.unitData + 82}; }

    FakeGuiTexts texts;
    FakeOptions options;
    FakeMeasurement measurement;
    FakeConfigData config;
    FakeClock clock;
    CCmdInterpreter interpreter{nullptr};
};

TEST_F(IdentityTest, ReadsTheDeviceAndItsComponents) {
    std::strcpy(options.cardSerials[7], "S-DIG");
    options.SetCards(1, 0, 0, 0, 2, 1, 0, 0, 0);  // slot 1 analog, slot 5 digital, a power supply
    const char16_t name[] = u"Boiler 7";
    std::memcpy(options.unitName, name, sizeof name);
    Expect({
        {"AHX", "09"},
        {"CPUID", "04K75"},
        {"TAG", "0Boiler 7"},
        {"AHR0", "0CPU;AB123456789;00.01.06_BETA"},
        {"AHR3", "0Analog 1..4;S-ANALOG-1;V2.10"},
        {"AHR1", "0Netzteil;;"},
        {"AHR7", "0Digital 7..14;S-DIG;"},
        {"AHR2", "1"},  // no communication card
        {"AHR4", "1"},
        {"AHR8", "9"},
        {"AHR", "9"},
        {"AHR0;1", "9"},
        {"AHR-1", "9"},
        {"AHRx", "9"},
        {"AHR99999999999", "9"},
        {"AHX1", "9"},
        {"CPUID1", "9"},
    });
    // Component 7 takes its name from the kind of card in slot 5: kind 2 was digital, kind 1 is
    // analog, and kind 5 is refused although the serial text is still there.
    options.SetCards(0, 0, 0, 0, 1, 0, 0, 0, 0);
    Expect({{"AHR7", "0Analog 17..20;S-DIG;"}});
    options.SetCards(0, 0, 0, 0, 5, 0, 0, 0, 0);
    Expect({{"AHR7", "9"}});
}

TEST_F(IdentityTest, WithoutTheirPartsCommandsRefuse) {
    CCmdInterpreter bare{nullptr};
    const Case cases[] = {
        {"AHR0", "9"},
        {"TAG", "9"},
        {"KINFO", "9"},
        {"AOEM", "9"},
        {"KMAC", "9"},
        {"KRT1", "9"},
        {"KHNO1", "9No measurement or options"},
        {"KSNO", "9No measurement or options or configdata"},
        {"KORD", "9No measurement or options or configdata"},
        {"CPUID", "04K75"},
    };
    for (const Case& c : cases) {
        char answer[AnswerWriter::kBufferSize];
        const std::uint16_t n = bare.Dispatch(c.request.data(), c.request.size(), answer, sizeof answer);
        EXPECT_EQ(std::string(answer, n), c.answer) << c.request;
    }
}

TEST_F(IdentityTest, IdentityWritesNeedCalibrationMode) {
    measurement.calibrating = 0;
    // This snapshot, the save count and the counter together show that a refused write left no
    // trace, even for KRT10, which would otherwise load counter 0 with a nonzero value.
    const std::vector<std::uint8_t> before = Unit();
    Expect({
        {"KSNO12345678901", "9Calibration not active"},
        {"KSNO", "9Calibration not active"},
        {"KORDORDER", "9Calibration not active"},
        {"KMAC00-11-22-33-44-55", "9Calibration not active"},
        {"KHNO3;X", "9Calibration not active"},
        {"KRT10", "9Calibration not active"},
        {"AOEM", "00"},  // the brand variant needs no calibration mode
    });
    EXPECT_EQ(Unit(), before);
    EXPECT_EQ(config.calls.Count("SaveUnitData"), 0u);
    EXPECT_EQ(Counter(clock, 0), 0u);
}

// The length is checked after trimming: 10 and 13 characters are refused, while 11 with a blank
// before or behind them pass.
TEST_F(IdentityTest, SerialNumberIsElevenCharactersTrimmed) {
    Expect({
        {"KSNO1234567890", "9Invalid serial no"},
        {"KSNO1234567890123", "9Invalid serial no"},
        {"KSNO", "0AB123456789"},
        {"KSNO12345678901;x", "9"},
        {"KSNO12345678901", "0"},
        {"KSNO", "012345678901"},
    });
    // The new number also replaces the serial of component 0, and the saved record equals the one
    // in memory.
    EXPECT_EQ(std::string(options.cardSerials[0]), "12345678901");
    EXPECT_EQ(config.savedUnitData, Unit());

    // A leading blank: the 11 characters are stored with their terminator.
    Expect({{"KSNO 12345678901", "0"}, {"KSNO", "012345678901"}});
    EXPECT_EQ(options.unitData[11], 0);
    Expect({{"KSNO98765432109 ", "0"}, {"KSNO", "098765432109"}});
    EXPECT_EQ(options.unitData[11], 0);
}

// The field holds 20 characters, so A to Z is cut after T. Byte 61 is set to 0x41, the letter A,
// so a read that ran on would show one more A. The short number checks that the tail of the longer
// one does not show.
TEST_F(IdentityTest, OrderNumberReadsStopAtTheirField) {
    options.unitData[61] = 0x41;  // the next field must not show in the order number
    Expect({
        {"KORDABCDEFGHIJKLMNOPQRST", "0"},
        {"KORD", "0ABCDEFGHIJKLMNOPQRST"},
        {"KORDABCDEFGHIJKLMNOPQRSTUVWXYZ", "0"},
        {"KORD", "0ABCDEFGHIJKLMNOPQRST"},
        {"KORDshort", "0"},
        {"KORD", "0short"},
        {"KORDa;b", "9"},
    });
    EXPECT_EQ(options.unitData[61], 0x41);
}

TEST_F(IdentityTest, MacAddressTakesHexDigitsOfEitherCase) {
    Expect({
        {"KMAC00-1a-2B-3c-4D-5e", "0"},
        {"KMAC", "000-1A-2B-3C-4D-5E"},
    });
    const std::vector<std::uint8_t> before = Unit();
    // The accepted address above was saved, so the log is emptied before counting saves by the
    // malformed ones.
    config.calls.Clear();
    Expect({
        {"KMAC00-1a-2B-3c-4D-5G", "9"},
        {"KMACG0-1a-2B-3c-4D-5e", "9"},
        {"KMAC00-1a-2B-3c-4D-5", "9"},
        {"KMAC00-1a-2B-3c-4D-5e-", "9"},
        {"KMAC00-1a;2B-3c-4D-5e", "9"},
        {"KMAC", "000-1A-2B-3C-4D-5E"},
    });
    EXPECT_EQ(Unit(), before);
    EXPECT_EQ(config.calls.Count("SaveUnitData"), 0u);
}

// 256 must be refused and not wrap to 0; the read after the refused writes shows that 255 survived
// them.
TEST_F(IdentityTest, BrandVariantIsOneByte) {
    Expect({
        {"AOEM255", "0"},
        {"AOEM", "0255"},
        {"AOEM256", "9"},
        {"AOEM-1", "9"},
        {"AOEMx", "9"},
        {"AOEM1;2", "9"},
        {"AOEM", "0255"},
        {"AOEM7", "0"},
        {"AOEM", "07"},
    });
}

TEST_F(IdentityTest, FailedStoreAnswersEight) {
    config.unitDataSaves = false;
    Expect({{"AOEM3", "8"}, {"KORDX", "8"}, {"KMAC00-00-00-00-00-01", "8"}, {"KSNO12345678901", "8"}});
    EXPECT_EQ(config.calls.Count("SaveUnitData"), 4u);
}

// Component 9 is past the end. The final read shows that the request with one parameter too many
// did not overwrite the text.
TEST_F(IdentityTest, ComponentSerialTexts) {
    Expect({
        {"KHNO3;CARD-SERIAL", "0"},
        {"KHNO3", "0CARD-SERIAL"},
        {"KHNO8;ABCDEFGHIJKLMNOPQRS", "0"},
        {"KHNO8", "0ABCDEFGHIJKLMNOP"},  // 16 characters kept
        {"KHNO9", "9"},
        {"KHNO9;x", "9"},
        {"KHNO", "9"},
        {"KHNO-1", "9"},
        {"KHNO3;a;b", "9"},
        {"KHNO3", "0CARD-SERIAL"},
    });
}

// The flags are bits: 1 for the stopped clock, 2 for the battery, and 3 joins both texts with the
// battery first.
TEST_F(IdentityTest, ClockFaultsAsText) {
    const struct {
        std::uint16_t flags;
        const char* answer;
    } cases[] = {
        {0, "0"},
        {1, "0RTC laueft nicht, "},
        {2, "0Batterie ist kaputt, "},
        {3, "0Batterie ist kaputt, RTC laueft nicht, "},
    };
    for (const auto& c : cases) {
        clock.faultFlags = c.flags;
        EXPECT_EQ(Ask("KINFO"), c.answer) << c.flags;
    }
    EXPECT_EQ(Ask("KINFO1"), "9");
}

TEST_F(IdentityTest, RunTimeCounters) {
    // The bytes run from 1 to 120, so each is nonzero and a cleared one is noticed.
    for (std::size_t i = 0; i < 120; ++i) clock.counters[i] = static_cast<std::uint8_t>(i + 1);
    const std::vector<std::uint8_t> start(clock.counters, clock.counters + 120);
    // 4294967296 is 2 to the power 32; cut to 32 bits it would be 0 and clear all counters as KRT0
    // does.
    for (const char* refused : {"KRT5", "KRT", "KRT1;2", "KRT-1", "KRTx", "KRT11", "KRT4294967296"}) {
        EXPECT_EQ(Ask(refused), "9") << refused;
        EXPECT_EQ(std::vector<std::uint8_t>(clock.counters, clock.counters + 120), start) << refused;
    }
    EXPECT_EQ(config.calls.Count("SaveCounters"), 0u);

    EXPECT_EQ(Ask("KRT2"), "0");
    EXPECT_EQ(Counter(clock, 1), 0u);
    EXPECT_NE(Counter(clock, 0), 0u);
    // KRT4 clears bytes 12 to 39, which are counters 3 to 9; byte 40 keeps its fill value of 40 +
    // 1.
    EXPECT_EQ(Ask("KRT4"), "0");
    for (std::size_t i = 12; i < 40; ++i) EXPECT_EQ(clock.counters[i], 0) << i;
    EXPECT_EQ(clock.counters[40], 41);
    EXPECT_EQ(Ask("KRT10"), "0");
    EXPECT_EQ(Counter(clock, 0), 201600u);
    EXPECT_EQ(Counter(clock, 1), 122400u);
    EXPECT_EQ(Counter(clock, 2), 43200u);
    EXPECT_EQ(config.savedCounters, std::vector<std::uint8_t>(clock.counters, clock.counters + 120));
    EXPECT_EQ(Ask("KRT0"), "0");
    EXPECT_EQ(std::vector<std::uint8_t>(clock.counters, clock.counters + 120), std::vector<std::uint8_t>(120));
}

}  // namespace
