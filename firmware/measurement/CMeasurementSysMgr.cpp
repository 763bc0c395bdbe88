/*
 * Drives the measurement engine through an event chart: commands go to the engine as direct calls,
 * and its answers come back as events that move the chart on. The first start passes through
 * kInitial, where the channel setup is applied, to kReady; a start request leads to kStarting, and
 * the engine's running report to kIdle. kIdle covers both a measuring and a resting engine, and
 * the running flag tells the two apart. Replies to the main control manager all pass through
 * SendToMain. The engine pointer stays null when its allocation fails, so the methods test it
 * before use.
 */
#include "firmware/measurement/CMeasurementSysMgr.hpp"

#include <new>

#include "firmware/core/Events.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/core/IDeleteMemory.hpp"
#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/IMemory.hpp"
#include "firmware/core/IOptions.hpp"
#include "firmware/core/IStorageSysMgr.hpp"
#include "firmware/core/I_SPI.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/measurement/CFormelParser.hpp"
#include "firmware/measurement/CMeasurement.hpp"
#include "firmware/measurement/CRelais.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"

namespace {

// The manager's own event: a start after the first one, taken on the
// manager's thread. It is never sent to another object.
class evRepeatedStart final : public RtEvent {
public:
    // Must differ from the id of every other event that DispatchEvent compares against, since the
    // chart tells events apart by id alone.
    static constexpr std::int16_t kId = 5499;
    evRepeatedStart() { SetId(kId); }
    bool IsTypeOf(std::int16_t id) const override { return id == kId; }
};

// Null when the module has no state. Otherwise the result points into that state and is not a
// copy.
const vt::params::ModuleFormat* MainMenuFormat() {
    vt::params::ModuleState* state = vt::params::StateOf(vt::params::MainMenuModule());
    return state != nullptr ? &state->format : nullptr;
}

}  // namespace

CMeasurementSysMgr::CMeasurementSysMgr(std::uint8_t memoryFormatted, std::uint8_t allocationFlag, RtThread* thread)
    : CMeasurementSysMgr(memoryFormatted, allocationFlag, thread, Options{}) {}

CMeasurementSysMgr::CMeasurementSysMgr(std::uint8_t /*memoryFormatted*/, std::uint8_t allocationFlag, RtThread* thread,
                                       const Options& options)
    : RtReactive(thread) {
    formatRecord = MainMenuFormat();
    cMeasurement = TaggedNewObject<CMeasurement>("CMeasurementSysMgr::cMeasurement", allocationFlag, std::uint8_t{0},
                                                 formatRecord, allocationFlag, options.cards);
    // Without an engine the object stays usable but inert: the parser is not created either, and
    // later calls fall through their null checks.
    if (cMeasurement == nullptr) return;
    LinkItsIMeasurement(cMeasurement);
    StoreItsIIOCards(cMeasurement);
    // The formula editor compiles on a parser of its own: the engine's parser
    // is the measuring cycle's and is touched only while the engine is idle.
    editorParser = new (std::nothrow) CFormelParser(CFormelParser::Role::kEditor);
    if (editorParser != nullptr) editorParser->SetMeasurement(cMeasurement);
    StoreItsIFormelParser(editorParser);
    if (options.startEngineThread) {
        cMeasurement->StartBehaviour();
    } else {
        // The qualified call bypasses CMeasurement's own StartBehaviour and runs just the
        // framework's part, so the chart starts without the engine's thread.
        cMeasurement->RtReactive::StartBehaviour();
    }
}

CMeasurementSysMgr::~CMeasurementSysMgr() {
    // No setup handler may reach the engine once it is gone.
    if (cMeasurement != nullptr && vt::params::HandlerMeasurement() == cMeasurement)
        vt::params::SetHandlerMeasurement(nullptr);
    // The engine goes first: deleting it ends its thread.
    StoreItsIMeasurement(nullptr);
    StoreItsIIOCards(nullptr);
    StoreItsIFormelParser(nullptr);
    StoreItsIRelais(nullptr);
    // The parser was handed the engine's pointer in the constructor, so it is deleted while that
    // engine still exists.
    delete editorParser;
    editorParser = nullptr;
    delete cMeasurement;
    cMeasurement = nullptr;
}

