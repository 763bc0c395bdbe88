// The calibration menu over the real calibration module with a scripted
// measurement, a fixed clock (2007-03-14 09:05:00) and the recording event
// and message lists: the warning and calibration mode, the two-point
// sequence with its check, the leave question with the calibration date,
// the failures with their texts, and the auto-close paths that must always
// leave calibration mode.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "firmware/core/DateTime.hpp"
#include "firmware/menus/CCalibration.hpp"
#include "firmware/menus/CMenuMsg.hpp"
#include "firmware/parameters/ActiveSetup.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/screens/CMemo.hpp"
#include "firmware/screens/CVertList.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeEventList.hpp"
#include "support/FakeGraphicSysMgr.hpp"
#include "support/FakeMeasurement.hpp"
#include "support/FakeMessageList.hpp"
#include "support/FakeOptions.hpp"
#include "tests/firmware/menus/MenuTestSupport.hpp"

namespace {

using namespace vt::params;
using C = CCalibration;

// Drives one calibration menu through its states and checks its box, the card calls, the log
// entries and the display messages. The fixture wires the menu to fakes, and its helpers build on
// each other: Open brings up the warning, OpenCalibrating answers it, StartSequence picks an input
// and starts, RunToResult goes on to the check. Each button press is pumped before the helper
// returns, so a test can read the state right after it. The channel and range live in the
// calibration module's shared record and not in the fixture, so they outlast a visit. The table of
// waiting states reuses the same helpers, so one pair of parameterized tests can reset the menu
// from each of them.
const Record* CalibrationRecord(const char* name) {
    for (const Record& r : CalibrationModule().records)
        if (r.Name() == name) return &r;
    // An unknown name gives null, which SetSelection dereferences at once, so the names passed in
    // have to match the module's record table.
    return nullptr;
}

class CalibrationMenuTest : public MenuTest {
public:
    FakeGraphicSysMgr graphic;
    FakeMeasurement measurement;
    FakeClock clock;
    FakeEventList events;
    FakeMessageList messages;
    FakeOptions options;
    CCalibration* cal = nullptr;
    using ScreenTest::Pump;
    using ScreenTest::Send;

    CalibrationMenuTest() {
        // Five analog cards with four inputs each, so channels 1 to 20 can be chosen; the tests go
        // up to channel 20.
        options.SetCards(1, 1, 1, 1, 1, 0, 0, 0, 0);
        SetOptionsObject(&options);
        SetActiveSetupRecord(nullptr);
        // Days and the fraction of a day add up to one value; the menu turns it into the text
        // "2007.03.14 09:05:00" that the date tests look for.
        clock.now = EncodeDateDays(2007, 3, 14) + EncodeTimeDays(9, 5, 0, 0);
        CCalibration::GetLayout(desc);
        desc.editors = &factory;
        desc.pause = &NoPause;
        cal = &Make<CCalibration>();
        cal->SetHost(&graphic);
        cal->SetItsIClock(&clock);
        cal->SetItsIMeasurement(&measurement);
    }
    // The options pointer is global but the object is a member of this fixture, so the pointer is
    // cleared here, before the member is destroyed.
    ~CalibrationMenuTest() override { SetOptionsObject(nullptr); }

