// The system settings of the setup: language and formats, temperature unit,
// device tag and factory reset, the relay lists and their usage check, the
// shared lists and direct access, date and time, security and
// communication, batch, signal analysis, memory, messages and screen saver.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "HandlerFixture.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/parameters/AnalysisSettings.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/RelayUsage.hpp"
#include "firmware/parameters/SharedLists.hpp"
#include "support/FakeCommunication.hpp"
#include "support/FakeMeasurement.hpp"

namespace {

using namespace vt::params;
using params_test::gPosted;
using params_test::HandlerFixture;

// The measurement's analysis resets, as the handler queues them onto the
// engine's thread; a reset on the caller's thread is one too many.
class ResetRecordingMeasurement : public FakeMeasurement {
public:
    // Each entry is one queued call as (what, bothSets), in call order, so a test can compare the
    // whole sequence at once.
    std::vector<std::pair<std::uint16_t, std::uint8_t>> resets;
    int direct = 0;
    void QueueResetAnalysis(std::uint16_t what, std::uint8_t bothSets) override { resets.emplace_back(what, bothSets); }
    void ResetAnalysis(std::uint16_t, std::uint8_t) override { ++direct; }
};

// Copies the message out of the shared usage buffer, because the next relay check overwrites that
// buffer.
std::u16string UsageText() { return std::u16string(GuiText(kEnglish, kUsageBufferTextId)); }

// These 56 units open every usage message. The cut cases further down count their line ends from
// here.
constexpr char16_t kHeader[] = u"The selected relay has already been assigned as follows:";

// Puts the setup, both format blocks and the global objects into a known state, and offers two
// ways to change a value. Set(), SetText() and StoreArray() write directly and run no handler,
// while the Edit functions go through validateInput and onChanged. Tests use the first way to
// arrange a state and the second to exercise a handler.
struct SystemFixture : HandlerFixture {
    FakeCommunication communication;
    ResetRecordingMeasurement measurement;

    // Table-driven tests call this again for each row, because gtest runs it just once per test.
    // Whatever one row could leave behind for the next has to be reset here.
    void SetUp() override {
        HandlerFixture::SetUp();
        auto lock = LockSetup();
        options.SetCards(1, 1, 0, 0, 0, 0, 0, 1, 3);
        UpdateCardConfiguration();
        // Handlers write the math editor's format block as well as the setup's, so it is cleared
        // too. Otherwise a value from an earlier test could satisfy a comparison.
        StateOf(MathEditorModule())->format = ModuleFormat{};
        SetDateTimeChanged(false);
        SetAnalysisResetDone(false);
        // Measurement and communication start out detached. A test that needs one attaches the
        // fixture's fake itself.
        SetHandlerMeasurement(nullptr);
        SetCommunicationObject(nullptr);
        // An empty buffer lets a test tell "no message" from a message that an earlier check left.
        std::fill(UsageBuffer().begin(), UsageBuffer().end(), u'\0');
    }
    // The global pointers may refer to members of this fixture, so they are withdrawn before the
    // fixture is destroyed.
    void TearDown() override {
        SetHandlerMeasurement(nullptr);
        SetCommunicationObject(nullptr);
        HandlerFixture::TearDown();
    }

    // Varies just the three card settings that the tests care about and keeps the others as
    // SetUp() has them. UpdateCardConfiguration() has to follow SetCards(), as it does there.
    void Cards(std::uint8_t slot5, std::uint8_t comm, std::uint16_t application) {
        options.SetCards(1, 1, 0, 0, slot5, 0, 0, comm, application);
        UpdateCardConfiguration();
    }
    // The value comes before the instance here, so Set("A_SIGNAL", 3, 0) stores 3 for the first
    // channel. A failed ASSERT leaves only this helper, and the test itself goes on.
    void Set(const char* name, std::uint32_t value, std::uint32_t instance = 0) {
        ASSERT_EQ(setup.WriteUnsigned(Param(name), instance, value), ParamStatus::Ok) << name;
    }
    std::uint32_t Get(const char* name, std::uint32_t instance = 0) {
        return setup.ReadUnsigned(Param(name), instance);
    }
    void SetText(const char* name, std::u16string_view text, std::uint32_t instance = 0) {
        ASSERT_EQ(setup.WriteText(Param(name), instance, text), ParamStatus::Ok) << name;
    }
    // Reads a multi-unit parameter such as a date or time as 16-bit units. The bytes are copied
    // with memcpy because the stored bytes need not be aligned for 16-bit access.
    std::vector<std::uint16_t> Units(const char* name) {
        const auto bytes = setup.Read(Param(name), 0);
        std::vector<std::uint16_t> units(bytes.size() / 2);
        std::memcpy(units.data(), bytes.data(), units.size() * 2);
        return units;
    }
    std::vector<std::uint8_t> Octets(const char* name) {
        const auto bytes = setup.Read(Param(name), 0);
        std::vector<std::uint8_t> octets(bytes.size());
        std::memcpy(octets.data(), bytes.data(), bytes.size());
        return octets;
    }

    // An edit as the menu makes it: the entered bytes are checked, stored,
    // and the record is told. Answers the check's refusal or OnChanged's result.
    int EditBytes(const char* name, std::span<const std::byte> bytes, std::uint16_t instance = 0) {
        const ParamHandlers& h = Handlers(name);
        // A record without a check accepts every entry, just as one without onChanged counts as
        // answering 1 below.
        if (h.validateInput != nullptr) {
            const std::uint16_t answer = h.validateInput(instance, bytes.data());
            // Any answer but 1 is a refusal and returns before the write, so a refused entry
            // leaves the stored value as it was.
            if (answer != 1) return answer;
        }
        EXPECT_EQ(setup.Write(Param(name), instance, bytes), ParamStatus::Ok) << name;
        return h.onChanged != nullptr ? h.onChanged(instance) : 1;
    }
    template <typename T, std::size_t N>
    int EditArray(const char* name, std::array<T, N> value) {
        // The check receives only a pointer and no length, so the array must have the size of the
        // parameter: three units for a date, two for a time.
        return EditBytes(name, std::as_bytes(std::span(value)));
    }
    // Stores an array without its check or onChanged, for states that a test wants to start from.
    template <typename T, std::size_t N>
    void StoreArray(const char* name, std::array<T, N> value) {
        ASSERT_EQ(setup.Write(Param(name), 0, std::as_bytes(std::span(value))), ParamStatus::Ok) << name;
    }
    int Edit(const char* name, std::uint32_t value, std::uint16_t instance = 0) {
        // The buffer takes the width of the record, and memcpy fills it with the leading bytes of
        // the value, which are the low ones on a little-endian host. A one-byte parameter edited
        // to 7 gets the single byte 7. The width must not exceed the four bytes of the value.
        std::vector<std::byte> bytes(Param(name).width);
        std::memcpy(bytes.data(), &value, bytes.size());
        return EditBytes(name, bytes, instance);
    }
    int EditText(const char* name, std::u16string_view text) {
        // The check sees a zero-filled entry field of fixed size. At most kEnteredTextUnits - 1
        // units are copied into it, so a terminator remains even when the text is too long.
        char16_t entered[kEnteredTextUnits] = {};
        std::copy_n(text.data(), std::min(text.size(), kEnteredTextUnits - 1), entered);
        const ParamHandlers& h = Handlers(name);
        if (h.validateInput != nullptr) {
            const std::uint16_t answer = h.validateInput(0, entered);
            if (answer != 1) return answer;
        }
        setup.WriteText(Param(name), 0, text);
        return h.onChanged != nullptr ? h.onChanged(0) : 1;
    }