// ---- Operations ---------------------------------------------------------------------

bool CMeasurementSysMgr::CheckRestartResult() {
    restartResult = 0;
    return true;
}

void CMeasurementSysMgr::GetMeasurementFlags(std::uint8_t* analogFault, std::uint8_t* spare, std::uint8_t* limit) {
    if (cMeasurement != nullptr) {
        cMeasurement->GetFlags(analogFault, spare, limit);
    } else {
        *analogFault = *spare = *limit = 0;
    }
}

std::uint8_t CMeasurementSysMgr::MarkAvailableChannels() {
    if (cMeasurement != nullptr) cMeasurement->MarkAvailableChannels();
    return 1;
}

// Safe to repeat: each run stores the same links again, and the relays' media list is rebuilt only
// if it differs. The clock and options links are skipped when the main manager has none.
void CMeasurementSysMgr::InitRelations() {
    if (cMeasurement == nullptr) return;
    vt::params::SetHandlerMeasurement(cMeasurement);
    if (IMainSysMgr* main = GetItsIMainSysMgr()) {
        StoreItsIOptions(main->GetItsIOptions());
        if (IClock* clock = main->GetItsIClock()) cMeasurement->LinkItsIClock(clock);
        if (IOptions* options = main->GetItsIOptions()) cMeasurement->LinkItsIOptions(options);
        cMeasurement->StoreItsI_SPI(main->GetItsI_SPI());
    }
    if (IStorageSysMgr* storage = GetItsIStorageSysMgr()) {
        cMeasurement->StoreItsIMemory(storage->GetItsIMemory());
        // The relays watch the media for the memory warning: internal memory,
        // SD card, USB stick, in these places (a missing medium ends the list,
        // so none takes another's place).
        CRelais* relais = cMeasurement->GetRelais();
        StoreItsIRelais(relais);
        if (relais != nullptr) {
            // A start-up run again while the engine measures finds the same
            // media: the relays' list is left alone then, as the engine's
            // cycle reads it without a lock.
            bool same = true;
            bool ended = false;
            for (std::size_t m = 0; m < relais->itsIFileSystem.size(); ++m) {
                // Once one medium is missing, the later places are compared as null, just as the
                // rebuild below would leave them. With internal memory, no SD card and a USB
                // stick, the expected list is memory, null, null; comparing the stick itself in
                // the third place would find a difference on every run and rebuild the list under
                // the engine's cycle.
                IFileSystem* medium = ended ? nullptr : storage->itsIFileSystem.Get(m);
                ended = medium == nullptr;
                same = same && relais->itsIFileSystem.Get(m) == medium;
            }
            if (!same) {
                relais->itsIFileSystem.CleanUp();
                for (std::size_t m = 0; m < relais->itsIFileSystem.size(); ++m) {
                    IFileSystem* medium = storage->itsIFileSystem.Get(m);
                    if (medium == nullptr) break;
                    relais->AddItsIFileSystem(medium);
                }
            }
        }
    }
    // Comes after StoreItsIMemory above, so that the engine links with the memory just stored.
    cMeasurement->LinkItsIMemory();
}

void CMeasurementSysMgr::StartWaiting() {
    if (cMeasurement != nullptr) cMeasurement->Start();
}

void CMeasurementSysMgr::ClearWaiting() {
    // Cleared at the request, not at the engine's answer, so IsRunning already reads 0 while the
    // chart still waits in kStopping.
    running.store(0, std::memory_order_relaxed);
    if (cMeasurement != nullptr) cMeasurement->Stop();
}