    void Open() {
        cal->Open();
        Pump(cal);
    }
    // The box's buttons as the operator presses them.
    void Ok() { Press(&CMenuMsg::OnOk); }
    void Cancel() { Press(&CMenuMsg::OnCancel); }
    void Yes() { Press(&CMenuMsg::OnYes); }
    void No() { Press(&CMenuMsg::OnNo); }
    // Takes the button handler as a member pointer and pumps the menu, so the answer has been
    // handled on return. A failed ASSERT leaves only this helper and the calling test runs on,
    // which is why longer paths assert the state between two presses.
    void Press(void (CMenuMsg::*button)()) {
        ASSERT_TRUE(cal->IsMessageShown()) << "no box at state " << cal->ActiveState();
        (cal->GetItsCMenuMsg()->*button)();
        Pump(cal);
    }
    // Leaves the menu at its top page with calibration mode running and no channel chosen; the
    // sequence tests start from here.
    void OpenCalibrating() {
        Open();
        Yes();
        ASSERT_EQ(cal->ActiveState(), C::kIdle);
    }
    // Writes the two values straight into the module's record, without going through the editors.
    // The inner scope gives the setup lock back before BuildPage lays out the lines again for the
    // new selection.
    void SetSelection(std::uint16_t channel, std::uint16_t range) {
        {
            auto setup = LockSetup();
            ModuleState* state = StateOf(CalibrationModule());
            state->record.Preset(*CalibrationRecord("CL_CHANNEL"), 0, channel);
            state->record.Preset(*CalibrationRecord("CL_RANGE"), 0, range);
        }
        cal->BuildPage();
    }
    // Chooses channel and range and enters "Calibrate channel".
    void StartSequence(std::uint16_t channel, std::uint16_t range) {
        SetSelection(channel, range);
        // This line is on the page only while a channel other than 0 is chosen, so callers have to
        // pass a real channel.
        Select(CalibrationRecord("CL_START_AI"));
        Key(GuiKey::Enter);
    }
    // Low point, high point and the check, each with OK.
    void RunToResult(std::uint16_t channel, std::uint16_t range) {
        StartSequence(channel, range);
        ASSERT_EQ(cal->ActiveState(), C::kLowPoint);
        Ok();
        ASSERT_EQ(cal->ActiveState(), C::kHighPoint);
        Ok();
        ASSERT_EQ(cal->ActiveState(), C::kCheckPrompt);
        // This OK triggers the reading, so the fake's card value has to be set before the helper
        // is called. The state is not asserted here; that is left to the caller.
        Ok();
    }
    // A missing box, memo or text gives an empty string, so a comparison fails with readable
    // output instead of a crash.
    std::u16string BoxText() const {
        CMenuMsg* box = cal->GetItsCMenuMsg();
        return box && box->Memo() && box->Memo()->GetText() ? std::u16string(box->Memo()->GetText()) : u"";
    }
    std::string Box() const { return Narrow(BoxText().c_str()); }
    std::string BoxTitle() const { return Narrow(TextOf(cal->GetItsCMenuMsg()->Title()).c_str()); }
    // Event-log entries as "class:text".
    std::vector<std::string> Logged() const {
        // Keeps the order of arrival and skips events of other types. An entry of class 5 reads,
        // for example, "5:Test mode started".
        std::vector<std::string> out;
        for (std::size_t i = 0; i < events.ReceivedCount(); ++i)
            if (const auto* e = dynamic_cast<const evAddEvent*>(events.Received(i)))
                out.push_back(std::to_string(e->entry.eventClass) + ":" + Narrow(e->entry.text));
        return out;
    }
    std::uint32_t Value(const char* name) {
        auto setup = LockSetup();
        return ReadValue(StateOf(CalibrationModule())->record, name);
    }
    bool BoxOnScreen() const { return cal->GetItsCMenuMsg()->Parent() != nullptr; }
    // Looks at both sides of a close: the menu has no state, box or editor left over, and the
    // measurement's count is back at 0. The box is checked twice, by the menu's own flag and by
    // its parent on the screen. EXPECT is used throughout, so one run reports each part that is
    // off.
    void ExpectClosedAndStopped() {
        EXPECT_EQ(cal->ActiveState(), C::kClosed);
        EXPECT_FALSE(cal->IsMessageShown());
        EXPECT_FALSE(BoxOnScreen());
        EXPECT_EQ(cal->ActiveEditor(), nullptr);
        EXPECT_FALSE(cal->IsStarted());
        EXPECT_EQ(measurement.calibrating.load(), 0);
    }
};

// Escape must not count as an answer to the warning: the box stays up and the measurement gets no
// start call.
TEST_F(CalibrationMenuTest, TheWarningAsksYesOrNoAndEscapeDoesNothing) {
    Open();
    EXPECT_EQ(cal->ActiveState(), C::kEntryQuestion);
    EXPECT_EQ(BoxText(), GuiText(kEnglish, 218));
    EXPECT_EQ(cal->GetItsCMenuMsg()->GetButtonSet(), CMessageDlg::kYesNo);
    // Opening sets the interval to 3000; the test of the No answer checks that closing sets it to
    // 1000.
    EXPECT_EQ(graphic.calls.Count("SetScreenUpdateInterval(3000)"), 1u);
    Send(cal, new evEscape);
    EXPECT_EQ(cal->ActiveState(), C::kEntryQuestion);
    EXPECT_TRUE(cal->IsMessageShown());
    EXPECT_EQ(measurement.cardCalls.Count("StartCalibration"), 0u);
}

// No takes the ordinary way out, with the stop, the log entry and the return to the last
// visualisation, although no start came before it. No display message is sent.
TEST_F(CalibrationMenuTest, NoClosesWithoutEverStartingCalibrationMode) {
    Open();
    No();
    EXPECT_EQ(cal->ActiveState(), C::kClosed);
    EXPECT_EQ(measurement.cardCalls.Count("StartCalibration"), 0u);
    EXPECT_EQ(measurement.calibrating.load(), 0);
    // The stop finds nothing to stop and succeeds: the pair's second entry only.
    EXPECT_EQ(Logged(), std::vector<std::string>{"5:Test mode complete"});
    EXPECT_EQ(messages.ReceivedCount(), 0u);
    EXPECT_NE(graphic.Last<evReturnToLastVisualisation>(), nullptr);
    EXPECT_EQ(graphic.calls.Count("SetScreenUpdateInterval(1000)"), 1u);
}

// The old selection has to be gone when the menu reaches its top page, otherwise the start line
// would be offered for an input nobody chose on this visit.
TEST_F(CalibrationMenuTest, YesEntersCalibrationModeAndHidesTheStartLineWithoutAChannel) {
    SetSelection(5, 3);  // left over from an earlier visit
    OpenCalibrating();
    EXPECT_EQ(measurement.calibrating.load(), 1);
    EXPECT_EQ(Logged(), std::vector<std::string>{"5:Test mode started"});
    EXPECT_EQ(Value("CL_CHANNEL"), 0u);
    EXPECT_EQ(Value("CL_RANGE"), 0u);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Channel", "Range"}));
    // Range 0 is a real range (4..20 mA), so the channel alone decides whether the start line
    // shows.
    SetSelection(1, 0);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Channel", "Range", "Calibrate channel"}));
}

// Each fitted analog card adds four inputs. Cards 1 and 3 give channels 1 to 4 and 9 to 12, and 0
// stays allowed as the entry for no channel.
TEST_F(CalibrationMenuTest, TheChannelListOffersTheInputsOfAnalogCardsOnly) {
    options.SetCards(1, 0, 1, 0, 0, 0, 0, 0, 0);  // read again as the menu opens
    OpenCalibrating();
    auto setup = LockSetup();
    const ParamHandlers* h = ParamHandlersOf(CalibrationModule(), *CalibrationRecord("CL_CHANNEL"));
    ASSERT_TRUE(h && h->isEntryAllowed);
    std::vector<int> offered;
    // Goes up to 20, the last input of a fifth card, so inputs of the cards that are not fitted
    // would show up here.
    for (std::uint16_t v = 0; v <= 20; ++v)
        if (h->isEntryAllowed(0, v)) offered.push_back(v);
    EXPECT_EQ(offered, (std::vector<int>{0, 1, 2, 3, 4, 9, 10, 11, 12}));
}

// Follows the card calls step by step: the input is selected before the first prompt, each OK
// stores the point just asked for, and the third OK reads the input back.
TEST_F(CalibrationMenuTest, TheSequenceWritesBothPointsThenChecks) {
    OpenCalibrating();
    StartSequence(1, 0);
    EXPECT_EQ(cal->ActiveState(), C::kLowPoint);
    EXPECT_EQ(cal->CalState(), C::kCalibrating);
    EXPECT_EQ(BoxText(),
              u"Range low adjustment point\r\rPlease supply 4 mA on the terminal 16(-), 15(+)  and press OK.");
    EXPECT_EQ(BoxTitle(), "Information");
    EXPECT_EQ(cal->GetItsCMenuMsg()->GetButtonSet(), CMessageDlg::kCancelOk);
    EXPECT_EQ(measurement.cardCalls.Count("CalSelectInput(1,1)"), 1u);
    // Selecting the input does not count as a written value; only a stored point does. The flag
    // later decides whether Escape asks about accepting the values.
    EXPECT_FALSE(cal->ValuesWritten());

    Ok();
    // Card 1, range 0, point 0, then the value in the place for mA. The high point below differs
    // in the point number 1 and the value 20.
    EXPECT_EQ(measurement.cardCalls.Count("CalStorePoint(1,0,0,4,0,0,0)"), 1u);
    EXPECT_TRUE(cal->ValuesWritten());
    EXPECT_EQ(cal->ActiveState(), C::kHighPoint);
    EXPECT_EQ(BoxText(),
              u"Range high adjustment point\r\rPlease supply 20 mA on the terminal 16(-), 15(+)  and press OK.");

    Ok();
    EXPECT_EQ(measurement.cardCalls.Count("CalStorePoint(1,0,1,20,0,0,0)"), 1u);
    EXPECT_EQ(cal->ActiveState(), C::kCheckPrompt);
    EXPECT_EQ(Box(), "Test: Analog 1, 4..20 mA\r\rPlease supply 10 mA on the terminal 16(-), 15(+)  and press OK.");

    // The ideal value for this range is 10 mA, so this reading gives a deviation of exactly 0.
    measurement.cardValues[0] = 10.0f;
    Ok();
    EXPECT_EQ(measurement.cardCalls.Count("CalReadInput(1,2,0,0)"), 1u);
    EXPECT_EQ(cal->ActiveState(), C::kCheckResult);
    EXPECT_EQ(cal->Deviation(), 0.0f);
    Ok();
    EXPECT_EQ(cal->ActiveState(), C::kIdle);
    EXPECT_EQ(cal->Substate(), 0);
    EXPECT_EQ(measurement.calibrating.load(), 1) << "calibration mode stays while the menu is open";
}

// Card and mask follow from the channel, four inputs to a card. Channel 20 gives card (20-1)/4+1 =
// 5 and bit (20-1)%4 = 3, so mask 8; channel 10 gives card 3 and mask 2; channel 9 gives card 3
// and mask 1.
TEST_F(CalibrationMenuTest, ChannelAndRangeAddressTheCardTerminalsAndCheck) {
    struct Case {
        std::uint16_t channel, range;
        std::uint8_t card;
        std::uint32_t mask;
        // The two-wire texts end in a space and the four-wire text does not, hence the double
        // space before "and" in two of the prompts.
        std::u16string terminals;
        const char16_t* lowPrompt;
        // The prompt speaks in mV while the card gets volts: -150 mV is stored as -0.15 and -30000
        // mV as -30. Volts and ohms each have their own place in the call.
        std::string lowPoint, check;
    };
    const Case cases[] = {
        {20, 6, 5, 8, u"K1, K3, K4, K6", u"Please supply 10 Ohm on the terminal K1, K3, K4, K6 and press OK.",
         "CalStorePoint(5,6,0,0,0,0,10)", "CalReadInput(5,21,2,0)"},
        {10, 2, 3, 2, u"A6(-), A4(+) ", u"Please supply -150 mV on the terminal A6(-), A4(+)  and press OK.",
         "CalStorePoint(3,2,0,0,-0.15,0,0)", "CalReadInput(3,7,0,0)"},
        {9, 4, 3, 1, u"96(-), 92(+) ", u"Please supply -30000 mV on the terminal 96(-), 92(+)  and press OK.",
         "CalStorePoint(3,4,0,-30,0,0,0)", "CalReadInput(3,10,0,0)"},
    };
    OpenCalibrating();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        // Drops the calls of the case before, so each count of 1 belongs to this channel alone.
        measurement.cardCalls.Clear();
        StartSequence(c.channel, c.range);
        EXPECT_EQ(cal->Card(), c.card);
        EXPECT_EQ(cal->ChannelMask(), c.mask);
        std::uint16_t unit = 0;
        EXPECT_EQ(cal->FormatTerminals(unit), c.terminals);
        EXPECT_TRUE(BoxText().ends_with(c.lowPrompt)) << Box();
        Ok();
        EXPECT_EQ(measurement.cardCalls.Count(c.lowPoint), 1u);
        Ok();
        Ok();
        EXPECT_EQ(measurement.cardCalls.Count(c.check), 1u);
        Ok();
        ASSERT_EQ(cal->ActiveState(), C::kIdle);
    }
}

