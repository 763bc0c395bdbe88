// The graphic manager's part for the chart screens and the memory view that
// feeds them, the event list, the log list, the signal analysis, the search
// engine and its two result screens: creation, links, start, routing of
// their events and the screen operations that bring them to the front.
#include <cstring>
#include <iterator>
#include <new>
#include <string_view>

#include "firmware/core/Events.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/IMeasurementSysMgr.hpp"
#include "firmware/core/IStorageSysMgr.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/screens/CDispAnalysisSearchResults.hpp"
#include "firmware/screens/CDispCircularChart.hpp"
#include "firmware/screens/CDispCurves.hpp"
#include "firmware/screens/CDispEvents.hpp"
#include "firmware/screens/CDispLog.hpp"
#include "firmware/screens/CDispMemory.hpp"
#include "firmware/screens/CDispSearchResults.hpp"
#include "firmware/screens/CDispSignalAnalysis.hpp"
#include "firmware/screens/CDispWaterfall.hpp"
#include "firmware/screens/CGraphicSysMgr.hpp"
#include "firmware/screens/CProgressDlg.hpp"
#include "firmware/screens/CSearchEngine.hpp"
#include "gui-toolkit/GuiLock.hpp"

namespace {

// The log list's titles in the GUI languages (German, Czech, English,
// Polish, Russian).
constexpr const char16_t* kBootLogTitles[] = {u"Startprotokoll", u"Záznam startů", u"Boot log", u"Protokół startowy",
                                              u"Стартовый протокол"};
// Same language order as the boot log titles, because ShowLog picks from either table with one
// index.
constexpr const char16_t* kErrorLogTitles[] = {u"Fehlerprotokoll", u"Záznam chyb", u"Error log", u"Protokół błędu",
                                               u"Протокол ошибок"};
// Counted from the boot log table alone, so both tables must keep the same number of entries; a
// shorter error table would be read past its end.
constexpr std::size_t kTitleLanguages = std::size(kBootLogTitles);

}  // namespace

// Little-endian, as the record stores it.
std::uint32_t CGraphicSysMgr::SetupListValue(const void* record, std::string_view name) {
    // Each failed check returns 0: a null record, an unknown name, an entry that is no parameter,
    // or an unusable width or position. A caller cannot tell this from a stored 0.
    if (record == nullptr) return 0;
    const vt::params::ModuleDesc& module = vt::params::SetupModule();
    const vt::params::Record* r = module.FindByName(name);
    // The width must fit the 32-bit result and the field must end inside the record. With a
    // recordSize of 100, offset 98 and width 2 pass (100 is not above 100), while offset 98 and
    // width 4 give 102 and return 0.
    if (r == nullptr || !r->IsParameter() || r->width == 0 || r->width > 4 ||
        std::size_t{r->offset} + r->width > module.recordSize)
        return 0;
    // Zeroed first because the copy fills only the field's own width. A two-byte field holding
    // 0x34 0x12 reads as 0x1234 on a little-endian processor, with the upper bytes left at 0;
    // there is no sign extension.
    std::uint32_t value = 0;
    std::memcpy(&value, static_cast<const std::uint8_t*>(record) + r->offset, r->width);
    return value;
}

// ---- creation, links, start and end ------------------------------------------------

void CGraphicSysMgr::CreateDispMemory() {
    // A second call keeps the existing view and only stores the interface link again.
    if (cDispMemory == nullptr)
        cDispMemory =
            TaggedNewObject<CDispMemory>("cDispMemory", allocFlag, formatBlock, static_cast<RtThread*>(nullptr));
    StoreItsIDispMemory(cDispMemory);
}