    // The line mode of a parameter or node line at an access level.
    std::uint16_t Mode(const char* name, std::uint16_t instance = 0, std::uint8_t level = 2) {
        // Searches all records by name instead of using Param(), so that nodes such as M_DATE are
        // found too. The default level 2 is the one most tests look at, and no access grants are
        // given.
        const ModuleDesc& m = SetupModule();
        for (const Record& r : m.records)
            if (r.Name() == name) return LineMode(m, {&r, instance, 0}, level, AccessGrants{});
        ADD_FAILURE() << name;
        // 99 is a value that no test expects, so an unknown name fails the comparison as well.
        return 99;
    }
    // The offered entries of a list, and the text each shows.
    std::vector<std::uint16_t> Offered(const char* name, std::uint16_t instance = 0) {
        // Keeps the order of the list and asks the handler about each value. Without a handler
        // every entry counts as offered, and without a list the result is empty.
        const ListDesc* list = SetupModule().ListOf(Param(name));
        const ParamHandlers* h = ParamHandlersOf(SetupModule(), Param(name));
        std::vector<std::uint16_t> offered;
        for (std::uint16_t p = 0; list != nullptr && p < list->count; ++p)
            if (h == nullptr || h->isEntryAllowed == nullptr || h->isEntryAllowed(instance, list->values[p]) == 1)
                offered.push_back(list->values[p]);
        return offered;
    }
    std::u16string Entry(const char* name, std::uint16_t value, std::uint16_t instance = 0) {
        // A handler's text wins if it isn't null or empty, and otherwise the list supplies its
        // own. A value that isn't in the list has index -1 and then shows the text of entry 0. The
        // result is a copy, so it outlives the local buffer.
        const ListDesc* list = SetupModule().ListOf(Param(name));
        const ParamHandlers* h = ParamHandlersOf(SetupModule(), Param(name));
        char16_t buffer[kEntryTextCapacity] = {};
        const char16_t* text = h != nullptr && h->getEntryText != nullptr
                                   ? h->getEntryText(instance, value, kEntryTextCapacity, buffer)
                                   : nullptr;
        if (text != nullptr && text[0] != u'\0') return text;
        const std::int16_t p = list != nullptr ? list->IndexOf(value) : -1;
        return std::u16string(list->EntryText(SetupLanguage(), p < 0 ? 0 : static_cast<std::uint16_t>(p)));
    }
    std::u16string LineTitleOf(const char* name, std::uint16_t instance = 0) {
        char16_t buffer[64];
        return std::u16string(LineTitle(SetupModule(), {&Param(name), instance, 0}, SetupLanguage(), buffer));
    }
    // Any record by name: text lines and nodes are in no index.
    const Record* RecordNamed(const char* name) {
        for (const Record& r : SetupModule().records)
            if (r.Name() == name) return &r;
        ADD_FAILURE() << name;
        return nullptr;
    }
    // What the line's ComputeValue gives when the line is drawn.
    std::u16string ShownTitle(const char* name, std::uint16_t instance = 0) {
        // Drawing can store values as well as give a title: SZ_INFO computes the changeover dates
        // and ACT_DATE reads the clock. Several tests therefore call this for its effect and
        // ignore the text. A null title comes back as an empty string.
        char16_t buffer[64] = {};
        const Record* r = RecordNamed(name);
        const ParamHandlers* h = r != nullptr ? ParamHandlersOf(SetupModule(), *r) : nullptr;
        const char16_t* t =
            h != nullptr && h->computeValue != nullptr ? h->computeValue(instance, 25, buffer) : nullptr;
        return t != nullptr ? t : u"";
    }
};

// ---- Language, formats, device tag, factory reset ------------------------------------

TEST_F(SystemFixture, LanguageFillsTheSetupAndMathEditorBlocks) {
    struct Case {
        std::uint32_t value;
        Language language, logLanguage;
    };
    // A stored value without a device language shows English.
    for (const Case& c :
         {Case{0, 0, 0}, Case{7, 1, 2}, Case{8, 2, 2}, Case{10, 3, 2}, Case{13, 4, 2}, Case{2, 2, 2}, Case{24, 2, 2}}) {
        // Each value is edited and then looked up in both blocks. Value 7 gives language 1 but log
        // language 2, and in these cases just value 0 keeps its own language for the log.
        EXPECT_EQ(Edit("LANGUAGE", c.value), 1);
        for (const ModuleFormat* f : {&SetupFormat(), &MathEditorFormat()}) {
            EXPECT_EQ(f->language, c.language) << c.value;
            EXPECT_EQ(f->logLanguage, c.logLanguage) << c.value;
        }
    }
    // The values 2 and 24 from the table above can be stored, but the list doesn't offer them.
    EXPECT_EQ(Offered("LANGUAGE"), (std::vector<std::uint16_t>{0, 7, 8, 10, 13}));
    // Each name is written in its own language whatever language is set, in the order in which the
    // entries are offered.
    const std::vector<std::u16string> names{u"Deutsch", u"čeština", u"English", u"Polski", u"Русский"};
    std::vector<std::u16string> shown;
    for (std::uint16_t v : Offered("LANGUAGE")) shown.push_back(Entry("LANGUAGE", v));
    EXPECT_EQ(shown, names);
}

TEST_F(SystemFixture, SeparatorAndPatternsReachBothBlocks) {
    EXPECT_EQ(Edit("FMT_DEZI", 1), 1);
    EXPECT_EQ(SetupFormat().decimalSeparator, '.');
    EXPECT_EQ(MathEditorFormat().decimalSeparator, '.');
    EXPECT_EQ(Edit("FMT_DEZI", 7), 1);  // anything but "Point" is a comma
    EXPECT_EQ(MathEditorFormat().decimalSeparator, ',');

    EXPECT_EQ(Edit("F_DATE", 2), 1);
    EXPECT_EQ(Edit("F_TIME", 1), 1);
    for (const ModuleFormat* f : {&SetupFormat(), &MathEditorFormat()}) {
        EXPECT_EQ(std::u16string(f->datePattern), u"YYYY-MM-DD");
        EXPECT_EQ(std::u16string(f->shortTimePattern), u"HH:NN AMPM");
        EXPECT_EQ(std::u16string(f->longTimePattern), u"HH:NN:SS AMPM");
    }
    // Values outside the lists go back to the first entry, marked changed.
    setup.ClearChanged();
    // The edit is accepted with 1 and not refused. The handler itself then writes 0 back, which is
    // why the change mark is checked along with the value.
    EXPECT_EQ(Edit("F_DATE", 9), 1);
    EXPECT_EQ(Get("F_DATE"), 0u);
    EXPECT_EQ(setup.Changed(Param("F_DATE"), 0), 1);
    EXPECT_EQ(Edit("F_TIME", 5), 1);
    EXPECT_EQ(Get("F_TIME"), 0u);
    EXPECT_EQ(std::u16string(MathEditorFormat().datePattern), u"DD.MM.YYYY");
    EXPECT_EQ(std::u16string(MathEditorFormat().shortTimePattern), u"HH:NN");
}

// Needs no fixture, since these functions depend only on their argument. One number is tried as a
// date and as a time format, which are independent: 3 is a two-digit-year date, but as a time
// format it falls back to the 24-hour pattern.
TEST(FormatPatterns, EveryStoredValueReadsAPattern) {
    struct Case {
        std::uint32_t value;
        const char16_t *date, *shortTime, *longTime;
    };
    for (const Case& c :
         {Case{0, u"DD.MM.YYYY", u"HH:NN", u"HH:NN:SS"}, Case{1, u"MM/DD/YYYY", u"HH:NN AMPM", u"HH:NN:SS AMPM"},
          Case{3, u"DD.MM.YY", u"HH:NN", u"HH:NN:SS"}, Case{5, u"YY-MM-DD", u"HH:NN", u"HH:NN:SS"},
          Case{7, u"DD.MM.YYYY", u"HH:NN", u"HH:NN:SS"}, Case{65535, u"DD.MM.YYYY", u"HH:NN", u"HH:NN:SS"}}) {
        EXPECT_EQ(DatePatternOf(c.value), c.date) << c.value;
        EXPECT_EQ(ShortTimePatternOf(c.value), c.shortTime) << c.value;
        EXPECT_EQ(LongTimePatternOf(c.value), c.longTime) << c.value;
    }
}

TEST_F(SystemFixture, DeviceTagAndUnitTagFollowEachOther) {
    // 174 is the refusal and also the number of the text that explains it. The old name is still
    // stored afterwards.
    EXPECT_EQ(EditText("U_NAME", u""), 174);
    EXPECT_EQ(std::u16string(GuiText(kEnglish, 174)), u"Identifier must have at least 1 charact.");
    EXPECT_EQ(Text("U_NAME"), u"Device 1");
    // An edit of either tag is copied to the other. Going once in each direction shows that both
    // handlers do it.
    EXPECT_EQ(EditText("U_NAME", u"B"), 1);
    EXPECT_EQ(Text("UNIT_TAG"), u"B");
    EXPECT_EQ(EditText("UNIT_TAG", u"Boiler house"), 1);
    EXPECT_EQ(Text("U_NAME"), u"Boiler house");
}

TEST_F(SystemFixture, PresetYesLoadsTheFactorySetupAndReportsOnlyTheReset) {
    Set("LANGUAGE", 0);
    // The format block is moved away from English as well, so that the check after the reset
    // proves it was brought back along with the stored LANGUAGE.
    SetupFormat().SetLanguageFromValue(0);
    Set("REL_CODE", 1234);
    EXPECT_EQ(Edit("PRESET", 0), 1);  // "No" changes nothing
    EXPECT_TRUE(Get("REL_CODE") == 1234u);
    EXPECT_EQ(Edit("PRESET", 1), 1);
    // The choice falls back to "No" by itself, so the reset isn't left standing as a setting.
    EXPECT_EQ(Get("PRESET"), 0u);
    EXPECT_EQ(Get("LANGUAGE"), 8u);
    EXPECT_TRUE(Get("REL_CODE") == 0u);
    EXPECT_EQ(SetupFormat().language, kEnglish);
    // The reset changed the language and the code too, yet the log holds one line for the reset
    // and none for the single parameters.
    LogSetupChanges();
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"Setup: Device reset to factory settings"}));
}

// ---- Temperature unit ------------------------------------------------------------------

