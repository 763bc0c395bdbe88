// CDeleteMemory: deletes the internal measured-data memory on the user's
// request. It asks twice (Yes/No with the focus on No, then Cancel/OK with
// the focus on Cancel), shows the progress dialog while the measurement
// deletes its reports and the storage its memory, then empties the lists
// that showed the deleted data, returns to the last screen and has the
// device restart.
//
// A reactive object of the framework main thread; its message box answers
// with events on that thread. Every handler holds the GUI lock. The flow
// starts only when both deleting partners are linked, so it never waits for
// an answer that cannot come and never asks for a restart after a deletion
// that did not happen.
#pragma once

#include <atomic>
#include <cstdint>

#include "firmware/core/IDeleteMemory.hpp"

class CBasicWindow;
class CMessageDlg2;
class IGraphicSysMgr;

namespace vt::params {
struct ModuleFormat;
}

class CDeleteMemory : public IDeleteMemory {
public:
    static constexpr std::uint16_t kTextAsk = 164, kTextConfirm = 219, kTextProgress = 135;
    static constexpr std::int16_t kLargeWidth = 600, kLargeHeight = 350, kSmallWidth = 500, kSmallHeight = 250;
    static constexpr std::uint32_t kProgressMaximum = 5;
    // Timeouts: the start, the memory's and the reports' waits, the end, the
    // pause before the memory step.
    static constexpr std::uint16_t kStartTimeout = 1, kMemoryTimeout = 2, kReportsTimeout = 3, kEndTimeout = 4,
                                   kReportsDoneTimeout = 5;
    static constexpr std::uint32_t kShortMs = 500, kReportsMs = 1000;
    enum class State : std::uint32_t {
        Idle,
        Asking,
        Confirming,
        Starting,
        DeletingReports,
        ReportsDeleted,
        DeletingMemory,
        MemoryDeleted
    };

    // format: the main-menu module's block (the texts' language);
    // activeWindow: the variable that holds the window whose soft keys the
    // questions use. thread null: the framework main thread.
    CDeleteMemory(const vt::params::ModuleFormat* format, CBasicWindow* const* activeWindow, std::uint8_t allocTag,
                  RtThread* thread);
    ~CDeleteMemory() override;
    CDeleteMemory(const CDeleteMemory&) = delete;
    CDeleteMemory& operator=(const CDeleteMemory&) = delete;

    // Starts the questions (nothing while a flow runs or a partner is missing).
    void Show();
    // The graphic manager: last window, emptied lists.
    void SetGraphicSysMgr(IGraphicSysMgr* manager) { itsGraphicSysMgr = manager; }
    IGraphicSysMgr* GetGraphicSysMgr() const { return itsGraphicSysMgr; }

    void EnterDefaultState() override;
    int DispatchEvent(std::int16_t eventId) override;

    State GetState() const { return state.load(std::memory_order_acquire); }
    CMessageDlg2* GetMessageBox() const { return itsCMessageDlg2; }

private:
    void AskDeleteMemory();
    void AskFinalConfirmation();
    void Cancel();
    void Finish();
    void Step();
    void Schedule(std::uint16_t id, std::uint32_t ms);
    void Unschedule(std::uint16_t id);
    void To(State next) { state.store(next, std::memory_order_release); }
    void Send(RtReactive* target, RtEvent* event);
    RtReactive* ProgressDialog();
    const char16_t* Text(std::uint16_t id);

    CMessageDlg2* cMsg = nullptr;
    CMessageDlg2* itsCMessageDlg2 = nullptr;  // cleared by the box when it goes
    const vt::params::ModuleFormat* format;
    IGraphicSysMgr* itsGraphicSysMgr = nullptr;
    std::atomic<State> state{State::Idle};
    char16_t text[400] = {};
};
