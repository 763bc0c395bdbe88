// The graphic manager's screens, dialogs and controllers in the one order in
// which they are made, have their value boxes linked and are started. The
// order matters beyond taste: the reactive parts share the framework main
// thread, so the order of their starts is the order of their first events.
// A part whose member is already set is not made again.
#include <new>

#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/screens/CDeleteMemory.hpp"
#include "firmware/screens/CDigitalIOTest.hpp"
#include "firmware/screens/CDispAnalysisSearchResults.hpp"
#include "firmware/screens/CDispBargraph.hpp"
#include "firmware/screens/CDispCircularChart.hpp"
#include "firmware/screens/CDispCurves.hpp"
#include "firmware/screens/CDispDigital.hpp"
#include "firmware/screens/CDispEvents.hpp"
#include "firmware/screens/CDispInstrument.hpp"
#include "firmware/screens/CDispLog.hpp"
#include "firmware/screens/CDispMemory.hpp"
#include "firmware/screens/CDispSearchResults.hpp"
#include "firmware/screens/CDispSignalAnalysis.hpp"
#include "firmware/screens/CDispWaterfall.hpp"
#include "firmware/screens/CDisplayTest.hpp"
#include "firmware/screens/CEditContrast.hpp"
#include "firmware/screens/CExtMediumCtrl.hpp"
#include "firmware/screens/CGraphicSysMgr.hpp"
#include "firmware/screens/CMessages.hpp"
#include "firmware/screens/CProgressDlg.hpp"
#include "firmware/screens/CSearchEngine.hpp"
#include "firmware/screens/CTestMode.hpp"
#include "firmware/screens/IHelpMenu.hpp"
#include "firmware/screens/TDispRecords.hpp"
#include "gui-toolkit/GuiLock.hpp"

// Full screens take the whole device screen, style 1, a layout, their member
// name and the framework main thread; the dialogs their own places.
void CGraphicSysMgr::CreateParts() {
    TWindowLayout layout;
    GetDefaultLayout(layout);
    const auto thread = static_cast<RtThread*>(nullptr);
    const auto full = [&]<class Screen, class... Extra>(Screen*& member, const char* name, Extra... extra) {
        if (member != nullptr) return;
        member = TaggedNewObject<Screen>(name, allocFlag, std::int16_t{0}, std::int16_t{0}, std::int16_t{800},
                                         std::int16_t{480}, kScreenStyle, &layout, name, allocFlag, extra...);
    };
    full(cDispDigital, "cDispDigital", thread);
    full(cDispCurves, "cDispCurves", thread);
    full(cDispBargraph, "cDispBargraph", thread);
    full(cDispEvents, "cDispEvents", thread, partStore);
    full(cDispSignalAnalysis, "cDispSignalAnalysis", formatBlock, thread);
    full(cDispCircularChart, "cDispCircularChart", thread);
    full(cDispInstrument, "cDispInstrument", thread);
    full(cDispWaterfall, "cDispWaterfall", thread);
    full(cEditContrast, "cEditContrast", thread);
    if (cTestMode == nullptr) {
        TWindowLayout testLayout;
        GetTestModeLayout(testLayout);
        cTestMode =
            TaggedNewObject<CTestMode>("cTestMode", allocFlag, std::int16_t{0}, std::int16_t{0}, std::int16_t{800},
                                       std::int16_t{480}, kScreenStyle, &testLayout, "cTestMode", allocFlag, thread);
    }
    full(cDispLog, "cDispLog", thread);
    if (cMessages == nullptr)
        cMessages = TaggedNewObject<CMessages>("cMessages", allocFlag, kMessagesX, kMessagesY, kMessagesWidth,
                                               kMessagesHeight, kMessagesStyle, formatBlock, ActiveWindowAddress(),
                                               allocFlag, thread, partStore);
    if (cProgressDlg == nullptr)
        cProgressDlg = TaggedNewObject<CProgressDlg>("cProgressDlg", allocFlag, kProgressWidth, kProgressStyle,
                                                     ActiveWindowAddress(), allocFlag, thread);
    CreateMediaParts();
    if (cDeleteMemory == nullptr)
        cDeleteMemory = TaggedNewObject<CDeleteMemory>("cDeleteMemory", allocFlag, formatBlock, ActiveWindowAddress(),
                                                       allocFlag, thread);
    if (cSearchEngine == nullptr)
        cSearchEngine = TaggedNewObject<CSearchEngine>("cSearchEngine", allocFlag, formatBlock, thread);
    full(cDispSearchResults, "cDispSearchResults", thread);
    full(cDispAnalysisSearchResults, "cDispAnalysisSearchResults", thread);
    full(cDigitalIOTest, "cDigitalIOTest", thread);
    full(cDisplayTest, "cDisplayTest", thread);
}

