// CExtMediumCtrl: runs the jobs on the SD card (medium 1) and the USB stick
// (medium 2): save and load the setup and the user administration, copy the
// measured data, delete the medium and release it safely. It asks in its
// question dialog, shows the progress dialog while the measured-data memory
// carries the job out, and ends the job when the memory or the medium's file
// system reports it done or the medium is pulled out. Beside the jobs it
// keeps which medium is present, passes recognitions and removals on to the
// graphic manager and reports a medium pulled out without the safe removal.
//
// A reactive object of the framework main thread without a thread of its
// own; every handler holds the GUI lock. The memory, the file systems and
// the dialog reach it by events only. Region A runs the jobs, region B
// (MediumWatch) takes the recognitions.
#pragma once

#include <cstdint>

#include "firmware/core/IExtMediumCtrl.hpp"

class CBasicWindow;
class CExtMediumMsg;
class IGraphicSysMgr;
class RtEvent;
namespace vt::params {
struct ModuleFormat;
}

class CExtMediumCtrl : public IExtMediumCtrl {
public:
    static constexpr std::uint32_t kMediumCount = 3;  // index 1 SD card, 2 USB stick
    static constexpr std::uint16_t kStepTimeoutId = 1;
    static constexpr std::uint16_t kNoteDelayTimeoutId = 2;
    static constexpr std::uint16_t kRemovalTimeoutId = 3;
    static constexpr std::uint32_t kStepMs = 1000;
    // The USB stick needs a moment after the release before it may be pulled.
    static constexpr std::uint32_t kNoteDelayMs = 5000;
    static constexpr std::uint32_t kRemovalWaitMs = 300000;
    static constexpr std::int16_t kLargeWidth = 600, kLargeHeight = 350, kSmallWidth = 500, kSmallHeight = 250;

    // The jobs of StartJob.
    enum Job : std::uint32_t {
        kJobRemove = 0,
        kJobLoadSetup = 1,
        kJobSaveSetup = 2,
        kJobDelete = 3,
        kJobUpdate = 4,
        kJobSaveCompleteMemory = 5,
        kJobSaveRange = 6,
        kJobLoadUsers = 7,
        kJobSaveUsers = 8,
        kJobCount = 9,
    };
    // Leaf states of region A.
    enum State : std::uint32_t {
        kNoState = 0,
        kIdle,
        kAskSaveSetup,
        kAskLoadSetup,
        kAskSaveUsers,
        kAskLoadUsers,
        kAskSaveMemory,
        kAskDelete,
        kConfirmDelete,
        kJobRunning,
        kAskRemove,
        kAskSaveBeforeRemove,
        kUpdateBeforeRemove,
        kRemoving,
        kWaitBeforeNote,  // the USB stick's 5 s before its note
        kWaitForRemoval,
    };

    // language: the main menu's format block (display and event-log
    // language); owner: the graphic manager's screen in front, whose soft
    // keys the dialog uses; null thread: the framework main thread.
    CExtMediumCtrl(const vt::params::ModuleFormat* language, CBasicWindow* const* owner, std::uint8_t tagFlag,
                   RtThread* thread);
    ~CExtMediumCtrl() override;
    CExtMediumCtrl(const CExtMediumCtrl&) = delete;
    CExtMediumCtrl& operator=(const CExtMediumCtrl&) = delete;

    // Sends the controller the job's event and returns; a job outside 0 to 8
    // sends nothing.
    void StartJob(std::uint32_t job, std::uint32_t medium, std::uint64_t from, std::uint64_t to) override;

    bool StartBehaviour() override;
    void EnterDefaultState() override;
    int DispatchEvent(std::int16_t eventId) override;

    void SetGraphicSysMgr(IGraphicSysMgr* manager) { itsCGraphicSysMgr = manager; }
    IGraphicSysMgr* GetGraphicSysMgr() const { return itsCGraphicSysMgr; }
    CExtMediumMsg* GetItsCExtMediumMsg() const { return itsCExtMediumMsg; }
    void StoreItsCExtMediumMsg(CExtMediumMsg* dialog) { itsCExtMediumMsg = dialog; }

    // What tests read (the framework main thread).
    State GetState() const { return state; }
    bool IsMediumPresent(std::uint32_t medium) const { return IsMedium(medium) && mediumPresent[medium] != 0; }
    bool IsRemovedSafely(std::uint32_t medium) const { return IsMedium(medium) && mediumRemovedSafely[medium] != 0; }
    std::uint32_t GetJobMedium() const { return jobMedium; }
    static bool IsMedium(std::uint32_t medium) { return medium == 1 || medium == 2; }

private:
    struct JobInfo;
    static const JobInfo* JobOfEvent(std::int16_t eventId);
    static RtEvent* MakeJobEvent(std::int16_t eventId, std::uint32_t medium, std::uint64_t from, std::uint64_t to);

    int DispatchRegionA(std::int16_t eventId, RtEvent* event);
    int DispatchRegionB(std::int16_t eventId, RtEvent* event);
    int DispatchIdle(std::int16_t eventId, RtEvent* event);
    int DispatchQuestion(std::int16_t eventId, std::uint32_t removed);
    int DispatchRunning(std::int16_t eventId, std::uint32_t removed, bool beforeRemoval);
    int DispatchRemoving(std::int16_t eventId, std::uint32_t removed);
    int DispatchWaiting(std::int16_t eventId, std::uint32_t removed);

    void Ask(std::uint16_t sdText, std::uint16_t usbText, std::uint32_t buttons, std::uint32_t defaultButton,
             State next);
    void StartJobNow(const JobInfo& job);
    void StartRelease();
    void ShowRemovalNote();
    // A job whose request cannot go out ends at once with its failure message.
    void FailJob(std::uint16_t sdText, std::uint16_t usbText, const char16_t* code);
    void Cancel();
    void RemovedDuringJob(std::uint32_t medium);
    int RemovedWhileInProgress(std::uint32_t removed);
    void ReportRemoval(std::uint32_t medium, bool safe);
    void MediumPulledWhileNoted(std::uint32_t medium);
    void InitProgress(bool twoLines, std::uint16_t textId);

    bool IsOwnTimeout(std::int16_t eventId, std::uint16_t timeoutId) const;
    void Schedule(std::uint16_t timeoutId, std::uint32_t ms);
    void CancelTimer(std::uint16_t timeoutId);
    void Rearm(std::uint16_t timeoutId, std::uint32_t ms);
    void Send(RtReactive* target, RtEvent* event);
    void SendToManager(RtEvent* event);
    void SendToSupervisor(RtEvent* event);
    const char16_t* Text(std::uint16_t id, bool logLanguage = false) const;
    std::uint16_t MediumText(std::uint16_t sdText, std::uint16_t usbText) const {
        return jobMedium == 1 ? sdText : usbText;
    }
    std::uint8_t DisplayLanguage() const;

    std::uint8_t mediumPresent[kMediumCount] = {};
    std::uint8_t mediumRemovedSafely[kMediumCount] = {};
    CExtMediumMsg* cMsg = nullptr;
    std::uint32_t jobMedium = 0;
    const JobInfo* currentJob = nullptr;  // the job a question asks for
    std::uint64_t rangeFrom = 0, rangeTo = 0;
    std::uint32_t removedMedium = 0;
    const vt::params::ModuleFormat* language = nullptr;
    CExtMediumMsg* itsCExtMediumMsg = nullptr;
    IGraphicSysMgr* itsCGraphicSysMgr = nullptr;
    State state = kNoState;
    bool watching = false;  // region B (MediumWatch) entered
};