TEST_F(CalibrationMenuTest, TheCheckShowsTheDeviationAgainstTheTolerance) {
    struct Case {
        std::uint16_t range;
        float value;
        float deviation;
        bool inside;
    };
    // The deviation is the distance from the ideal value in thousandths of it, without a sign. At
    // 1000 Ohm a reading of 1001 gives 1.0, which still passes. At 10 mA the float 10.01 gives
    // 1.0000229, just too much, and a reading of 0 gives 1000.
    const Case cases[] = {
        {6, 1000.0f, 0.0f, true},
        {6, 1001.0f, 1.0f, true},  // exactly on the tolerance
        {0, 10.01f, 1.0000229f, false},
        {0, 0.0f, 1000.0f, false},
    };
    OpenCalibrating();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        measurement.cardValues[0] = c.value;
        RunToResult(1, c.range);
        ASSERT_EQ(cal->ActiveState(), C::kCheckResult);
        EXPECT_FLOAT_EQ(cal->Deviation(), c.deviation);
        EXPECT_EQ(BoxTitle(), c.inside ? "Information" : "Warning");
        EXPECT_EQ(cal->GetItsCMenuMsg()->GetButtonSet(), CMessageDlg::kOk);
        const std::string text = Box();
        EXPECT_NE(text.find(c.inside ? "Value is inside the tolerence" : "Value is outside the tolerence"),
                  std::string::npos)
            << text;
        // The box has only an OK button, yet its cancel handler must lead back to the top page as
        // well.
        Cancel();
        EXPECT_EQ(cal->ActiveState(), C::kIdle);
    }
    measurement.cardValues[0] = 1001.0f;
    RunToResult(1, 6);
    EXPECT_EQ(Box(),
              "Test: Analog 1, 3100 Ohm\r\rThe maximum difference to an ideal value 1000 Ohm is +1.000000 per "
              "thousand!\r" +
                  Narrow(std::u16string(GuiText(kEnglish, 217)).c_str()));
}

