// The main control manager's setup checks, the settings it hands on and the
// format blocks it fills, on a manager initialised on the test's thread.

#include <cstring>
#include <functional>
#include <string>

#include "firmware/core/MainControlFixture.hpp"
#include "firmware/parameters/ModelState.hpp"

namespace {

namespace params = vt::params;

// Reads and writes the manager's applied setup by parameter names.
class SetupValues {
public:
    explicit SetupValues(std::uint8_t* data) : data(data) {}
    // Copies the first r.width bytes of the value into the field of one instance, which starts at
    // offset + instance * width. The value has four bytes, so the method suits fields up to that
    // width. Taking the low bytes first relies on a little-endian machine.
    void Put(const char* name, std::uint32_t instance, std::uint32_t value) {
        const params::Record& r = At(name, instance);
        std::memcpy(data + r.offset + instance * r.width, &value, r.width);
    }
    // Starts from zero because a field narrower than four bytes fills just part of the value; a
    // one-byte field holding 7 then reads back as 7 and not with stray upper bytes.
    std::uint32_t Get(const char* name, std::uint32_t instance = 0) const {
        const params::Record& r = At(name, instance);
        std::uint32_t value = 0;
        std::memcpy(&value, data + r.offset + instance * r.width, r.width);
        return value;
    }
    // Clears the whole field first, so a shorter text leaves no tail of an earlier one. At most
    // width - 1 characters are copied, which keeps the last byte zero as the terminator GetText
    // depends on; a longer text is cut.
    void PutText(const char* name, std::uint32_t instance, const std::string& text) {
        const params::Record& r = At(name, instance);
        std::memset(data + r.offset + instance * r.width, 0, r.width);
        std::memcpy(data + r.offset + instance * r.width, text.data(), std::min<std::size_t>(text.size(), r.width - 1));
    }
    // Reads up to the first zero byte, so the field must hold a terminated text, as PutText leaves
    // it.
    std::string GetText(const char* name, std::uint32_t instance) const {
        const params::Record& r = At(name, instance);
        return std::string(reinterpret_cast<const char*>(data + r.offset + instance * r.width));
    }
    // Writes the bytes as they stand from the start of instance 0. The list's length is not
    // compared with the field's width, so the caller has to match it; bytes the list does not
    // reach keep their values.
    void PutBytes(const char* name, std::initializer_list<std::uint8_t> bytes) {
        const params::Record& r = At(name, 0);
        std::copy(bytes.begin(), bytes.end(), data + r.offset);
    }
    std::vector<std::uint8_t> GetBytes(const char* name) const {
        const params::Record& r = At(name, 0);
        return std::vector<std::uint8_t>(data + r.offset, data + r.offset + r.width);
    }

private:
    // Looks the parameter up in the setup module's description and checks the instance against its
    // count. Instances start at zero, so channel 5 is instance 4. A failed check prints the
    // parameter's name, since the line alone would not tell which call was wrong.
    static const params::Record& At(const char* name, std::uint32_t instance) {
        const params::Record* r = params::SetupModule().FindByName(name);
        EXPECT_NE(r, nullptr) << name;
        EXPECT_LT(instance, r->instances) << name;
        return *r;
    }
    // Points into the manager's own record and owns nothing. Copies of this class see the same
    // bytes, and none may be used once the manager is gone.
    std::uint8_t* data;
};

// Gives each test a manager that has been through Init but has an all-zero applied setup, so a
// test sets just the parameters it is about.
class SetupCheckTest : public MainControlTest {
protected:
    void SetUp() override {
        MainControlTest::SetUp();
        Construct();
        manager->Init(0);  // on the test's thread: no chart runs
        // Has to follow Init: clearing earlier would let Init's own work on the setup show up in
        // the tests. With the record at zero, every channel is off and every group slot is empty.
        std::memset(manager->GetSetupData(), 0, CMainControlSysMgr::kSetupSize);
    }
    // A fresh view on the live record, not a snapshot: what ValidateSetup or ApplySetup changes is
    // visible through a view taken before the call.
    SetupValues setup() { return SetupValues(manager->GetSetupData()); }
};

// ---- ValidateSetup ------------------------------------------------------------------------

struct ValidateCase {
    // Becomes the test's name through the generator at the end of the suite, so it must be unique
    // there and made of letters and digits.
    const char* name;
    // Sets both the equipment and the record before the check runs. In digits, entries 0 to 4 are
    // slots 1 to 5, with 1 for an analog and 2 for a digital card; entry 5 is the power supply's
    // inputs and entry 6 the fieldbus.
    std::function<void(TestParts&, SetupValues&)> prepare;
    std::function<void(const SetupValues&)> check;
};

class ValidateSetupTest : public SetupCheckTest, public ::testing::WithParamInterface<ValidateCase> {};

TEST_P(ValidateSetupTest, CorrectsTheRecord) {
    const ValidateCase& c = GetParam();
    SetupValues s = setup();
    c.prepare(parts, s);
    // The equipment was changed after Init, yet it counts here, because the check updates the card
    // configuration itself before it judges the channels.
    manager->ValidateSetup();
    c.check(s);
}

// Shared by two cases that differ in the fieldbus entry alone, so their different results for
// channel 1 come from the fieldbus. Channels 1 and 2 belong to the empty slot 1.
void AnalogCardInSlot2WithChannels(TestParts& p, SetupValues& s) {
    p.digits[1] = 1;  // slot 2: analog card, channels 5 to 8
    s.Put("A_SIGNAL", 0, 7);
    s.Put("A_SIGRNG", 0, 38);  // fieldbus-fed
    s.Put("A_SIGNAL", 1, 1);
    s.Put("A_SIGRNG", 1, 1);
    s.Put("A_INTEGR", 1, 1);
    // Slot n carries channels 4 * (n - 1) + 1 to 4 * n. For slot 2 that is 5 to 8, or instances 4
    // to 7.
    for (std::uint32_t c = 4; c < 8; ++c) s.Put("A_SIGNAL", c, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValidateSetupTest,
    ::testing::Values(ValidateCase{"FieldbusKeepsFedChannels",
                                   [](TestParts& p, SetupValues& s) {
                                       AnalogCardInSlot2WithChannels(p, s);
                                       p.digits[6] = 1;
                                   },
                                   [](const SetupValues& s) {
                                       EXPECT_EQ(s.Get("A_SIGNAL", 0), 7u);
                                       EXPECT_EQ(s.Get("A_SIGRNG", 0), 38u);
                                       // Channel 2 has an ordinary signal and no card. It loses
                                       // its signal, range and integration together, so no setting
                                       // of a removed channel stays behind.
                                       EXPECT_EQ(s.Get("A_SIGNAL", 1), 0u);
                                       EXPECT_EQ(s.Get("A_SIGRNG", 1), 0u);
                                       EXPECT_EQ(s.Get("A_INTEGR", 1), 0u);
                                       for (std::uint32_t c = 4; c < 8; ++c) EXPECT_EQ(s.Get("A_SIGNAL", c), 2u);
                                   }},
                      ValidateCase{"WithoutFieldbusMissingCardsLoseEveryChannel", AnalogCardInSlot2WithChannels,
                                   [](const SetupValues& s) {
                                       // Without the fieldbus even channel 1, which the case above
                                       // keeps, is switched off.
                                       for (std::uint32_t c = 0; c < 4; ++c) EXPECT_EQ(s.Get("A_SIGNAL", c), 0u) << c;
                                       for (std::uint32_t c = 4; c < 8; ++c) EXPECT_EQ(s.Get("A_SIGNAL", c), 2u) << c;
                                   }},
                      ValidateCase{"DigitalCardInSlot5",
                                   [](TestParts& p, SetupValues& s) {
                                       p.digits[4] = 2;
                                       p.digits[6] = 1;
                                       // Slot 5 takes either kind of card. With the digital one
                                       // fitted, channels 17 to 20 have no card, while the digital
                                       // inputs from instance 6 on do.
                                       s.Put("A_SIGNAL", 16, 1);  // channel 17: on the missing analog card
                                       s.Put("D_FKT", 7, 3);
                                   },
                                   [](const SetupValues& s) {
                                       EXPECT_EQ(s.Get("A_SIGNAL", 16), 0u);
                                       EXPECT_EQ(s.Get("D_FKT", 7), 3u);
                                   }},
                      ValidateCase{"AnalogCardInSlot5RemovesTheDigitalInputs",
                                   [](TestParts& p, SetupValues& s) {
                                       p.digits[4] = 1;
                                       // The fieldbus is present to show that it does not save
                                       // input 6 when an analog card sits in slot 5, even with
                                       // function 7, which survives in an empty slot.
                                       p.digits[6] = 1;
                                       s.Put("D_FKT", 6, 7);
                                       s.Put("D_FKT", 0, 2);
                                   },
                                   [](const SetupValues& s) {
                                       EXPECT_EQ(s.Get("D_FKT", 6), 0u);
                                       // Instance 0 lies outside slot 5's inputs, so the card
                                       // fitted there does not affect it.
                                       EXPECT_EQ(s.Get("D_FKT", 0), 2u);
                                   }},
                      ValidateCase{"EmptySlot5KeepsFieldbusInputsOnly",
                                   [](TestParts& p, SetupValues& s) {
                                       p.digits[6] = 1;
                                       s.Put("D_FKT", 6, 7);
                                       s.Put("D_FKT", 7, 2);
                                   },
                                   [](const SetupValues& s) {
                                       // Both inputs lack a card. Function 7 is the one fed by the
                                       // fieldbus and stays; function 2 needs a real input and
                                       // goes.
                                       EXPECT_EQ(s.Get("D_FKT", 6), 7u);
                                       EXPECT_EQ(s.Get("D_FKT", 7), 0u);
                                   }},
                      ValidateCase{"DefaultChannelOnTheFirstAnalogCard",
                                   [](TestParts& p, SetupValues&) { p.digits[2] = 1; },
                                   [](const SetupValues& s) {
                                       // The record starts with no channel on, so the check
                                       // switches one on itself: the first of the first analog
                                       // card, instance 4 * (3 - 1) = 8. It also enters the
                                       // channel in the first blue group slot, as number 9.
                                       EXPECT_EQ(s.Get("A_SIGNAL", 8), 1u);  // channel 9, slot 3
                                       EXPECT_EQ(s.Get("A_SIGRNG", 8), 1u);
                                       EXPECT_EQ(s.Get("GRPBLUE", 0), 9u);
                                   }},
                      ValidateCase{"DefaultInputOfTheDigitalCard", [](TestParts& p, SetupValues&) { p.digits[4] = 2; },
                                   [](const SetupValues& s) {
                                       EXPECT_EQ(s.Get("D_FKT", 6), 2u);
                                       // Group slots hold a channel number across all kinds.
                                       // Analog channels count from 1 and digital inputs from 41,
                                       // so input instance 6 is 41 + 6 = 47.
                                       EXPECT_EQ(s.Get("GRPBLUE", 0), 47u);
                                       EXPECT_EQ(s.Get("GRP_S1MD", 0),
                                                 1u);  // the slot's mode checked against its channel
                                   }},
                      ValidateCase{"DefaultInputOfThePowerSupply",
                                   [](TestParts& p, SetupValues&) {
                                       p.digits[4] = 2;
                                       p.digits[5] = 1;
                                   },
                                   [](const SetupValues& s) {
                                       EXPECT_EQ(s.Get("D_FKT", 0), 2u);
                                       // With both sources present the power supply's inputs come
                                       // first, and a single default is set: the card's input
                                       // stays off.
                                       EXPECT_EQ(s.Get("D_FKT", 6), 0u);
                                       EXPECT_EQ(s.Get("GRPBLUE", 0), 41u);
                                   }},
                      ValidateCase{"DefaultFieldbusChannel", [](TestParts& p, SetupValues&) { p.digits[6] = 1; },
                                   [](const SetupValues& s) {
                                       // No analog card is fitted, so the fieldbus alone is enough
                                       // to make channel 1 the default.
                                       EXPECT_EQ(s.Get("A_SIGNAL", 0), 1u);
                                       EXPECT_EQ(s.Get("GRPBLUE", 0), 1u);
                                   }},
                      ValidateCase{"NoEquipmentNoDefault", [](TestParts&, SetupValues&) {},
                                   [](const SetupValues& s) {
                                       EXPECT_EQ(s.Get("A_SIGNAL", 0), 0u);
                                       // With nothing that could carry a channel, the group must
                                       // stay empty and not point to a channel that is off.
                                       EXPECT_EQ(s.Get("GRPBLUE", 0), 0u);
                                   }},
                      ValidateCase{"GroupSlotsOfSwitchedOffChannelsEmpty",
                                   [](TestParts& p, SetupValues& s) {
                                       p.digits[0] = 1;
                                       s.Put("A_SIGNAL", 0, 1);
                                       // A slot is judged by the channel it names, not by its own
                                       // position. Math channels follow the digital inputs from
                                       // number 55 on, so 55 is M_FKT instance 0 and 56 is
                                       // instance 1.
                                       s.Put("GRPRED", 2, 3);     // channel 3 is off
                                       s.Put("GRPBLACK", 0, 55);  // math channel 1 is on
                                       s.Put("GRPBLACK", 1, 56);  // math channel 2 is off
                                       s.Put("M_FKT", 0, 1);
                                       s.PutText("M_FORMEL", 0, "A1*2");
                                   },
                                   [](const SetupValues& s) {
                                       EXPECT_EQ(s.Get("GRPRED", 2), 0u);
                                       EXPECT_EQ(s.Get("GRPBLACK", 0), 55u);
                                       EXPECT_EQ(s.Get("GRPBLACK", 1), 0u);
                                       EXPECT_EQ(s.Get("GRPBLUE", 0), 0u);  // a slot still holds a channel
                                   }},
                      ValidateCase{"BlankFormulasSwitchTheirChannelOff",
                                   [](TestParts&, SetupValues& s) {
                                       s.Put("M_FKT", 2, 1);
                                       // Four spaces are not an empty string, so this shows that
                                       // the formula is trimmed before it is tested for being
                                       // blank.
                                       s.PutText("M_FORMEL", 2, "    ");
                                       s.Put("M_FKT", 3, 1);
                                       s.PutText("M_FORMEL", 3, "  A1 + 2 ");
                                   },
                                   [](const SetupValues& s) {
                                       EXPECT_EQ(s.Get("M_FKT", 2), 0u);
                                       EXPECT_EQ(s.Get("M_FKT", 3), 1u);
                                       // Spaces at both ends go, those inside the formula stay,
                                       // and the trimmed text is written back to the record.
                                       EXPECT_EQ(s.GetText("M_FORMEL", 3), "A1 + 2");
                                       // All group slots were empty and math channel 4 is the one
                                       // channel on, so it becomes the default entry: 55 + 3 = 58.
                                       EXPECT_EQ(s.Get("GRPBLUE", 0), 58u);
                                   }},
                      ValidateCase{"ApplicationCodeZeroHasNoMathChannels",
                                   [](TestParts& p, SetupValues& s) {
                                       // The formula is valid, so the application code is the sole
                                       // reason for the channel to be switched off.
                                       p.applicationCode = 0;
                                       s.Put("M_FKT", 0, 1);
                                       s.PutText("M_FORMEL", 0, "1");
                                   },
                                   [](const SetupValues& s) { EXPECT_EQ(s.Get("M_FKT", 0), 0u); }},
                      ValidateCase{"SoftKeysNeedTheirFeature",
                                   [](TestParts& p, SetupValues& s) {
                                       p.applicationCode = 3;
                                       s.Put("APP_SK1", 0, 2);   // printout: application 3
                                       s.Put("APP_SK2", 0, 12);  // analyses: ANALYSE4 on
                                       s.Put("APP_SK3", 0, 6);   // log on: needs SC_GUARD 2
                                       s.Put("ANALYSE4", 0, 1);
                                   },
                                   [](const SetupValues& s) {
                                       EXPECT_EQ(s.Get("APP_SK1"), 2u);
                                       EXPECT_EQ(s.Get("APP_SK2"), 12u);
                                       EXPECT_EQ(s.Get("APP_SK3"), 0u);
                                   }},
                      ValidateCase{"SoftKeysWithoutTheirFeature",
                                   [](TestParts&, SetupValues& s) {
                                       s.Put("APP_SK1", 0, 3);
                                       s.Put("APP_SK2", 0, 12);
                                       s.Put("APP_SK3", 0, 7);
                                       // This feature is on, so key 3 keeps its entry while the
                                       // other two are cleared: each key is checked for itself.
                                       s.Put("SC_GUARD", 0, 2);
                                   },
                                   [](const SetupValues& s) {
                                       EXPECT_EQ(s.Get("APP_SK1"), 0u);
                                       EXPECT_EQ(s.Get("APP_SK2"), 0u);
                                       EXPECT_EQ(s.Get("APP_SK3"), 7u);
                                   }},
                      ValidateCase{"EveryValueOutsideItsList",
                                   [](TestParts& p, SetupValues& s) {
                                       p.digits[0] = 1;
                                       p.digits[7] = 0;  // no Ethernet: no web server
                                       s.Put("LANGUAGE", 0, 99);
                                       s.PutBytes("SUBNET", {255, 0, 255, 0});
                                       s.Put("MEM_FMT", 0, 2);
                                       s.Put("WEB_ON", 0, 1);
                                       s.Put("WEB_ACC", 0, 1);
                                       s.Put("A_SIGNAL", 0, 1);
                                       s.Put("A_SIGNAL", 20, 1);  // channel 21: no card carries it, nothing clears it
                                       s.Put("A_SIGNAL", 12, 4);  // channel 13: slot 4 is empty
                                   },
                                   [](const SetupValues& s) {
                                       EXPECT_EQ(s.Get("LANGUAGE"), 2u);
                                       EXPECT_EQ(s.GetBytes("SUBNET"), (std::vector<std::uint8_t>{255, 255, 255, 0}));
                                       EXPECT_EQ(s.Get("MEM_FMT"), 0u);
                                       EXPECT_EQ(s.Get("WEB_ON"), 0u);
                                       EXPECT_EQ(s.Get("WEB_ACC"), 0u);
                                       EXPECT_EQ(s.Get("A_SIGNAL", 0), 1u);
                                       EXPECT_EQ(s.Get("A_SIGNAL", 12), 0u);
                                       // Channel 1 is on and no slot held anything, so it takes
                                       // the first blue slot.
                                       EXPECT_EQ(s.Get("GRPBLUE", 0), 1u);
                                   }},
                      ValidateCase{"ValidLanguageAndRingMemory",
                                   [](TestParts& p, SetupValues& s) {
                                       p.digits[7] = 1;
                                       s.Put("LANGUAGE", 0, 13);
                                       s.Put("MEM_MODE", 0, 1);
                                       // In ring mode the memory does not stop when full, so the
                                       // warning level and the relay for it are reset to 0
                                       // although they were set.
                                       s.Put("MEM_WARN", 0, 80);
                                       s.Put("RLY_FULL", 0, 3);
                                       s.Put("WEB_ON", 0, 1);
                                       s.PutBytes("SUBNET", {255, 255, 0, 0});
                                   },
                                   [](const SetupValues& s) {
                                       EXPECT_EQ(s.Get("LANGUAGE"), 13u);
                                       EXPECT_EQ(s.Get("MEM_WARN"), 0u);
                                       EXPECT_EQ(s.Get("RLY_FULL"), 0u);
                                       EXPECT_EQ(s.Get("WEB_ON"), 1u);
                                       EXPECT_EQ(s.GetBytes("SUBNET"), (std::vector<std::uint8_t>{255, 255, 0, 0}));
                                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// MEM_FMT exists twice: in the manager's applied setup, which is zero here, and in the setup
// module's working record. Setting only the second shows which of them decides.
TEST_F(SetupCheckTest, TheWorkingRecordsMemoryFormatForcesStackMemory) {
    SetupValues s = setup();
    s.Put("MEM_MODE", 0, 1);
    {
        // The block ends the lock before ValidateSetup is called, so the check does not run with
        // the test holding it.
        auto lock = params::LockSetup();
        params::ValueRecord& working = params::StateOf(params::SetupModule())->record;
        working.Preset(*params::SetupModule().FindByName("MEM_FMT"), 0, 1);
    }
    manager->ValidateSetup();
    {
        auto lock = params::LockSetup();
        params::ValueRecord& working = params::StateOf(params::SetupModule())->record;
        // The working record belongs to the module and not to this manager, so the value is put
        // back for the tests that follow.
        working.Preset(*params::SetupModule().FindByName("MEM_FMT"), 0, 0);
    }
    EXPECT_EQ(s.Get("MEM_MODE"), 0u);
    EXPECT_EQ(parts.calls.Count("UpdateCardConfiguration"), 2u);  // Init and this check
}

// ---- ApplySetup, InitDevices ----------------------------------------------------------------

TEST_F(SetupCheckTest, ApplySetupHandsOnTheSaverAndLoginSettings) {
    SetupValues s = setup();
    s.Put("MODE_LCD", 0, 1);
    // The hour is in byte 0 and the minute in byte 2. 6:30 must arrive as 6 * 3600 + 30 * 60 =
    // 23400 seconds of the day.
    s.PutBytes("LCD_ON", {6, 0, 30, 0});    // 6:30
    s.PutBytes("LCD_OFF", {22, 0, 15, 0});  // 22:15
    s.Put("SCRMODE", 0, 1);
    s.Put("SC_GUARD", 0, 2);
    s.Put("SC_ADMIN", 0, 1);
    s.PutBytes("SC_IP", {192, 168, 1, 20});
    s.Put("SC_PORT", 0, 8123);
    manager->ApplySetup();
    auto saver = manager->GetSaverState();
    EXPECT_EQ(saver.mode, 1u);
    // 255 means that no digital input controls the display, since instances start at 0.
    EXPECT_EQ(saver.input, 255);
    EXPECT_EQ(saver.onSeconds, 6 * 3600u + 30 * 60u);
    EXPECT_EQ(saver.offSeconds, 22 * 3600u + 15 * 60u);
    // The flag is the reverse of SCRMODE: 1 gives 0 here, and 0 gives 1 in the second half.
    EXPECT_EQ(saver.wakeOnAlarm, 0);
    EXPECT_EQ(saver.armed, 1);
    EXPECT_EQ(parts.lastUserSettings.active, 1);
    EXPECT_EQ(parts.lastUserSettings.externalMode, 1);
    const std::uint8_t address[4] = {192, 168, 1, 20};
    // Compares the bytes in memory, so the address must be handed on in the order of the setup and
    // not turned into a number.
    EXPECT_EQ(std::memcmp(&parts.lastUserSettings.address, address, 4), 0);
    EXPECT_EQ(parts.lastUserSettings.port, 8123);
    EXPECT_EQ(parts.users->calls.Count("ApplySettings(active 1)"), 1u);

    // A digital input that controls the display takes over.
    s.Put("D_FKT", 2, 1);
    s.Put("D_CTRL", 2, 1);
    s.Put("SCRMODE", 0, 0);
    manager->ApplySetup();
    saver = manager->GetSaverState();
    // MODE_LCD is still 1; the input overrides it with mode 5 and its zero-based instance, 2.
    EXPECT_EQ(saver.mode, 5u);
    EXPECT_EQ(saver.input, 2);
    EXPECT_EQ(saver.wakeOnAlarm, 1);
}

// The setup's NZ values become the end of summer time and its SZ values the start. The two sets
// differ in month and time, so a swap would fail the test.
TEST_F(SetupCheckTest, InitDevicesHandsTheClockTheSummerTimeRules) {
    SetupValues s = setup();
    s.Put("SZNZ_MOD", 0, 1);
    s.Put("SZNZ_REG", 0, 3);
    s.Put("NZ_DAY", 0, 4);
    s.Put("NZ_DOW", 0, 0);
    s.Put("NZ_MONTH", 0, 9);
    s.PutBytes("NZ_TIME", {3, 0, 0, 0});
    s.Put("SZ_DAY", 0, 4);
    s.Put("SZ_DOW", 0, 0);
    s.Put("SZ_MONTH", 0, 2);
    s.PutBytes("SZ_TIME", {2, 0, 30, 0});
    manager->InitDevices();
    const TSummerTimeSettings& t = parts.lastSummerTime;
    EXPECT_EQ(t.mode, 1u);
    EXPECT_EQ(t.region, 3u);
    // The order is day, weekday, month, hour, minute. The first three pass unchanged; the time
    // comes from bytes 0 and 2, so {2, 0, 30, 0} gives 2 and 30.
    EXPECT_EQ((std::vector<std::uint16_t>(t.end, t.end + 5)), (std::vector<std::uint16_t>{4, 0, 9, 3, 0}));
    EXPECT_EQ((std::vector<std::uint16_t>(t.start, t.start + 5)), (std::vector<std::uint16_t>{4, 0, 2, 2, 30}));
}

// ---- SetFormatGlobals ------------------------------------------------------------------------

struct FormatCase {
    std::uint32_t language, date, time, decimal;
    // The display and the event log have languages of their own, which can differ: setup language
    // 13 gives 4 for the display and 2 for the log.
    std::uint8_t displayLanguage, eventLanguage;
    const char16_t* datePattern;
    const char16_t* shortTime;
    const char16_t* longTime;
    char decimalSign;
};

class FormatTest : public SetupCheckTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatTest, EveryModuleCarriesTheSameBlock) {
    const FormatCase& c = GetParam();
    SetupValues s = setup();
    s.Put("LANGUAGE", 0, c.language);
    s.Put("F_DATE", 0, c.date);
    s.Put("F_TIME", 0, c.time);
    s.Put("FMT_DEZI", 0, c.decimal);
    // The two codes differ so that a mix-up of release and set point code shows.
    s.Put("REL_CODE", 0, 1234);
    s.Put("GW_CODE", 0, 4321);
    manager->SetFormatGlobals();
    // Taken after SetFormatGlobals has returned, and held while the modules' shared format blocks
    // are read.
    auto lock = params::LockSetup();
    for (const params::ModuleDesc* module : {&params::MainMenuModule(), &params::OperatingMenuModule(),
                                             &params::UserManagementModule(), &params::CalibrationModule()}) {
        const params::ModuleFormat& f = params::StateOf(*module)->format;
        EXPECT_EQ(f.language, c.displayLanguage) << module->name;
        EXPECT_EQ(f.logLanguage, c.eventLanguage) << module->name;
        EXPECT_EQ(f.releaseCode, 1234) << module->name;
        EXPECT_EQ(f.setPointCode, 4321) << module->name;
        EXPECT_EQ(f.decimalSeparator, c.decimalSign) << module->name;
        // Both sides are compared as text, character by character, not as pointers.
        EXPECT_EQ(std::u16string(f.datePattern), c.datePattern) << module->name;
        EXPECT_EQ(std::u16string(f.shortTimePattern), c.shortTime) << module->name;
        EXPECT_EQ(std::u16string(f.longTimePattern), c.longTime) << module->name;
    }
    // The manager's own texts follow the block.
    EXPECT_EQ(manager->Parts().formatBlock[0], c.displayLanguage);
    // The first two entries of the manager's own block are the display language and the event
    // language.
    EXPECT_EQ(manager->Parts().formatBlock[1], c.eventLanguage);
}

// No name generator is given, so the cases are numbered in this order; a new one at the end leaves
// the numbers of the others unchanged.
INSTANTIATE_TEST_SUITE_P(
    Formats, FormatTest,
    ::testing::Values(FormatCase{0, 0, 0, 0, 0, 0, u"DD.MM.YYYY", u"HH:NN", u"HH:NN:SS", ','},
                      FormatCase{8, 2, 1, 1, 2, 2, u"YYYY-MM-DD", u"HH:NN AMPM", u"HH:NN:SS AMPM", '.'},
                      FormatCase{13, 1, 0, 1, 4, 2, u"MM/DD/YYYY", u"HH:NN", u"HH:NN:SS", '.'},
                      // Outside their lists: LANGUAGE falls back to English, the others to their first entry.
                      FormatCase{2, 7, 5, 9, 2, 2, u"DD.MM.YYYY", u"HH:NN", u"HH:NN:SS", ','},
                      FormatCase{99, 6, 2, 2, 2, 2, u"DD.MM.YYYY", u"HH:NN", u"HH:NN:SS", ','},
                      // The short forms of the date list.
                      FormatCase{0, 3, 0, 0, 0, 0, u"DD.MM.YY", u"HH:NN", u"HH:NN:SS", ','},
                      FormatCase{0, 5, 1, 0, 0, 0, u"YY-MM-DD", u"HH:NN AMPM", u"HH:NN:SS AMPM", ','}));

}  // namespace