// Storage is halted first, then the chosen kinds are deleted, then storage resumes. With which 1
// the totals are left alone and just kind 1 goes; with -1 both kinds go. Without a memory nothing
// is deleted, but a requested reset is still sent.
void CMeasurementSysMgr::DeleteMeasuredData(std::int32_t which, std::uint8_t reset) {
    IStorageSysMgr* storage = GetItsIStorageSysMgr();
    IMemory* memory = storage != nullptr ? storage->GetItsIMemory() : nullptr;
    if (memory != nullptr) {
        IGraphicSysMgr* graphic = GetItsIGraphicSysMgr();
        // Clears the display of a kind before its data, so the display does not go on showing
        // values that are already deleted.
        auto deleteKind = [&](std::uint16_t kind) {
            if (graphic != nullptr) graphic->ClearDisplayedData(kind);
            memory->DeleteData(kind);
        };
        memory->StopStorage();
        if (which == -1 || which == 0) {
            // The totals are the cycle's: their reset is queued to the engine's
            // thread, so it never races a cycle and is never lost to one.
            if (cMeasurement != nullptr) cMeasurement->QueueResetAnalysis(4, 1);
            deleteKind(0);
        }
        if (which == -1 || which == 1) deleteKind(1);
        // Behind the totals' reset on the engine's thread: a cycle between the
        // two would otherwise store a record with the old totals.
        if (cMeasurement != nullptr) {
            cMeasurement->QueueStartStorage(memory);
        } else {
            memory->StartStorage();
        }
    }
    if (reset != 0) SendToMain<evReset>(std::uint32_t{0});
}

// Resets the analysis by a direct call instead of queueing it, which requires an engine that is
// not measuring. Both callers see to that: one has found the engine idle, the other has just
// received its stopped report.
void CMeasurementSysMgr::FinishReportDeletion() {
    running.store(0, std::memory_order_relaxed);
    if (cMeasurement != nullptr) cMeasurement->ResetAnalysis(5, 1);
    if (IDeleteMemory* window = GetItsIDeleteMemory()) {
        auto* event = new (std::nothrow) evReportsDeleted();
        // A false result means the event was not accepted, so ownership stays here and it must be
        // deleted.
        if (event != nullptr && !static_cast<RtReactive*>(window)->GenerateDefaultEvent(event)) delete event;
    }
}

// Builds the event from the arguments and posts it to the main control manager. The message is
// dropped silently when there is no manager, no memory for the event, or the event is refused.
template <class Event, class... Args>
void CMeasurementSysMgr::SendToMain(Args... args) {
    IMainSysMgr* main = GetItsIMainSysMgr();
    if (main == nullptr) return;
    auto* event = new (std::nothrow) Event(args...);
    if (event != nullptr && !static_cast<RtReactive*>(main)->GenerateDefaultEvent(event)) delete event;
}

void CMeasurementSysMgr::ReportReadyForStart() { SendToMain<evMeasurementReadyForStart>(); }

// ---- State chart --------------------------------------------------------------------

bool CMeasurementSysMgr::StartBehaviour() {
    // EnterDefaultState moves the chart out of kNoState, so this branch serves the first start.
    // Later calls may come from another thread and therefore just post an event, leaving the chart
    // to the manager's thread.
    if (GetState() == kNoState) return RtReactive::StartBehaviour();
    auto* event = new (std::nothrow) evRepeatedStart();
    if (event != nullptr && !RtReactive::GenerateDefaultEvent(event)) delete event;
    return true;
}

void CMeasurementSysMgr::EnterDefaultState() {
    // Asks the framework for a null event, which carries the chart out of kInitial without outside
    // input. The count must be taken back there by DecrementNullTransitions.
    IncrementNullTransitions();
    SetState(kInitial);
}