// One stored point is enough for the question on leaving; the high point was never written.
// Channel 7 sits on card 2, so the date goes to that card.
TEST_F(CalibrationMenuTest, AcceptingWritesTheDateLogsAndStopsCalibrationMode) {
    OpenCalibrating();
    StartSequence(7, 1);
    Ok();  // low point written
    Cancel();
    ASSERT_EQ(cal->ActiveState(), C::kIdle);
    Send(cal, new evEscape);
    ASSERT_EQ(cal->ActiveState(), C::kLeaveQuestion);
    EXPECT_EQ(Box(), "Accept calibrated values?");
    EXPECT_EQ(cal->GetItsCMenuMsg()->GetButtonSet(), CMessageDlg::kCancelYesNo);
    // Clears the earlier start entry, so the list below holds only what Yes causes: first the
    // calibration entry, then the one for the stop.
    events.ClearReceived();
    Yes();
    EXPECT_EQ(measurement.cardCalls.Count("CalWriteText(2,2007.03.14 09:05:00)"), 1u);
    EXPECT_EQ(Logged(), (std::vector<std::string>{"5:Device was calibrated", "5:Test mode complete"}));
    ExpectClosedAndStopped();
    const auto* shown = messages.Last<evAddDisplayMsg>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(Narrow(shown->msg.text), "The calibration was successful");
    EXPECT_EQ(shown->msg.msgClass, 3u);
    EXPECT_EQ(Narrow(shown->msg.code), "");
}

