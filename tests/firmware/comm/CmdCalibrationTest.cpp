// Calibration and card tests over the service interpreter: the calibration
// mode and its refusals, the answers built from the cards' values, the echo
// to the test window, relays, inputs, the display test, the medium test,
// raw card commands, and bad fields that must reach no card.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/core/IKeyboard.hpp"
#include "support/FakeEventList.hpp"
#include "support/FakeFileSystem.hpp"
#include "support/FakeGraphicSysMgr.hpp"
#include "support/FakeMeasurement.hpp"
#include "tests/firmware/comm/InterpreterCases.hpp"

namespace {

using commtest::Case;

// The graphic manager with a test window that can be shown or not.
class EchoGraphic : public FakeGraphicSysMgr {
public:
    RecordingReceiver window;
    bool shown = true;
    RtReactive* GetTestMode() override { return shown ? &window : nullptr; }
    // Narrows the latest text for comparison with plain strings. It is empty when the window has
    // received no text.
    std::string LastEcho() const {
        const auto* echo = window.Last<evTMAddTxt>();
        return echo != nullptr ? Narrow(echo->text) : std::string();
    }
};

class FixedKeyboard : public IKeyboard {
public:
    // Writes seven states and a terminator, so the caller's buffer needs room for eight
    // characters.
    void GetKeyStates(char* buffer) override { std::strcpy(buffer, "1011111"); }
    std::uint32_t Start() override { return 0; }
    std::uint32_t Op3() override { return 0; }
};

// Joins the interpreter to a fake measurement, which records the card calls, and to a graphic
// manager whose window records the echoes. The interpreter is declared after the fakes and is
// therefore destroyed before them, so the pointers it holds do not outlive their targets. File
// systems and the keyboard are left to the tests that need them.
class CalibrationCommands : public ::testing::Test {
protected:
    void SetUp() override {
        interpreter.itsIMeasurement.Store(&measurement);
        interpreter.itsIGraphicSysMgr.Store(&graphic);
    }
    std::string Ask(const std::string& request) { return commtest::Ask(interpreter, request); }
    void Expect(const std::vector<Case>& cases) { commtest::ExpectAnswers(interpreter, cases); }
    std::vector<std::string> CardCalls() const { return measurement.cardCalls.Calls(); }
    // The card calls of one request, with the recorder cleared before it.
    std::vector<std::string> CallsOf(const std::string& request, std::string* answer = nullptr) {
        // Without clearing, the list would also hold the calls of earlier requests, and comparing
        // it with one request's calls would fail.
        measurement.cardCalls.Clear();
        const std::string a = Ask(request);
        if (answer != nullptr) *answer = a;
        return CardCalls();
    }

