/*
 * Runs a paged menu as a state machine over a list of line objects that are filled again for each
 * page from a module's records. Message turns keys into queued events, DispatchEvent handles one
 * event in the current state, and RunCompletions carries on through states that need no event.
 * path, depth and currentNode name the open page, and BuildPage turns them into lines. Editors,
 * help and message box lie over the menu and answer with events. Where both locks are held, the
 * GUI lock is taken before the setup lock.
 */
#include "firmware/menus/CMenu.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>

#include "firmware/core/CoreAssert.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/menus/CEditor.hpp"
#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/menus/CMenuItem.hpp"
#include "firmware/menus/CMenuMsg.hpp"
#include "firmware/menus/CMenuSpecialItem.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/screens/CHelp.hpp"
#include "firmware/screens/CVertList.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "firmware/screens/ScreenKeys.hpp"
#include "framework/RtTimeout.hpp"
#include "framework/rtthread.hpp"
#include "gui-toolkit/GuiBitmap.hpp"
#include "gui-toolkit/GuiLib.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiPrompt.hpp"

using vt::params::Record;
using vt::params::RecordKind;

namespace {

constexpr std::uint16_t kLineStyle = 0x8041;
constexpr std::uint16_t kListStyle = 0x2001;
constexpr std::uint16_t kWrapStyle = 0x2000;
constexpr std::uint8_t kKeyFill = 4, kKeyText = 15, kPlainKeyFill = 8, kPlainKeyText = 0;
constexpr std::uint16_t kReleaseCodeText = 19, kSetPointCodeText = 20, kServiceCodeText = 21;
// Message ids above this count as no message; CheckExitMessage lets kUsageText through separately.
constexpr std::int16_t kLastGuiText = 391;
constexpr std::uint16_t kUsageText = 999;

// Cuts the text to limit units and adds a terminator, so out needs room for limit + 1. With limit
// 4 and six units of text, four are copied, out[4] ends the string and 4 is returned.
std::size_t CopyText(char16_t* out, std::size_t limit, std::u16string_view text) {
    const std::size_t n = std::min(limit, text.size());
    std::copy_n(text.data(), n, out);
    out[n] = u'\0';
    return n;
}

// Stops at limit even when no terminator is found, so a completely filled buffer is not read past
// its end. The view borrows the text, which must stay in place while the view is used.
std::u16string_view Terminated(const char16_t* text, std::size_t limit) {
    std::size_t n = 0;
    while (n < limit && text[n] != u'\0') ++n;
    return {text, n};
}

std::uint32_t KindOf(const Record& r) { return r.kind == RecordKind::Node ? CMenuItem::kNode : CMenuItem::kParameter; }

void Sleep(std::uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace

// --- construction and destruction ------------------------------------------------

CMenu::CMenu(const TMenuLayout* layout, const char* name, std::uint8_t flag, RtThread* thread)
    : RtReactive(thread),
      CBasicWindow(layout->x, layout->y, layout->width, layout->height, layout->frameStyle, &layout->windowLayout, name,
                   flag) {
    GuiLockGuard lock;
    CORE_ASSERT(layout->values != nullptr);
    CORE_ASSERT(layout->lineCount <= TMenuLayout::kMaxLines);
    CORE_ASSERT(layout->choiceLineCount <= TMenuLayout::kMaxChoiceLines);
    module = &layout->values->Module();
    handlerSource = layout->handlers;
    editorFactory = layout->editors ? layout->editors : &DefaultMenuEditorFactory();
    pause = layout->pause ? layout->pause : &Sleep;
    tagFlag = 1;
    // Gives keys a variable of the menu's own to point at when the layout names no soft-key
    // window.
    ownWindow = this;

    softKeyWindow = layout->softKeyWindow;
    choiceLineCount = layout->choiceLineCount;
    idInHeader = layout->idInHeader && layout->windowLayout.headerCount >= 2 && Header(1) ? 1 : 0;
    accessControl = layout->accessControl;
    lineCount = layout->lineCount;
    pageLineCount = layout->lineCount;
    entryMessageId = layout->entryMessageId;
    leaveQuestionId = layout->leaveQuestionId;
    titleTextId = static_cast<std::int16_t>(layout->titleTextId);
    endLine = layout->endLine;
    fitToContent = layout->fitToContent;
    headerWidth = Header(0) ? static_cast<std::uint16_t>(Header(0)->Full.Width()) : 0;
    if (idInHeader) SetHeader(1, kFieldText, kFieldFill, 0x21, u"", nullptr, false);

    const GuiFontPage* font = &FontText26;
    lineHeight = static_cast<std::int16_t>(font->Height + 1);
    const int margin = layout->listMargin;
    GuiArea list(Client.Left, Client.Top + HeaderHeight() + margin, Client.Right,
                 Client.Bottom - BottomHeight() - margin);
    if (fitToContent) {
        // A list 400 high with 27-pixel lines leaves 400 % 27 = 22 over. The top goes down by 11
        // and the bottom up by 11, so 14 whole lines stay and the window keeps its centre. The
        // soft keys follow the bottom edge through down - remainder = -11.
        const int remainder = list.Height() % lineHeight;
        if (remainder > 0) {
            const int down = remainder / 2;
            Resize(GuiArea(Full.Left, Full.Top + down, Full.Right, Full.Bottom - remainder + down));
            for (int i = 0; i < 4; ++i)
                if (GuiPrompt* key = SoftKey(i)) key->ParentShift(0, down - remainder);
            list = GuiArea(Client.Left, Client.Top + HeaderHeight(), Client.Right, Client.Bottom - BottomHeight());
        }
    }

    // Made before the lines because PrepareLine hands it to each of them.
    cMenuFkts = new CMenuFkts(Format(), layout->values, layout->compareLength);
    titlePath[0] = u'\0';
    linesOnPage = 0;
    // The list and its lines do not exist yet: passing true takes the branch that asks for the
    // edit mode and skips BuildPage. That branch also sets started, hence the reset after it. A
    // derived class's GetEditMode is not reached from this constructor.
    ResetToRoot(true);
    started = 0;

    cList = new CVertList(list, 0, kListStyle);
    cList->SetScrollMode(2);
    cList->Colors[0] = Colors[0];
    linesPerPage = static_cast<std::uint16_t>(list.Height() / lineHeight);

    // The division comes first and drops the fraction: a width of 500 gives 500 / 56 = 8, then 8 *
    // 25 + 1 = 201.
    valueColumn = static_cast<std::uint16_t>((layout->width / 56) * 25 + 1);
    const GuiArea lineArea(0, 0, list.Width() - 1, lineHeight - 1);
    // Slots from lineCount up to kMaxLines get no line, so loops over cItem have to allow for
    // null. The special lines sit from kMaxLines on, whatever the layout's count.
    for (int i = 0; i < TMenuLayout::kMaxLines; ++i) {
        if (i >= layout->lineCount) continue;
        cItem[i] = new CMenuItem(lineArea, Format(), static_cast<std::uint16_t>(i + 1), valueColumn, kLineStyle, font,
                                 layout->nodeMarker);
        PrepareLine(cItem[i], layout->changedColour != 0);
    }
    for (int i = TMenuLayout::kMaxLines; i < kItemCount; ++i) {
        cItem[i] = new CMenuSpecialItem(lineArea, Format(), static_cast<std::uint16_t>(i), valueColumn, kLineStyle,
                                        font, layout->nodeMarker);
        PrepareLine(cItem[i], false);
    }
    Add(cList, false);

    editorPlace.x = static_cast<std::int16_t>(Full.Left + 10);
    editorPlace.y = static_cast<std::int16_t>(Full.Top + font->Height + 5);
    editorPlace.width = 600;
    editorPlace.height = 400;
    editorPlace.choiceWidth = static_cast<std::int16_t>(30 * GuiCharWidth(font, u'W') + 10);
    editorPlace.choiceLines = choiceLineCount;

    ApplyKey(0, kKeyBack, true);
    ApplyKey(1, 0, false);
    ApplyKey(2, 0, false);
    ApplyKey(3, kKeyHelp, true);
    SaveSoftKeys();
    SaveStatusTexts();

    std::string helpName = std::string(Name()) + "->cHelp";
    std::string boxName = std::string(Name()) + "->cMenuMsg";
    helpName.resize(std::min<std::size_t>(helpName.size(), 30));
    boxName.resize(std::min<std::size_t>(boxName.size(), 30));
    CBasicWindow* const* keys = softKeyWindow ? softKeyWindow : &ownWindow;
    editorPlace.softKeyWindow = keys;
    editorPlace.ownerFlag = flag;
    auto* help = new CHelp(760, 420, 400, 300, Format(), keys, helpName.c_str(), flag);
    help->SetMenu(this);
    auto* box = new CMenuMsg(600, 350, 500, 250, Format(), keys, boxName.c_str(), flag);
    box->SetItsCMenu(this);
    tagFlag = 0;
    // The code entry is made up front because OpenCodeEntry takes the slot as it is and gives up
    // when it is empty; the other editors wait for EditorFor.
    editors[static_cast<int>(MenuEditorKind::CodeEntry)] =
        editorFactory->Make(MenuEditorKind::CodeEntry, *this, editorPlace);
    UpdateCodeSoftKey();
    // Taken after the window was trimmed to whole lines, since FitToContent works out its sizes
    // from these saved areas.
    SaveGeometry();
}

CMenu::~CMenu() {
    FireNotification();
    GuiLockGuard lock;
    if (RtThread* thread = GetThread()) thread->CancelTimeout(kRefreshTimeoutId, this);
    // The lines leave the list before they are deleted, and the list itself goes after them, so it
    // is not left with a pointer to a deleted line.
    for (CMenuItem*& line : cItem) {
        if (line && cList && line->Parent() == cList) cList->Remove(line, false);
        delete line;
        line = nullptr;
    }
    DeletePart(this, cList);
    if (cHelp) delete cHelp;  // its destructor clears both ends
    if (cMenuMsg) delete cMenuMsg;
    delete cMenuFkts;
    cMenuFkts = nullptr;
    for (IMenuEditor*& editor : editors) {
        if (!editor) continue;
        // An editor still open has its window taken from the parent first, or the parent would
        // keep a pointer to a deleted part.
        if (editor == activeEditor) {
            if (GuiThing* window = editor->WindowPart(); window && window->Parent())
                window->Parent()->Remove(window, false);
            activeEditor = nullptr;
        }
        delete editor;
        editor = nullptr;
    }
}

void CMenu::ClearActiveEditor(CEditor* editor) {
    if (editor && activeEditor == static_cast<IMenuEditor*>(editor)) activeEditor = nullptr;
}

// Empties the slot of an editor that goes away on its own, so the destructor does not delete it a
// second time and EditorFor makes a new one on demand.
void CMenu::ForgetEditor(CEditor* editor) {
    if (!editor) return;
    IMenuEditor* gone = editor;
    for (IMenuEditor*& slot : editors)
        if (slot == gone) slot = nullptr;
    if (activeEditor == gone) activeEditor = nullptr;
}

void CMenu::PrepareLine(CMenuItem* line, bool changedColour) {
    line->SetMenuFkts(cMenuFkts);
    line->SetHandlerSource(&handlerSource);
    line->SetFont(&FontText26);
    line->SetColor(0, colours[0]);
    line->SetColor(2, colours[2]);
    line->SetColor(1, colours[1]);
    line->SetColor(3, colours[3]);
    line->SetColor(4, colours[4]);
    line->SetColor(5, colours[5]);
    // Without a changed colour, index 6 gets the plain value colour of index 4, so a changed value
    // looks like the others.
    line->SetColor(6, changedColour ? colours[6] : colours[4]);
}

void CMenu::SetColors(std::uint8_t background, std::uint8_t text, std::uint8_t selectedBackground,
                      std::uint8_t selectedText, std::uint8_t value, std::uint8_t selectedValue,
                      std::uint8_t changedValue) {
    GuiLockGuard lock;
    // The array is in the lines' index order, which differs from the parameter order: text is the
    // second parameter but index 2, and selectedBackground the third but index 1.
    const std::uint8_t set[7] = {background, selectedBackground, text,        selectedText,
                                 value,      selectedValue,      changedValue};
    Colors[0] = background;
    if (cList) cList->Colors[0] = background;
    for (CMenuItem* line : cItem)
        if (line)
            for (std::uint8_t i = 0; i < 7; ++i) line->SetColor(i, set[i]);
}

void CMenu::SetFormulaParser(IFormelParser* parser) {
    GuiLockGuard lock;
    formulaParser = parser;
    // A formula editor made before the parser came takes it now.
    if (IMenuEditor* editor = editors[static_cast<int>(MenuEditorKind::Formula)]) editor->SetFormulaParser(parser);
}

void CMenu::SetAccessLevel(std::int32_t level) {
    GuiLockGuard lock;
    accessLevel = level;
    UpdateCodeSoftKey();
}

void CMenu::ReplaceItsCMenuMsg(CMenuMsg* box) {
    if (cMenuMsg && cMenuMsg != box && cMenuMsg->GetItsCMenu() == this) cMenuMsg->LinkItsCMenu(nullptr);
    cMenuMsg = box;
}

vt::params::Language CMenu::Language() const {
    return Format() ? vt::params::DisplayLanguage(Format()->language) : vt::params::kEnglish;
}

const vt::params::ParamHandlers* CMenu::ParamHandlersOf(const Record& record) const {
    return handlerSource.param(*module, record);
}

const vt::params::NodeHandlers* CMenu::NodeHandlersOf(const Record& record) const {
    return handlerSource.node(*module, record);
}

void CMenu::Post(RtEvent* event) {
    // A refused event was not queued and still belongs to this method, so it is freed here.
    if (!GenerateEvent(event, RtOSEventGenerationParams())) delete event;
}

// A start's number travels in the event's user word; 0 (a start that came
// another way) is never dropped.
bool CMenu::GenerateEvent(RtEvent* event, const IRtEventGenerationParams& params) {
    if (event != nullptr && event->GetId() == evMenuStart::kId)
        event->SetUserWord(startsSent.fetch_add(1, std::memory_order_relaxed) + 1);
    return RtReactive::GenerateEvent(event, params);
}

bool CMenu::DropQueuedStarts() {
    GuiLockGuard lock;
    // With 3 starts sent, 2 taken and none dropped, 3 > 2 reports a queued start. startsDropped
    // becomes 3, so TakeStart refuses number 3 when it arrives, while a later start with number 4
    // passes.
    const std::uint32_t sent = startsSent.load(std::memory_order_relaxed);
    const bool queued = sent > std::max(startsTaken, startsDropped);
    startsDropped = sent;
    return queued;
}

bool CMenu::TakeStart() {
    const RtEvent* event = GetCurrentEvent();
    const std::uint32_t number = event != nullptr ? event->GetUserWord() : 0;
    if (number == 0) return true;
    startsTaken = std::max(startsTaken, number);
    return number > startsDropped;
}

CMenuItem* CMenu::SelectedItem() const {
    if (!cList) return nullptr;
    GuiThing* selected = cList->GetSelected();
    if (!selected) return nullptr;
    for (CMenuItem* line : cItem)
        if (line == selected) return line;
    return nullptr;
}

void CMenu::SelectLine(CMenuItem* line) {
    if (cList && line && line->Parent() == cList) cList->SetSelected(line);
}

void CMenu::Draw() { CBasicWindow::Draw(); }

// --- soft keys ---------------------------------------------------------------------

CBasicWindow* CMenu::KeyWindow() const {
    // softKeyWindow points at a variable that can name another window later, so it is read again
    // on each call. While it is null the menu carries the keys itself.
    return softKeyWindow && *softKeyWindow ? *softKeyWindow : const_cast<CMenu*>(this);
}

void CMenu::ApplyKey(int index, std::int32_t code, bool highlighted) {
    // The saved pair is what OnSoftKey acts on and what UpdateSoftKeys sends again, so a key
    // pressed is judged by its code here and not by the window's label.
    savedKeyCodes[index] = code;
    savedKeyHighlight[index] = highlighted ? 1 : 0;
    KeyWindow()->SetSoftKey(static_cast<std::uint8_t>(index), code, true, highlighted ? kKeyText : kPlainKeyText,
                            highlighted ? kKeyFill : kPlainKeyFill, false);
}

void CMenu::UpdateSoftKeys() {
    GuiLockGuard lock;
    CBasicWindow* window = KeyWindow();
    for (int i = 0; i < 4; ++i)
        window->SetSoftKey(static_cast<std::uint8_t>(i), savedKeyCodes[i], true,
                           savedKeyHighlight[i] ? kKeyText : kPlainKeyText,
                           savedKeyHighlight[i] ? kKeyFill : kPlainKeyFill, false);
    if (window->IsVisible() && Screen()) {
        window->InvalidateClient();
        window->Draw();
    }
}

void CMenu::UpdateCodeSoftKey() {
    GuiLockGuard lock;
    const bool code = accessControl && accessLevel == 2;
    ApplyKey(1, code ? kKeyCode : 0, code);
}

void CMenu::OnSoftKey(std::uint16_t key) {
    if (key > 3) return;
    // Modes 0 and 3 allow help and code entry; in a blocked menu, mode 1, both keys do nothing.
    const bool helpAllowed = editMode == 0 || editMode == 3;
    switch (savedKeyCodes[key]) {
        case kKeyCancel:
        case kKeyEsc:
        case kKeyBack:
        case kKeyYesAll:
            Post(new evEscape);
            break;
        case kKeyHelp:
            if (helpAllowed) Post(new evHelp);
            break;
        case kKeyCode:
            if (helpAllowed) Post(new evEnterCode);
            break;
        default:
            break;
    }
}

// --- keys --------------------------------------------------------------------------

void CMenu::OnUp() {
    if (cList && cList->GetSelected()) cList->SelectPrevious(1);
}

void CMenu::OnDown() {
    if (cList && cList->GetSelected()) cList->SelectNext(1);
}

int32_t CMenu::Message(GuiMessage* msg) {
    GuiLockGuard lock;
    switch (msg->Type) {
        case GuiMsg::KeyDown:
            idleTimeouts = 0;
            return CBasicWindow::Message(msg);
        case GuiMsg::Hide: {
            const int32_t result = CBasicWindow::Message(msg);
            focusPassedOn = 0;
            return result;
        }
        case GuiMsg::GainFocus: {
            // The focus belongs to what is open over the menu: the editor first, then the help,
            // then the message box. focusPassedOn records the hand-over, so that when the focus
            // returns with nothing open the selected line is selected again.
            GuiThing* target = nullptr;
            if (activeEditor && activeEditor->WindowPart() && activeEditor->WindowPart()->Parent())
                target = activeEditor->WindowPart();
            else if (helpShown && cHelp)
                target = cHelp;
            else if (messageShown && cMenuMsg)
                target = cMenuMsg;
            if (target && Presentation()) {
                focusPassedOn = 1;
                Presentation()->GiveFocus(target);
                return 0;
            }
            const int32_t result = CBasicWindow::Message(msg);
            if (focusPassedOn) {
                focusPassedOn = 0;
                if (CMenuItem* line = SelectedItem()) SelectLine(line);
            }
            return result;
        }
        case GuiMsg::KeyUp:
            if (msg->Param >= GuiKey::F1 && msg->Param <= GuiKey::F4) {
                OnSoftKey(static_cast<std::uint16_t>(msg->Param - GuiKey::F1));
                return 0;
            }
            if (msg->Param == GuiKey::Enter) {
                // evUpdate goes first: Idle refreshes the id field with it before evReturn changes
                // the page or starts an edit. Keys post events instead of acting, so the state
                // machine decides whether they count.
                Post(new evUpdate);
                Post(new evReturn);
                return 0;
            }
            if (msg->Param == GuiKey::Escape) {
                Post(new evEscape);
                return 0;
            }
            // At the release the selection may rest on an inactive line; it is carried on in the
            // key's direction before the id field is written, so the field belongs to the line
            // finally selected.
            if (msg->Param == GuiKey::Up || msg->Param == GuiKey::Down) {
                CMenuItem* line = SelectedItem();
                if (line && !line->IsActive()) SkipInactiveLines(line, msg->Param == GuiKey::Down ? 1 : 0);
                UpdateStatusLine(true);
                return 0;
            }
            return CBasicWindow::Message(msg);
        case GuiMsg::Wheel:
            idleTimeouts = 0;
            OnWheel(WheelSteps(msg->Value()));
            return 0;
        default:
            return CBasicWindow::Message(msg);
    }
}

void CMenu::OnWheel(std::int32_t steps) {
    GuiLockGuard lock;
    if (steps == 0 || !cList || !cList->GetSelected()) return;
    if (steps > 0) {
        cList->SelectNext(static_cast<std::uint32_t>(steps));
        if (CMenuItem* line = SelectedItem(); line && !line->IsActive()) SkipInactiveLines(line, 1);
    } else {
        cList->SelectPrevious(static_cast<std::uint32_t>(-steps));
        if (CMenuItem* line = SelectedItem(); line && !line->IsActive()) SkipInactiveLines(line, 0);
    }
    UpdateStatusLine(true);
}

void CMenu::SkipInactiveLines(CMenuItem* start, int direction) {
    if (!cList) return;
    // Wrapping is switched on just for the search, so it can run past the end of the list and find
    // an active line at the other side. The guard of kItemCount + 2 steps ends it when no line
    // other than start is active; the list's own style is put back afterwards.
    const std::uint16_t style = cList->Style();
    cList->SetStyle(static_cast<std::uint16_t>(style | kWrapStyle));
    for (int guard = 0; guard < kItemCount + 2; ++guard) {
        GuiThing* now = direction ? cList->SelectNext(1) : cList->SelectPrevious(1);
        CMenuItem* line = SelectedItem();
        if (!now || (line && line->IsActive() && line != start)) break;
    }
    cList->SetStyle(style);
}

// --- state machine -------------------------------------------------------------------

bool CMenu::StartBehaviour() { return RtReactive::StartBehaviour(); }

void CMenu::EnterDefaultState() {
    state = State::Closed;
    started = 0;
}

void CMenu::Enter(State next) {
    RtThread* thread = GetThread();
    // Leaving and entering are separate steps, so Enter(State::Idle) while already idle cancels
    // the old timeout and starts a new period. refreshPeriod comes from BuildPage, so a page has
    // to be built before Idle is entered for its rate to count.
    if (state == State::Idle && thread) thread->CancelTimeout(kRefreshTimeoutId, this);
    state = next;
    if (next == State::Idle && thread) thread->ScheduleTimeout(refreshPeriod, kRefreshTimeoutId, this);
    if (next == State::Closed) started = 0;
}

void CMenu::CloseNow() {
    // Comes first because it needs path and depth as the user left them, and because the page
    // handlers should end their work before OnClose reverts or removes things.
    EndOpenPages();
    OnClose();
    ClearItems();
    Enter(State::Closed);
}

// The pages on the menu's path end what they started when the menu closes
// without the user leaving them: deepest first, as walking out would, with
// no question and no leave check (a page's own choice, OnMenuClosed).
void CMenu::EndOpenPages() {
    const int levels = std::min<int>(depth, kMaxDepth);
    if (levels == 0) return;
    auto setup = vt::params::LockSetup();
    const auto end = [&](const Record* node, const PathLevel& level) {
        if (!node || node->kind != RecordKind::Node) return;
        const vt::params::NodeHandlers* h = NodeHandlersOf(*node);
        if (h && h->onMenuClosed) h->onMenuClosed(level.instance, level.subIndex);
    };
    // A node entered on the deepest level has no level of its own.
    if (currentNode && levels == kMaxDepth && path[kMaxDepth - 1].entry != currentNode)
        end(currentNode, path[kMaxDepth]);
    for (int i = levels - 1; i >= 0; --i) end(path[i].entry, path[i]);
}

void CMenu::CloseAtOnce() {
    GuiLockGuard lock;
    // A start still in the queue would open the menu again after this close, so it is voided
    // first. If the menu was not open yet, OnClose still runs on behalf of that start, so the hook
    // can take back what belongs to an open menu.
    const bool startQueued = DropQueuedStarts();
    if (state == State::NotStarted || state == State::Closed) {
        if (startQueued) OnClose();
        return;
    }
    // As evResetMenu closes it in each state: an open edit is cancelled.
    if (state == State::Editing) CancelEdit();
    CloseFromWaiting();
}

void CMenu::DetachFromToolkit() {
    GuiLockGuard lock;
    const auto detach = [](GuiThing* window) {
        if (window && window->Parent()) window->Parent()->Remove(window, false);
    };
    for (IMenuEditor* editor : editors)
        if (editor) editor->DetachFromToolkit();
    detach(cHelp);
    detach(cMenuMsg);
    detach(this);
}

void CMenu::CloseFromWaiting() {
    // What is open in the waiting state goes without its events, then the menu.
    if (activeEditor) {
        activeEditor->CloseQuietly();
        activeEditor = nullptr;
    }
    // Forgotten here because DispatchEditing would otherwise open this target on a later
    // evCodeValid.
    pendingTarget = nullptr;
    if (messageShown && cMenuMsg) cMenuMsg->Close();
    messageShown = 0;
    if (helpShown && cHelp) cHelp->Close();
    helpShown = 0;
    CloseNow();
}

void CMenu::RunCompletions() {
    // Carries the machine through the states that wait for nothing. Leaving a changed menu that
    // has no leave question, for instance, can run through Leaving and ExitCheck to Closed in one
    // call. The limit of 16 rounds ends a chain that does not settle.
    for (int guard = 0; guard < 16; ++guard) {
        switch (state) {
            case State::Starting:
                if (ShowEntryMessage())
                    Enter(State::EntryQuestion);
                else if (!NeedsAccessCode()) {
                    EnterStartPage();
                    Enter(State::Idle);
                } else {
                    Enter(State::StartCode);
                }
                break;
            case State::EditCheck:
                // A line that may not be edited returns to Idle without a message. When a code is
                // needed, activeEditor tells whether the code entry did open; without one the menu
                // would wait in EditCode for an answer that cannot come.
                if (!CanEditCurrentItem())
                    Enter(State::Idle);
                else if (!CheckItemAccess())
                    Enter(activeEditor ? State::EditCode : State::Idle);
                else
                    Enter(State::EditStart);
                break;
            case State::EditStart: {
                // A line here that is not a parameter is a node without children: EnterSubMenu
                // refused it, and choosing it works as a command. ExitMenu accepts for menus
                // without access control, ExitToParent closes for the others; both run the node's
                // onEnter first.
                CMenuItem* line = SelectedItem();
                if (!line || line->GetKind() == CMenuItem::kParameter) {
                    OpenEditor();
                    Enter(State::Editing);
                } else if (!accessControl) {
                    ExitMenu();
                    Enter(State::Closed);
                } else {
                    ExitToParent();
                    Enter(State::Closed);
                }
                break;
            }
            case State::Leaving:
                // There is something to confirm only under access control and after an edit. A
                // menu with no leave question goes on to the exit check and applies its changes
                // directly.
                if (!changed || !accessControl)
                    CloseNow();
                else if (ShowLeaveQuestion())
                    Enter(State::LeaveQuestion);
                else
                    Enter(State::ExitCheck);
                break;
            case State::ExitCheck:
                if (!CheckExitMessage()) {
                    Enter(State::ExitMessage);
                } else {
                    OnAccept();
                    ClearItems();
                    Enter(State::Closed);
                }
                break;
            default:
                return;
        }
    }
}

int CMenu::DispatchEvent(std::int16_t eventId) {
    GuiLockGuard lock;
    // A start voided by DropQueuedStarts is reported as consumed and changes nothing.
    if (eventId == evMenuStart::kId && !TakeStart()) return 1;
    RtEvent* event = GetCurrentEvent();
    auto level = [&] { return static_cast<std::int32_t>(static_cast<evCodeValid*>(event)->accessLevel); };
    // Where the menu waits for a question, a code or the help, the graphic
    // manager's auto-close closes what is open there and then the menu.
    switch (state) {
        case State::EntryQuestion:
        case State::StartCode:
        case State::EditCode:
        case State::EditMessage:
        case State::LeaveLevelMessage:
        case State::LeaveQuestion:
        case State::ExitMessage:
        case State::Help:
        case State::CodeRequest:
            if (eventId == evAutoCloseEdit::kId || eventId == evResetMenu::kId) {
                CloseFromWaiting();
                return 1;
            }
            break;
        default:
            break;
    }
    bool consumed = true;
    switch (state) {
        case State::Closed:
            if (eventId == evMenuStart::kId) {
                // The start node is checked and kept for EnterStartPage. ResetToRoot comes before
                // OnStart because it locks the levels and asks for the edit mode, on whose results
                // the hook may build; RunCompletions then picks up Starting in the same call.
                startNode = RecordOf(static_cast<evMenuStart*>(event)->menuNode);
                ResetToRoot(true);
                OnStart();
                Enter(State::Starting);
            } else {
                consumed = false;
            }
            break;
        case State::EntryQuestion:
            if (eventId == evYes::kId) {
                if (!NeedsAccessCode()) {
                    EnterStartPage();
                    Enter(State::Idle);
                } else {
                    Enter(State::StartCode);
                }
            } else if (eventId == evEscape::kId) {
                OnClose();
                messageShown = 0;
                Enter(State::Closed);
            } else if (eventId == evNo::kId) {
                OnClose();
                Enter(State::Closed);
            } else {
                consumed = false;
            }
            break;
        case State::StartCode:
            if (eventId == evCodeValid::kId) {
                SetCodeLevelValid(level());
                EnterStartPage();
                Enter(State::Idle);
            } else if (eventId == evEscape::kId) {
                // Escape at the start code still opens the menu; the level just stays locked, and
                // CheckItemAccess asks again at a line that needs a code.
                EnterStartPage();
                Enter(State::Idle);
            } else {
                consumed = false;
            }
            break;
        case State::Idle:
            consumed = DispatchIdle(eventId);
            break;
        case State::EditCode:
            if (eventId == evCodeValid::kId) {
                SetCodeLevelValid(level());
                Enter(State::EditStart);
            } else if (eventId == evEscape::kId) {
                Enter(State::Idle);
            } else {
                consumed = false;
            }
            break;
        case State::Editing:
            consumed = DispatchEditing(eventId);
            break;
        case State::EditMessage:
            if (eventId == evReturn::kId) {
                BuildPage();
                Enter(State::Idle);
            } else {
                consumed = false;
            }
            break;
        case State::LeaveLevelMessage:
            if (eventId == evReturn::kId) {
                // Return means OK, a button the box has when the page may be left all the same.
                // GoUp answers false when there is no page above to build, and the menu itself is
                // then left.
                Enter(GoUp() ? State::Idle : State::Leaving);
            } else if (eventId == evEscape::kId) {
                Enter(State::Idle);
            } else {
                consumed = false;
            }
            break;
        case State::LeaveQuestion:
            if (eventId == evYes::kId) {
                // Yes applies the changes after the exit check, No closes through OnClose, and
                // Escape returns to the top page. ResetToRoot(false) leaves changed set, so the
                // next try to leave asks again.
                Enter(State::ExitCheck);
            } else if (eventId == evEscape::kId) {
                ResetToRoot(false);
                Enter(State::Idle);
            } else if (eventId == evNo::kId) {
                CloseNow();
            } else {
                consumed = false;
            }
            break;
        case State::ExitMessage:
            if (eventId == evReturn::kId) {
                ResetToRoot(false);
                Enter(State::Idle);
            } else {
                consumed = false;
            }
            break;
        case State::Help:
            if (eventId == evAutoCloseHelp::kId) {
                // Posts evResetMenu for a menu without access control. Idle is entered right
                // after, and it is Idle that closes the menu when the event arrives.
                ReturnToVisualisation();
                Enter(State::Idle);
            } else if (eventId == evHelpClose::kId) {
                Enter(State::Idle);
            } else {
                consumed = false;
            }
            break;
        case State::CodeRequest:
            if (eventId == evCodeValid::kId) {
                SetCodeLevelValid(level());
                BuildPage();
                Enter(State::Idle);
            } else if (eventId == evEscape::kId) {
                Enter(State::Idle);
            } else {
                consumed = false;
            }
            break;
        default:
            consumed = false;
            break;
    }
    RunCompletions();
    return consumed ? 1 : 0;
}

bool CMenu::DispatchIdle(std::int16_t eventId) {
    if (eventId == kRtTimeoutEventId) {
        const auto* timeout = static_cast<const RtTimeout*>(GetCurrentEvent());
        if (timeout->GetTimeoutId() != kRefreshTimeoutId) return false;
        OnRefreshTimeout();
        // The hook may have changed the state, so the timer is renewed only while the menu is
        // still idle.
        if (state == State::Idle) Enter(State::Idle);  // the next period
        return true;
    }
    if (eventId == evEnterCode::kId) {
        if (StartCodeEntry()) Enter(State::CodeRequest);
        return true;
    }
    if (eventId == evUpdate::kId) {
        UpdateStatusLine(true);
        return true;
    }
    if (eventId == evResetMenu::kId) {
        CloseNow();
        return true;
    }
    if (eventId == evReturn::kId) {
        CMenuItem* line = SelectedItem();
        // EnterSubMenu answers false for a node without children, which then takes the same route
        // as a parameter. A page with no selected line goes that way too.
        if (!line || line->GetKind() == CMenuItem::kParameter || !EnterSubMenu()) Enter(State::EditCheck);
        return true;
    }
    if (eventId == evEscape::kId) {
        // CheckLeaveNode answers false when the page objects, and the menu then waits for the
        // user's reply. Otherwise GoUp builds the page above, or answers false on the top page,
        // which starts leaving the menu.
        if (!CheckLeaveNode())
            Enter(State::LeaveLevelMessage);
        else if (!GoUp())
            Enter(State::Leaving);
        return true;
    }
    if (eventId == evHelp::kId && HasHelp()) {
        ShowHelp();
        Enter(State::Help);
        return true;
    }
    return false;
}

bool CMenu::DispatchEditing(std::int16_t eventId) {
    if (eventId == evAutoCloseEdit::kId) {
        CancelEdit();
        ReturnToVisualisation();
        Enter(State::Idle);
    } else if (eventId == evReturn::kId) {
        // True means a warning is on the screen; the page is then built after the user's Return,
        // from EditMessage.
        if (!TakeEditedValue()) {
            BuildPage();
            Enter(State::Idle);
        } else {
            Enter(State::EditMessage);
        }
    } else if (eventId == evEscape::kId) {
        CancelEdit();
        Enter(State::Idle);
    } else if (eventId == evResetMenu::kId) {
        // The screen was handed back: an edit still open here must not
        // outlive it (a report that raced the graphic manager's close).
        CancelEdit();
        CloseNow();
    } else if (eventId == evCodeValid::kId && pendingTarget) {
        // The code entry for a jump target has succeeded. The target is copied and cleared before
        // OpenEditorFor, and the machine stays in Editing because the target's editor takes the
        // place of the code entry.
        SetCodeLevelValid(static_cast<std::int32_t>(static_cast<evCodeValid*>(GetCurrentEvent())->accessLevel));
        const Record* target = pendingTarget;
        pendingTarget = nullptr;
        activeEditor = nullptr;
        OpenEditorFor(target, pendingTargetInstance);
    } else {
        return false;
    }
    return true;
}

const Record* CMenu::RecordOf(const void* address) const {
    // The start node comes from another thread's event: only a node record of
    // this menu's module is taken, anything else opens the top page.
    const Record* first = module->records.data();
    const auto* record = static_cast<const Record*>(address);
    if (!record || record < first || record >= first + module->records.size()) return nullptr;
    return record->kind == RecordKind::Node ? record : nullptr;
}

// --- hooks with behaviour ----------------------------------------------------------------

bool CMenu::CanEditCurrentItem() {
    CMenuItem* line = SelectedItem();
    if (editMode != 0) return false;
    if (!line) return true;
    // Codes 1 and 3 allow editing; a line with another nonzero code is shown but cannot be opened.
    const std::int16_t code = line->GetVisibilityCode();
    return code == 1 || code == 3;
}

std::uint32_t CMenu::CodeNeededFor(std::uint32_t mode, std::uint16_t& titleId) const {
    const vt::params::ModuleFormat* fmt = Format();
    const std::uint16_t release = fmt ? fmt->releaseCode : 0;
    const std::uint16_t setPoint = fmt ? fmt->setPointCode : 0;
    // Answers the level to ask for, or 0. The result counts from 1 while unlocked counts from 0,
    // so mode 3 looks at unlocked[2]. That slot satisfies modes 1 to 4, and a release code of 0
    // switches modes 1 and 2 off.
    switch (mode) {
        case 1:
            if (release != 0 && !unlocked[0] && !unlocked[2]) {
                titleId = kReleaseCodeText;
                return 1;
            }
            return 0;
        case 2:
            if (release == 0) return 0;
            // Without a set-point code, mode 2 is treated as mode 1: title text 19 and level 1,
            // unless unlocked[0] or unlocked[2] is set.
            if (setPoint == 0) return CodeNeededFor(1, titleId);
            if (unlocked[0] || unlocked[1] || unlocked[2]) return 0;
            titleId = kSetPointCodeText;
            return 2;
        case 3:
            if (unlocked[2]) return 0;
            titleId = kServiceCodeText;
            return 3;
        case 4:
            // The service level satisfies mode 4 here as it does for visibility.
            if (unlocked[3] || unlocked[2]) return 0;
            titleId = kServiceCodeText;
            return 4;
        default:
            return 0;
    }
}

bool CMenu::OpenCodeEntry(std::uint16_t titleId, std::uint32_t level) {
    IMenuEditor* entry = editors[static_cast<int>(MenuEditorKind::CodeEntry)];
    if (!entry) return false;
    const vt::params::ModuleFormat* fmt = Format();
    char16_t title[kPathTitleLength + 1] = {};
    CopyText(title, kPathTitleLength, vt::params::GuiText(Language(), titleId));
    activeEditor = entry;
    entry->OpenCode(title, level, fmt ? fmt->releaseCode : 0, fmt ? fmt->setPointCode : 0, true);
    return true;
}

bool CMenu::CheckItemAccess() {
    CMenuItem* line = SelectedItem();
    if (!line || !line->GetRecord()) return true;
    std::uint16_t titleId = 0;
    std::uint32_t level = 0;
    {
        // The lock covers reading the codes and is released before the entry opens.
        auto setup = vt::params::LockSetup();
        level = CodeNeededFor(line->GetRecord()->accessMode, titleId);
    }
    if (level == 0) return true;
    OpenCodeEntry(titleId, level);
    return false;
}

bool CMenu::NeedsAccessCode() {
    if (!accessControl || accessLevel != 2 || (editMode != 0 && editMode != 3)) return false;
    return OpenCodeEntry(kReleaseCodeText, 1);
}

bool CMenu::StartCodeEntry() { return OpenCodeEntry(kReleaseCodeText, 1); }

void CMenu::SetCodeLevelValid(std::int32_t level) {
    // The level comes from an event, so it is checked against the four slots before use.
    if (level >= 0 && level < 4) unlocked[level] = 1;
}

void CMenu::OnRefreshTimeout() {
    if (!IsShutdownPending()) return;
    if (dateTimeOnPage) RefreshValues();
    // Both page rates reach the same idle time: 600 timeouts of 1000 or 60 of 10000 give 600000.
    // Keys and the wheel set the count back to 0, and so does building a page.
    if (++idleTimeouts < idleLimit) return;
    idleTimeouts = 0;
    ReturnToVisualisation();
}

void CMenu::RefreshValues() {
    auto setup = vt::params::LockSetup();
    for (int i = 0; i < linesOnPage && i < TMenuLayout::kMaxLines; ++i)
        if (cItem[i]) cItem[i]->UpdateValue();
}

// --- pages --------------------------------------------------------------------------------

void CMenu::ResetToRoot(bool reinitialise) {
    depth = 0;
    for (PathLevel& level : path) level = PathLevel{};
    currentNode = nullptr;
    lastLanguage = Format() ? Format()->language : vt::params::kEnglish;
    titleLength = static_cast<std::uint16_t>(CopyText(
        titlePath, kTitlePathLength, vt::params::GuiText(Language(), static_cast<std::uint16_t>(titleTextId))));
    titleWidth = static_cast<std::uint16_t>(TextWidth(titlePath, &FontText26));
    SetHeaderText(0, titlePath, false);
    // Set before GetEditMode, whose override may put another message in its place through
    // SetPendingEntryMessage.
    pendingEntryMessageId = entryMessageId;
    if (reinitialise) {
        // A full start locks the levels before it asks for the edit mode, because an override can
        // unlock them again for an administrator. The other branch returns to the top page within
        // an open menu: the unlocks and the changed flag stay, and the page is built at once.
        std::fill(std::begin(unlocked), std::end(unlocked), 0);
        changed = 0;
        helpShown = 0;
        messageShown = 0;
        started = 1;
        editMode = GetEditMode();
    } else {
        BuildPage();
    }
}

std::int16_t CMenu::IsItemVisible(std::uint32_t kind, const Record* record, std::uint16_t instance,
                                  std::uint16_t subIndex) {
    // A line barred by its access is hidden without calling its handler. With no isVisible handler
    // the code is 1, which is visible and editable.
    if (!record || !CheckAccess(record->requiredLevel, record->accessMode)) return 0;
    if (kind == CMenuItem::kNode) {
        const vt::params::NodeHandlers* h = NodeHandlersOf(*record);
        return h && h->isVisible ? static_cast<std::int16_t>(h->isVisible(instance, subIndex)) : 1;
    }
    const vt::params::ParamHandlers* h = ParamHandlersOf(*record);
    return h && h->isVisible ? static_cast<std::int16_t>(h->isVisible(instance)) : 1;
}

bool CMenu::CheckAccess(std::uint32_t requiredLevel, std::uint32_t accessMode) const {
    if (!accessControl) return true;
    // Widened to a signed 64-bit value so that a negative accessLevel compares as below level 0;
    // in unsigned arithmetic -1 would pass as the highest level.
    if (static_cast<std::int64_t>(requiredLevel) > accessLevel) return false;
    // Modes 3 and 4 hide a line until their level is unlocked. Modes 1 and 2 show it and ask for
    // the code at the edit, through CodeNeededFor.
    if (accessMode == 3) return unlocked[2] != 0;
    if (accessMode == 4) return unlocked[3] != 0 || unlocked[2] != 0;
    return true;
}

void CMenu::AddLine(const Record* owner, const Record& record, std::uint16_t instance, std::uint16_t subIndex) {
    const std::uint32_t kind = KindOf(record);
    // Hidden lines take no slot, so the visible ones fill cItem from 0 without gaps. Past
    // lineCount the rest is just noted, and BuildPage reports it after the setup lock is released.
    const std::int16_t code = IsItemVisible(kind, &record, instance, subIndex);
    if (code == 0) return;
    if (linesOnPage >= lineCount) {
        overflowNoted = 1;
        return;
    }
    CMenuItem* line = cItem[linesOnPage];
    line->SetItem(owner, kind, &record, instance, subIndex, code);
    if (!dateTimeOnPage && record.kind == RecordKind::Parameter &&
        (record.type == vt::params::kDate || record.type == vt::params::kTime || record.type == vt::params::kTime2 ||
         record.type == vt::params::kTimeSeconds))
        dateTimeOnPage = 1;
    // Line objects are reused from page to page and stay in the list in slot order; only a slot
    // that was out of use is appended.
    if (!line->IsInList()) {
        cList->AddToEnd(line, false);
        line->SetInList(true);
        line->SetSelected(false, false);
    }
    ++linesOnPage;
}

void CMenu::BuildPage() {
    GuiLockGuard lock;
    const Record* owner = nullptr;
    {
        auto setup = vt::params::LockSetup();
        idleTimeouts = 0;
        dateTimeOnPage = 0;
        linesOnPage = 0;
        overflowNoted = 0;
        if (depth > kMaxDepth) {
            depth = 0;
            currentNode = nullptr;
        }
        if (depth == 0 || !currentNode) {
            for (PathLevel& level : path) level.instance = level.subIndex = 0;
            vt::params::ForEachLine(*module, nullptr, 0, [&](const vt::params::MenuLine& l) {
                AddLine(nullptr, *l.record, l.instance, l.subIndex);
            });
        } else {
            // The lines are given the parent of the open node, not the node itself, because
            // PopPath reads the next page from them: with C open below B, the lines carry B, and
            // going up makes B current.
            owner = currentNode->parent >= 0 ? &module->At(currentNode->parent) : nullptr;
            const std::uint16_t base = path[depth - 1].instance;
            vt::params::ForEachLine(*module, currentNode, base, [&](const vt::params::MenuLine& l) {
                AddLine(owner, *l.record, l.instance, l.subIndex);
            });
            if (!dateTimeOnPage) {
                const vt::params::NodeHandlers* h = NodeHandlersOf(*currentNode);
                if (h && h->needsFastRefresh && h->needsFastRefresh(base, path[depth - 1].subIndex) == 1)
                    dateTimeOnPage = 1;
            }
        }
        for (int i = linesOnPage; i < TMenuLayout::kMaxLines; ++i) {
            CMenuItem* line = cItem[i];
            if (!line || !line->IsInList()) continue;
            // This slot is left over from a longer page. The selection is cleared before the line
            // is removed, so the list does not keep a line it no longer has.
            if (line == cList->GetSelected()) cList->SetSelected(nullptr);
            cList->Remove(line, false);
            line->SetInList(false);
        }
    }
    if (overflowNoted)
        std::fprintf(stderr, "menu %s: a page has more entries than its %u lines; the rest is not shown\n", Name(),
                     static_cast<unsigned>(lineCount));
    // Other threads can take the setup lock during this wait; the GUI lock stays held.
    pause(kPauseMs);
    const GuiArea before = Full;
    // The window is sized first, then the closing lines are appended behind the page's own, then
    // the scroll bars follow from the final content. RestoreSelection has to come later still,
    // because on an empty page it selects the Back line.
    FitToContent();
    AddSpecialLines(owner);
    cList->UpdateScrollBars();
    if (dateTimeOnPage) {
        refreshPeriod = 1000;
        idleLimit = 600;
    } else {
        refreshPeriod = 10000;
        idleLimit = 60;
    }
    SetUpdateInterval(refreshPeriod);
    RestoreSelection();
    pageLineCount = linesOnPage;
    UpdateTitlePath(false);
    UpdateStatusLine(false);
    cList->ScrollIntoView(false);
    if (IsVisible() && Screen()) {
        InvalidateClient();
        // A window that shrank uncovered part of what lies under it (the
        // screen behind a pop-up): that part is drawn again with the menu.
        GuiThing* under = Parent();
        if (Full != before && under != nullptr) {
            under->Invalidate(before);
            under->Draw();
        } else {
            Draw();
        }
    }
}

void CMenu::AddSpecialLines(const Record* owner) {
    auto append = [&](CMenuItem* line, std::uint32_t kind, std::int16_t code) {
        line->SetItem(owner, kind, nullptr, 0, 0, code);
        line->SetSelected(false, false);
        if (line == cList->GetSelected()) cList->SetSelected(nullptr);
        // A closing line still in the list from the last page would stand before lines appended
        // since. Going from three lines to five, slots 3 and 4 land behind Back; taking it out and
        // adding it again puts it last.
        if (line->Parent() == cList) cList->Remove(line, false);
        cList->AddToEnd(line, false);
        line->SetInList(true);
    };
    if (endLine) {
        append(cItem[kEndLine], CMenuItem::kEnd, 2);
    } else if (cItem[kEndLine]->IsInList()) {
        cList->Remove(cItem[kEndLine], false);
        cItem[kEndLine]->SetInList(false);
    }
    append(cItem[kBackLine], CMenuItem::kBack, 1);
}

void CMenu::ClearItems() {
    GuiLockGuard lock;
    if (!cList) return;
    cList->SetSelected(nullptr);
    for (CMenuItem* line : cItem) {
        if (!line || !line->IsInList()) continue;
        if (line->Parent() == cList) cList->Remove(line, false);
        line->SetInList(false);
        line->SetSelected(false, false);
    }
    linesOnPage = 0;
    cList->UpdateScrollBars();
}

void CMenu::RestoreSelection() {
    CMenuItem* first = linesOnPage > 0 ? cItem[0] : cItem[kBackLine];
    auto selectFirst = [&] {
        SelectLine(first);
        if (!first->IsActive()) SkipInactiveLines(first, 1);
    };
    // path[depth] holds the line last chosen on this page: EnterSubMenu stores the node before
    // going down and OpenEditor the parameter, so the same line is selected on return. The
    // instance is compared too, as one record can fill several lines.
    const PathLevel& entry = path[std::min<int>(depth, kMaxDepth)];
    CMenuItem* found = nullptr;
    if (entry.entry)
        for (int i = 0; i < linesOnPage; ++i)
            if (cItem[i]->GetRecord() == entry.entry && cItem[i]->GetInstance() == entry.entryInstance) {
                found = cItem[i];
                break;
            }
    if (!found) {
        selectFirst();
    } else {
        SelectLine(found);
        // After an edit started from the page, the selection moves on to the next active line.
        if (advancePending) SkipInactiveLines(found, 1);
    }
    advancePending = 0;
}

bool CMenu::EnterSubMenu() {
    CMenuItem* line = SelectedItem();
    // True means the choice needs nothing more; false hands a node without children to the edit
    // path.
    if (!line || depth > kMaxDepth) return true;
    if (line->GetKind() == CMenuItem::kBack) {
        Post(new evEscape);
        return true;
    }
    if (line->GetKind() != CMenuItem::kNode || !line->GetRecord()) return true;
    const Record* node = line->GetRecord();
    if (node->childCount == 0) return false;
    // Stored at the old depth: the entry gives the new page its part of the title and restores the
    // selection on coming back. depth stops at kMaxDepth and still indexes path there, so path
    // needs kMaxDepth + 1 elements.
    PathLevel& level = path[depth];
    CopyText(level.title, kPathTitleLength, Terminated(line->GetTitle(), CMenuItem::kTitleLength));
    currentNode = node;
    level.instance = line->GetInstance();
    level.subIndex = line->GetSubIndex();
    level.entry = node;
    level.entryInstance = line->GetInstance();
    depth = static_cast<std::uint16_t>(std::min<int>(depth + 1, kMaxDepth));
    // Runs while the old page is still in the list, because the onEnter handler is found through
    // the selected line.
    NotifyNodeEntered(true);
    return true;
}

void CMenu::NotifyNodeEntered(bool build) {
    CMenuItem::SetUnitInstanceOverride(0xFFFF);
    {
        auto setup = vt::params::LockSetup();
        CMenuItem* line = SelectedItem();
        // onEnter runs under the setup lock and before the build, so the visibility handlers and
        // values of the new page see what it changed.
        if (line && line->GetKind() == CMenuItem::kNode && line->GetRecord()) {
            const vt::params::NodeHandlers* h = NodeHandlersOf(*line->GetRecord());
            if (h && h->onEnter) h->onEnter(line->GetInstance());
        }
    }
    if (build) BuildPage();
}

bool CMenu::PopPath() {
    if (depth <= kMaxDepth) {
        path[depth].entry = nullptr;
        path[depth].entryInstance = 0;
    }
    if (depth == 0) {
        currentNode = nullptr;
        return false;
    }
    --depth;
    // The node above is known from the lines, so without a selected line there is no way up, and
    // false makes the caller leave the menu.
    CMenuItem* line = SelectedItem();
    if (!line) {
        currentNode = nullptr;
        return false;
    }
    currentNode = line->GetParentNode();
    return true;
}

bool CMenu::GoUp() {
    if (!PopPath()) return false;
    BuildPage();
    return true;
}

bool CMenu::CheckLeaveNode() {
    if (!currentNode || depth < 1 || depth > kMaxDepth) return true;
    std::uint16_t answer = 1;
    {
        auto setup = vt::params::LockSetup();
        const vt::params::NodeHandlers* h = NodeHandlersOf(*currentNode);
        if (!h || !h->mayLeave) return true;
        answer = h->mayLeave(path[depth - 1].instance, path[depth - 1].subIndex);
    }
    if (answer == 1) return true;
    // Answers from 0x2000 up also offer OK: 0x2078 shows text 0x78 = 120 with Cancel and OK. Below
    // that the box has Cancel alone, so the user is held on the page.
    const bool withOk = answer >= 0x2000;
    const std::u16string text(cMenuFkts->GetGuiText(static_cast<std::uint16_t>(withOk ? answer - 0x2000 : answer)));
    if (cMenuMsg)
        cMenuMsg->Show(text.c_str(), u"", CMessageDlg::kConfirmation,
                       withOk ? CMessageDlg::kCancelOk : CMessageDlg::kCancel, CMessageDlg::kDefaultCancel, Language());
    return false;
}

bool CMenu::IsRootItem(const Record& record) const {
    for (std::uint16_t index : module->roots)
        if (index < module->records.size() && &module->records[index] == &record) return true;
    return false;
}

void CMenu::EnterStartPage() {
    if (startNode) {
        auto setup = vt::params::LockSetup();
        // Built from the start node upwards and then walked backwards: for C below B below A the
        // chain is C, B, A and the path is filled A, B, C.
        const Record* chain[kMaxDepth] = {};
        int count = 0;
        const Record* node = startNode;
        while (node && count < kMaxDepth) {
            chain[count++] = node;
            node = node->parent >= 0 ? &module->At(node->parent) : nullptr;
        }
        const Record* top = chain[count - 1];
        // node is null here only if the climb ended at a record without a parent; a chain longer
        // than kMaxDepth leaves it set, and the top page opens instead.
        if (!node && top->parent < 0 && top->kind == RecordKind::Node && IsRootItem(*top)) {
            for (int i = count - 1; i >= 0; --i) {
                const Record* step = chain[i];
                // One hidden step cancels the whole path, so a page the user may not see is not
                // opened by way of its child. Instance 0 is used throughout.
                if (IsItemVisible(CMenuItem::kNode, step, 0, 0) == 0) {
                    depth = 0;
                    currentNode = nullptr;
                    for (PathLevel& level : path) level = PathLevel{};
                    break;
                }
                char16_t buffer[CMenuItem::kTitleLength + 1] = {};
                const vt::params::NodeHandlers* h = NodeHandlersOf(*step);
                const char16_t* title = h && h->getTitle ? h->getTitle(0, 0, CMenuItem::kTitleLength, buffer) : nullptr;
                PathLevel& level = path[depth];
                if (title && title[0])
                    CopyText(level.title, kPathTitleLength, Terminated(title, CMenuItem::kTitleLength));
                else
                    CopyText(level.title, kPathTitleLength, vt::params::Title(*step, Language()));
                currentNode = step;
                level.instance = 0;
                level.subIndex = 0;
                level.entry = step;
                level.entryInstance = 0;
                depth = static_cast<std::uint16_t>(std::min<int>(depth + 1, kMaxDepth));
                CMenuItem::SetUnitInstanceOverride(0xFFFF);
                // Called here directly because NotifyNodeEntered needs a selected line, and these
                // steps have none.
                if (h && h->onEnter) h->onEnter(0);
            }
        }
    }
    startNode = nullptr;
    BuildPage();
}

void CMenu::UpdateTitlePath(bool redraw) {
    const GuiFontPage* font = &FontText26;
    if (depth == 0 || !currentNode || depth > kMaxDepth) {
        CopyText(titlePath, kTitlePathLength, vt::params::GuiText(Language(), static_cast<std::uint16_t>(titleTextId)));
    } else {
        const char16_t* separator = u" / ";
        const int s = TextWidth(separator, font);
        int w = 0, c = 0, start = 0;
        bool overflow = false;
        // Adds up the titles from the deepest level, as that is the part to keep, each with its
        // separator. With titles of 150 and 200, a separator of 20 and a header of 300, 220 fits
        // but 390 does not: start becomes 1 and the text is ".. / " plus the last title.
        for (int i = depth - 1; i >= 0; --i) {
            w += TextWidth(path[i].title, font) + s;
            c += static_cast<int>(Terminated(path[i].title, kPathTitleLength).size()) + 3;
            if (w > headerWidth || c > kTitlePathLength) {
                start = i + 1;
                overflow = true;
                break;
            }
        }
        std::u16string text;
        // The levels may fit while the menu's own title does not: 390 with a title of 100 and the
        // separator comes to 510, so a header of 480 shows ".." in its place and keeps both
        // levels.
        if (!overflow && (w + titleWidth + s > headerWidth || titleLength + c + 3 > kTitlePathLength)) overflow = true;
        if (overflow)
            text = u"..";
        else
            text = std::u16string(vt::params::GuiText(Language(), static_cast<std::uint16_t>(titleTextId)));
        text += separator;
        for (int i = start; i < depth - 1; ++i) {
            text += Terminated(path[i].title, kPathTitleLength);
            text += separator;
        }
        // If even the last title was too long, start equals depth and ".. / " stands alone.
        if (start <= depth - 1) text += Terminated(path[depth - 1].title, kPathTitleLength);
        CopyText(titlePath, kTitlePathLength, text);
    }
    SetHeaderText(0, titlePath, redraw);
}

void CMenu::UpdateStatusLine(bool redraw) {
    if (!idInHeader) return;
    idText[0] = u'\0';
    CMenuItem* line = SelectedItem();
    if (line && line->GetKind() == CMenuItem::kParameter && line->GetRecord()) {
        char text[32];
        // An id ABC with instance 5 gives "ABC / 005"; the id is cut to seven characters. The text
        // is widened through unsigned char below, or a byte above 127 would turn into a wrong code
        // where char is signed.
        std::snprintf(text, sizeof text, "%.7s / %03u", line->GetRecord()->id,
                      static_cast<unsigned>(line->GetInstance()));
        std::size_t n = 0;
        for (; n < 14 && text[n]; ++n) idText[n] = static_cast<unsigned char>(text[n]);
        idText[n] = u'\0';
    }
    SetHeaderText(1, idText, redraw);
}

void CMenu::SaveGeometry() {
    savedWindow = Full;
    savedList = cList ? cList->Full : GuiArea{};
}

void CMenu::RestoreGeometry() {
    if (!cList) return;
    const int dy = savedWindow.Top - Full.Top;
    Resize(savedWindow);
    (void)dy;
    cList->Resize(savedList);
}

void CMenu::FitToContent() {
    if (!fitToContent || !cList) return;
    // Counts the Back line and, when used, the end line, which are appended after this.
    const int n = linesOnPage + 1 + (endLine ? 1 : 0);
    if (n < linesPerPage) {
        // With 3 lines, an end line, 27 pixels a line and a saved list 378 high, n is 5, h 135, d
        // 243 and down 121. The top moves 121 down and the bottom 122 up. The saved areas are the
        // base, so changes from page to page do not add up.
        const int h = std::max(n, 2) * lineHeight;
        const int d = savedList.Height() - h;
        const int down = d / 2;
        Resize(GuiArea(savedWindow.Left, savedWindow.Top + down, savedWindow.Right, savedWindow.Bottom - d + down));
        cList->Resize(GuiArea(savedList.Left, savedList.Top + down, savedList.Right, savedList.Bottom - d + down));
    } else {
        RestoreGeometry();
    }
}

bool CMenu::HasHelp() {
    CMenuItem* line = SelectedItem();
    if (!line || !line->GetRecord()) return false;
    if (line->GetKind() != CMenuItem::kNode && line->GetKind() != CMenuItem::kParameter) return false;
    return vt::params::Help(*line->GetRecord(), Language()) != nullptr;
}

void CMenu::ShowHelp() {
    CMenuItem* line = SelectedItem();
    if (!line || !line->GetRecord() || !cHelp) return;
    auto setup = vt::params::LockSetup();
    const bool isParameter = line->GetKind() == CMenuItem::kParameter;
    cHelp->ShowHelp(isParameter, *module, *line->GetRecord(),
                    isParameter ? ParamHandlersOf(*line->GetRecord()) : nullptr, line->GetTitle(), Language());
}

// --- editing ----------------------------------------------------------------------------------

IMenuEditor* CMenu::EditorFor(MenuEditorKind kind) {
    // Count would index past the editors array, so the answer is null, which the callers treat as
    // nothing to edit. A real kind is made at its first use and kept for later edits.
    if (kind == MenuEditorKind::Count) return nullptr;
    IMenuEditor*& editor = editors[static_cast<int>(kind)];
    if (!editor) editor = editorFactory->Make(kind, *this, editorPlace);
    return editor;
}

void CMenu::OpenEditor() {
    advanceAfterEdit = 1;
    CMenuItem* line = SelectedItem();
    auto none = [&] {
        // RunCompletions enters Editing once OpenEditor returns, so the posted Escape finds that
        // state and CancelEdit cleans up.
        activeEditor = nullptr;
        editedType = -1;
        Post(new evEscape);
    };
    if (!line || line->GetKind() != CMenuItem::kParameter || !line->GetRecord()) {
        // Nothing to edit: Escape brings the machine back to Idle.
        none();
        return;
    }
    const Record* record = line->GetRecord();
    if (depth <= kMaxDepth) {
        // Remembered so that RestoreSelection finds this line when the page is built again after
        // the edit.
        path[depth].entry = record;
        path[depth].entryInstance = line->GetInstance();
    }
    if (record->kind != RecordKind::Parameter) {
        none();
        return;
    }
    {
        auto setup = vt::params::LockSetup();
        const vt::params::ParamHandlers* h = ParamHandlersOf(*record);
        if (h && h->beforeEdit) h->beforeEdit(line->GetInstance(), 0);
    }
    editedType = record->type;
    IMenuEditor* editor = EditorFor(EditorKindOf(record->type));
    if (!editor) {
        none();
        return;
    }
    activeEditor = editor;
    editor->Open(record, line->GetInstance(), line->GetTitle(), true);
}

void CMenu::OpenEditorFor(const Record* record, std::uint16_t instance) {
    // An edit reached by a jump does not belong to the selected line, so the selection is not
    // moved on after it.
    advanceAfterEdit = 0;
    if (!record || record->kind != RecordKind::Parameter) return;
    char16_t title[CMenuItem::kParamTitleLength + 1] = {};
    {
        auto setup = vt::params::LockSetup();
        const vt::params::ParamHandlers* h = ParamHandlersOf(*record);
        if (h && h->beforeEdit) h->beforeEdit(instance, 0);
        char16_t buffer[CMenuItem::kParamTitleLength + 1] = {};
        // The handler may answer with a pointer into the local buffer, so the title is copied
        // while the buffer and the lock last.
        const char16_t* computed =
            h && h->computeValue ? h->computeValue(instance, CMenuItem::kParamTitleLength, buffer) : nullptr;
        if (computed && computed[0])
            CopyText(title, CMenuItem::kParamTitleLength, Terminated(computed, CMenuItem::kParamTitleLength));
        else
            CopyText(title, CMenuItem::kParamTitleLength, vt::params::Title(*record, Language()));
    }
    editedType = record->type;
    IMenuEditor* editor = EditorFor(EditorKindOf(record->type));
    if (!editor) {
        activeEditor = nullptr;
        editedType = -1;
        Post(new evEscape);
        return;
    }
    activeEditor = editor;
    editor->Open(record, instance, title, true);
}

bool CMenu::OpenEditorForTarget(const Record* record, std::uint16_t instance) {
    if (!record || record->kind != RecordKind::Parameter) return false;
    std::uint16_t titleId = 0;
    std::uint32_t level = 0;
    {
        auto setup = vt::params::LockSetup();
        // Walks up to the root: a parameter that is open itself stays closed when a page above it
        // is not.
        for (const Record* r = record; r; r = r->parent >= 0 ? &module->At(r->parent) : nullptr)
            if (!CheckAccess(r->requiredLevel, r->accessMode)) return false;
        level = CodeNeededFor(record->accessMode, titleId);
    }
    if (level == 0) {
        OpenEditorFor(record, instance);
        return true;
    }
    if (!OpenCodeEntry(titleId, level)) return false;
    // Kept only once the code entry is open; DispatchEditing opens the target on evCodeValid and
    // CancelEdit drops it.
    pendingTarget = record;
    pendingTargetInstance = instance;
    return true;
}

bool CMenu::TakeEditedValue() {
    CMenuItem* line = SelectedItem();
    bool shown = false;
    pendingTarget = nullptr;
    if (line && line->GetKind() == CMenuItem::kParameter && line->GetRecord()) {
        // 1 means accepted without remark, -1 asks for the menu to be closed, and another value is
        // the id of a warning text. With no handler it stays 1.
        std::int16_t answer = 1;
        {
            auto setup = vt::params::LockSetup();
            const vt::params::ParamHandlers* h = ParamHandlersOf(*line->GetRecord());
            if (h && h->onChanged) answer = h->onChanged(line->GetInstance());
        }
        if (answer == -1) {
            Post(new evResetMenu);
        } else if (answer != 1 && cMenuMsg) {
            const std::u16string text(cMenuFkts->GetGuiText(static_cast<std::uint16_t>(answer)));
            cMenuMsg->Show(text.c_str(), u"", CMessageDlg::kWarning, CMessageDlg::kOk, CMessageDlg::kDefaultOk,
                           Language());
            shown = true;
        }
    }
    if (line) {
        activeEditor = nullptr;
        // Makes Leaving ask or check before a menu with access control closes.
        changed = 1;
        advancePending = advanceAfterEdit;
        const std::uint8_t language = Format() ? Format()->language : vt::params::kEnglish;
        // The edit may have switched the display language itself: the soft keys are sent again
        // here, while the texts of the page follow with BuildPage.
        if (language != lastLanguage) {
            lastLanguage = language;
            UpdateSoftKeys();
        }
    }
    return shown;
}

void CMenu::CancelEdit() {
    CMenuItem* line = SelectedItem();
    if (line && line->GetKind() == CMenuItem::kParameter && line->GetRecord()) {
        auto setup = vt::params::LockSetup();
        const vt::params::ParamHandlers* h = ParamHandlersOf(*line->GetRecord());
        if (h && h->onEditCancelled) h->onEditCancelled(line->GetInstance());
    }
    // An editor the menu cancels never stores or reports.
    if (activeEditor) activeEditor->CloseQuietly();
    activeEditor = nullptr;
    pendingTarget = nullptr;
}

bool CMenu::ShowEntryMessage() {
    if (pendingEntryMessageId < 0 || pendingEntryMessageId > kLastGuiText || !cMenuMsg) return false;
    const std::u16string text(vt::params::GuiText(Language(), static_cast<std::uint16_t>(pendingEntryMessageId)));
    // Cleared so that the message shows once per start. The title is drawn now, since no page has
    // been built beneath the box yet.
    pendingEntryMessageId = -1;
    UpdateTitlePath(true);
    cMenuMsg->Show(text.c_str(), u"", CMessageDlg::kConfirmation, CMessageDlg::kYesNo, CMessageDlg::kDefaultYes,
                   Language());
    return true;
}

bool CMenu::ShowLeaveQuestion() {
    if (leaveQuestionId < 0 || leaveQuestionId > kLastGuiText || !cMenuMsg) return false;
    const std::u16string text(vt::params::GuiText(Language(), static_cast<std::uint16_t>(leaveQuestionId)));
    cMenuMsg->Show(text.c_str(), u"", CMessageDlg::kConfirmation, CMessageDlg::kCancelYesNo,
                   CMessageDlg::kDefaultCancel, Language());
    return true;
}

bool CMenu::CheckExitMessage() {
    const std::int32_t id = GetExitMessage();
    // An id of 0, one out of range or a missing box counts as no objection and lets the menu go.
    if (!((id >= 1 && id <= kLastGuiText) || id == kUsageText) || !cMenuMsg) return true;
    std::u16string text;
    {
        // The usage text lives in the model's buffer: copied under the setup lock.
        auto setup = vt::params::LockSetup();
        text = std::u16string(vt::params::GuiText(Language(), static_cast<std::uint16_t>(id)));
    }
    cMenuMsg->Show(text.c_str(), u"", CMessageDlg::kError, CMessageDlg::kOk, CMessageDlg::kDefaultOk, Language());
    return false;
}

void CMenu::ReturnToVisualisation() {
    // A menu without access control hands the screen back: the owner is told, and evResetMenu
    // closes the menu from the queue. One with access control stays open and only locks its
    // levels.
    if (!accessControl) {
        if (RtReactive* owner = GetOwner()) {
            auto* back = new evReturnToLastVisualisation;
            if (!owner->GenerateEvent(back, RtOSEventGenerationParams())) delete back;
        }
        Post(new evResetMenu);
    } else {
        std::fill(std::begin(unlocked), std::end(unlocked), 0);
    }
}

void CMenu::ExitMenu() {
    // For a node that works as a command, onEnter does its work without a page being built, before
    // the pages on the path end and OnAccept runs. The caller sets the Closed state.
    NotifyNodeEntered(false);
    EndOpenPages();
    OnAccept();
    ClearItems();
}

void CMenu::ExitToParent() {
    // Same order as ExitMenu, but it ends in OnClose, so a hook such as CMainSetup's reverts
    // rather than applies.
    NotifyNodeEntered(false);
    EndOpenPages();
    OnClose();
    ClearItems();
}