// Under the GUI lock (WireParts holds it).
void CGraphicSysMgr::WireChartsAndLists() {
    // Each screen may be missing, so the pointers are tested one by one here and in the loops
    // below.
    CDispWindowHD* const charts[] = {cDispCurves, cDispWaterfall, cDispCircularChart};
    for (CDispWindowHD* chart : charts) {
        if (chart == nullptr) continue;
        chart->SetOwner(this);
        chart->SetDispMemory(cDispMemory);
        chart->SetHost(this);
    }
    CBasicWindow* const windows[] = {cDispEvents, cDispLog, cDispSignalAnalysis, cDispSearchResults,
                                     cDispAnalysisSearchResults};
    for (CBasicWindow* window : windows)
        if (window != nullptr) window->SetOwner(this);
    // The result screens get the engine only if both sides exist. The engine in turn receives the
    // signal analysis and the progress dialog as they are, null included.
    if (cSearchEngine != nullptr) {
        if (cDispSearchResults != nullptr) cDispSearchResults->LinkItsCSearchEngine(cSearchEngine);
        if (cDispAnalysisSearchResults != nullptr) cDispAnalysisSearchResults->LinkItsCSearchEngine(cSearchEngine);
        cSearchEngine->SetSignalAnalysis(cDispSignalAnalysis);
        cSearchEngine->SetGraphicSysMgr(this);
        cSearchEngine->SetProgressDlg(cProgressDlg);
    }
    // The four displays that take both the clock and the measurement; the other lists get neither
    // from these loops.
    CDispBasicWindow* const displays[] = {cDispCurves, cDispWaterfall, cDispCircularChart, cDispEvents};
    if (IMainSysMgr* main = GetItsIMainSysMgr()) {
        if (IClock* clock = main->GetItsIClock()) {
            for (CDispBasicWindow* display : displays)
                if (display != nullptr) display->StoreItsIClock(clock);
            if (cSearchEngine != nullptr) cSearchEngine->SetClock(clock);
            if (cDispMemory != nullptr) cDispMemory->StoreClock(clock);
        }
    }
    // The manager's own memory link comes first; the storage manager is asked only when that link
    // is empty. If neither has one, the engine and the view are left without a new link.
    IMemory* memory = GetItsIMemory();
    if (memory == nullptr)
        if (IStorageSysMgr* storage = GetItsIStorageSysMgr()) memory = storage->GetItsIMemory();
    if (memory != nullptr) {
        if (cSearchEngine != nullptr) cSearchEngine->SetMemory(memory);
        if (cDispMemory != nullptr) cDispMemory->LinkMemory(memory);
    }
    if (IMeasurementSysMgr* measurementManager = GetItsIMeasurementSysMgr()) {
        // Passed on untested, so the displays can be handed a null measurement.
        IMeasurement* measurement = measurementManager->GetItsIMeasurement();
        for (CDispBasicWindow* display : displays)
            if (display != nullptr) display->SetMeasurement(measurement);
        if (cDispSignalAnalysis != nullptr) cDispSignalAnalysis->SetMeasurement(measurement);
    }
}

// Takes the windows out of their parents, as DeleteChartsAndLists expects. A window without a
// parent is skipped, so a repeated call does nothing to windows already taken out.
void CGraphicSysMgr::DetachChartsAndLists() {
    GuiThing* const windows[] = {cDispCurves, cDispWaterfall,      cDispCircularChart, cDispEvents,
                                 cDispLog,    cDispSignalAnalysis, cDispSearchResults, cDispAnalysisSearchResults};
    for (GuiThing* window : windows)
        if (window != nullptr && window->Parent() != nullptr) window->Parent()->Remove(window, false);
}

// The screens let go of the view before it goes; the engine before its
// result screens. Called under the GUI lock with the windows detached.
void CGraphicSysMgr::DeleteChartsAndLists() {
    // The link is cleared only if it points at this view, and before the view is deleted; a link
    // to another view stays.
    if (itsIDispMemory.Get() == cDispMemory) StoreItsIDispMemory(nullptr);
    DeleteManagerPart(cDispCurves);
    DeleteManagerPart(cDispWaterfall);
    DeleteManagerPart(cDispCircularChart);
    DeleteManagerPart(cDispEvents);
    DeleteManagerPart(cDispLog);
    DeleteManagerPart(cSearchEngine);
    DeleteManagerPart(cDispSearchResults);
    DeleteManagerPart(cDispAnalysisSearchResults);
    // The engine was given a pointer to this screen when it was linked, so this one also goes
    // after the engine.
    DeleteManagerPart(cDispSignalAnalysis);
    DeleteManagerPart(cDispMemory);
    // No chart is left to show history, so the mode must not outlive them.
    historyMode = 0;
}