// A missing engine counts as idle. Callers rely on this: after a false result they use
// cMeasurement without a null check.
bool CMeasurementSysMgr::IsEngineIdle() const {
    if (cMeasurement == nullptr) return true;
    const std::uint32_t engine = cMeasurement->GetChartState();
    return engine == CMeasurement::kIdle || engine == CMeasurement::kNoState;
}

void CMeasurementSysMgr::TakeRepeatedStart() {
    running.store(0, std::memory_order_relaxed);
    // A busy engine cannot take a new setup, so the work is split: stop now, and apply the setup
    // in kStoppingForStart once the stopped report arrives.
    if (!IsEngineIdle()) {
        cMeasurement->Stop();
        SetState(kStoppingForStart);
        return;
    }
    ApplyChannelSetup(0);
    SetState(kReady);
}

// Returns 1 when the event was consumed and 0 when the current state has no use for it.
int CMeasurementSysMgr::DispatchEvent(std::int16_t id) {
    // Read once up front, so the shared stopping case can still tell which of its two states it
    // was entered in.
    const auto current = static_cast<State>(GetState());
    if (id == evRepeatedStart::kId) {
        if (current == kInitial) return 1;  // the first start is still on its way
        TakeRepeatedStart();
        return 1;
    }
    switch (current) {
        case kInitial:
            if (id != kRtNullEventId) return 0;
            DecrementNullTransitions();
            ApplyChannelSetup(0);
            SetState(kReady);
            return 1;
        case kReady:
            if (id != evMeasurementStart::kId) return 0;
            StartWaiting();
            SetState(kStarting);
            return 1;
        case kStarting:
            if (id != evMeasurementRunning::kId) return 0;
            // Set on the engine's report and not on the start request, so the flag never runs
            // ahead of the engine.
            running.store(1, std::memory_order_relaxed);
            SendToMain<evMeasurementRunning>();
            SetState(kIdle);
            return 1;
        case kIdle:
            if (id == evMeasurementStop::kId || id == evDeleteReports::kId) {
                const bool toDelete = id == evDeleteReports::kId;
                // Three cases: a running measurement is stopped through ClearWaiting, an engine
                // busy with something else is stopped directly, and an idle one is answered here
                // without a state change, since no stopped report would come to end a stopping
                // state.
                if (IsRunning() != 0) {
                    ClearWaiting();
                } else if (!IsEngineIdle()) {
                    // A simulation or calibration holds the engine: it answers a stop at once.
                    cMeasurement->Stop();
                } else {
                    if (toDelete) {
                        FinishReportDeletion();
                    } else {
                        SendToMain<evMeasurementStopped>();
                    }
                    return 1;
                }
                SetState(toDelete ? kStoppingToDelete : kStopping);
                return 1;
            }
            if (id == evMeasurementRestart::kId) {
                // With restart set the engine starts itself, so StartWaiting is not called; its
                // running report then completes kStarting as in a normal start.
                ApplyChannelSetup(1);
                SetState(kStarting);
                return 1;
            }
            if (id == evMeasurementStopped::kId) {
                // The engine stopped by itself (simulation, calibration).
                running.store(0, std::memory_order_relaxed);
                return 1;
            }
            if (id == evLimitsChanged::kId) {
                TakeOverLimitLevels();
                return 1;
            }
            return 0;
        case kStopping:
        case kStoppingToDelete:
            if (id != evMeasurementStopped::kId) return 0;
            running.store(0, std::memory_order_relaxed);
            SendToMain<evMeasurementStopped>();
            // The main manager hears of the stop before the reports are finished off. When the
            // engine was already idle, the deletion sends no stopped message at all.
            if (current == kStoppingToDelete) FinishReportDeletion();
            SetState(kIdle);
            return 1;
        // Unlike the other stopping states, this one sends the main manager no stopped message;
        // the setup applied with restart 0 reports ready for start instead.
        case kStoppingForStart:
            if (id != evMeasurementStopped::kId) return 0;
            ApplyChannelSetup(0);
            SetState(kReady);
            return 1;
        default:
            return 0;
    }
}
