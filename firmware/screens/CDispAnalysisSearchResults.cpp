/*
 * Shows one page of analysis search results and sends the user's choice back to the search engine.
 * The rows are members of the window and are reused: AddResult fills them from the first,
 * ClearResults takes them out of the list again, and resultCount is the next free index. Going to
 * a result or asking for more posts an event to the linked engine, while leaving the screen is
 * asked of the owner.
 */
#include "firmware/screens/CDispAnalysisSearchResults.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "firmware/core/Events.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/CSearchEngine.hpp"
#include "firmware/screens/CVertList.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "firmware/screens/ScreenListParts.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiMessageQueue.hpp"

namespace {
constexpr uint16_t kListStyle = 2;
constexpr uint8_t kWindowFill = 7;
}  // namespace

CDispAnalysisSearchResults::CDispAnalysisSearchResults(int16_t x, int16_t y, int16_t width, int16_t height,
                                                       uint16_t style, const TWindowLayout* layout, const char* name,
                                                       uint8_t tagFlag, RtThread* thread)
    : CStdWindow(x, y, width, height, style, layout, name, tagFlag, thread) {
    GuiLockGuard lock;
    const vt::params::ModuleFormat* fmt = Format();
    // The header field shows the buffer itself: it lives as long as the window.
    CopyGuiText(title, std::size(title), fmt, kTitleTextId);
    SetHeaderText(0, title, false);
    Colors[0] = kWindowFill;
    // The list keeps 5 pixels from the sides and 8 from header and bottom: with a client top of 0
    // and a header of 40, it starts at 48.
    const GuiArea area(Client.Left + 5, Client.Top + HeaderHeight() + 8, Client.Right - 5,
                       Client.Bottom - BottomHeight() - 8);
    cList = MakeScreenList<CVertList>(this, "cDispAnalysisSearchResults::cList", tagFlag, area, kListStyle);
    lineHeight = static_cast<uint16_t>(FontText26.Height + 1);
    PrepareResultRows(cItems, cList, lineHeight, fmt);
}

CDispAnalysisSearchResults::~CDispAnalysisSearchResults() {
    GuiLockGuard lock;
    // Messages and list go first, while the rows still exist; as members they are destroyed only
    // after this body.
    PurgeQueuedMessages(this);
    DeleteListWithRows(this, cList, cItems);
    CleanUpRelations();
}

// Keeps both sides of the link in step. A previous engine is released only if it is a different
// one, as otherwise the link just stored would be cleared again. Null unlinks.
void CDispAnalysisSearchResults::LinkItsCSearchEngine(CSearchEngine* engine) {
    if (engine) engine->StoreItsCDispAnalysisSearchResults(this);
    if (itsCSearchEngine && itsCSearchEngine != engine) itsCSearchEngine->StoreItsCDispAnalysisSearchResults(nullptr);
    itsCSearchEngine = engine;
}

void CDispAnalysisSearchResults::CleanUpRelations() {
    // The engine may point to another screen by now, and that link must survive.
    if (itsCSearchEngine && itsCSearchEngine->GetItsCDispAnalysisSearchResults() == this)
        itsCSearchEngine->StoreItsCDispAnalysisSearchResults(nullptr);
    itsCSearchEngine = nullptr;
}

void CDispAnalysisSearchResults::AddResult(uint64_t position, const TAnalysisHeader* record) {
    GuiLockGuard lock;
    // Results beyond a full page are dropped, so the page has to be cleared before the next one
    // arrives.
    if (resultCount >= kRows) return;
    CAnalysisSearchItem& line = cItems[resultCount++];
    line.SetRecord(position, record);
    line.SetUsed(true);
    if (cList) {
        cList->AddToEnd(&line, false);
        cList->UpdateScrollBars();
    }
}

