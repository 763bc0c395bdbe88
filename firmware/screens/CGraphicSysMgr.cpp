#include "firmware/screens/CGraphicSysMgr.hpp"

#include <cstring>
#include <mutex>
#include <new>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/screens/GuiRoot.hpp"
#include "framework/RtTimeout.hpp"
#include "gui-toolkit/GuiLock.hpp"

namespace {
constexpr const char* kThreadName = "thrCGraphicSysMgr";
constexpr std::int32_t kThreadPriority = 3;
constexpr std::uint32_t kThreadStack = 4096;
constexpr std::uint16_t kSecondSetting = 20;
}  // namespace

CGraphicSysMgr::CGraphicSysMgr(std::uint32_t startUpKindValue, std::uint8_t, CSRAMMgr* store)
    : RtReactive(nullptr), RtThread(kThreadName, kThreadPriority, kThreadStack), startUpKind(startUpKindValue) {
    SetThreadWrapper(this, true);
    AllocateBlock(store);
    restartResult = 0;
    secondSetting = kSecondSetting;
}

CGraphicSysMgr::~CGraphicSysMgr() {
    RtThread::CancelTimeout(kPollTimeoutId, this);
    RtThread::CancelTimeout(kStartUpTimeoutId, this);
    RtThread::CancelTimeout(kSecondTimeoutId, this);
}

void CGraphicSysMgr::AllocateBlock(CSRAMMgr* store) {
    if (store == nullptr) store = GetSRAMMgr();
    std::uint8_t* data = nullptr;
    const std::int32_t found = store != nullptr ? store->AllocSRAMVar(kBlockKey, kBlockSize, &data) : -1;
    if (found < 0 || data == nullptr) {
        heapBlock = AllocateHeapBlock(kBlockSize, "TVarGraphicSysMgr");
        if (!heapBlock) heapBlock.reset(new std::uint8_t[kBlockSize]);
        data = heapBlock.get();
        std::memset(data, 0, kBlockSize);
    } else if (found == 1) {
        std::memset(data, 0, kBlockSize);
    }
    pVar = reinterpret_cast<TVarGraphicSysMgr*>(data);
    // A group number from a damaged image must never index the group tables.
    if (pVar->currentGroup >= TVarGraphicSysMgr::kGroups) pVar->currentGroup = 0;
    currentGroup.store(pVar->currentGroup, std::memory_order_release);
}

// ---- Operations of other threads ----------------------------------------------------

bool CGraphicSysMgr::ConfirmRestart() {
    restartResult = 0;
    return true;
}

void CGraphicSysMgr::ApplySetup(bool restart) {
    appliedSetups.push_back(restart);
    autoLogoutTicks.store(0, std::memory_order_release);
}

// Called by the main control manager while it links its parts; the manager's
// own thread does not run yet. The caller holds no setup or subsystem lock.
void CGraphicSysMgr::InitRelations() { GuiLockGuard lock; }

std::uint8_t CGraphicSysMgr::NotifyDataDeleted(std::uint16_t kind) {
    // Kind 1 also clears the event list window once it exists.
    return kind == 0 || kind == 1 || kind == 10 ? 1 : 0;
}

void CGraphicSysMgr::ShowUser(const char16_t*, const char16_t*) { autoLogoutTicks.store(0, std::memory_order_release); }

bool CGraphicSysMgr::IsMediumPresent(std::uint32_t medium) const {
    if (medium != 1 && medium != 2) return false;
    return mediumPresent[medium].load(std::memory_order_acquire) != 0;
}

void CGraphicSysMgr::SetCurrentGroup(std::uint16_t group) {
    if (group >= TVarGraphicSysMgr::kGroups) return;
    pVar->currentGroup = group;
    currentGroup.store(group, std::memory_order_release);
}

// ---- Start and stop ---------------------------------------------------------------

void CGraphicSysMgr::PollGuiReady() {
    if (IsGuiReady()) SendTo(this, new (std::nothrow) evGuiStarted());
}

void CGraphicSysMgr::CreateScreens() {
    if (GetItsIMainSysMgr() != nullptr) {
        SendToMain(new (std::nothrow) evGraphicReadyForStart());
    } else {
        SendTo(this, new (std::nothrow) evGraphicStart());
    }
}

void CGraphicSysMgr::EnterOperation() {
    systemStarted.store(1, std::memory_order_release);
    EnterRunning();
}

void CGraphicSysMgr::StopOperation() {
    StopUpdates();
    SendTo(this, new (std::nothrow) evGraphicStopped());
}

void CGraphicSysMgr::StopUpdates() {
    // The displays that take evStopUpdate (screen numbers 1-5, 16, 18-21) come
    // with their own work; until then no shown display exists to stop.
}

void CGraphicSysMgr::ReportStopped() { SendToMain(new (std::nothrow) evGraphicStopped()); }

void CGraphicSysMgr::EnterRunning() {
    leafState.store(kRunning, std::memory_order_release);
    RtThread::ScheduleTimeout(cyclePeriod, kSecondTimeoutId, this);
}

// ---- Media -----------------------------------------------------------------------

void CGraphicSysMgr::OnMediumRecognized(std::uint32_t medium) {
    if (medium != 1 && medium != 2) return;
    mediumPresent[medium].store(1, std::memory_order_release);
}