TEST_F(SystemFixture, TemperatureUnitTurnsTheTemperatureChannels) {
    // The expected limits are the °C range converted. For the Pt100, -200 and 850 °C become -200 *
    // 1.8 + 32 = -328 and 850 * 1.8 + 32 = 1562 °F. For type K, -200 and 1372 °C become 73.2 and
    // 1645.2 K by adding 273.2.
    struct Case {
        std::uint16_t channel;
        std::uint32_t signal, range, unit;
        const char16_t* dim;
        float start, end, comparison;
    };
    // Channel 1 a Pt100, channel 2 a type K thermocouple, channel 3 a current input.
    Set("A_SIGNAL", 3, 0);
    Set("A_SIGRNG", 15, 0);
    Set("A_SIGNAL", 4, 1);
    Set("A_SIGRNG", 29, 1);
    Set("A_SIGNAL", 1, 2);
    Set("A_SIGRNG", 1, 2);
    SetText("A_DIM", u"mA", 2);
    // These three values differ from what the edit is expected to leave (0, 1 and 0), so the first
    // case shows that they are really reset.
    Set("A_MODE", 1, 0);
    Set("A_CONTYP", 0, 0);
    Set("A_TREF", 1, 0);
    for (const Case& c :
         {Case{0, 3, 15, 1, u"°F", -328.0f, 1562.0f, 0.0f}, Case{1, 4, 29, 2, u"K", 73.2f, 1645.2f, 273.2f}}) {
        SCOPED_TRACE(c.channel);
        // The first case leaves °F behind, so each round goes back to °C before the new unit is
        // entered.
        Set("TEMP_DIM", 0);
        (void)Mode("TEMP_DIM");  // the line is drawn: °C is remembered
        // Cleared after the preparation, so the marks checked below can come only from the edit.
        setup.ClearChanged();
        EXPECT_EQ(Edit("TEMP_DIM", c.unit), 1);
        EXPECT_EQ(Text("A_DIM", c.channel), c.dim);
        EXPECT_EQ(Get("A_KOMMA", c.channel), 1u);
        EXPECT_EQ(Get("A_FILTER", c.channel), 10u);
        EXPECT_EQ(Get("A_CONTYP", c.channel), 1u);
        EXPECT_EQ(Get("A_MODE", c.channel), 0u);
        EXPECT_EQ(Get("A_TREF", c.channel), 0u);
        // Lower scale, zoom and offset values take the start of the range, and the upper ones in
        // the next loop take its end.
        for (const char* name : {"A_SCAL_L", "A_ZOOM_L", "A_OFF_L1", "A_OFF_L2"})
            EXPECT_FLOAT_EQ(Number(name, c.channel).value, c.start) << name;
        for (const char* name : {"A_SCAL_H", "A_ZOOM_H", "A_OFF_H1", "A_OFF_H2"})
            EXPECT_FLOAT_EQ(Number(name, c.channel).value, c.end) << name;
        EXPECT_FLOAT_EQ(Number("A_TMPREF", c.channel).value, c.comparison);
        for (const char* name :
             {"A_DIM", "A_KOMMA", "A_CONTYP", "A_MODE", "A_SCAL_L", "A_SCAL_H", "A_ZOOM_L", "A_ZOOM_H", "A_OFF_L1",
              "A_OFF_L2", "A_OFF_H1", "A_OFF_H2", "A_FILTER", "A_TREF", "A_TMPREF"})
            EXPECT_EQ(setup.Changed(Param(name), c.channel), 1) << name;
        // The current channel keeps its unit and scale.
        EXPECT_EQ(Text("A_DIM", 2), u"mA");
        // The absent change mark shows that the current channel wasn't even rewritten with the
        // same numbers.
        EXPECT_EQ(setup.Changed(Param("A_SCAL_H"), 2), 0);
    }
}

TEST_F(SystemFixture, TemperatureUnitComparesWithTheRememberedUnit) {
    Set("A_SIGNAL", 3, 0);
    Set("A_SIGRNG", 15, 0);
    (void)Mode("TEMP_DIM");  // °C remembered
    // The edit also makes °F the remembered unit. That is why the next edit sees a difference
    // although the line isn't drawn in between.
    EXPECT_EQ(Edit("TEMP_DIM", 1), 1);
    EXPECT_EQ(Text("A_DIM"), u"°F");
    // Back to °C on the same line: it differs from the remembered °F.
    EXPECT_EQ(Edit("TEMP_DIM", 0), 1);
    EXPECT_EQ(Text("A_DIM"), u"°C");
    EXPECT_FLOAT_EQ(Number("A_SCAL_H", 0).value, 850.0f);
    // Equal to the remembered unit: the channel is left as it is.
    SetText("A_DIM", u"own");
    EXPECT_EQ(Edit("TEMP_DIM", 0), 1);
    EXPECT_EQ(Text("A_DIM"), u"own");
}

// ---- Relay lists and the usage check ------------------------------------------------

TEST_F(SystemFixture, RelayUsageTable) {
    // One relay setting to check, with the state to arrange first. The arrange functions capture
    // nothing, so they fit a plain function pointer and receive the fixture as their argument. The
    // message holds the header and then "- title: line (number / instance)" for each other user.
    struct Row {
        const char* what;
        void (*arrange)(SystemFixture&);
        const char* edited;
        std::uint16_t instance;
        std::uint16_t relay;
        int answer;
        std::u16string message;
    };
    const std::u16string header = kHeader;
    const std::vector<Row> rows{
        {"device fault beside device operational", [](SystemFixture& f) { f.Set("SERUNITM", 3); }, "SERERR", 0, 3, 999,
         header + u"\r- System: Device operational (10030 / 0)"},
        {"not used", [](SystemFixture& f) { f.Set("SERUNITM", 0); }, "SERERR", 0, 0, 1, u""},
        {"a channel's fault relay",
         [](SystemFixture& f) {
             f.SetText("A_CHNAME", u"Boiler", 2);
             f.Set("A_RELERR", 2, 2);
             // The channel needs a signal besides its relay to count as a user. The next row sets
             // A_SIGNAL to 0 with the relay still stored, and the check finds nothing.
             f.Set("A_SIGNAL", 1, 2);
         },
         "RLY_FULL", 0, 2, 999, header + u"\r- Boiler: Fault switches (25000 / 2)"},
        {"the same channel switched off",
         [](SystemFixture& f) {
             f.SetText("A_CHNAME", u"Boiler", 2);
             f.Set("A_RELERR", 2, 2);
             f.Set("A_SIGNAL", 0, 2);
         },
         "RLY_FULL", 0, 2, 1, u""},
        {"a maths channel's relay",
         [](SystemFixture& f) {
             // The title counts from 1 and the number in brackets from 0, so instance 1 reads
             // "Math 2: ... (30095 / 1)".
             f.Set("M_RESULT", 1, 1);
             f.Set("M_RELAY", 5, 1);
         },
         "MSG_RLY", 0, 5, 999, header + u"\r- Math 2: Switches relay (30095 / 1)"},
        {"set points 5 and 6",
         [](SystemFixture& f) {
             // Both set points hold relay 3 and the one at index 4 is being edited. The message
             // names only index 5, shown as set point 6, so the edited line isn't reported as its
             // own conflict.
             for (std::uint32_t sp : {4u, 5u}) {
                 f.Set("GW_TYPE", 1, sp);
                 f.Set("GW_RELAY", 3, sp);
             }
         },
         "GW_RELAY", 4, 3, 999, header + u"\r- Set point 6: Switches relay (37060 / 5)"},
        {"the tele-alarm relay", [](SystemFixture& f) { f.Set("TARELAIS", 4); }, "SERERR", 0, 4, 999,
         header + u"\r- Tele-Alarm: Relay (63075 / 0)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Gives each row a fresh setup, because a relay left over from the row before would show
        // up as another user.
        SetUp();
        row.arrange(*this);
        // The choice is stored before the check, as after a real edit. The check therefore meets
        // the edited line with the same relay and has to pass over it.
        Set(row.edited, row.relay, row.instance);
        EXPECT_EQ(CheckRelayUsage(Param(row.edited), row.instance, row.relay), row.answer);
        EXPECT_EQ(UsageText(), row.message);
        EXPECT_EQ(Get(row.edited, row.instance), row.relay);  // stored anyway
    }
}

TEST_F(SystemFixture, RelayChoicesReportThroughTheirOnChanged) {
    // One fixed user of relay 6 is enough to put each of the three lists into conflict.
    Set("MSG_RLY", 6);
    for (const char* name : {"SERUNITM", "SERERR", "RLY_FULL"}) {
        EXPECT_EQ(Edit(name, 6), 999) << name;
        // Only the header is compared, and the - 1 leaves out the terminator that the array size
        // includes.
        EXPECT_EQ(UsageText().substr(0, std::size(kHeader) - 1), kHeader);
        // Choosing 0 answers 1 and also empties the buffer, so the old warning doesn't linger. It
        // frees the relay for the next round too.
        EXPECT_EQ(Edit(name, 0), 1) << name;
        EXPECT_EQ(UsageText(), u"");
    }
}

// A fault line of analog channel i ("\r- name: Fault switches (25000 / i)").
std::u16string FaultLine(std::u16string_view name, int instance) {
    std::u16string line = u"\r- ";
    line += name;
    line += u": Fault switches (25000 / ";
    // The digits are plain ASCII, so widening each char gives the right UTF-16 unit.
    for (char c : std::to_string(instance)) line += static_cast<char16_t>(c);
    return line + u")";
}

// names[i] goes to the channel at index i, so the line expected for it ends with that index in the
// brackets.
struct CutCase {
    const char* what;
    std::vector<std::u16string> names;  // channels 1.. holding relay 1
    std::size_t kept;                   // lines before the "\r- ..." mark
};

// The limit is 350 units. A fault line takes 31 units plus the name, so "Channel 001" makes 42,
// and the mark takes 6. Seven such lines end at 56 + 7 * 42 = 350. With "Pump 07" they end at 346,
// and the mark would reach 352. In both cases the seventh line has to go, and the mark follows the
// sixth at 308.
TEST_F(SystemFixture, RelayUsageCutsWholeLinesAndMarksTheCut) {
    auto named = [](std::initializer_list<const char16_t*> names) {
        return std::vector<std::u16string>(names.begin(), names.end());
    };
    const std::vector<CutCase> cases{
        // Seven lines end exactly at unit 350; an eighth user follows.
        {"ends at 350",
         named({u"Channel 001", u"Channel 002", u"Channel 003", u"Channel 004", u"Channel 005", u"Channel 006",
                u"Channel 007", u"Channel 008"}),
         6},
        // The last complete line ends at 346: the mark would not fit after it.
        {"ends at 346",
         named({u"Channel 001", u"Channel 002", u"Channel 003", u"Channel 004", u"Channel 005", u"Channel 006",
                u"Pump 07", u"Channel 008"}),
         6},
        // The eighth line would be cut right after "Pump (A)".
        {"title ending in a bracket",
         named({u"Channel 001", u"Channel 002", u"Channel 003", u"Channel 004", u"Channel 005", u"Tank5", u"Tank 6",
                u"Pump (A)"}),
         7},
    };
    // In the bracket case the seven lines end at 56 + 5 * 42 + 36 + 37 = 339. The eighth begins
    // with "\r- Pump (A)", 11 units, and so reaches 350 right at its bracket. A closing bracket
    // alone is thus no proof of a complete line. The seven lines stay, since 339 + 6 = 345 leaves
    // room for the mark.
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            Set("A_SIGNAL", 1, static_cast<std::uint32_t>(i));
            Set("A_RELERR", 1, static_cast<std::uint32_t>(i));
            SetText("A_CHNAME", c.names[i], static_cast<std::uint32_t>(i));
        }
        // Device fault takes the same relay that all the named channels hold, so each of them is a
        // user to report.
        EXPECT_EQ(Edit("SERERR", 1), 999);
        std::u16string expected = kHeader;
        for (std::size_t i = 0; i < c.kept; ++i) expected += FaultLine(c.names[i], static_cast<int>(i));
        expected += u"\r- ...";
        EXPECT_EQ(UsageText(), expected);
        EXPECT_LE(UsageText().size(), 350u);
    }
}