// Cancel keeps both calibration mode and the mark that a point was written, so the second Escape
// asks again. No then closes without a date on the card and without a display message.
TEST_F(CalibrationMenuTest, NoLeavesWithoutTheDateAndCancelReturnsToTheTop) {
    OpenCalibrating();
    StartSequence(1, 0);
    Ok();
    Cancel();
    Send(cal, new evEscape);
    Cancel();
    EXPECT_EQ(cal->ActiveState(), C::kIdle);
    EXPECT_EQ(cal->GetDepth(), 0);
    EXPECT_EQ(measurement.calibrating.load(), 1);
    Send(cal, new evEscape);
    No();
    ExpectClosedAndStopped();
    EXPECT_EQ(measurement.cardCalls.Count("CalWriteText(1,2007.03.14 09:05:00)"), 0u);
    EXPECT_EQ(messages.ReceivedCount(), 0u);
}

// With no point stored there is nothing to accept, so Escape at the top page closes at once
// instead of asking.
TEST_F(CalibrationMenuTest, WithoutAWrittenPointEscapeClosesAndAReopenStartsAfresh) {
    OpenCalibrating();
    StartSequence(3, 5);
    Cancel();  // nothing written
    Send(cal, new evEscape);
    ExpectClosedAndStopped();
    EXPECT_EQ(measurement.cardCalls.Count("CalWriteText(1,2007.03.14 09:05:00)"), 0u);

    SetSelection(3, 5);  // the selection of an earlier visit...
    Open();
    EXPECT_EQ(Value("CL_CHANNEL"), 0u);  // ...is gone on the next
    EXPECT_EQ(Value("CL_RANGE"), 0u);
    EXPECT_FALSE(cal->ValuesWritten());
    EXPECT_EQ(cal->ActiveState(), C::kEntryQuestion);
}