void CGraphicSysMgr::OnMediumRemoved(std::uint32_t medium) {
    if (medium != 1 && medium != 2) return;
    mediumPresent[medium].store(0, std::memory_order_release);
}

// ---- State chart ------------------------------------------------------------------

bool CGraphicSysMgr::StartBehaviour() {
    if (!RtReactive::StartBehaviour()) return false;
    Start(true);
    return true;
}

void CGraphicSysMgr::EnterDefaultState() {
    leafState.store(kRestarting, std::memory_order_release);
    regionBState.store(kMediumWatch, std::memory_order_release);
    IncrementNullTransitions();
}

int CGraphicSysMgr::DispatchEvent(std::int16_t eventId) {
    GuiLockGuard lock;
    // Region B sees every event, also one that region A took.
    const int takenByA = DispatchRegionA(eventId);
    const int takenByB = DispatchRegionB(eventId);
    return takenByA != 0 || takenByB != 0 ? 1 : 0;
}

int CGraphicSysMgr::DispatchRegionA(std::int16_t eventId) {
    switch (static_cast<State>(GetState())) {
        case kRestarting:
            if (eventId != kRtNullEventId) return 0;
            DecrementNullTransitions();
            RtThread::ScheduleTimeout(kPollMs, kPollTimeoutId, this);
            leafState.store(kWaitingForToolkit, std::memory_order_release);
            return 1;
        case kWaitingForToolkit:
            if (IsOwnTimeout(eventId, kPollTimeoutId)) {
                RtThread::CancelTimeout(kPollTimeoutId, this);
                PollGuiReady();
                RtThread::ScheduleTimeout(kPollMs, kPollTimeoutId, this);
                return 1;
            }
            if (eventId != evGuiStarted::kId) return 0;
            RtThread::CancelTimeout(kPollTimeoutId, this);
            CreateScreens();
            ApplySetup(false);
            leafState.store(kWaitingForStart, std::memory_order_release);
            return 1;
        case kWaitingForStart:
            if (eventId != evGraphicStart::kId) return 0;
            RtThread::ScheduleTimeout(kPollMs, kStartUpTimeoutId, this);
            leafState.store(kStartingUp, std::memory_order_release);
            return 1;
        case kStartingUp:
            if (eventId == evMessageShow::kId) {
                messageActive.store(1, std::memory_order_release);
            } else if (eventId == evSystemStarted::kId) {
                RtThread::CancelTimeout(kStartUpTimeoutId, this);
                EnterOperation();
                return 1;
            } else if (eventId != evGraphicStartUpNextStep::kId && !IsOwnTimeout(eventId, kStartUpTimeoutId)) {
                return 0;
            }
            // The start-up screen's next step joins here once the screen exists.
            RtThread::CancelTimeout(kStartUpTimeoutId, this);
            RtThread::ScheduleTimeout(kPollMs, kStartUpTimeoutId, this);
            return 1;
        case kRunning:
            if (IsOwnTimeout(eventId, kSecondTimeoutId)) {
                // After the orderly shutdown began the tick ends.
                if (IsShutdownPending()) EnterRunning();
                return 1;
            }
            if (eventId == evGraphicRestart::kId) {
                ApplySetup(true);
                EnterRunning();
                return 1;
            }
            if (eventId != evGraphicStop::kId) return 0;
            RtThread::CancelTimeout(kSecondTimeoutId, this);
            leafState.store(kStopping, std::memory_order_release);
            StopOperation();
            return 1;
        case kStopping:
            if (eventId == evMessageShow::kId) {
                messageActive.store(1, std::memory_order_release);
                return 1;
            }
            if (eventId != evGraphicStopped::kId) return 0;
            ReportStopped();
            EnterRunning();
            return 1;
        default:
            return 0;
    }
}

int CGraphicSysMgr::DispatchRegionB(std::int16_t eventId) {
    if (GetRegionBState() != kMediumWatch) return 0;
    RtEvent* event = GetCurrentEvent();
    if (eventId == evExtMediumRecognized::kId && event != nullptr) {
        OnMediumRecognized(static_cast<evExtMediumRecognized*>(event)->medium);
        return 1;
    }
    if (eventId == evExtMediumRemoved::kId && event != nullptr) {
        OnMediumRemoved(static_cast<evExtMediumRemoved*>(event)->medium);
        return 1;
    }
    return 0;
}

bool CGraphicSysMgr::IsOwnTimeout(std::int16_t eventId, std::uint16_t timeoutId) const {
    if (eventId != kRtTimeoutEventId) return false;
    const auto* timeout = dynamic_cast<const RtTimeout*>(GetCurrentEvent());
    return timeout != nullptr && timeout->GetTimeoutId() == timeoutId;
}

void CGraphicSysMgr::SendTo(RtReactive* target, RtEvent* event) {
    if (event == nullptr) return;
    if (target == nullptr || !target->GenerateDefaultEvent(event)) delete event;
}

void CGraphicSysMgr::SendToMain(RtEvent* event) {
    IMainSysMgr* main = GetItsIMainSysMgr();
    SendTo(main != nullptr ? static_cast<RtReactive*>(main) : nullptr, event);
}
