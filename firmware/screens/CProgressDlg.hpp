// CProgressDlg: the small window with one or two text lines and a bar that
// long jobs show over the current screen (memory deletion, external-medium
// jobs, searches, parameter files). Jobs drive it only by events, so any
// thread may use it; it runs on the framework main thread and tells the
// graphic manager when it is shown or hidden. It has no button and no key of
// its own: a job cannot be cancelled from it.
#pragma once

#include <atomic>
#include <cstdint>

#include "firmware/core/IProgressDlg.hpp"
#include "firmware/screens/CGuiDecoratedWindow.hpp"

class CBasicWindow;
class CProgressBar;
class GuiPrompt;
class RtThread;

class CProgressDlg : public IProgressDlg, public CGuiDecoratedWindow {
public:
    static constexpr uint16_t kStepTimeoutId = 1;
    static constexpr uint32_t kAutoStepPeriod = 1000;
    static constexpr uint32_t kIdlePeriod = 65535;
    enum class ChartState { NotStarted, Hidden, Shown };

    // activeWindow: the graphic manager's pointer to the screen in front
    // (may be null).
    CProgressDlg(uint16_t width, uint16_t style, CBasicWindow* const* activeWindow, uint8_t tagFlag, RtThread* thread);
    ~CProgressDlg() override;

    int32_t Message(GuiMessage* msg) override;
    virtual void Hide();
    virtual void ClearSoftKeys();
    virtual void Show();
    void EnterDefaultState() override;
    int DispatchEvent(int16_t eventId) override;
    bool StartBehaviour() override;

    // Null texts are empty; the second text shows only with two lines.
    void Init(bool twoLines, const char16_t* text1, const char16_t* text2, int32_t minimum, int32_t maximum,
              int32_t position, bool autoStep);
    void SetPosition(int32_t value);
    void StepBy(int32_t n);
    void SetMessage1(const char16_t* text);
    void SetMessage2(const char16_t* text);
    void SetLineCount(bool twoLines);

    // What tests and the graphic manager read.
    ChartState State() const;
    int32_t Position() const { return position; }
    int32_t Minimum() const { return minimum; }
    int32_t Maximum() const { return maximum; }
    bool HasTwoLines() const { return twoLines != 0; }
    bool IsAutoStep() const { return autoStep != 0; }
    uint32_t TimerPeriod() const { return timerPeriod; }
    GuiPrompt* Line1() const { return cMsg; }
    GuiPrompt* Line2() const { return cMsg2; }
    CProgressBar* Bar() const { return cPgb; }

private:
    void Build(uint16_t width, uint8_t tagFlag);
    void PlaceParts();
    void Rearm();
    void CancelStep();
    void ScheduleStep();
    void Notify(RtEvent* event);

    uint8_t autoStep = 0;
    uint8_t twoLines = 1;
    GuiPrompt* cMsg = nullptr;
    GuiPrompt* cMsg2 = nullptr;
    CProgressBar* cPgb = nullptr;
    int32_t maximum = 100;
    int32_t minimum = 0;
    int32_t position = 0;
    uint32_t timerPeriod = kAutoStepPeriod;
    CBasicWindow* const* activeWindow = nullptr;
    std::atomic<int32_t> state{0};
};
