// CMessages: the list of pending diagnostic messages that firmware parts
// post (errors, confirmations, warnings, information). A window over the
// current screen with up to fifty message lines and an OK button: OK
// confirms the selected message, soft key 2 all of them, and messages with a
// timeout go by themselves. Confirmations can be logged and can require a
// login. Pending messages survive a restart in a persistent block.
//
// A reactive object on the framework main thread; its window part is driven
// by the toolkit's thread. Both hold the GUI lock for their whole handler.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "firmware/core/EventRecords.hpp"
#include "firmware/core/IMessages.hpp"
#include "firmware/screens/CGuiDecoratedWindow.hpp"
#include "firmware/screens/CMessageItem.hpp"

class CBasicWindow;
class CButton;
class CSRAMMgr;
class CVertList;
class GuiIcon;
class GuiPrompt;
class IClock;
class IConfirmationLogin;
class IMeasurement;
class IUserManagement;
class RtThread;
namespace vt::params {
struct ModuleFormat;
}

class CMessages : public IMessages, public CGuiDecoratedWindow {
public:
    static constexpr int kLines = 50;
    static constexpr int kTextLength = 120;
    static constexpr uint16_t kLoginTimeoutId = 1, kShownTimeoutId = 2;
    static constexpr uint32_t kTickPeriod = 1000;
    static constexpr uint16_t kIdleLimit = 120;
    static constexpr int32_t kConfirmAllCode = 1010;
    enum class ChartState { NotStarted, WaitingForStart, Collecting, Hidden, TestMode, Shown, AwaitingLogin };

    // The graphic manager passes x 10, y 30, 672 x 360, style 16, the main
    // menu's format block and its variable of the current visualisation.
    CMessages(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style,
              const vt::params::ModuleFormat* format, CBasicWindow* const* visualisation, uint8_t tagFlag,
              RtThread* thread, CSRAMMgr* store = nullptr);
    ~CMessages() override;

    void RemoveAll(bool clearStored) override;
    int32_t Message(GuiMessage* msg) override;
    virtual void Redraw();
    virtual void UpdateSoftKeys();
    void EnterDefaultState() override;
    int DispatchEvent(int16_t eventId) override;
    bool StartBehaviour() override;

    // Loads the pending messages of the persistent block, oldest first.
    void Restore();
    void Start(bool loginRequired, uint32_t loginOption, bool mergeDuplicates, bool logConfirmations);
    void SetOptions(bool loginRequired, uint32_t loginOption, bool mergeDuplicates, bool logConfirmations);
    void FocusList();
    void LinkLogin(IConfirmationLogin* login);
    void SetClock(IClock* clock) { itsClock = clock; }
    void SetMeasurement(IMeasurement* measurement) { itsMeasurement = measurement; }
    void SetUserManagement(IUserManagement* users) { itsUserManagement = users; }

    void AddMessage(const TDisplayMsg& record);
    // True when no message is left.
    bool Confirm(bool all, const char16_t* userId, const char16_t* userName);
    bool IsLoginNeeded(bool all);
    void Tick();
    void Show();
    void Hide();

    // What tests and the graphic manager read.
    ChartState State() const;
    CVertList* List() const { return cList; }
    CButton* OkButton() const { return cOK; }
    GuiPrompt* Header() const { return cHeader; }
    GuiIcon* Icon() const { return cIcon; }
    const CMessageItem& Line(int i) const { return lines[i]; }
    int PendingCount() const;
    bool IsUserKnown() const { return userKnown != 0; }
    const char16_t* RememberedUserId() const { return userId; }
    const uint8_t* Block() const { return pVar; }
    uint16_t IdleSeconds() const { return idleSeconds; }

private:
    void Build(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t tagFlag);
    void AllocateBlock(CSRAMMgr* store);
    void WriteSlot(int i);
    void ClearSlot(int i);
    void RemoveLine(int i, bool clearStored);
    void ColourRows();
    void SelectFirst();
    void ForgetUser();
    void LogConfirmation(const CMessageItem& line, const char16_t* id, const char16_t* name);
    void ConfirmLimit(int16_t limit);
    void RequestLogin();
    void EndLogin();
    void SendSelf(RtEvent* event);
    void EnterState(int32_t next);
    int LineIndex(const GuiThing* thing) const;

    uint16_t lineHeights[3] = {55, 81, 107};
    CMessageItem lines[kLines];
    uint8_t confirmAll = 0;
    uint8_t userKnown = 0;
    uint8_t restored = 0;
    uint8_t mergeDuplicates = 0;
    uint8_t logConfirmations = 1;
    uint8_t loginRequired = 0;
    GuiPrompt* cHeader = nullptr;
    GuiIcon* cIcon = nullptr;
    CButton* cOK = nullptr;
    uint32_t loginOption = 1;
    uint32_t tickPeriod = kTickPeriod;
    uint16_t idleSeconds = 0;
    const vt::params::ModuleFormat* format = nullptr;
    uint8_t* pVar = nullptr;
    std::unique_ptr<uint8_t[]> heapBlock;
    CBasicWindow* const* visualisation = nullptr;
    char16_t userId[9] = {};
    char16_t userName[21] = {};
    CVertList* cList = nullptr;
    IConfirmationLogin* itsLogin = nullptr;
    IClock* itsClock = nullptr;
    IMeasurement* itsMeasurement = nullptr;
    IUserManagement* itsUserManagement = nullptr;
    std::atomic<int32_t> state{0};
};