// A refused start leaves no menu page to go back to, so OK on the error closes the menu rather
// than leading to the top page.
TEST_F(CalibrationMenuTest, CalibrationModeThatCannotStartShowsWhyAndOkCloses) {
    measurement.startCalibrationWorks = false;
    Open();
    Yes();
    EXPECT_EQ(cal->ActiveState(), C::kStartFailed);
    EXPECT_EQ(Box(), "Fault occurred in calibration!\r\rDevice is not in the calibration mode.");
    EXPECT_EQ(BoxTitle(), "Error");
    EXPECT_EQ(cal->GetItsCMenuMsg()->GetButtonSet(), CMessageDlg::kOk);
    Ok();
    ExpectClosedAndStopped();
    EXPECT_NE(graphic.Last<evReturnToLastVisualisation>(), nullptr);
}

TEST_F(CalibrationMenuTest, CardStatusesAndUnusableChecksEndTheSequenceWithTheirReason) {
    const std::string fault = "Fault occurred in calibration!";
    struct Case {
        const char* name;
        std::uint8_t status;
        float value;
        std::uint8_t state;
        // The number of OK presses between starting the sequence and the failure: with 3, low
        // point, high point and check prompt are all confirmed first.
        int failingStep;  // 0 select, 3 check
        std::int32_t result;
        std::string text;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A status from the card becomes the result as it is, but 0x80, negative as a signed byte,
    // becomes 9, as does a reading that is infinite, not a number or flagged by its state.
    // Statuses 1, 3, 5 and 7 add a reason to the text; the others show the general line alone.
    const Case cases[] = {
        {"status 1", 1, 10, 0, 0, 1, fault + "\r\rDevice is not in the calibration mode."},
        {"status 3", 3, 10, 0, 0, 3, fault + "\r\rChannel selection or calibration range is invalid."},
        {"status 5", 5, 10, 0, 0, 5, fault + "\r\rMeasured value not stable"},
        {"status 7", 7, 10, 0, 0, 7, fault + "\r\rThe difference between high and low adjustment is too small"},
        {"other status", 4, 10, 0, 0, 4, fault},
        {"negative status", 0x80, 10, 0, 0, 9, fault},
        {"infinite value", 0, inf, 0, 3, 9, fault},
        {"not a number", 0, nan, 0, 3, 9, fault},
        {"value state", 0, 10, 1, 3, 9, fault},
    };
    OpenCalibrating();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Status, value and state are all set anew for each case, so a fault from the case before
        // cannot leak into this one.
        measurement.cardCode = c.status;
        measurement.cardValues[0] = c.value;
        measurement.cardStates[0] = c.state;
        StartSequence(1, 0);
        for (int step = 0; step < c.failingStep; ++step) Ok();
        EXPECT_EQ(cal->ActiveState(), C::kStepFailed);
        EXPECT_EQ(cal->Result(), c.result);
        EXPECT_EQ(Box(), c.text);
        EXPECT_EQ(BoxTitle(), "Error");
        Ok();
        EXPECT_EQ(cal->ActiveState(), C::kIdle);
        // A failed step ends only the sequence; calibration mode goes on and the next case can
        // start from the top page.
        EXPECT_EQ(measurement.calibrating.load(), 1);
    }
}

// Calls the step methods directly for a range past the table: preparing the points succeeds, the
// check is refused with its own result, and the two format methods give empty text.
TEST_F(CalibrationMenuTest, StepsRefuseARangeWithoutCheckCodeAndALostCalibrationMode) {
    OpenCalibrating();
    SetSelection(1, 7);  // beyond the range table
    EXPECT_TRUE(cal->PreparePoints());
    EXPECT_FALSE(cal->TestMeasure());
    EXPECT_EQ(cal->Result(), C::kResultNoCheckCode);
    std::uint16_t unit = 0;
    EXPECT_EQ(cal->FormatTerminals(unit), u"");
    EXPECT_EQ(cal->FormatIdealValue(), u"");

    measurement.calibrating = 0;  // the mode ended behind the menu's back
    measurement.cardCalls.Clear();
    StartSequence(2, 0);
    EXPECT_EQ(cal->ActiveState(), C::kStepFailed);
    EXPECT_EQ(cal->Result(), C::kResultNotCalibrating);
    EXPECT_EQ(Box(), "Fault occurred in calibration!\r\rDevice is not in the calibration mode.");
    EXPECT_EQ(measurement.cardCalls.Count("CalSelectInput(1,2)"), 0u) << "no card call outside calibration mode";
}