TEST_F(SystemFixture, RelayUsageOfSixtyUsersStaysWithinTheBuffer) {
    // Forty channels and twenty set points all take relay 1, far more than the text can hold.
    for (std::uint32_t c = 0; c < 40; ++c) {
        Set("A_SIGNAL", 1, c);
        Set("A_RELERR", 1, c);
    }
    for (std::uint32_t sp = 0; sp < 20; ++sp) {
        Set("GW_TYPE", 1, sp);
        Set("GW_RELAY", 1, sp);
    }
    EXPECT_EQ(Edit("SERUNITM", 1), 999);
    const std::u16string text = UsageText();
    EXPECT_LE(text.size(), 350u);
    // Must stop the test on failure, because the subtractions below would wrap around on a shorter
    // text.
    ASSERT_GE(text.size(), 7u);
    EXPECT_EQ(text.substr(text.size() - 6), u"\r- ...");
    EXPECT_EQ(text[text.size() - 7], u')');  // after the last complete line
    // The buffer holds 350 units and the terminator at index 350, which even the longest message
    // must leave in place.
    EXPECT_EQ(UsageBuffer()[350], u'\0');
}

TEST_F(SystemFixture, RelayListsOfferTheCardsRelays) {
    Cards(0, 1, 3);
    // Without a digital card there are six relays plus 0 for none. With the card the list grows to
    // 13 entries, relays 1 to 12 and again the 0.
    EXPECT_EQ(Offered("SERERR"), (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5, 6}));
    Cards(kDigitalCard, 1, 3);
    EXPECT_EQ(Offered("RLY_FULL").size(), 13u);
    Cards(0, 1, 3);
    EXPECT_EQ(Entry("SERERR", 7), u"Relay 7 (Term. RA-RB)");  // a stored 7 still reads
    EXPECT_EQ(Entry("MSG_RLY", 1), u"Relay 1 (Term. 11-13)");
    EXPECT_EQ(Entry("LST_RELY", 12), u"Relay 12 (Term. RK-RL)");
    // Set in the format block and not through LANGUAGE, since the entry texts take their language
    // from there. English is restored before the remaining checks.
    SetupFormat().language = kGerman;
    EXPECT_EQ(Entry("SERUNITM", 1), u"Relais 1 (Kl. 11-13)");
    SetupFormat().language = kEnglish;
    // Values past the relays get no text of their own and never index the terminals.
    char16_t buffer[kEntryTextCapacity];
    // 13 is the first value past the last relay, and 65535 is the largest one the type can hold.
    for (std::uint16_t v : {13, 65535}) {
        EXPECT_EQ(RelayEntryText(0, v, kEntryTextCapacity, buffer), nullptr);
        EXPECT_EQ(RelayEntryAllowed(0, v), 0);
        EXPECT_EQ(CheckRelayUsage(Param("SERERR"), 0, v), 1);
    }
}

// ---- Shared lists and direct access ---------------------------------------------------

TEST_F(SystemFixture, SharedListEntries) {
    EXPECT_EQ(Entry("LSTKOMMA", 1), u"One (X,Y)");
    // The sample in the entry text follows the current separator, so the same entry changes from
    // "X,Y" to "X.Y" without any change to the list.
    SetupFormat().decimalSeparator = '.';
    EXPECT_EQ(Entry("A_KOMMA", 1), u"One (X.Y)");
    const std::vector<std::uint16_t> cycles = Offered("STDCYC");
    // Cycle 1 is withheld from the shared list, which leaves 18 entries.
    EXPECT_EQ(std::count(cycles.begin(), cycles.end(), 1), 0);
    EXPECT_EQ(cycles.size(), 18u);

    // Analog channels have codes one above their index: index 2 is code 3 and index 4 is code 5. A
    // range other than 0 makes them available, so the channel at index 5, set to 0, is missing
    // from the list.
    Set("A_SIGRNG", 1, 2);
    SetText("A_CHNAME", u"Boiler", 2);
    Set("A_SIGRNG", 1, 4);
    // An empty name makes the entry fall back to the generic title with its number.
    SetText("A_CHNAME", u"", 4);
    Set("A_SIGRNG", 0, 5);
    EXPECT_EQ(Entry("LST_CH", 3), u"Boiler");
    EXPECT_EQ(Entry("LST_CH", 5), u"Analog input 5");
    Set("D_FKT", 1, 1);
    SetText("D_CHNAME", u"", 1);
    // Digital and maths channels follow the analog ones in the same numbering: digital index 1 is
    // code 42 and maths index 1 is code 56.
    EXPECT_EQ(Entry("LST_CH", 42), u"Digital input 2");
    // A text is available although the maths channel is still off. It is offered only once M_FKT
    // is set, a few lines below.
    EXPECT_EQ(Entry("LST_CH", 56), u"Math 2");
    std::vector<std::uint16_t> channels = Offered("LST_CH");
    EXPECT_EQ(channels, (std::vector<std::uint16_t>{0, 3, 5, 42}));
    Set("M_FKT", 1, 1);
    EXPECT_EQ(Offered("LST_CH"), (std::vector<std::uint16_t>{0, 3, 5, 42, 56}));
    Cards(0, 1, 0);  // no maths channels with application code 0
    EXPECT_EQ(Offered("LST_CH"), (std::vector<std::uint16_t>{0, 3, 5, 42}));
    EXPECT_EQ(Entry("LST_GW", 7), u"Set point 7");

    // The hidden lists stay reachable by name.
    EXPECT_EQ(Mode("LISTEN"), kLineHidden);
    EXPECT_EQ(Mode("LST_DBIT"), kLineShown);
    Set("LST_BAUD", 3);
    EXPECT_EQ(Get("LST_BAUD"), 3u);
}

TEST_F(SystemFixture, DecimalPlacesFollowTheRange) {
    Set("A_SIGNAL", 3, 0);
    // The number of decimal places depends on the range of the channel, and 3 and above drop out
    // here.
    Set("A_SIGRNG", 15, 0);  // Pt100: up to two places
    EXPECT_EQ(Offered("LSTKOMMA"), (std::vector<std::uint16_t>{0, 1, 2}));
    EXPECT_EQ(Mode("LSTKOMMA"), kLineEditable);
    // A channel without a signal has no decimals to choose, so the whole line goes away.
    Set("A_SIGNAL", 0, 0);
    EXPECT_EQ(Mode("LSTKOMMA"), kLineHidden);
}

