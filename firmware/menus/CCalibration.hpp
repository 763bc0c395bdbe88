// CCalibration: the full-screen menu in which a service technician
// calibrates the analog inputs. It shows the calibration module ("Channel",
// "Range" and the line "Calibrate channel") and runs the menu engine's
// state machine with its own changes: the warning switches the measurement
// into calibration mode, the start line runs the two-point sequence with its
// check measurement, and leaving after a written point asks whether the new
// values are accepted (then the calibration date goes into the card).
//
// State numbers: 18 Closed, 19 Entry question (the warning), 20 Exit
// message, 21 Leave-level message, 22 Edit check, 23 Edit message,
// 24 Editing, 25 Leaving, 26 Start failed, 27 Idle, 28 Help, 29 Code
// request, 30 Edit code, 31 Starting, 32 Exit check, 33 Edit start, 34 Start
// code, 43 Leave question; 35 Calibrating with the substates 36 Step failed,
// 37 Sequence end, 38 Skipped, 39 Check result, 40 Check prompt, 41 High
// point prompt, 42 Low point prompt.
//
// Threads and locks: everything runs on the menu's framework thread under
// the GUI lock, except the bounded waits of the measurement's calibration
// start and stop (up to 200 ms), which run with the GUI lock released and no
// setup lock held, so the toolkit keeps drawing and the measurement thread
// is never stalled by the menu.
#pragma once

#include <cstdint>
#include <string>

#include "firmware/menus/CMenu.hpp"

class IClock;
class IGraphicSysMgr;
class IMeasurement;

class CCalibration : public CMenu {
public:
    enum : std::int32_t {
        kClosed = 18,
        kEntryQuestion = 19,
        kExitMessage = 20,
        kLeaveLevelMessage = 21,
        kEditCheck = 22,
        kEditMessage = 23,
        kEditing = 24,
        kLeaving = 25,
        kStartFailed = 26,
        kIdle = 27,
        kHelp = 28,
        kCodeRequest = 29,
        kEditCode = 30,
        kStarting = 31,
        kExitCheck = 32,
        kEditStart = 33,
        kStartCode = 34,
        kCalibrating = 35,
        kStepFailed = 36,
        kSequenceEnd = 37,
        kSkipped = 38,
        kCheckResult = 39,
        kCheckPrompt = 40,
        kHighPoint = 41,
        kLowPoint = 42,
        kLeaveQuestion = 43,
    };
    // Result codes of the steps (any other value is the card's status byte).
    static constexpr std::int32_t kResultOk = 0, kResultNotCalibrating = 1, kResultNoCheckCode = 3, kResultUnusable = 9;
    static constexpr std::uint32_t kOpenScreenPeriodMs = 3000, kScreenPeriodMs = 1000;
    // The date written into the card: "YYYY.MM.DD HH:NN:SS".
    static constexpr std::size_t kDateLength = 19;

    CCalibration(const TMenuLayout* layout, const char* name, std::uint8_t ownerFlag, RtThread* thread);
    ~CCalibration() override;

    // The descriptor the graphic manager makes it with: the whole device
    // screen at (x, y) over the calibration module, with the main-menu
    // module's format block; its own soft keys.
    static void GetLayout(TMenuLayout& layout, std::int16_t x = 0, std::int16_t y = 0);

    int DispatchEvent(std::int16_t eventId) override;
    void EnterDefaultState() override;

    void SetItsIClock(IClock* clock) { itsIClock = clock; }
    void SetItsIMeasurement(IMeasurement* measurement) { itsIMeasurement = measurement; }
    // The manager: owner of the menu, receiver of the screen period.
    void SetHost(IGraphicSysMgr* host);

    // The graphic manager's evShowCalibration: changed bytes cleared, access
    // level 0, evMenuStart to itself, the window in front with the focus.
    void Open();
    // Takes the window off the screen (the manager shows a screen); an open
    // menu then closes (calibration mode left, box and editor gone), and one
    // whose start is still queued stays closed.
    void Hide(bool redraw);

    void OnStart() override;
    void OnClose() override;
    void OnAccept() override;
    std::int32_t GetExitMessage() override;

    // --- the calibration steps (each leaves its result code) -------------------
    bool StartCalibrationMode();
    void CheckStartLine();
    void EnterSequence();
    void ExitSequence();
    bool PreparePoints();
    bool WritePoint(std::uint8_t point);
    bool TestMeasure();
    bool WriteCalibrationDate();
    void ShowError(std::int32_t code);
    void ShowPointPrompt(std::uint8_t point);
    void ShowTestPrompt();
    void ShowTestResult();
    std::u16string FormatIdealValue() const;
    // The terminal text of the channel in its range; unit text id through unitText.
    std::u16string FormatTerminals(std::uint16_t& unitText) const;

    // --- what tests read ---------------------------------------------------------
    std::int32_t CalState() const { return calState; }
    // The leaf state: the substate while calibrating, else CalState().
    std::int32_t ActiveState() const { return activeState; }
    std::int32_t Substate() const { return substate; }
    bool ValuesWritten() const { return valuesWritten != 0; }
    std::int32_t Result() const { return result; }
    float Deviation() const { return deviation; }
    std::uint16_t Channel() const { return channel; }
    std::uint16_t Range() const { return range; }
    std::uint8_t Card() const { return card; }
    std::uint8_t ChannelOnCard() const { return channelOnCard; }
    std::uint32_t ChannelMask() const { return channelMask; }

private:
    void Go(std::int32_t next);
    void GoSub(std::int32_t next);
    void CloseMenu();
    void CloseFromWaiting();
    void RunCompletions();
    bool DispatchIdle(std::int16_t eventId);
    bool DispatchEditing(std::int16_t eventId);
    bool DispatchSequence(std::int16_t eventId);
    // The common start of the card steps: 0, 9 without the measurement, 1
    // outside calibration mode.
    bool CommonStart();
    // A card operation's answer into the result.
    bool CardAnswer(bool done, std::uint8_t status);
    // Leaves calibration mode: the five steps both close paths share.
    void LeaveCalibrationMode();
    std::u16string ErrorText(std::int32_t code) const;
    std::u16string ChannelName() const;
    std::u16string RangeText() const;
    std::u16string UnitWithValue(const char16_t* value) const;
    void ShowBox(const std::u16string& text, std::uint32_t kind, bool withCancel);
    vt::params::Language LogLanguage() const;

    std::uint8_t valuesWritten = 0;
    std::int32_t result = 0;
    float deviation = 0.0f;
    std::uint16_t range = 0;
    std::uint16_t channel = 0;
    std::uint32_t channelMask = 0;
    std::uint8_t channelOnCard = 0;
    std::uint8_t card = 1;
    std::uint16_t skipSequence = 0;
    IClock* itsIClock = nullptr;
    IMeasurement* itsIMeasurement = nullptr;
    IGraphicSysMgr* itsIGraphicSysMgr = nullptr;
    std::int32_t calState = kClosed, activeState = kClosed, substate = 0;
};