// The menu must not stay open because the measurement refuses to stop. The operator gets a message
// of class 2 with code F314, and the log lacks the entry for a completed test mode.
TEST_F(CalibrationMenuTest, AFailedStopIsReportedAndTheMenuClosesAllTheSame) {
    OpenCalibrating();
    measurement.stopCalibrationWorks = false;
    Send(cal, new evEscape);
    EXPECT_EQ(cal->ActiveState(), C::kClosed);
    const auto* shown = messages.Last<evAddDisplayMsg>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(Narrow(shown->msg.text), "Fault occurred in calibration!");
    EXPECT_EQ(Narrow(shown->msg.code), "F314");
    EXPECT_EQ(shown->msg.msgClass, 2u);
    EXPECT_EQ(Logged(), std::vector<std::string>{"5:Test mode started"});
    EXPECT_NE(graphic.Last<evReturnToLastVisualisation>(), nullptr);
}

// The mark for written values is set by the first point and must outlast the failure of the
// second, because the card has already been changed.
TEST_F(CalibrationMenuTest, AWrittenPointSurvivesALaterFailureAndAFailedDateKeepsTheMenu) {
    OpenCalibrating();
    StartSequence(1, 0);
    Ok();  // point 0 written
    measurement.cardCode = 5;
    Ok();  // point 1 fails
    EXPECT_EQ(cal->ActiveState(), C::kStepFailed);
    Ok();
    EXPECT_TRUE(cal->ValuesWritten());
    Send(cal, new evEscape);
    ASSERT_EQ(cal->ActiveState(), C::kLeaveQuestion);

    measurement.cardCode = 7;  // the card refuses the date
    Yes();
    EXPECT_EQ(cal->ActiveState(), C::kExitMessage);
    EXPECT_EQ(Box(), "Fault occurred in calibration!\r\rThe difference between high and low adjustment is too small");
    // A refused date keeps calibration mode running and returns to the top page after OK, so the
    // operator can try to leave again.
    EXPECT_EQ(measurement.calibrating.load(), 1);
    EXPECT_EQ(messages.ReceivedCount(), 0u);
    Ok();
    EXPECT_EQ(cal->ActiveState(), C::kIdle);

    measurement.cardCode = 0;  // and may leave again
    Send(cal, new evEscape);
    Yes();
    ExpectClosedAndStopped();
    // The fake records the refused attempt too, so the refused and the accepted write make two.
    EXPECT_EQ(measurement.cardCalls.Count("CalWriteText(1,2007.03.14 09:05:00)"), 2u);
}

// A clock whose now a test sets to anything.
class RawClock : public FakeClock {
public:
    double raw = 0.0;
    // Hands out the value unchanged, so a test can feed in negative numbers, infinity or NaN.
    double GetNow() override { return raw; }
};

TEST_F(CalibrationMenuTest, AClockOutsideTheDatePatternWritesNothing) {
    RawClock raw;
    cal->SetItsIClock(&raw);
    // One day past the last four-digit year, a negative value, and two values that are no date at
    // all. Each must be turned down before a card call is made.
    const double cases[] = {EncodeDateDays(9999, 12, 31) + 1.0, -1.0, std::nan(""),
                            std::numeric_limits<double>::infinity()};
    OpenCalibrating();
    StartSequence(1, 0);
    Ok();
    Cancel();
    for (double now : cases) {
        SCOPED_TRACE(now);
        raw.raw = now;
        Send(cal, new evEscape);
        Yes();
        EXPECT_EQ(cal->ActiveState(), C::kExitMessage);
        EXPECT_EQ(cal->Result(), C::kResultUnusable);
        EXPECT_EQ(Box(), "Fault occurred in calibration!");
        // Goes back to the top page with the stored point still marked, so the next Escape asks
        // again for the next clock value.
        Ok();
    }
    // Looks for the call by its prefix, since a text built from a bad clock value could have any
    // content.
    for (const std::string& call : measurement.cardCalls.Calls()) EXPECT_FALSE(call.starts_with("CalWriteText"));
    raw.raw = EncodeDateDays(1900, 1, 1);
    Send(cal, new evEscape);
    Yes();
    EXPECT_EQ(measurement.cardCalls.Count("CalWriteText(1,1900.01.01 00:00:00)"), 1u);
}

// The states where the menu waits for something, reached by their path.
struct Waiting {
    // Also becomes part of the test's name, so it has to be unique within the table.
    const char* name;
    std::int32_t state;
    // A plain function pointer, so the entries are lambdas without captures. They work on the
    // fixture from outside, which is why its helpers and fakes are public.
    void (*reach)(CalibrationMenuTest&);
};