    FakeMeasurement measurement;
    FakeFileSystem internal;
    EchoGraphic graphic;
    FakeEventList events;
    CCmdInterpreter interpreter{nullptr};
};

using Calls = std::vector<std::string>;

TEST_F(CalibrationCommands, OutsideCalibrationModeNothingReachesACard) {
    FakeFileSystem sd;
    // The card and the keyboard are present here on purpose: the refusals of KCF and KKEY must
    // then come from the mode and not from a missing part.
    interpreter.itsIFileSystem.Add(&internal);
    interpreter.itsIFileSystem.Add(&sd);
    FixedKeyboard keyboard;
    interpreter.itsIKeyboard.Store(&keyboard);
    Expect({
        {"KCC1", "9Calibration not active"},
        {"KCDI1;2", "9Calibration not active"},
        {"KCDR1", "9Calibration not active"},
        {"KCM1;1", "9Calibration not active"},
        {"KCI1;2;3;4", "9Calibration not active"},
        {"KCS1;text", "9Calibration not active"},
        {"KCT1", "9Calibration not active"},
        {"KCV1;2;0;1;2;3;4", "9Calibration not active"},
        {"KDH1", "9Calibration not active"},
        {"KDL1", "9Calibration not active"},
        {"KDR", "9Calibration not active"},
        {"KDEL3", "9Calibration not active"},
        {"KRC", "9Calibration not active"},
        {"KCF", "9Calibration not active"},
        {"KLCD0", "9"},
        {"KKEY", "9"},
    });
    EXPECT_TRUE(CardCalls().empty());
    // The refusal has to come before the write test, not after it.
    EXPECT_EQ(sd.testWrites, 0);
    EXPECT_EQ(graphic.window.ReceivedCount(), 16u - 3u);  // all but KRC, KLCD and KKEY echo
}

TEST_F(CalibrationCommands, WithoutAMeasurementEachAnswersItsRefusal) {
    // Takes back what SetUp stored. The refusals differ by command, some with a text and some a
    // bare 9, and they are compared exactly, down to the capital M in IOHEX's answer.
    interpreter.itsIMeasurement.Store(nullptr);
    Expect({
        {"KCI1;2;3;4", "9No measurement"},
        {"KCC1", "9No measurement"},
        {"KCC", "2Invalid parameter"},  // the field count is checked first
        {"KCW1;2;3", "9No measurement"},
        {"KAOC text", "9No measurement"},
        {"KON", "9"},
        {"KOFF", "9"},
        {"KRC", "9No measurement"},
        {"KSEEPROM1", "9"},
        {"TC", "9"},
        {"TSIA1;1;2;3;4", "9"},
        {"TSID1", "9"},
        {"TSOA", "9"},
        {"TSOD", "9"},
        {"IOCARD1", "9"},
        {"IOHEX0102", "9No Measurement"},
        {"KCF", "9No measurement or filesystem"},
    });
}

TEST_F(CalibrationCommands, AnswersCarryTheCardsValues) {
    measurement.calibrating = 1;
    // The words are signed, as the -2 shows, and KCDR lists all four of them after the status.
    measurement.cardWords[0] = 1;
    measurement.cardWords[1] = -2;
    measurement.cardWords[2] = 3;
    measurement.cardWords[3] = 4;
    // This value stands for a missing measurement and is shown as dashes, in a run whose length
    // differs between KCI, KCT and KCW. The number formats differ too: KCI writes six decimals and
    // KCT one.
    const float invalid = -1e12f;
    const float values[4] = {invalid, 1.5f, 2.0f, 3.0f};
    std::copy(values, values + 4, measurement.cardValues);
    // KCW puts out value, word, value, word and then this text with no separator, hence "-2abc" at
    // the end of its answer.
    measurement.cardText = "abc";
    Expect({
        {"KCDR1", "01;-2;3;4"},
        {"KCI1;2;3;4", "0----------;1.500000;2.000000;3.000000"},
        {"KCI1;2;3", "2Invalid parameter"},
        {"KCT7", "0---------;1.5;2.0;3.0"},
        {"KCW1;2;3", "0--------;1;1.500000;-2abc"},
        {"KCQ1;2", "0abc"},
        {"KCDI1;2", "0"},
        {"KCC9", "0"},
    });
    // The results of a stored point: -1 stands for a missing one.
    const float results[4] = {-1.0f, 3.0f, 4.7f, 0.0f};
    std::copy(results, results + 4, measurement.cardValues);
    EXPECT_EQ(Ask("KCV1;2;0;4;0;0;0"), "0---------;3;4;0");
    EXPECT_EQ(CardCalls().back(), "CalStorePoint(1,2,0,4,0,0,0)");
}

TEST_F(CalibrationCommands, TheMaskTakesUpToFourCharacters) {
    measurement.calibrating = 1;
    // The first character is bit 0, and only a "1" sets its bit. So "1011" is 1 + 4 + 8 = 13, and
    // "x1" sets just the second bit, giving 2. The fifth character of "11111" is ignored, which
    // leaves 15.
    const struct {
        const char* request;
        const char* call;
    } cases[] = {{"KCM2;1011", "CalSelectInput(2,13)"},
                 {"KCM2;11111", "CalSelectInput(2,15)"},
                 {"KCM2;0", "CalSelectInput(2,0)"},
                 {"KCM2;x1", "CalSelectInput(2,2)"}};
    for (const auto& c : cases) EXPECT_EQ(CallsOf(c.request), Calls{c.call}) << c.request;
}

TEST_F(CalibrationCommands, FailuresShowTheCardsStatus) {
    measurement.calibrating = 1;
    // Most commands pass the card's code through StatusText, so 252 becomes "9Bad BCC" and 3 stays
    // "3". The KAO commands and KPO answer a bare 9 instead, whatever the code was.
    const struct {
        std::uint8_t code;
        const char* request;
        const char* answer;
    } cases[] = {
        {252, "KCC1", "9Bad BCC"},
        {255, "KCI1;2;3;4", "9Bad Frame"},
        {3, "KCDR1", "3"},
        {254, "KCT1", "9Timeout"},
        {7, "KCS1;2007", "7"},
        {253, "KCW1;2;3", "9Not ETX"},
        {100, "KCQ1;2", "100"},
        {3, "KAOCabc", "9"},
        {3, "KAOP1;2;3.5", "9"},
        {3, "KAOS1;2;3", "9"},
        {3, "KAOT1;4.0", "9"},
        {3, "KPO1;1", "9"},
        {4, "KDH1", "4"},
        {5, "KDR", "5"},
        {5, "TC", "5"},
        {6, "TSIA1;1;2;3;4", "6"},
        {6, "TSID1", "6"},
        {9, "KSEEPROM1", "9"},
    };
    for (const auto& c : cases) {
        measurement.cardCode = c.code;
        EXPECT_EQ(Ask(c.request), c.answer) << c.request;
    }
    EXPECT_EQ(events.ReceivedCount(), 0u);  // a failed text store logs nothing
}

TEST_F(CalibrationCommands, StoringATextLogsTheSetupChange) {
    measurement.calibrating = 1;
    // The text goes to the card as it stands, with its spaces, points and colons. Just the
    // semicolon after the number separates it.
    EXPECT_EQ(CallsOf("KCS3;2007.03.14 09:05:00"), Calls{"CalWriteText(3,2007.03.14 09:05:00)"});
    ASSERT_EQ(events.ReceivedCount(), 1u);
    EXPECT_EQ(std::u16string(events.Last<evAddEvent>()->entry.text), u"Setup has been changed");
    EXPECT_EQ(events.Last<evAddEvent>()->entry.eventClass, 5u);
}

TEST_F(CalibrationCommands, RequestAndAnswerAreEchoedToTheTestWindow) {
    measurement.calibrating = 1;
    FakeFileSystem sd;
    // The sd fake is added second because KCF writes to the file system in that place, after the
    // internal one. Its result 1000 follows the status 0 in the echo "01000".
    sd.testWriteResult = 1000;
    interpreter.itsIFileSystem.Add(&internal);
    interpreter.itsIFileSystem.Add(&sd);
    // The echo has no common format. KCW has no space before its arrow, KCC leaves out its
    // parameter, and KSEEPROM shows no answer. Refused requests such as KDH13 are echoed with
    // their refusal.
    const struct {
        const char* request;
        const char* echo;
    } cases[] = {
        {"KCM1;2", "KCM1;2 --> 0"}, {"KCW1;2;3", "KCW1;2;3--> 00.000000;0;0.000000;0"},
        {"KCC5", "KCC --> 0"},      {"KCF", "KCF --> 01000"},
        {"KDH13", "KDH13 --> 9"},   {"KAOT1;4.5", "KAOT1;4.5 --> 0"},
        {"TO", "TO --> 0"},         {"KCI1", "KCI1 --> 2Invalid parameter"},
        {"KSEEPROM3", "KSEEPROM3"},  // only the request
    };
    for (const auto& c : cases) {
        Ask(c.request);
        EXPECT_EQ(graphic.LastEcho(), c.echo) << c.request;
    }
}

TEST_F(CalibrationCommands, OutputTextsMustFitTheCard) {
    measurement.calibrating = 1;
    // 23 characters are the longest text accepted. With one more the request is refused before the
    // card is called, so no shortened text reaches an output.
    const std::string fits(23, 'a');
    std::string answer;
    EXPECT_EQ(CallsOf("KAOC" + fits, &answer), Calls{"ServiceKAOC(" + fits + ")"});
    EXPECT_EQ(answer, "0");
    EXPECT_TRUE(CallsOf("KAOC" + fits + "b", &answer).empty());
    EXPECT_EQ(answer, "9Invalid parameter");
}

TEST_F(CalibrationCommands, RelaysTakeDigitsZeroToTwelveOnly) {
    measurement.calibrating = 1;
    // The field must consist of digits alone and lie from 0 to 12. A sign, a leading blank, a
    // second field or a number too large for 32 bits is refused, and the empty call list shows
    // that no relay was switched.
    const struct {
        const char* request;
        const char* answer;
        Calls calls;
    } cases[] = {
        {"KDH0", "0", {"CalRelayOn(0)"}},
        {"KDH12", "0", {"CalRelayOn(12)"}},
        {"KDL7", "0", {"CalRelayOff(7)"}},
        {"KDH13", "9", {}},
        {"KDHx", "9", {}},
        {"KDH-1", "9", {}},
        {"KDH", "9", {}},
        {"KDH 1", "9", {}},
        {"KDL1;2", "9", {}},
        {"KDL99999999999", "9", {}},
    };
    for (const auto& c : cases) {
        std::string answer;
        EXPECT_EQ(CallsOf(c.request, &answer), c.calls) << c.request;
        EXPECT_EQ(answer, c.answer) << c.request;
    }
}

TEST_F(CalibrationCommands, DigitalInputsReadAsFourteenCharacters) {
    measurement.calibrating = 1;
    // Input 0 is the first character after the status. With bits 0 and 13 set, the answer is the
    // status 0, then a 1, twelve zeros and a 1.
    measurement.digitalInputMask = (1u << 0) | (1u << 13);
    Expect({{"KDR", "010000000000001"}, {"KDR1", "9"}});
}

TEST_F(CalibrationCommands, CalibrationModeSwitchesTheTestModeAndLogs) {
    ASSERT_EQ(Ask("KON"), "0");
    EXPECT_EQ(measurement.IsCalibrating(), 1);
    // Starting has three effects that belong together: the measurement calibrates, the graphic
    // manager is told, and the event list gets an entry. KOFF undoes the first two and logs an
    // entry of its own.
    EXPECT_NE(graphic.Last<evSetTestModeOn>(), nullptr);
    ASSERT_EQ(events.ReceivedCount(), 1u);
    EXPECT_EQ(std::u16string(events.Last<evAddEvent>()->entry.text), u"Test mode started");
    EXPECT_EQ(events.Last<evAddEvent>()->entry.eventClass, 5u);

    ASSERT_EQ(Ask("KOFF"), "0");
    EXPECT_EQ(measurement.IsCalibrating(), 0);
    EXPECT_NE(graphic.Last<evSetTestModeOff>(), nullptr);
    ASSERT_EQ(events.ReceivedCount(), 2u);
    EXPECT_EQ(std::u16string(events.Last<evAddEvent>()->entry.text), u"Test mode complete");

    // A start that fails tells nobody; without a graphic manager nothing starts.
    measurement.startCalibrationWorks = false;
    // Only the graphic manager's record is cleared. The event list keeps its two entries, so the
    // count below must still be 2.
    graphic.ClearReceived();
    EXPECT_EQ(Ask("KON"), "9");
    EXPECT_EQ(graphic.ReceivedCount(), 0u);
    EXPECT_EQ(events.ReceivedCount(), 2u);
    interpreter.itsIGraphicSysMgr.Store(nullptr);
    // The start would work again, so the refusal can come only from the missing graphic manager.
    // The empty call list shows that this is checked before the measurement is asked to start.
    measurement.startCalibrationWorks = true;
    measurement.cardCalls.Clear();
    EXPECT_EQ(Ask("KON"), "9");
    EXPECT_TRUE(CardCalls().empty());
    EXPECT_EQ(Ask("KON1"), "9");  // takes no parameters
}

TEST_F(CalibrationCommands, DisplayTestPatternsAndBrightness) {
    measurement.calibrating = 1;
    // Numbers 0 to 3 send a pattern and set full brightness, 4 sets brightness 0, and 5 sets the
    // given brightness, or 100 when there is none. A brightness of 256 does not fit into a byte
    // and is refused.
    const struct {
        const char* request;
        const char* answer;
        Calls calls;
        int pattern;  // -1: none sent
    } cases[] = {
        {"KLCD0", "0", {"SetDisplayBrightness(100)"}, 0},
        {"KLCD3", "0", {"SetDisplayBrightness(100)"}, 3},
        {"KLCD4", "0", {"SetDisplayBrightness(0)"}, -1},
        {"KLCD5", "0", {"SetDisplayBrightness(100)"}, -1},
        {"KLCD5;40", "0", {"SetDisplayBrightness(40)"}, -1},
        {"KLCD6", "9", {}, -1},
        {"KLCD", "9", {}, -1},
        {"KLCD5;x", "9", {}, -1},
        {"KLCD5;256", "9", {}, -1},
    };
    for (const auto& c : cases) {
        // Cleared for each case, or the pattern of an earlier one would be taken for this one's.
        graphic.window.ClearReceived();
        std::string answer;
        EXPECT_EQ(CallsOf(c.request, &answer), c.calls) << c.request;
        EXPECT_EQ(answer, c.answer) << c.request;
        const auto* sent = graphic.window.Last<evTMDisplayTest>();
        EXPECT_EQ(sent != nullptr ? sent->picture : -1, c.pattern) << c.request;
    }
    graphic.shown = false;  // no test window: no pattern, no brightness
    EXPECT_TRUE(CallsOf("KLCD1").empty());
    EXPECT_EQ(Ask("KLCD1"), "9");
}

TEST_F(CalibrationCommands, MediumTestOfTheCardOrTheStick) {
    measurement.calibrating = 1;
    FakeFileSystem sd, stick;
    // The order of adding is what counts: the internal file system comes first, then the card,
    // which KCF and KCF0 test, then the stick, which KCF1 tests.
    interpreter.itsIFileSystem.Add(&internal);
    interpreter.itsIFileSystem.Add(&sd);
    interpreter.itsIFileSystem.Add(&stick);
    sd.testWriteResult = 2048;
    stick.testWriteResult = 1;
    // The number after the status is the result of the write test, and it decides the status: 2048
    // gives "02048", 1 gives "91". A further field, as in "KCF0;1", is ignored.
    Expect({{"KCF", "02048"},
            {"KCF1", "91"},
            {"KCF2", "9Invalid media"},
            {"KCFx", "9Invalid media"},
            {"KCF0;1", "02048"}});
    // Two writes, from "KCF" and "KCF0;1". The refused requests wrote nothing.
    EXPECT_EQ(sd.testWrites, 2);
    EXPECT_EQ(stick.testWrites, 1);
    sd.testWriteResult = 0;
    EXPECT_EQ(Ask("KCF0"), "90");
}

TEST_F(CalibrationCommands, RawCardCommands) {
    // The calibration mode is not set here: the raw commands are answered without it.
    measurement.cardText = "A5";
    // Reply bytes are written as two hex digits and a blank, so the three bytes 0, 1 and 2 give
    // "00 01 02 " after the status. A negative length is an error, shown behind a 9.
    const struct {
        std::int16_t replyLength;
        const char* request;
        const char* answer;
    } cases[] = {
        {0, "IOCARD1", "0"},
        {3, "IOCARD1;b5;w300", "000 01 02 "},
        {-5, "IOCARD2", "9-5"},
        {250, "IOCARD2", "9"},  // more than the answer can show
        {0, "IOCARD", "9No parameters"},
        {0, "IOCARD256", "9"},
        {0, "IOCARDx", "9"},
    };
    for (const auto& c : cases) {
        measurement.replyLength = c.replyLength;
        EXPECT_EQ(Ask(c.request), c.answer) << c.request;
    }
    // The longest reply that can be shown: 1 + 3 * 249 = 748 characters, while 250 bytes would
    // need 751 and pass the limit of 750. The last byte is 248, which is F8.
    measurement.replyLength = 249;
    const std::string longest = Ask("IOCARD1");
    EXPECT_EQ(longest.size(), 1u + 3u * 249u);
    EXPECT_EQ(longest.substr(longest.size() - 3), "F8 ");
    // The recorded call holds the card number and the count of typed values, here 7 and 3.
    EXPECT_EQ(CallsOf("IOCARD7;b1;l2;f3.5"), Calls{"ServiceIOCARD(7,3)"});
    EXPECT_EQ(Ask("IOHEX0102"), "0A5");
}

TEST_F(CalibrationCommands, CardTests) {
    // The two currents are written differently: the first with two decimals as 4.00, the second
    // with three, where 12.3456 is rounded to 12.346.
    const float currents[2] = {4.0f, 12.3456f};
    std::copy(currents, currents + 2, measurement.outputCurrents);
    // Alternating states make a shifted or swapped input visible. All 14 are filled, but TSOD's
    // answer lists the first twelve.
    for (int i = 0; i < 14; ++i) measurement.digitalState[i] = i % 2;
    // TSID takes one to fourteen states and sets the inputs not given to 0, so "TSID1;0;1" becomes
    // 101 and eleven zeros. A fifteenth state is refused, and so is a TSIA request without exactly
    // five numbers.
    const struct {
        const char* request;
        const char* answer;
        Calls calls;
    } cases[] = {
        {"TO", "0", {}},
        {"TO1", "2Invalid parameter", {}},
        {"TC", "0", {"TestCards"}},
        {"TC1", "2Invalid parameter", {}},
        {"TSIA3;1;2.5;-3;4", "0", {"SetTestInputs(3,1,2.5,-3,4)"}},
        {"TSIA3;1;2;3", "2Invalid parameter", {}},
        {"TSIA3;1;2;3;x", "2Invalid parameter", {}},
        {"TSID1;0;1", "0", {"SetTestDigitalInputs(10100000000000)"}},
        {"TSID1;1;1;1;1;1;1;1;1;1;1;1;1;1", "0", {"SetTestDigitalInputs(11111111111111)"}},
        {"TSID1;1;1;1;1;1;1;1;1;1;1;1;1;1;1", "2Invalid parameter", {}},
        {"TSID", "2Invalid parameter", {}},
        {"TSOA", "04.00;12.346", {}},
        {"TSOD", "00;1;0;1;0;1;0;1;0;1;0;1", {"GetDigitalInputStates"}},
        {"TSOD1", "2Invalid parameter", {}},
        {"KUSB1", "9", {}},
    };
    for (const auto& c : cases) {
        std::string answer;
        EXPECT_EQ(CallsOf(c.request, &answer), c.calls) << c.request;
        EXPECT_EQ(answer, c.answer) << c.request;
    }
}

TEST_F(CalibrationCommands, FixedAnswersAndTheKeyboard) {
    measurement.calibrating = 1;
    FixedKeyboard keyboard;
    Expect({{"KDEL0", "?TODO"},
            {"KDEL2", "?TODO"},
            {"KDEL3", "0TODO"},
            {"KDELx", "9invalid parameter"},
            {"KRC", "0"},
            {"KKEY", "9"}});
    // Stored only now, so the KKEY above was refused for want of a keyboard although the mode is
    // on. With one, the answer is the status 0 followed by the seven states.
    interpreter.itsIKeyboard.Store(&keyboard);
    Expect({{"KKEY", "01011111"}, {"KKEY1", "9"}});
}

// Missing, extra, empty, negative, huge and non-numeric fields: the refusal,
// and no card is called.
TEST_F(CalibrationCommands, BadFieldsReachNoCard) {
    // With the mode on, a refusal can come only from the fields themselves.
    measurement.calibrating = 1;
    // The limits follow the width of each field: 65536 is one too many for 16 bits and 256 for 8
    // bits, and 1e99 is beyond a float. The words inf and nan and the hex form 0x10, which the C
    // library's strtof would accept, are refused as well. Status and spelling of the refusal vary
    // by command and are compared exactly.
    const Case cases[] = {
        {"KCC", "2Invalid parameter"},
        {"KCC1;2", "2Invalid parameter"},
        {"KCC-1", "2Invalid parameter"},
        {"KCC65536", "2Invalid parameter"},
        {"KCCx", "2Invalid parameter"},
        {"KCDI1", "2Invalid parameter"},
        {"KCDI1;", "2Invalid parameter"},
        {"KCDR", "2Invalid parameter"},
        {"KCM1", "2Invalid parameter"},
        {"KCMx;1", "2Invalid parameter"},
        {"KCI1;2;3;256", "2Invalid parameter"},
        {"KCI1;2;3;4;5", "2Invalid parameter"},
        {"KCS1", "9Invalid parameter"},
        {"KCSx;text", "9Invalid parameter"},
        {"KCT", "9Invalid parameter"},
        {"KCT99999999999", "9Invalid parameter"},
        {"KCV1;2;3;1;2;3", "9invalid parameter"},
        {"KCV1;2;3;1;2;3;x", "9invalid parameter"},
        {"KCV1;2;3;1;2;3;inf", "9invalid parameter"},
        {"KCV1;2;3;1;2;3;1e99", "9invalid parameter"},
        {"KCW1;2", "9invalid parameter"},
        {"KCW1;2;-3", "9invalid parameter"},
        {"KCQ1", "9Invalid parameter"},
        {"KAOC", "9Invalid parameter"},
        {"KAOCa;b", "9Invalid parameter"},
        {"KAOP1;256;1.0", "9Invalid parameter"},
        {"KAOP1;2;", "9Invalid parameter"},
        {"KAOS1;2", "9Invalid parameter"},
        {"KAOT1;nan", "9Invalid parameter"},
        {"KAOT1;0x10", "9Invalid parameter"},
        {"KPO1", "9Invalid parameter"},
        {"KSEEPROMx", "9"},
        {"KSEEPROM", "9"},
    };
    for (const Case& c : cases) {
        std::string answer;
        EXPECT_TRUE(CallsOf(c.request, &answer).empty()) << c.request;
        EXPECT_EQ(answer, c.answer) << c.request;
    }
}

}  // namespace