// Every screen the manager shows reads the time for its header's clock
// field, the lists and the test screens as much as the measured values.
void CGraphicSysMgr::LinkScreensClock() {
    IMainSysMgr* main = GetItsIMainSysMgr();
    IClock* clock = main != nullptr ? main->GetItsIClock() : nullptr;
    if (clock == nullptr) return;
    CStdWindow* const screens[] = {cDispDigital,
                                   cDispCurves,
                                   cDispBargraph,
                                   cDispInstrument,
                                   cDispCircularChart,
                                   cDispWaterfall,
                                   cDispEvents,
                                   cDispLog,
                                   cDispSignalAnalysis,
                                   cEditContrast,
                                   cTestMode,
                                   cDispSearchResults,
                                   cDispAnalysisSearchResults,
                                   cDigitalIOTest,
                                   cDisplayTest};
    for (CStdWindow* screen : screens)
        if (screen != nullptr) screen->StoreItsIClock(clock);
}

// Each screen hands its measurement link on to its value boxes.
void CGraphicSysMgr::LinkPartsValueBoxes() {
    CDispBasicWindow* const displays[] = {cDispDigital,    cDispCurves,        cDispBargraph, cDispEvents,
                                          cDispInstrument, cDispCircularChart, cDispWaterfall};
    for (CDispBasicWindow* display : displays)
        if (display != nullptr) display->LinkValueBoxes();
}

// The setup controller started itself when it was made, the main menus and
// the password dialogs by their makers; the calibration menu starts last.
std::vector<RtReactive*> CGraphicSysMgr::PartsInStartOrder() const {
    return {cDispMemory,        cDispDigital,
            cDispCurves,        cDispBargraph,
            cDispWaterfall,     cDispLog,
            cDispEvents,        cDispSignalAnalysis,
            cDispInstrument,    cDispCircularChart,
            cEditContrast,      cTestMode,
            cProgressDlg,       cMessages,
            cExtMediumCtrl,     cDeleteMemory,
            cDispSearchResults, cDispAnalysisSearchResults,
            cSearchEngine,      cDigitalIOTest,
            cDisplayTest,       cCalibration != nullptr ? cCalibration->GetReactivePart() : nullptr};
}

void CGraphicSysMgr::StartParts() {
    for (RtReactive* part : PartsInStartOrder())
        if (part != nullptr) part->StartBehaviour();
}

// ---- The groups the parts show ------------------------------------------------------

bool CGraphicSysMgr::IsGroupActive(std::uint16_t group) const {
    return group < CDispBasicWindow::kGroups && (activeGroupMask.load(std::memory_order_acquire) >> group & 1u) != 0;
}

void CGraphicSysMgr::GetGroupName(std::uint16_t group, char16_t* buffer) const {
    if (buffer == nullptr) return;
    buffer[0] = u'\0';
    GuiLockGuard lock;
    const TDispGroup* record = CDispBasicWindow::GroupRecord(group);
    if (record == nullptr) return;
    std::uint16_t length = 0;
    while (length + 1 < kGroupNameCapacity && length < TDispGroup::kNameUnits && record->name[length] != u'\0') {
        buffer[length] = record->name[length];
        ++length;
    }
    buffer[length] = u'\0';
}