GuiThing* CGraphicSysMgr::GetDispCurves() { return cDispCurves; }

void CGraphicSysMgr::RefreshListColumns() {
    if (cDispEvents != nullptr) {
        cDispEvents->UpdateColumns();
        cDispEvents->SetDetailFlag(1);
    }
    if (cDispSearchResults != nullptr) cDispSearchResults->UpdateColumns();
    if (cDispAnalysisSearchResults != nullptr) cDispAnalysisSearchResults->Refresh();
    // Hands over the current pointer again, which is null if the screen does not exist.
    if (cSearchEngine != nullptr) cSearchEngine->SetSignalAnalysis(cDispSignalAnalysis);
}

// The plain and the zones screen number share one chart object. Null means that the number belongs
// to no chart, or that its chart was not created; EndValueSearch uses this to see whether a chart
// is in front.
CDispWindowHD* CGraphicSysMgr::ChartOfScreen(std::uint32_t screenNumber) const {
    switch (screenNumber) {
        case kScreenCurves:
        case kScreenCurvesZones:
            return cDispCurves;
        case kScreenWaterfall:
        case kScreenWaterfallZones:
            return cDispWaterfall;
        case kScreenCircularChart:
            return cDispCircularChart;
        default:
            return nullptr;
    }
}

CDispBasicWindow* CGraphicSysMgr::ChartOrEventsOfScreen(std::uint32_t screenNumber) const {
    if (screenNumber == kScreenEvents) return cDispEvents;
    return ChartOfScreen(screenNumber);
}

void CGraphicSysMgr::StopLogUpdates() {
    // Sent only while the log screen is in front, judged by the screen number in the parameter
    // record.
    if (pVar->screenNumber == kScreenLog && cDispLog != nullptr) SendTo(cDispLog, new (std::nothrow) evStopUpdate());
}

// ---- routing ----------------------------------------------------------------------

// Only in Normal: while a message, the progress dialog or the test window is
// in front these requests are refused like every other one.
int CGraphicSysMgr::DispatchChartsAndLists(std::int16_t eventId) {
    if (GetRunningSubState() != kNormal) return kNotHandled;
    RtEvent* event = GetCurrentEvent();
    // These four requests are served from the id alone, so they work even without a current event.
    switch (eventId) {
        case evShowDispSearchResults::kId:
            ShowDispSearchResults();
            return 1;
        case evShowDispAnalysisSearchResults::kId:
            ShowDispAnalysisSearchResults();
            return 1;
        case evShowBootLog::kId:
            ShowBootLog();
            return 1;
        case evShowErrorLog::kId:
            ShowErrorLog();
            return 1;
        default:
            break;
    }
    // The branches below read the event's fields. Their casts rely on the id belonging to the
    // current event, so a caller must pass that event's own id.
    if (event == nullptr) return kNotHandled;
    if (eventId == evShowSignalAnalysis::kId) {
        const auto* e = static_cast<evShowSignalAnalysis*>(event);
        ShowDispSignalAnalysis(e->analysisKind, e->number);
        return 1;
    }
    if (eventId == evSearchMsg::kId) {
        const auto* e = static_cast<evSearchMsg*>(event);
        // The engine gets a new event with the same two values; the received one is not passed on.
        SendTo(cSearchEngine, new (std::nothrow) evSearchMsg(e->filter, e->timeWindow));
        return 1;
    }
    if (eventId == evSearchAnalysis::kId) {
        const auto* e = static_cast<evSearchAnalysis*>(event);
        SendTo(cSearchEngine, new (std::nothrow) evSearchAnalysis(e->analysisKind, e->timeWindow));
        return 1;
    }
    return kNotHandled;
}

// ---- chart screens and history mode ------------------------------------------------

// The chart screen calls it on the framework main thread under the GUI lock.
// A chart keeps counting its idle history ticks while another screen stands
// in front; when it ends its history there, that screen keeps the front and
// the focus.
void CGraphicSysMgr::EndValueSearch(bool stay) {
    // The caller already holds this lock, so the guard depends on the same thread being able to
    // take it again.
    GuiLockGuard lock;
    SetHistoryMode(false, 0, 0);
    if (IMemory* memory = GetItsIMemory()) SendTo(memory, new (std::nothrow) evSearchValuesEnd());
    if (stay) return;
    // With the log list in front, for example, ChartOfScreen returns null and the screen stays,
    // though history mode has ended and the memory has been told.
    if (ChartOfScreen(pVar->screenNumber) != nullptr) ReturnToLastVisualisation(false);
}