TEST_F(SystemFixture, DirectAccessResolvesOrRefuses) {
    const Record* language = ResolveDirectAccess("10000", 0);
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(language->Name(), "LANGUAGE");
    // 39 is the last analog input, and 40 is among the refused cases below.
    EXPECT_EQ(ResolveDirectAccess("20000", 39)->Name(), "A_SIGNAL");
    // The refused cases cover unknown numbers, an instance past the end, and numbers that are
    // empty or too short. "10000" itself is valid but has a single instance, so instance 1 fails.
    for (auto [id, instance] : std::vector<std::pair<const char*, std::uint32_t>>{
             {"12345", 0}, {"10000", 1}, {"20000", 40}, {"00000", 0}, {"99010", 0}, {"", 0}, {"1000", 0}}) {
        EXPECT_EQ(ResolveDirectAccess(id, instance), nullptr) << id << " " << instance;
    }
    // A line hidden by its handler is refused too.
    EXPECT_EQ(ResolveDirectAccess("17030", 0), nullptr);  // ANLYALRM
}

// ---- Date and time ----------------------------------------------------------------------

struct SummerTimeCase {
    // 0 takes the last Sundays of March and October, 1 the second Sunday of March and the first of
    // November.
    std::uint32_t region;
    std::uint16_t year;
    std::vector<std::uint16_t> start;  // day, weekday, month, hour, minute
    std::vector<std::uint16_t> end;
    std::vector<std::uint16_t> startDate, endDate;
};

// The rule values count from 0. {4, 0, 2, 2, 0} is therefore the fifth choice of day, meaning the
// last, then Sunday, March, 02:00, which in 2009 falls on 29 March. {1, 0, 2, 2, 0} is the second
// Sunday of March, 11 March in 2007.
TEST_F(SystemFixture, AutomaticSummerTimeByRegionAndYear) {
    const std::vector<SummerTimeCase> cases{
        {0, 2009, {4, 0, 2, 2, 0}, {4, 0, 9, 3, 0}, {2009, 3, 29}, {2009, 10, 25}},
        {0, 2024, {4, 0, 2, 2, 0}, {4, 0, 9, 3, 0}, {2024, 3, 31}, {2024, 10, 27}},
        {1, 2007, {1, 0, 2, 2, 0}, {0, 0, 10, 2, 0}, {2007, 3, 11}, {2007, 11, 4}},
        {1, 2024, {1, 0, 2, 2, 0}, {0, 0, 10, 2, 0}, {2024, 3, 10}, {2024, 11, 3}},
    };
    for (const SummerTimeCase& c : cases) {
        SCOPED_TRACE(c.year);
        // The year of the clock decides the dates. Noon on 1 June lies well away from any change
        // of year.
        clock.now = EncodeDateDays(c.year, 6, 1) + 0.5;
        SetClockObject(&clock);
        Set("SZNZ_MOD", 2);
        EXPECT_EQ(Edit("SZNZ_REG", c.region), 1);
        // The dates are computed when this line is drawn, so it has to come before they are read.
        ShownTitle("SZ_INFO");
        const std::vector<std::uint16_t> start{
            static_cast<std::uint16_t>(Get("SZ_DAY")), static_cast<std::uint16_t>(Get("SZ_DOW")),
            static_cast<std::uint16_t>(Get("SZ_MONTH")), Units("SZ_TIME")[0], Units("SZ_TIME")[1]};
        const std::vector<std::uint16_t> end{
            static_cast<std::uint16_t>(Get("NZ_DAY")), static_cast<std::uint16_t>(Get("NZ_DOW")),
            static_cast<std::uint16_t>(Get("NZ_MONTH")), Units("NZ_TIME")[0], Units("NZ_TIME")[1]};
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(Units("SZ_DATE"), c.startDate);
        EXPECT_EQ(Units("NZ_DATE"), c.endDate);
    }
}

TEST_F(SystemFixture, EnteringTheDatePageRecomputesForTheClocksYear) {
    // 0.9 of a day is 21:36 on New Year's Eve, and the 0.1 below is 02:24 on the following day.
    // Less than five hours apart, the two times need different years of dates.
    clock.now = EncodeDateDays(2009, 12, 31) + 0.9;
    SetClockObject(&clock);
    Set("SZNZ_MOD", 2);
    Edit("SZNZ_REG", 0);
    ShownTitle("SZ_INFO");
    EXPECT_EQ(Units("SZ_DATE"), (std::vector<std::uint16_t>{2009, 3, 29}));
    clock.now = EncodeDateDays(2010, 1, 1) + 0.1;  // a setup kept over New Year
    EXPECT_EQ(Node("M_DATE").onEnter(0), 0);
    // The page asks for fast refresh, as the clock it shows keeps running.
    EXPECT_EQ(Node("M_DATE").needsFastRefresh(0, 0), 1);
    ShownTitle("SZ_INFO");
    EXPECT_EQ(Units("SZ_DATE"), (std::vector<std::uint16_t>{2010, 3, 28}));
    EXPECT_EQ(Units("NZ_DATE"), (std::vector<std::uint16_t>{2010, 10, 31}));
}

TEST_F(SystemFixture, SummerTimeLinesFollowTheMode) {
    clock.now = EncodeDateDays(2009, 6, 1);
    SetClockObject(&clock);
    struct Case {
        std::uint32_t mode;
        std::uint16_t rule, date, region;
    };
    // Mode 1 gives the rule lines a different mode than the dates, mode 2 treats both alike and
    // adds the region, and the unlisted 7 answers like 0.
    for (const Case& c : {Case{0, 0, 0, 0}, Case{1, 1, 2, 0}, Case{2, 2, 2, 1}, Case{7, 0, 0, 0}}) {
        SCOPED_TRACE(c.mode);
        Set("SZNZ_MOD", c.mode);
        for (const char* name : {"SZ_INFO", "SZ_DAY", "SZ_DOW", "SZ_MONTH", "SZ_TIME", "NZ_INFO", "NZ_DAY", "NZ_DOW",
                                 "NZ_MONTH", "NZ_TIME"})
            EXPECT_EQ(Mode(name), c.rule) << name;
        EXPECT_EQ(Mode("SZ_DATE"), c.date);
        EXPECT_EQ(Mode("NZ_DATE"), c.date);
        EXPECT_EQ(Mode("SZNZ_REG"), c.region);
    }
    // Off: both dates are 0.
    StoreArray("SZ_DATE", std::array<std::uint16_t, 3>{2009, 3, 29});
    Set("SZNZ_MOD", 0);
    ShownTitle("SZ_INFO");
    EXPECT_EQ(Units("SZ_DATE"), (std::vector<std::uint16_t>{0, 0, 0}));
    EXPECT_EQ(Units("NZ_DATE"), (std::vector<std::uint16_t>{0, 0, 0}));
    // Manual rules outside their lists give no date.
    Set("SZNZ_MOD", 1);
    // Each half fails for its own reason: the start has a weekday past the list, and the end has
    // month 12 where 11 stands for December.
    Set("SZ_DOW", 9);
    Set("NZ_MONTH", 12);
    ShownTitle("SZ_INFO");
    EXPECT_EQ(Units("SZ_DATE"), (std::vector<std::uint16_t>{0, 0, 0}));
    EXPECT_EQ(Units("NZ_DATE"), (std::vector<std::uint16_t>{0, 0, 0}));
}

TEST_F(SystemFixture, DateEntriesAreCheckedBeforeTheClockIsSet) {
    clock.now = EncodeDateDays(2024, 1, 15) + 0.25;
    SetClockObject(&clock);
    struct Case {
        std::array<std::uint16_t, 3> date;
        int answer;
    };
    // Covers a day past the month's end, 29 February outside a leap year, a year before 1900,
    // month 13 and day 0.
    for (const Case& c : {Case{{2024, 2, 31}, 170}, Case{{2023, 2, 29}, 170}, Case{{1899, 12, 31}, 170},
                          Case{{2024, 13, 1}, 170}, Case{{2024, 4, 0}, 170}}) {
        EXPECT_EQ(EditArray("ACT_DATE", c.date), c.answer);
        // A refusal must leave the clock exactly as it was, including its time of day, and must
        // not raise the changed flag.
        EXPECT_DOUBLE_EQ(clock.now, EncodeDateDays(2024, 1, 15) + 0.25);
        EXPECT_FALSE(IsDateTimeChanged());
    }
    EXPECT_EQ(std::u16string(GuiText(kEnglish, 170)), u"Date entered is invalid!");
    const std::array<std::uint16_t, 3> leap{2024, 2, 29};
    EXPECT_EQ(EditArray("ACT_DATE", leap), 1);
    EXPECT_TRUE(IsDateTimeChanged());
    std::uint16_t date[3];
    clock.GetDate(date);
    EXPECT_EQ((std::vector<std::uint16_t>(date, date + 3)), (std::vector<std::uint16_t>{2024, 2, 29}));
    // The line reads the clock when it is drawn.
    StoreArray("ACT_DATE", std::array<std::uint16_t, 3>{});
    ShownTitle("ACT_DATE");
    EXPECT_EQ(Units("ACT_DATE"), (std::vector<std::uint16_t>{2024, 2, 29}));
}

