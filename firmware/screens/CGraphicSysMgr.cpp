#include "firmware/screens/CGraphicSysMgr.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "firmware/core/COptions.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/IMeasurementSysMgr.hpp"
#include "firmware/core/IStorageSysMgr.hpp"
#include "firmware/core/IUserManagement.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/screens/CDisplayDrv.hpp"
#include "firmware/screens/CGraphic.hpp"
#include "firmware/screens/CStartUpScreen.hpp"
#include "firmware/screens/GuiRoot.hpp"
#include "firmware/screens/StartUpLogo.hpp"
#include "framework/RtTimeout.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"

namespace {
constexpr const char* kThreadName = "thrCGraphicSysMgr";
constexpr std::int32_t kThreadPriority = 3;
constexpr std::uint32_t kThreadStack = 4096;
constexpr std::uint16_t kSecondSetting = 20;
}  // namespace

CGraphicSysMgr::CGraphicSysMgr(std::uint32_t startUpKindValue, std::uint8_t ownerFlag, CSRAMMgr* store,
                               bool startGuiTaskThread)
    : RtReactive(nullptr), RtThread(kThreadName, kThreadPriority, kThreadStack), startUpKind(startUpKindValue) {
    SetThreadWrapper(this, true);
    // The display chain asks the shell for the toolkit right away, long
    // before the manager starts polling for it.
    cGraphic = TaggedNewObject<CGraphic>("cGraphic", ownerFlag, ownerFlag, store, startGuiTaskThread);
    if (cGraphic != nullptr) LinkItsIGraphic(cGraphic);
    AllocateBlock(store);
    formatBlock = &vt::params::SetupFormat();
    restartResult = 0;
    secondSetting = kSecondSetting;
    // The parameter handlers send their GUI events to this manager.
    vt::params::SetGraphicSysMgrObject(this);
}

CGraphicSysMgr::~CGraphicSysMgr() {
    // No handler may reach the options through this manager's registration,
    // nor send to a deleted manager.
    if (itsIOptions != nullptr && vt::params::OptionsObject() == itsIOptions) vt::params::SetOptionsObject(nullptr);
    if (vt::params::GraphicSysMgrObject() == this) vt::params::SetGraphicSysMgrObject(nullptr);
    RtThread::CancelTimeout(kPollTimeoutId, this);
    RtThread::CancelTimeout(kStartUpTimeoutId, this);
    RtThread::CancelTimeout(kSecondTimeoutId, this);
    if (cGraphic != nullptr) {
        LinkItsIGraphic(nullptr);
        delete cGraphic;
        cGraphic = nullptr;
    }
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
    std::uint16_t limit = 0;
    if (IUserManagement* users = GetItsIUserManagement())
        limit = static_cast<std::uint16_t>(std::min<std::uint32_t>(users->GetAutoLogoutSeconds(), 0xFFFF));
    autoLogoutLimit.store(limit, std::memory_order_release);
    autoLogoutTicks.store(0, std::memory_order_release);
}

// Called by the main control manager while it links its parts; the manager's
// own thread does not run yet. The caller holds no setup or subsystem lock.
void CGraphicSysMgr::InitRelations() {
    GuiLockGuard lock;
    if (IMainSysMgr* main = GetItsIMainSysMgr()) {
        itsIOptions = main->GetItsIOptions();
        if (cGraphic != nullptr) cGraphic->StoreItsIOptions(itsIOptions);
        vt::params::SetOptionsObject(itsIOptions);
    }
    if (IStorageSysMgr* storage = GetItsIStorageSysMgr()) StoreItsIMemory(storage->GetItsIMemory());
    if (IMeasurementSysMgr* measurement = GetItsIMeasurementSysMgr()) {
        StoreItsIMeasurement(measurement->GetItsIMeasurement());
        if (CDisplayDrv* driver = cGraphic != nullptr ? cGraphic->GetItsCDisplayDrv() : nullptr) {
            driver->StoreItsIIOCards(measurement->GetItsIIOCards());
            driver->SetBrightness(driver->GetBrightness());
        }
    }
}

std::uint8_t CGraphicSysMgr::ClearDisplayedData(std::uint16_t kind) {
    // Kind 1 also clears the event list window once it exists.
    return kind == 0 || kind == 1 || kind == 10 ? 1 : 0;
}

void CGraphicSysMgr::ShowLoggedInUser(const char16_t*, const char16_t*) {
    GuiLockGuard lock;
    autoLogoutTicks.store(0, std::memory_order_release);
}

void CGraphicSysMgr::ClearLoggedInUser() { GuiLockGuard lock; }

void CGraphicSysMgr::AutoLogoutTick() {
    GuiLockGuard lock;
    IUserManagement* users = GetItsIUserManagement();
    const std::uint16_t limit = autoLogoutLimit.load(std::memory_order_acquire);
    if (users == nullptr || limit == 0 || !users->IsUserLoggedIn()) return;
    // While a setup-type menu is open the count stands still.
    if (setupOpen != 0 || umSetupOpen != 0 || calibrationOpen != 0) return;
    const std::uint16_t ticks = static_cast<std::uint16_t>(autoLogoutTicks.load(std::memory_order_acquire) + 1);
    if (ticks < limit) {
        autoLogoutTicks.store(ticks, std::memory_order_release);
        return;
    }
    autoLogoutTicks.store(0, std::memory_order_release);
    users->AutoLogout();
    // An open main menu is reset here once the main menus exist.
}

void CGraphicSysMgr::LinkExtMediumSupervisor() { GuiLockGuard lock; }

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