// The chart names the entry ("AM_SAVETEXT"); the menu takes its node record.
void CGraphicSysMgr::OpenMainMenuAt(std::uint16_t menu, const char* node) {
    SendTo(this, new (std::nothrow) evShowMainMenu(menu, MainMenuNode(menu, node)));
}

// Reads and clears the flag in one atomic step, so a change reported in between is not lost. One
// report yields true once; the next call returns false until the flag is set again.
bool CGraphicSysMgr::TakeConfigurationChanged() { return refillCurves.exchange(0, std::memory_order_acq_rel) != 0; }

// ---- lists --------------------------------------------------------------------------

void CGraphicSysMgr::ShowDispSearchResults() {
    if (cDispSearchResults == nullptr) return;
    GuiLockGuard lock;
    SendTo(cDispSearchResults, new (std::nothrow) evStartUpdate());
    ShowScreen(cDispSearchResults, kScreenSearchResults);
}

void CGraphicSysMgr::ShowDispAnalysisSearchResults() {
    if (cDispAnalysisSearchResults == nullptr) return;
    GuiLockGuard lock;
    SendTo(cDispAnalysisSearchResults, new (std::nothrow) evStartUpdate());
    ShowScreen(cDispAnalysisSearchResults, kScreenAnalysisSearchResults);
}

void CGraphicSysMgr::ShowDispSignalAnalysis(std::uint32_t analysis, std::uint16_t index) {
    // The analysis number is an index from 0 to 3 into the names below, so 0 reads "ANALYSE1" and
    // 3 reads "ANALYSE4"; anything larger leaves the current screen as it is.
    if (cDispSignalAnalysis == nullptr || analysis > 3) return;
    std::uint32_t kind = 0;
    {
        // The inner block releases the setup lock before the GUI lock is taken, so this method
        // never holds both and cannot add a lock order between them.
        auto setupLock = vt::params::LockSetup();
        static constexpr std::string_view kKinds[] = {"ANALYSE1", "ANALYSE2", "ANALYSE3", "ANALYSE4"};
        kind = SetupListValue(GetPVar(), kKinds[analysis]);
    }
    GuiLockGuard lock;
    // The screen gets its analysis, index and kind before the update event is sent and before it
    // comes to the front.
    cDispSignalAnalysis->Show(analysis, index, kind);
    SendTo(cDispSignalAnalysis, new (std::nothrow) evStartUpdate());
    // Set here before the switch, as ShowLog does; the two result screens leave activeWindow to
    // others.
    activeWindow = cDispSignalAnalysis;
    ShowScreen(cDispSignalAnalysis, kScreenSignalAnalysis);
}

void CGraphicSysMgr::ShowBootLog() { ShowLog(false); }

void CGraphicSysMgr::ShowErrorLog() { ShowLog(true); }

void CGraphicSysMgr::ShowLog(bool errorLog) {
    IMainSysMgr* main = GetItsIMainSysMgr();
    if (main == nullptr || cDispLog == nullptr) return;
    ILog* log = errorLog ? main->GetErrorLog() : main->GetBootLog();
    // Without the requested log nothing changes: the screen in front stays and no update starts.
    if (log == nullptr) return;
    const vt::params::Language language = formatBlock != nullptr ? formatBlock->language : vt::params::kEnglish;
    // Without a format block the language is already English; a value beyond the table also falls
    // back to it. With five titles, 0 to 4 are used directly and 5 or more selects English.
    const std::size_t index = language < kTitleLanguages ? language : vt::params::kEnglish;
    GuiLockGuard lock;
    cDispLog->Show(log, errorLog ? kErrorLogTitles[index] : kBootLogTitles[index]);
    SendTo(cDispLog, new (std::nothrow) evStartUpdate());
    activeWindow = cDispLog;
    ShowScreen(cDispLog, kScreenLog);
}