TEST_F(SystemFixture, TimeEntriesSetTheClockWithoutSeconds) {
    clock.now = EncodeDateDays(2024, 1, 15) + EncodeTimeDays(8, 10, 33, 0);
    SetClockObject(&clock);
    // The clock stood at 08:10:33 and reads 13:45:00 afterwards: an entry has no seconds, so the
    // old 33 are dropped and not kept.
    EXPECT_EQ(EditArray("ACT_TIME", std::array<std::uint16_t, 2>{13, 45}), 1);
    EXPECT_TRUE(IsDateTimeChanged());
    std::uint16_t time[3];
    clock.GetTime(time);
    EXPECT_EQ((std::vector<std::uint16_t>(time, time + 3)), (std::vector<std::uint16_t>{13, 45, 0}));
    // A time the clock cannot take sets nothing.
    SetDateTimeChanged(false);
    EXPECT_EQ(EditArray("ACT_TIME", std::array<std::uint16_t, 2>{25, 0}), 171);
    EXPECT_FALSE(IsDateTimeChanged());
    clock.GetTime(time);
    EXPECT_EQ((std::vector<std::uint16_t>(time, time + 3)), (std::vector<std::uint16_t>{13, 45, 0}));
    ShownTitle("ACT_TIME");
    EXPECT_EQ(Units("ACT_TIME"), (std::vector<std::uint16_t>{13, 45}));
    // Without a clock nothing is set and nothing refused.
    SetClockObject(nullptr);
    // The entry counts as accepted, but the flag stays down because no clock was changed.
    EXPECT_EQ(EditArray("ACT_TIME", std::array<std::uint16_t, 2>{9, 0}), 1);
    EXPECT_FALSE(IsDateTimeChanged());
}

TEST_F(SystemFixture, ChangeoverMonthsAndZones) {
    Set("SZ_MONTH", 2);
    Set("NZ_MONTH", 9);
    // Months count from 0, so with March and October stored, moving the start to 9 would put both
    // changes into October. The second edit tries the same from the other side, and 10 is free.
    EXPECT_EQ(Edit("SZ_MONTH", 9), 371);
    EXPECT_EQ(Edit("NZ_MONTH", 2), 371);
    EXPECT_EQ(Edit("NZ_MONTH", 10), 1);
    EXPECT_EQ(std::u16string(GuiText(kEnglish, 371)), u"Daylight saving cannot start and end in the same month!");
    const std::vector<std::uint16_t> zones = Offered("UTC_TIME");
    EXPECT_EQ(zones.size(), 36u);
    // These three values are in the list but not offered, which leaves 36 zones.
    for (std::uint16_t hidden : {3, 28, 32}) EXPECT_EQ(std::count(zones.begin(), zones.end(), hidden), 0);
}

// ---- Security and communication ---------------------------------------------------------

// The codes are compared without printing them: no test output shows a code.
TEST_F(SystemFixture, CodeLinesFollowTheProtection) {
    struct Case {
        std::uint32_t guard, release, setPoint;
        std::uint16_t releaseMode, setPointMode;
    };
    // The code lines matter only under protection 1. There the line for the set point code stays
    // away until a release code exists, and either line changes its mode once its own code is set.
    for (const Case& c : {Case{0, 0, 0, 0, 0}, Case{1, 0, 0, 1, 0}, Case{1, 1234, 0, 3, 1}, Case{1, 1234, 77, 3, 3},
                          Case{2, 1234, 77, 0, 0}}) {
        Set("SC_GUARD", c.guard);
        Set("REL_CODE", c.release);
        Set("GW_CODE", c.setPoint);
        EXPECT_EQ(Mode("REL_CODE"), c.releaseMode) << "case of protection " << c.guard;
        EXPECT_EQ(Mode("GW_CODE"), c.setPointMode) << "case of protection " << c.guard;
    }
    // Both message options start at 0, so that the change to 1 by protection 2 can be seen.
    Set("MSG_OPT", 0);
    Set("MSG_CFRM", 0);
    setup.ClearChanged();
    // The last case of the table left both codes set, so finding them at 0 afterwards shows that
    // this edit cleared them.
    EXPECT_EQ(Edit("SC_GUARD", 2), 1);
    EXPECT_TRUE(Get("REL_CODE") == 0u);
    EXPECT_TRUE(Get("GW_CODE") == 0u);
    EXPECT_EQ(Get("MSG_OPT"), 1u);
    EXPECT_EQ(Get("MSG_CFRM"), 1u);
    EXPECT_EQ(setup.Changed(Param("MSG_OPT"), 0), 1);
    Set("SC_GUARD", 1);
    EXPECT_EQ(Edit("REL_CODE", 4321), 1);
    EXPECT_EQ(Edit("GW_CODE", 55), 1);
    // A code has to reach both format blocks, not just the setup's.
    for (const ModuleFormat* f : {&SetupFormat(), &MathEditorFormat()}) {
        EXPECT_TRUE(f->releaseCode == 4321);
        EXPECT_TRUE(f->setPointCode == 55);
    }
    // Removing the protection also clears the copies in the format blocks, or an old code would
    // stay in force there.
    EXPECT_EQ(Edit("SC_GUARD", 0), 1);
    EXPECT_TRUE(SetupFormat().releaseCode == 0);
    EXPECT_TRUE(MathEditorFormat().setPointCode == 0);
}

TEST_F(SystemFixture, SubnetMasks) {
    struct Case {
        std::array<std::uint8_t, 4> mask;
        int answer;
    };
    // A mask is valid when its set bits run without a gap from the top. The two extremes, no bits
    // and all bits, both pass. The last case fails on a single stray bit at the very end, which a
    // test of whole bytes for order would have to catch too.
    for (const Case& c : {Case{{255, 255, 0, 255}, 184}, Case{{255, 255, 255, 0}, 1}, Case{{0, 0, 0, 0}, 1},
                          Case{{255, 255, 255, 255}, 1}, Case{{255, 128, 0, 0}, 1}, Case{{0, 255, 255, 255}, 184},
                          Case{{255, 255, 255, 254}, 1}, Case{{255, 255, 254, 1}, 184}}) {
        EXPECT_EQ(Handlers("SUBNET").validateInput(0, c.mask.data()), c.answer)
            << int{c.mask[0]} << "." << int{c.mask[1]} << "." << int{c.mask[2]} << "." << int{c.mask[3]};
    }
    EXPECT_EQ(std::u16string(GuiText(kEnglish, 184)), u"Invalid Subnetmask!");
}