void CDispAnalysisSearchResults::ClearResults(bool redraw) {
    GuiLockGuard lock;
    for (CAnalysisSearchItem& line : cItems) {
        if (!line.IsUsed()) continue;
        // A row can be in use without being in the list, so its parent is checked before removal.
        if (cList && line.Parent() == cList) cList->Remove(&line, false);
        line.SetUsed(false);
    }
    resultCount = 0;
    if (cList) cList->UpdateScrollBars();
    if (redraw && Parent() && GuiThing::Screen()) {
        InvalidateClient();
        Draw();
    }
}

// Takes no lock itself; its callers here hold it. An empty page is left without a selection.
void CDispAnalysisSearchResults::SelectFirst() {
    if (cList && resultCount > 0) cList->SelectIndex(0);
}

void CDispAnalysisSearchResults::RefreshSoftKeys() {
    GuiLockGuard lock;
    // A full page keeps its selection; a shorter one starts at the top.
    if (SetResultPageSoftKeys(*this, resultCount, kRows)) SelectFirst();
}

void CDispAnalysisSearchResults::ReturnToLastVisualisation() {
    RtReactive* manager = GetOwner();
    if (!manager) return;
    auto* event = new evReturnToLastVisualisation;
    // A refused event still belongs to the sender and is deleted here.
    if (!manager->GenerateEvent(event, RtOSEventGenerationParams())) delete event;
}

void CDispAnalysisSearchResults::ShowSelected() {
    GuiLockGuard lock;
    const auto* line = cList ? static_cast<const CAnalysisSearchItem*>(cList->GetSelected()) : nullptr;
    // Copied before leaving: hiding the screen empties its page.
    TAnalysisHeader header{};
    uint64_t position = 0;
    if (line) {
        line->GetRecord(header);
        position = line->GetPosition();
    }
    ReturnToLastVisualisation();
    // Without an engine the screen is only left.
    if (!line || !itsCSearchEngine) return;
    // The record travels as ten 32-bit words. The assertion stops the build if the header's size
    // changes, and memcpy avoids reading it through a pointer of another type.
    uint32_t words[10];
    static_assert(sizeof words == sizeof header);
    std::memcpy(words, &header, sizeof words);
    auto* event = new evSearchAnalysisData(position, words, analysisNumber);
    if (!itsCSearchEngine->GenerateEvent(event, RtOSEventGenerationParams())) delete event;
}

void CDispAnalysisSearchResults::SearchMore() {
    // Without an engine nothing could fill the next page: the page stays.
    if (!itsCSearchEngine) return;
    // Resets the count before the request goes out; on a full page AddResult would discard the new
    // results.
    ClearResults(true);
    auto* event = new evSearchMoreAnalysis;
    if (!itsCSearchEngine->GenerateEvent(event, RtOSEventGenerationParams())) delete event;
}

void CDispAnalysisSearchResults::OnUp() {
    if (cList) cList->SelectPrevious(1);
}

void CDispAnalysisSearchResults::OnDown() {
    if (cList) cList->SelectNext(1);
}

void CDispAnalysisSearchResults::OnLeft(uint32_t steps) {
    if (cList) cList->SelectPrevious(steps);
}

void CDispAnalysisSearchResults::OnRight(uint32_t steps) {
    if (cList) cList->SelectNext(steps);
}

void CDispAnalysisSearchResults::OnSoftKey(uint16_t key) {
    switch (SoftKeyCode(key)) {
        case kEscCode:
            ReturnToLastVisualisation();
            break;
        case kGoToCode:
            ShowSelected();
            break;
        case kNextCode:
            SearchMore();
            break;
        default:
            break;
    }
}

void CDispAnalysisSearchResults::Refresh() {
    GuiLockGuard lock;
    SelectFirst();
}

int32_t CDispAnalysisSearchResults::Message(GuiMessage* msg) {
    GuiLockGuard lock;
    const int32_t result = CStdWindow::Message(msg);
    // The page is emptied without drawing when the window is hidden, so rows for the next showing
    // must be added after that. Show then selects the first of them.
    if (msg->Type == GuiMsg::Hide) ClearResults(false);
    if (msg->Type == GuiMsg::Show) SelectFirst();
    return result;
}