void CGraphicSysMgr::GetDefaultLayout(TWindowLayout& layout) const {
    layout = TWindowLayout{};
    layout.format = formatBlock;
}

void CGraphicSysMgr::GetTestModeLayout(TWindowLayout& layout) const {
    GetDefaultLayout(layout);
    layout.headerCount = 1;
    layout.clockIndex = -1;
    layout.userIndex = -1;
    layout.statusField = 0;
}

void CGraphicSysMgr::CreateScreens() {
    if (cGraphic != nullptr) cGraphic->Prepare();
    // The screens, dialogs and menus are created here as each of them exists.
    if (GetItsIMainSysMgr() != nullptr) {
        SendToMain(new (std::nothrow) evGraphicReadyForStart());
    } else {
        SendTo(this, new (std::nothrow) evGraphicStart());
    }
}

void CGraphicSysMgr::EnterOperation() {
    CloseStartUpScreen();
    systemStarted.store(1, std::memory_order_release);
    EnterRunning();
}

// A close that found no room in the toolkit's queue is tried again at each
// second of Running: the screen must not stay up for good.
void CGraphicSysMgr::CloseStartUpScreen() {
    if (CStartUpScreen* screen = LiveStartUpScreen(); screen != nullptr && screen->Close()) cStartUpScreen = nullptr;
}

// A toolkit that ended has deleted its windows, the start-up screen with them
// (it unregisters under the GUI lock, which the chart holds).
CStartUpScreen* CGraphicSysMgr::LiveStartUpScreen() {
    if (cStartUpScreen != nullptr && GetGuiRoot() == nullptr) cStartUpScreen = nullptr;
    return cStartUpScreen;
}

void CGraphicSysMgr::CreateStartUpScreen() {
    GuiPresentationManager* root = GetGuiRoot();
    auto* options = dynamic_cast<COptions*>(itsIOptions);
    if (root == nullptr || options == nullptr) return;
    std::uint8_t header[16] = {};
    std::int16_t x = 0;
    std::int16_t y = 0;
    const std::uint8_t hasLogo = options->GetLogoPlacement(800, 480, header, &x, &y) ? 1 : 0;
    startUpLogo.Flags = header[0];
    startUpLogo.BitsPerPixel = header[1];
    std::memcpy(&startUpLogo.Width, header + 2, 2);
    std::memcpy(&startUpLogo.Height, header + 4, 2);
    std::memcpy(&startUpLogo.TransparentColor, header + 8, 4);
    // The identity leaves the pixels to the screens: ours, packed to match.
    const bool logoFits = startUpLogo.Width == StartUpLogoWidth && startUpLogo.Height == StartUpLogoHeight;
    startUpLogo.Data = const_cast<std::uint8_t*>(StartUpLogoPackets);
    auto* screen = TaggedNewObject<CStartUpScreen>(
        "cStartUpScreen", 1, std::int16_t{0}, std::int16_t{0}, std::uint16_t{800}, std::uint16_t{480},
        options->GetDeviceTypeName(), options->GetProductName(), options->GetFirmwareId(),
        options->GetFirmwareVersion(), static_cast<std::uint8_t>(hasLogo && logoFits ? 1 : 0), &startUpLogo, x, y,
        static_cast<std::int32_t>(startUpKind), static_cast<RtThread*>(nullptr));
    if (screen == nullptr) return;
    cStartUpScreen = screen;
    root->Add(screen, true);
}

void CGraphicSysMgr::ShowScreen(GuiThing* window, std::uint32_t screenNumber) {
    GuiPresentationManager* root = GetGuiRoot();
    if (root == nullptr || window == nullptr) return;
    GuiLockGuard lock;
    if (shownWindow == nullptr) {
        root->Add(window, false);
        root->GiveFocus(window);
    } else if (window == shownWindow) {
        if (window->Parent() == nullptr)
            root->Add(window, false);
        else
            root->GiveFocus(window);
        window->Invalidate(window->Client);
        window->Draw();
    } else {
        root->Add(window, false);
        if (shownWindow->Parent() == root) root->Remove(shownWindow, false);
        root->GiveFocus(window);
        window->Invalidate(window->Client);
        window->Draw();
    }
    // The setup, user-management setup and calibration menus close through
    // their controllers once those exist; the flags clear in any case.
    setupOpen = 0;
    umSetupOpen = 0;
    calibrationOpen = 0;
    pVar->screenNumber = screenNumber;
    shownWindow = window;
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

void CGraphicSysMgr::EnterStartingUp() {
    startRequested = 0;
    CreateStartUpScreen();
    RtThread::ScheduleTimeout(kPollMs, kStartUpTimeoutId, this);
    leafState.store(kStartingUp, std::memory_order_release);
}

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
    const auto state = static_cast<State>(GetState());
    if (eventId == evGraphicStart::kId && (state == kRestarting || state == kWaitingForToolkit)) {
        // A start that comes before the toolkit runs would otherwise be lost
        // and the main control manager would wait for the start-up for good.
        startRequested = 1;
        return 1;
    }
    switch (state) {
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
            if (startRequested != 0) EnterStartingUp();
            return 1;
        case kWaitingForStart:
            if (eventId != evGraphicStart::kId) return 0;
            EnterStartingUp();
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
            if (eventId == evGraphicStartUpNextStep::kId)
                if (CStartUpScreen* screen = LiveStartUpScreen()) screen->NextStep();
            RtThread::CancelTimeout(kStartUpTimeoutId, this);
            RtThread::ScheduleTimeout(kPollMs, kStartUpTimeoutId, this);
            return 1;
        case kRunning:
            if (IsOwnTimeout(eventId, kSecondTimeoutId)) {
                CloseStartUpScreen();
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