TEST_F(SystemFixture, DhcpTakesTheAddressesInUse) {
    StoreArray("IP", std::array<std::uint8_t, 4>{10, 0, 0, 5});
    StoreArray("SUBNET", std::array<std::uint8_t, 4>{255, 0, 0, 0});
    EXPECT_EQ(Mode("IP"), kLineEditable);
    // No link is attached yet, so switching on replaces the manual entries with the defaults. The
    // three lines can then be read but no longer edited.
    EXPECT_EQ(Edit("DHCP", 1), 1);
    EXPECT_EQ(Octets("IP"), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(Octets("SUBNET"), (std::vector<std::uint8_t>{255, 255, 255, 0}));
    for (const char* name : {"IP", "SUBNET", "GATEWAY"}) EXPECT_EQ(Mode(name), kLineShown) << name;
    // Entering the page shows what the link uses, or the defaults without one.
    communication.hasIpConfig = true;
    // The rows are the address, the mask and the gateway, in the order in which the page's handler
    // stores them.
    const std::uint8_t used[3][4] = {{192, 168, 1, 20}, {255, 255, 0, 0}, {192, 168, 1, 1}};
    std::memcpy(communication.ipConfig, used, sizeof used);
    SetCommunicationObject(&communication);
    EXPECT_EQ(Node("M_ETHERN").onEnter(0), 0);
    EXPECT_EQ(Octets("IP"), (std::vector<std::uint8_t>{192, 168, 1, 20}));
    EXPECT_EQ(Octets("SUBNET"), (std::vector<std::uint8_t>{255, 255, 0, 0}));
    EXPECT_EQ(Octets("GATEWAY"), (std::vector<std::uint8_t>{192, 168, 1, 1}));
    // The link stays attached but has no configuration. Entering must then replace the earlier
    // values with the defaults and not leave them standing.
    communication.hasIpConfig = false;
    Node("M_ETHERN").onEnter(0);
    EXPECT_EQ(Octets("IP"), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(Octets("SUBNET"), (std::vector<std::uint8_t>{255, 255, 255, 0}));
    EXPECT_EQ(Octets("GATEWAY"), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    // DHCP off: the page leaves the addresses alone.
    Set("DHCP", 0);
    StoreArray("IP", std::array<std::uint8_t, 4>{10, 0, 0, 5});
    Node("M_ETHERN").onEnter(0);
    EXPECT_EQ(Octets("IP"), (std::vector<std::uint8_t>{10, 0, 0, 5}));
}

TEST_F(SystemFixture, InterfacesFollowTheCardsAndTheApplication) {
    Cards(0, 0, 0);
    EXPECT_EQ(Mode("M_RSXXX"), kLineHidden);
    EXPECT_EQ(Mode("M_ETHERN"), kLineHidden);
    // The device address stays editable without any interface card, unlike the two interface
    // pages.
    EXPECT_EQ(Mode("UADRESS"), kLineEditable);
    Cards(0, 1, 0);
    EXPECT_EQ(Mode("M_RSXXX"), kLineEditable);
    EXPECT_EQ(Mode("M_ETHERN"), kLineEditable);
    EXPECT_EQ(Offered("RS_TYP"), (std::vector<std::uint16_t>{0, 1}));
    Cards(0, 1, 4);
    // The third interface type appears only with application code 4 here. The same card with code
    // 0 offers two.
    EXPECT_EQ(Offered("RS_TYP"), (std::vector<std::uint16_t>{0, 1, 2}));
    for (const char* name : {"DATABITS", "PARITY", "STOPBITS", "MAC", "PORT"}) EXPECT_EQ(Mode(name), kLineShown);
    EXPECT_EQ(Mode("SC_ADMIN"), kLineHidden);
    EXPECT_EQ(Mode("SC_IP"), kLineHidden);
    EXPECT_EQ(Mode("SC_PORT"), kLineHidden);
    Set("SC_ADMIN", 1);  // by name only
    // The line follows the stored SC_ADMIN, even though the line for SC_ADMIN itself is hidden.
    EXPECT_EQ(Mode("SC_IP"), kLineEditable);
    EXPECT_EQ(Mode("SC_PORT"), kLineShown);
}

TEST_F(SystemFixture, MacTextIsBoundedToItsField) {
    struct Case {
        const char16_t* options;  // null: no options object
        const char16_t* shown;
    };
    for (const Case& c : {Case{u"00-00-00-00-00-00", u"00-00-00-00-00-00"},
                          Case{u"0a-1b-2c-3d-4e-5f", u"0a-1b-2c-3d-4e-5f"}, Case{nullptr, u"00-00-00-00-00-00"}}) {
        SetUp();
        if (c.options != nullptr) {
            // Copies as many units as the options field has, so each literal in the table must be
            // at least that long.
            std::copy_n(c.options, std::size(options.mac), options.mac);
        } else {
            SetOptionsObject(nullptr);
        }
        // Drawing gives no title of its own but stores the address text in the parameter, which is
        // what the next check reads.
        EXPECT_EQ(ShownTitle("MAC"), u"");
        EXPECT_EQ(Text("MAC"), c.shown);
    }
}

// ---- Batch --------------------------------------------------------------------------------

TEST_F(SystemFixture, BatchLines) {
    Cards(0, 1, 0);
    EXPECT_EQ(Mode("M_BATCH"), kLineHidden);
    Cards(0, 1, 3);
    EXPECT_EQ(Mode("M_BATCH"), kLineEditable);
    Set("BATCOUNT", 0);
    std::vector<std::string> shown;
    // Walks the lines under the batch page and keeps the visible ones. With no batches configured
    // only the count is left, the one line needed to turn the function on.
    ForEachLine(SetupModule(), RecordNamed("M_BATCH"), 0, [&](const MenuLine& line) {
        if (LineMode(SetupModule(), line, 2, AccessGrants{}) != kLineHidden) shown.emplace_back(line.record->Name());
    });
    EXPECT_EQ(shown, (std::vector<std::string>{"BATCOUNT"}));
    EXPECT_EQ(Entry("BATCOUNT", 1), u"1 batch per device");
    EXPECT_EQ(Entry("BATCOUNT", 2), u"2 batches simult. per device");
    EXPECT_EQ(Entry("BATCOUNT", 4), u"4 batches simult. per device");
    for (const char* name : {"BAT_FLD1", "BAT_FLD2", "BAT_FLD3"}) EXPECT_EQ(Mode(name), kLineHidden);
    EXPECT_EQ(LineTitleOf("BAT_FLD1"), u"Printout: Field 1");
    EXPECT_EQ(LineTitleOf("BAT_FLD3"), u"Printout: Field 3");
    // The refused entry leaves the default text in place, under the same answer 174 as for an
    // empty device tag.
    EXPECT_EQ(EditText("BAT_FLD2", u""), 174);
    EXPECT_EQ(Text("BAT_FLD2"), u"Operator");

    struct Case {
        std::uint32_t count, read;
        std::uint8_t comm;
        std::uint16_t readMode, ipMode, portMode;
    };
    // Reading in needs batches and a communication card, and the address and port lines also need
    // it switched on. The last two cases store BAT_READ as 1 with one condition missing, and all
    // three lines stay away.
    for (const Case& c :
         {Case{1, 0, 1, 1, 0, 0}, Case{1, 1, 1, 1, 1, 2}, Case{1, 1, 0, 0, 0, 0}, Case{0, 1, 1, 0, 0, 0}}) {
        Cards(0, c.comm, 3);
        Set("BATCOUNT", c.count);
        Set("BAT_READ", c.read);
        EXPECT_EQ(Mode("BAT_READ"), c.readMode) << c.count << c.read << int{c.comm};
        EXPECT_EQ(Mode("BAT_IP"), c.ipMode) << c.count << c.read << int{c.comm};
        EXPECT_EQ(Mode("BAT_PORT"), c.portMode) << c.count << c.read << int{c.comm};
        EXPECT_EQ(Mode("BATPRINT"), c.count != 0 ? kLineEditable : kLineHidden);
    }
}

// ---- Signal analysis ----------------------------------------------------------------------

TEST_F(SystemFixture, AnalysisEntries) {
    std::vector<std::uint16_t> intervals;
    for (std::uint16_t v = 0; v <= 16; ++v) intervals.push_back(v);
    // The first analysis offers 0 and 1 and the intervals up to 16. The other three share 17 to 20
    // and drop 2 to 16.
    EXPECT_EQ(Offered("ANALYSE1"), intervals);
    EXPECT_EQ(Offered("ANALYSE2"), (std::vector<std::uint16_t>{0, 1, 17, 18, 19, 20}));
    Set("ANALYSE2", 17);
    Set("ANALYSE4", 20);
    // An interval used by one analysis isn't offered to the others: 17 and 20 are gone here. An
    // analysis keeps its own value, so ANALYSE2 still lists 17 and lacks only 20.
    EXPECT_EQ(Offered("ANALYSE3"), (std::vector<std::uint16_t>{0, 1, 18, 19}));
    EXPECT_EQ(Offered("ANALYSE2"), (std::vector<std::uint16_t>{0, 1, 17, 18, 19}));
    EXPECT_EQ(LineTitleOf("ANALYSE3"), u"Analysis 3");
    EXPECT_EQ(Entry("ANALYSE3", 1), u"Externally controlled");
    EXPECT_EQ(Entry("ANLYRSET", 2), u"Analysis 2");
    // Only running analyses can be reset one by one, here 2 and 4. Entries 0, 5 and 6 don't belong
    // to a single analysis and remain.
    EXPECT_EQ(Offered("ANLYRSET"), (std::vector<std::uint16_t>{0, 2, 4, 5, 6}));
    EXPECT_EQ(Mode("ANLYALRM"), kLineHidden);

    struct Case {
        std::array<std::uint32_t, 4> analyses;
        std::uint16_t sync, week;
    };
    // 1 means externally controlled and needs no synchronisation time, so four of them leave the
    // line hidden. One timed interval is enough to bring it back, and the start of the week
    // appears with the weekly interval 18.
    for (const Case& c : {Case{{0, 0, 0, 0}, 0, 0}, Case{{1, 1, 1, 1}, 0, 0}, Case{{2, 0, 0, 0}, 1, 0},
                          Case{{0, 0, 18, 0}, 1, 1}, Case{{0, 17, 1, 0}, 1, 0}}) {
        // The temporary name string lives until the end of the full call, so its c_str() stays
        // valid inside Set().
        for (std::size_t i = 0; i < 4; ++i) Set(("ANALYSE" + std::to_string(i + 1)).c_str(), c.analyses[i]);
        EXPECT_EQ(Mode("SYNCTIME"), c.sync);
        EXPECT_EQ(Mode("WEEK_BEG"), c.week);
    }
}

TEST_F(SystemFixture, AnalysisResetCases) {
    struct Case {
        const char* what;
        std::array<std::uint32_t, 4> analyses;
        bool withMeasurement;
        std::uint32_t choice;
        int answer;
        std::vector<std::pair<std::uint16_t, std::uint8_t>> resets;
        bool flag;
    };
    // A choice is queued as one less: 3 becomes 2, 5 becomes 4 and 6 becomes 5, each for both
    // sets. Choosing an analysis that is off, or the totalizer with no analysis running, answers 1
    // and queues nothing. The reset of all counters works even then. In the last case every
    // analysis runs, so only the range can stop the 200.
    const std::vector<Case> cases{
        {"analysis 3 off", {2, 0, 0, 0}, true, 3, 1, {}, false},
        {"analysis 3 on", {0, 0, 17, 0}, true, 3, 1, {{2, 1}}, true},
        {"all counters with all off", {0, 0, 0, 0}, true, 6, 1, {{5, 1}}, true},
        {"totalizer with all off", {0, 0, 0, 0}, true, 5, 1, {}, false},
        {"totalizer", {0, 17, 0, 0}, true, 5, 1, {{4, 1}}, true},
        {"no measurement", {0, 0, 0, 0}, false, 6, 202, {}, false},
        {"past the list", {17, 17, 17, 17}, true, 200, 1, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // SetUp() detaches the fake but doesn't empty its record, so this has to be done by hand
        // for each case.
        measurement.resets.clear();
        if (c.withMeasurement) SetHandlerMeasurement(&measurement);
        for (std::size_t i = 0; i < 4; ++i) Set(("ANALYSE" + std::to_string(i + 1)).c_str(), c.analyses[i]);
        EXPECT_EQ(Edit("ANLYRSET", c.choice), c.answer);
        EXPECT_EQ(measurement.resets, c.resets);
        // The reset must reach the engine through its queue, so a direct call counts as a failure
        // in every case.
        EXPECT_EQ(measurement.direct, 0);
        EXPECT_EQ(IsAnalysisResetDone(), c.flag);
        // The choice returns to 0 whether the reset was queued, ignored or refused.
        EXPECT_EQ(Get("ANLYRSET"), 0u);
    }
    EXPECT_EQ(std::u16string(GuiText(kEnglish, 202)), u"Measurement not active.");
}

TEST_F(SystemFixture, EnsureAnalysisOnlyWhenAllAreOff) {
    // After SetUp() all four analyses are off, so the daily interval 17 is put into the second one
    // and marked as a change.
    EnsureAnalysis();
    EXPECT_EQ(Get("ANALYSE2"), 17u);
    EXPECT_EQ(setup.Changed(Param("ANALYSE2"), 0), 1);
    Set("ANALYSE2", 0);
    // An externally controlled analysis counts as one that is on, so ANALYSE2 stays at 0 without a
    // mark.
    Set("ANALYSE4", 1);
    setup.ClearChanged();
    EnsureAnalysis();
    EXPECT_EQ(Get("ANALYSE2"), 0u);
    EXPECT_EQ(setup.Changed(Param("ANALYSE2"), 0), 0);
}

// ---- External memory, messages, screen saver --------------------------------------------

TEST_F(SystemFixture, MemoryMessageAndScreenSaverLines) {
    // The line depends on the access level as well as on the settings. The message page is hidden
    // at level 0, and its relay is still hidden at level 1.
    EXPECT_EQ(Mode("M_MSG", 0, 0), kLineHidden);
    EXPECT_EQ(Mode("M_MSG", 0, 2), kLineEditable);
    EXPECT_EQ(Mode("MSG_RLY", 0, 1), kLineHidden);

    // MEM_MODE 1 hides the warning level and the relay for a full memory. They return below, once
    // the format change has set the mode back.
    Set("MEM_MODE", 1);
    EXPECT_EQ(Mode("MEM_WARN"), kLineHidden);
    EXPECT_EQ(Mode("RLY_FULL"), kLineHidden);
    setup.ClearChanged();
    // Format 1 allows only mode 0. The handler writes that itself, marks it, and the mode line can
    // then no longer be edited.
    EXPECT_EQ(Edit("MEM_FMT", 1), 1);
    EXPECT_EQ(Get("MEM_MODE"), 0u);
    EXPECT_EQ(setup.Changed(Param("MEM_MODE"), 0), 1);
    EXPECT_EQ(Mode("MEM_MODE"), kLineShown);
    EXPECT_EQ(Mode("SEPARATR"), kLineEditable);
    EXPECT_EQ(Mode("MEM_WARN"), kLineEditable);
    EXPECT_EQ(Offered("MEM_FMT"), (std::vector<std::uint16_t>{0, 1}));

    Set("MSG_CFRM", 0);
    Set("MSG_OPT", 0);
    EXPECT_EQ(Mode("MSG_OPT"), kLineEditable);
    // Switching on confirmation forces MSG_OPT on as well and locks its line, so the two can't
    // drift apart.
    EXPECT_EQ(Edit("MSG_CFRM", 1), 1);
    EXPECT_EQ(Get("MSG_OPT"), 1u);
    EXPECT_EQ(Mode("MSG_OPT"), kLineShown);
    // Protection 2 locks both lines. It is stored without its onChanged, which shows that the line
    // modes read the setting directly.
    Set("SC_GUARD", 2);
    EXPECT_EQ(Mode("MSG_CFRM"), kLineShown);
    EXPECT_EQ(Mode("MSG_OPT"), kLineShown);

    struct Case {
        std::uint32_t saver;
        std::uint16_t function, daily, mode;
    };
    // The daily switching times belong to mode 4 alone, and with the saver off none of the four
    // lines applies.
    for (const Case& c : {Case{0, 0, 0, 0}, Case{1, 2, 0, 1}, Case{4, 2, 1, 1}}) {
        Set("MODE_LCD", c.saver);
        EXPECT_EQ(Mode("DSP_MODE"), c.function) << c.saver;
        EXPECT_EQ(Mode("LCD_OFF"), c.daily) << c.saver;
        EXPECT_EQ(Mode("LCD_ON"), c.daily) << c.saver;
        EXPECT_EQ(Mode("SCRMODE"), c.mode) << c.saver;
    }
    EXPECT_EQ(Mode("M_SCRSVR"), kLineEditable);
}

// ---- Bad stored input -----------------------------------------------------------------------

// Values no entry check lets through arrive from files and service writes:
// every handler of these settings still answers within its tables.
TEST_F(SystemFixture, BadStoredValuesStayWithinTheTables) {
    // Clock and measurement are attached so that the handlers run their full course instead of
    // stopping at a missing object.
    clock.now = EncodeDateDays(2024, 5, 5);
    SetClockObject(&clock);
    SetHandlerMeasurement(&measurement);
    Set("LANGUAGE", 24);
    Set("F_DATE", 9);
    Set("F_TIME", 5);
    Set("SZ_DOW", 9);
    Set("SZ_MONTH", 12);
    Set("SZNZ_MOD", 1);
    Set("SERERR", 13);
    Set("SERUNITM", 65535);
    Set("RLY_FULL", 65535);
    Set("ANLYRSET", 200);
    Set("TEMP_DIM", 7);
    Set("A_SIGNAL", 3, 0);
    // The signal is valid but the range isn't, so the handlers look up a range that doesn't exist.
    Set("A_SIGRNG", 200, 0);
    // A device tag without its terminator, as a bulk load could leave it.
    const Record& name = Param("U_NAME");
    std::vector<std::byte> filled(name.width, std::byte{0x41});
    setup.Write(name, 0, filled);
    // The names have to match the areas exactly, since a name without a match simply checks
    // nothing.
    for (const char* area : {"system settings", "date and time", "shared lists", "security and communication", "batch",
                             "signal analysis", "memory, messages and screen saver"}) {
        for (const HandlerArea* a : HandlerAreas()) {
            if (std::string_view(a->area) != area) continue;
            for (const ParamBinding& b : a->params) {
                // The result is dereferenced at once, so every binding has to name an existing
                // record.
                const Record& r = *RecordNamed(b.name);
                const ParamHandlers& h = b.handlers;
                char16_t buffer[64] = {};
                if (h.computeValue != nullptr) h.computeValue(0, 25, buffer);
                if (h.isVisible != nullptr) (void)h.isVisible(0);
                // The entries lie on and just past table ends, such as 12 and 13 for the relays,
                // up to the largest value the type can hold.
                for (std::uint16_t entry : {0, 1, 7, 12, 13, 20, 62, 63, 100, 101, 65535}) {
                    if (h.isEntryAllowed != nullptr) (void)h.isEntryAllowed(0, entry);
                    if (h.getEntryText != nullptr) {
                        const char16_t* t = h.getEntryText(0, entry, kEntryTextCapacity, buffer);
                        // Only a text written into this buffer is measured. Other answers point to
                        // fixed texts, or are null when the handler has none.
                        if (t == buffer) {
                            EXPECT_LT(std::char_traits<char16_t>::length(t), kEntryTextCapacity);
                        }
                    }
                }
                // PRESET is left out because its handler can load the factory setup, which would
                // replace the bad values that the rest of the loop is meant to meet.
                if (h.onChanged != nullptr && r.Name() != "PRESET") (void)h.onChanged(0);
            }
        }
    }
    // The stored 24 ends up as English and the date format 9 as the first pattern. The reset
    // choice 200 is taken back to 0 without anything being queued.
    EXPECT_EQ(SetupFormat().language, kEnglish);
    EXPECT_EQ(std::u16string(SetupFormat().datePattern), u"DD.MM.YYYY");
    EXPECT_EQ(Get("ANLYRSET"), 0u);
    EXPECT_TRUE(measurement.resets.empty());
}

}  // namespace