const Waiting kWaiting[] = {
    {"warning", C::kEntryQuestion, [](CalibrationMenuTest& t) { t.Open(); }},
    {"start failed", C::kStartFailed,
     [](CalibrationMenuTest& t) {
         // Stays off for the rest of the test, so the reset has to close the menu from a start
         // that never worked.
         t.measurement.startCalibrationWorks = false;
         t.Open();
         t.Yes();
     }},
    {"idle", C::kIdle, [](CalibrationMenuTest& t) { t.OpenCalibrating(); }},
    {"editing", C::kEditing,
     [](CalibrationMenuTest& t) {
         t.OpenCalibrating();
         t.Select(CalibrationRecord("CL_RANGE"));
         // Opens the choice editor for the range; the tests check afterwards that the reset has
         // taken it down.
         t.Key(GuiKey::Enter);
     }},
    {"low point", C::kLowPoint,
     [](CalibrationMenuTest& t) {
         t.OpenCalibrating();
         t.StartSequence(1, 0);
     }},
    {"high point", C::kHighPoint,
     [](CalibrationMenuTest& t) {
         t.OpenCalibrating();
         t.StartSequence(1, 0);
         t.Ok();
     }},
    {"check prompt", C::kCheckPrompt,
     [](CalibrationMenuTest& t) {
         t.OpenCalibrating();
         t.StartSequence(1, 0);
         t.Ok();
         t.Ok();
     }},
    {"check result", C::kCheckResult,
     [](CalibrationMenuTest& t) {
         t.OpenCalibrating();
         t.RunToResult(1, 0);
     }},
    {"step failed", C::kStepFailed,
     [](CalibrationMenuTest& t) {
         t.OpenCalibrating();
         // Set only once calibration mode is running, so it is the selection of the input that
         // fails.
         t.measurement.cardCode = 4;
         t.StartSequence(1, 0);
     }},
    {"leave question", C::kLeaveQuestion,
     [](CalibrationMenuTest& t) {
         t.OpenCalibrating();
         t.StartSequence(1, 0);
         t.Ok();
         t.Cancel();
         t.Send(t.cal, new evEscape);
     }},
    {"exit message", C::kExitMessage,
     [](CalibrationMenuTest& t) {
         t.OpenCalibrating();
         t.StartSequence(1, 0);
         t.Ok();
         t.Cancel();
         t.Send(t.cal, new evEscape);
         // Set after the low point was stored, so the card refuses only the date; it goes back to
         // 0 once the message is up.
         t.measurement.cardCode = 4;
         t.Yes();
         t.measurement.cardCode = 0;
     }},
};

// Joins the fixture with the table entry, so an entry's function can be handed the running test
// itself.
class CalibrationAutoCloseTest : public CalibrationMenuTest, public ::testing::WithParamInterface<Waiting> {};

TEST_P(CalibrationAutoCloseTest, AResetClosesWhatIsOpenAndLeavesCalibrationMode) {
    GetParam().reach(*this);
    ASSERT_EQ(cal->ActiveState(), GetParam().state);
    Send(cal, new evResetMenu);
    ExpectClosedAndStopped();
    // The factory may not have made a choice editor in this case; a null result counts as not
    // shown.
    EXPECT_FALSE(factory.Of(MenuEditorKind::Choice) && factory.Of(MenuEditorKind::Choice)->shown);
    EXPECT_NE(graphic.Last<evReturnToLastVisualisation>(), nullptr);
}

// Sends the three events in a row, so the later ones may meet a menu that an earlier one has
// already changed. The end result has to be the same as for a reset alone.
TEST_P(CalibrationAutoCloseTest, TheManagersThreeEventsCloseFromEveryState) {
    GetParam().reach(*this);
    ASSERT_EQ(cal->ActiveState(), GetParam().state);
    Send(cal, new evAutoCloseEdit);
    Send(cal, new evAutoCloseHelp);
    Send(cal, new evResetMenu);
    ExpectClosedAndStopped();
    EXPECT_FALSE(factory.Of(MenuEditorKind::Choice) && factory.Of(MenuEditorKind::Choice)->shown);
    // Closed, it stays closed; a new visit starts at the warning.
    Send(cal, new evResetMenu);
    EXPECT_EQ(cal->ActiveState(), C::kClosed);
    // Works after the failed start as well, because opening only asks the question; the
    // measurement is not called until Yes.
    Open();
    EXPECT_EQ(cal->ActiveState(), C::kEntryQuestion);
}

// GoogleTest rejects parameter names with spaces, so "low point" becomes "low_point" in the test's
// name.
INSTANTIATE_TEST_SUITE_P(Waiting, CalibrationAutoCloseTest, ::testing::ValuesIn(kWaiting), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (c == ' ') c = '_';
    return name;
});

}  // namespace
