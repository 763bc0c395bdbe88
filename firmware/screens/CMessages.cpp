/*
 * Keeps the pending messages, shows them in a window and has them confirmed. Events reach
 * DispatchEvent, which picks actions and the next state; keys, wheel and button arrive in Message,
 * where confirming is only posted as an event so that it too runs through the chart. Line i and
 * slot i of the stored block belong together: AddMessage fills both, RemoveLine frees both, and
 * Restore rebuilds the lines from the slots. Start relies on the flag Restore leaves, so Restore
 * has to run first if old messages are to appear. Methods that touch lines or windows hold the GUI
 * lock.
 */
#include "firmware/screens/CMessages.hpp"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/FormatFields.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/core/IMeasurement.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/core/SRAMField.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/CBasicWindow.hpp"
#include "firmware/screens/CButton.hpp"
#include "firmware/screens/CStdDialog.hpp"
#include "firmware/screens/CVertList.hpp"
#include "firmware/screens/IConfirmationLogin.hpp"
#include "firmware/screens/MessageIcons.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "firmware/screens/ScreenKeys.hpp"
#include "firmware/screens/ScreenListParts.hpp"
#include "firmware/screens/TVarMessages.hpp"
#include "framework/RtTimeout.hpp"
#include "framework/rtthread.hpp"
#include "gui-toolkit/GuiIcon.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiMessageQueue.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiPrompt.hpp"

namespace {
constexpr uint32_t kBlockSize = sizeof(TVarMessages);
constexpr size_t kUsedOffset = offsetof(TVarMessages, used);
constexpr size_t kSlotOffset = offsetof(TVarMessages, slot);
constexpr uint16_t kHeaderText = 39, kOkText = 10;
constexpr uint16_t kListStyle = 0x2002;
constexpr uint8_t kEvenRow = 15, kOddRow = 159;
constexpr int kOneLine = 55;
constexpr int kLogLength = 40;
constexpr int16_t kLimitCount = 100;  // limit numbers 0-99

// The values begin at 1. For a value outside this list State() reports NotStarted and
// DispatchEvent handles nothing.
enum : int32_t { kWaiting = 1, kCollecting, kHidden, kTestMode, kShown, kAwaitingLogin };

// The address is a byte address and callers go through memcpy, memset or memcmp, so nothing
// depends on how the block is aligned.
uint8_t* SlotAt(uint8_t* block, int i) { return block + kSlotOffset + static_cast<size_t>(i) * sizeof(TDisplayMsg); }

// The comparison ends at the first common terminator and goes no further than index kTextLength,
// the last unit of the field.
bool SameText(const char16_t* a, const char16_t* b) {
    for (int i = 0; i <= CMessages::kTextLength; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == u'\0') return true;
    }
    return true;
}

// The capacity includes the terminator and must be at least 1: a field of 9 takes 8 characters. A
// null text gives an empty field.
void CopyField(char16_t* out, size_t capacity, const char16_t* text) {
    size_t n = 0;
    if (text)
        for (; n + 1 < capacity && text[n]; ++n) out[n] = text[n];
    out[n] = u'\0';
}
}  // namespace

CMessages::CMessages(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style,
                     const vt::params::ModuleFormat* fmt, CBasicWindow* const* visual, uint8_t tagFlag,
                     RtThread* thread, CSRAMMgr* store)
    : RtReactive(thread), CGuiDecoratedWindow(style), format(fmt), visualisation(visual) {
    AllocateBlock(store);
    Build(x, y, width, height, tagFlag);
    // Registration comes last, when the block and the child windows are in place, because the list
    // can be found by others from here on.
    RegisterMessageList(this);
}

CMessages::~CMessages() {
    // Another list may have registered itself in the meantime; its entry must stay.
    if (GetRegisteredMessageList() == static_cast<RtReactive*>(this)) RegisterMessageList(nullptr);
    if (RtThread* thread = GetThread()) {
        // Both timeouts carry a pointer to this object, so they are cancelled before anything is
        // taken apart.
        thread->CancelTimeout(kLoginTimeoutId, this);
        thread->CancelTimeout(kShownTimeoutId, this);
    }
    // This also clears the pointer the login side holds to this list.
    LinkLogin(nullptr);
    GuiLockGuard lock;
    if (GuiPresentationManager* pm = GuiThing::Presentation(); pm && Parent() == pm) pm->Remove(this, false);
    PurgeQueuedMessages(this);
    DeleteListWithRows(this, cList, lines);
    DeletePart(this, cHeader);
    DeletePart(this, cIcon);
    DeletePart(this, cOK);
}

void CMessages::AllocateBlock(CSRAMMgr* store) {
    // No room or a block of another size: the list works from the heap,
    // and its messages do not survive a restart.
    pVar = AllocateScreenBlock(store, TVarMessages::kKey, kBlockSize, "cMessages::pVar", heapBlock);
}

void CMessages::Build(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t tagFlag) {
    GuiLockGuard lock;
    Colors[0] = 7;
    PlaceAt(x, y, width, height);
    const int L = Client.Left, T = Client.Top, R = Client.Right, B = Client.Bottom;
    const uint8_t language = format ? vt::format::Load(format->language) : vt::params::kEnglish;
    const std::u16string header(vt::params::GuiText(vt::params::DisplayLanguage(language), kHeaderText));
    cHeader = TaggedNewObject<GuiPrompt>("cMessages::cHeader", tagFlag, GuiArea(L, T, R, T + 26), header.c_str(),
                                         static_cast<uint16_t>(0), static_cast<uint16_t>(0x41));
    // Each child is tested after its creation, here and wherever it is used later, so a failed
    // allocation leaves the window without that part but working.
    if (cHeader) {
        // The text comes from a local string that ends with this method, so the prompt has to keep
        // its own copy.
        cHeader->MakeCopy();
        cHeader->SetText(header.c_str());
        cHeader->SetFont(&FontText26);
        cHeader->Colors[0] = 4;
        cHeader->Colors[2] = 15;
        Add(cHeader, false);
    }
    const int y0 = T + 26 + 9, yb = B - 40;
    // With L = 0 and R = 399 the middle is 200 and the button reaches from 145 to 255.
    const int cx = L + (R - L + 1) / 2;
    cOK = TaggedNewObject<CButton>("cMessages::cOK", tagFlag, GuiArea(cx - 55, yb, cx + 55, yb + 32), u"OK",
                                   static_cast<uint16_t>(1), static_cast<uint16_t>(0x8080));
    if (cOK) {
        cOK->SetFont(&FontText26);
        cOK->Colors[0] = 7;
        cOK->Colors[2] = 0;
        cOK->ShowIn(this, false);
    }
    cIcon = TaggedNewObject<GuiIcon>("cMessages::cIcon", tagFlag, GuiArea(L + 8, y0, L + 40, y0 + 32), MessageIcon(3),
                                     static_cast<uint16_t>(0), static_cast<uint16_t>(1));
    if (cIcon) Add(cIcon, false);
    cList = TaggedNewObject<CVertList>("cMessages::cList", tagFlag, GuiArea(L + 48, y0, R - 8, B - 56),
                                       static_cast<uint16_t>(0), kListStyle);
    if (cList) {
        cList->SetScrollMode(GuiScrollMode::VAuto);
        cList->Colors[0] = 15;
        cList->Status = static_cast<uint16_t>(cList->Status & ~0x440);
        Add(cList, false);
    }
    const int listWidth = cList ? cList->Full.Width() : 0;
    for (int i = 0; i < kLines; ++i) {
        // Edges are inclusive, so a bottom of lineHeights[k] - 1 gives a row of lineHeights[k]
        // pixels.
        auto size = [&](int k) { return GuiArea(0, 0, listWidth - 2, lineHeights[k] - 1); };
        lines[i].SetSizes(size(0), size(1), size(2));
        lines[i].SetFormatBlock(format);
        lines[i].SetId(static_cast<uint16_t>(i + 1));
    }
    // The list shows whole one-line messages: what is left over goes.
    if (cList) {
        // A client height of 240 leaves 240 % 55 = 20: the window gets 20 pixels shorter, and the
        // list's bottom edge and the OK button move up by 20.
        if (const int r = cList->Client.Height() % kOneLine; r > 0) {
            PlaceAt(Full.Left, Full.Top, Full.Width(), Full.Height() - r);
            GuiArea area = cList->Full;
            area.Bottom = static_cast<int16_t>(area.Bottom - r);
            cList->Resize(area);
            if (cOK) cOK->Resize(GuiArea(cOK->Full).Shift(0, -r));
        }
    }
    // Centring has to wait until the height is final.
    CenterWindowOnScreen(this);
    ForgetUser();
}

// ---- the persistent block ---------------------------------------------------------

// A new message goes into a free slot, which becomes used once the message is
// in it. A merged duplicate is rewritten in place: it keeps its text, and a
// kill in between leaves its other fields from one occurrence or the other.
void CMessages::WriteSlot(int i) {
    std::memcpy(SlotAt(pVar, i), &lines[i].GetRecord(), sizeof(TDisplayMsg));
    SRAMField::CommitPoint();
    pVar[kUsedOffset + i] = 1;
}

// The slot stops being used before its message is cleared: a kill in between
// leaves no half-cleared message behind.
void CMessages::ClearSlot(int i) {
    pVar[kUsedOffset + i] = 0;
    SRAMField::CommitPoint();
    std::memset(SlotAt(pVar, i), 0, sizeof(TDisplayMsg));
}

// The slots stay where they are (line i keeps slot i): the order by time is
// kept in memory only, so a kill during the start leaves every message where
// it was, and new messages take the first free slot as at any time.
void CMessages::Restore() {
    GuiLockGuard lock;
    // Only the lines in memory are emptied; the slots must survive because they are read next.
    RemoveAll(false);
    // The block comes from outside the program's control (a restart after
    // any fault): a slot that cannot be a message goes for good.
    double times[kLines];
    int order[kLines];
    for (int i = 0; i < kLines; ++i) {
        std::memcpy(&times[i], SlotAt(pVar, i) + offsetof(TDisplayMsg, time), sizeof times[i]);
        // The used byte may only be 0 or 1. The time is checked as well because a NaN compares
        // false with everything and would spoil the sort below; a cleared slot takes part with
        // 0.0.
        if (pVar[kUsedOffset + i] > 1 || !std::isfinite(times[i])) {
            ClearSlot(i);
            times[i] = 0.0;
        }
        order[i] = i;
    }
    // A Shell sort with the gaps 25, 12, 6, 3 and 1 for the fifty lines. It moves only the indices
    // in order; times and slots stay where they are.
    for (int gap = kLines / 2; gap > 0; gap /= 2) {
        for (int start = 0; start <= kLines - 1 - gap; ++start) {
            int j = start;
            // The comparison is strict, so a pair just swapped no longer satisfies it and the loop
            // also ends when j stays at 0.
            while (times[order[j + gap]] < times[order[j]]) {
                std::swap(order[j], order[j + gap]);
                j = j > gap ? j - gap : 0;
            }
        }
    }
    int loaded = 0;
    for (const int i : order) {
        if (pVar[kUsedOffset + i] != 1) continue;
        TDisplayMsg record;
        std::memcpy(&record, SlotAt(pVar, i), sizeof record);
        // The record's own time is passed as the present time, so a stored 0.0 stays 0.0 and no
        // clock is needed. The age is not taken over from before the restart: it begins at 0.
        lines[i].SetMessage(record, record.time, false);
        // What the copy stored after its terminators were forced: only those
        // units change, and the next start forces them again.
        if (std::memcmp(SlotAt(pVar, i), &lines[i].GetRecord(), sizeof(TDisplayMsg)) != 0)
            std::memcpy(SlotAt(pVar, i), &lines[i].GetRecord(), sizeof(TDisplayMsg));
        lines[i].SetUsed(true);
        if (cList) cList->AddToEnd(&lines[i], false);
        ++loaded;
    }
    // Start reads this flag once to decide whether the window has to open with old messages.
    restored = loaded > 0 ? 1 : 0;
    ColourRows();
}

// Takes the line out of the list, frees it and, if asked, erases its slot. The selected style is
// dropped because the same object is reused for a later message. Selection, row colours and scroll
// bars are left to the caller, who may be removing several lines in a row.
void CMessages::RemoveLine(int i, bool clearStored) {
    if (cList && lines[i].Parent() == cList) cList->Remove(&lines[i], false);
    lines[i].SetStyle(static_cast<uint16_t>(lines[i].Style() & ~GuiListStyle::Selected));
    lines[i].SetUsed(false);
    if (clearStored) ClearSlot(i);
}

void CMessages::RemoveAll(bool clearStored) {
    GuiLockGuard lock;
    for (int i = 0; i < kLines; ++i)
        if (lines[i].IsUsed()) RemoveLine(i, clearStored);
    if (cList) cList->UpdateScrollBars();
}

// ---- lines ------------------------------------------------------------------------

int CMessages::PendingCount() const {
    int n = 0;
    for (const CMessageItem& line : lines) n += line.IsUsed() ? 1 : 0;
    return n;
}

// Compares addresses, so a null pointer or a thing that is not one of the lines gives -1.
int CMessages::LineIndex(const GuiThing* thing) const {
    for (int i = 0; i < kLines; ++i)
        if (thing == &lines[i]) return i;
    return -1;
}

// The colour follows the position in the list, not the line index, so this has to run again after
// rows are added, moved or removed. Non-client children are passed over without being counted,
// which keeps the stripes alternating.
void CMessages::ColourRows() {
    if (!cList) return;
    int k = 0;
    for (GuiThing* item = cList->FirstChild(); item; item = item->Next()) {
        if (item->HasStatus(GuiStatus::NonClient)) continue;
        item->Colors[0] = (k++ % 2 == 0) ? kEvenRow : kOddRow;
    }
}

void CMessages::SelectFirst() {
    if (cList) cList->SelectIndex(0);
}

void CMessages::Redraw() {
    GuiLockGuard lock;
    if (!GuiThing::Screen() || !Parent()) return;
    Invalidate(Full);
    Draw();
}

void CMessages::AddMessage(const TDisplayMsg& record) {
    GuiLockGuard lock;
    // Without a clock the message is not taken at all.
    if (!itsClock) return;
    const double now = itsClock->GetNow();
    // The selection is noted before rows are removed or added, so that it can be put back
    // afterwards.
    GuiThing* noted = cList ? cList->GetSelected() : nullptr;
    int target = -1;
    // A pending line with the same text is looked for among all pending
    // lines first, so that a duplicate is merged wherever its slot lies.
    if (mergeDuplicates) {
        TDisplayMsg copy;
        std::memcpy(&copy, &record, sizeof copy);
        // Stored texts were cut at the last unit of the field. The copy is cut in the same way,
        // otherwise a text filling the whole field would not match its own stored line.
        copy.text[kTextLength] = u'\0';
        for (int i = 0; i < kLines && target < 0; ++i)
            if (lines[i].IsUsed() && SameText(lines[i].GetRecord().text, copy.text)) target = i;
    }
    if (target >= 0) {
        CMessageItem& line = lines[target];
        // A merged line takes over the new record and its time, starts its age again and moves to
        // the end of the list, as a new message would.
        line.SetMessage(record, now, false);
        if (cList && line.Parent() == cList) cList->Remove(&line, false);
        line.SetStyle(static_cast<uint16_t>(line.Style() & ~GuiListStyle::Selected));
        if (cList) cList->AddToEnd(&line, false);
    } else {
        for (int i = 0; i < kLines && target < 0; ++i)
            if (!lines[i].IsUsed()) target = i;
        if (target < 0) return;  // all fifty lines are pending: dropped
        CMessageItem& line = lines[target];
        line.SetMessage(record, now, false);
        if (cList) cList->AddToEnd(&line, false);
        line.SetUsed(true);
    }
    // The user's selection stays on its row while other messages come in. The new line is selected
    // only if nothing was selected or if it was itself the selected one.
    if (cList) cList->SetSelected(noted && noted != &lines[target] ? noted : &lines[target]);
    // Comes after SetMessage, since what is stored is the line's copy, with its texts terminated
    // and its time filled in.
    WriteSlot(target);
    ColourRows();
    if (cList) {
        cList->UpdateScrollBars();
        if (Parent() && GuiThing::Screen()) {
            cList->Invalidate(cList->Full);
            cList->Draw();
        }
    }
}

// ---- confirming -------------------------------------------------------------------

void CMessages::ForgetUser() {
    userKnown = 0;
    userId[0] = u'\0';
    userName[0] = u'\0';
}

void CMessages::LogConfirmation(const CMessageItem& line, const char16_t* id, const char16_t* name) {
    if (!logConfirmations) return;
    const vt::params::Language language =
        vt::params::LogLanguageOf(format ? vt::format::Load(format->language) : vt::params::kEnglish);
    char16_t text[kLogLength + 1] = {};
    size_t n = 0;
    auto append = [&](std::u16string_view part) {
        // The log text holds 40 characters. If the OK text has two letters, the ": " brings it to
        // four and 36 remain for the message; the rest is cut off.
        for (size_t i = 0; i < part.size() && part[i] && n < kLogLength; ++i) text[n++] = part[i];
    };
    append(vt::params::GuiText(language == vt::params::kNoLanguage ? vt::params::kEnglish : language, kOkText));
    append(u": ");
    append(line.GetRecord().text);
    const double now = itsClock ? itsClock->GetNow() : 0.0;
    const uint8_t repeated = itsClock ? itsClock->IsRepeatedHour() : 0;
    PostEvent(now, repeated, 9, text, id, name, 0, nullptr, 0);
}

// The measurement is told only when the last pending line of a limit is confirmed. With two lines
// for limit 7, confirming the first counts 2 and sends nothing; confirming the second counts 1 and
// sends the event. The line being confirmed must therefore still be marked as used. Counting stops
// at 2, as more makes no difference.
void CMessages::ConfirmLimit(int16_t limit) {
    // Only a limit number the measurement has goes to it.
    if (!itsMeasurement || limit < 0 || limit >= kLimitCount) return;
    int count = 0;
    for (int i = 0; i < kLines && count < 2; ++i)
        if (lines[i].IsUsed() && lines[i].GetLimitNumber() == limit) ++count;
    if (count != 1) return;
    auto* event = new evLimitMsgConfirmed(static_cast<uint16_t>(limit));
    // A refused event still belongs to this method and is deleted here.
    if (!itsMeasurement->GenerateEvent(event, RtOSEventGenerationParams())) delete event;
}

// Confirms the selected line or all of them. It returns true when nothing is left and the window
// has been hidden, false when lines remain; the chart chooses its next state from that. With no
// line selected and none pending it just hides the window, which is how a list emptied by Tick
// gets closed.
bool CMessages::Confirm(bool all, const char16_t* id, const char16_t* name) {
    GuiLockGuard lock;
    // The remembered user stands in only if an argument is missing and both remembered fields are
    // filled.
    if ((!id || !name) && userId[0] && userName[0]) {
        id = userId;
        name = userName;
    }
    auto confirmLine = [&](int i) {
        if (lines[i].NeedsConfirmLog()) LogConfirmation(lines[i], id, name);
        // Has to come before RemoveLine, which would take this line out of the count in
        // ConfirmLimit.
        ConfirmLimit(lines[i].GetLimitNumber());
        RemoveLine(i, true);
    };
    if (!all) {
        const int i = cList ? LineIndex(cList->GetSelected()) : -1;
        if (i >= 0 && lines[i].IsUsed()) confirmLine(i);
        if (PendingCount() > 0) {
            SelectFirst();
            ColourRows();
            if (cList) cList->UpdateScrollBars();
            Redraw();
            // Confirming counts as activity, so the remembered user is kept for another full idle
            // period.
            idleSeconds = 0;
            return false;
        }
    } else {
        for (int i = 0; i < kLines; ++i)
            if (lines[i].IsUsed()) confirmLine(i);
    }
    Hide();
    ForgetUser();
    return true;
}

// Besides answering, it notes the scope in confirmAll: the confirmation that arrives after the
// login carries only the user, and the chart takes the scope from there. A login is asked for only
// if it is required, the option is not 0, no user is known and a line concerned needs a log entry.
bool CMessages::IsLoginNeeded(bool all) {
    GuiLockGuard lock;
    confirmAll = all ? 1 : 0;
    if (!loginRequired || userKnown || loginOption == 0) return false;
    if (!all) {
        const int i = cList ? LineIndex(cList->GetSelected()) : -1;
        return i >= 0 && lines[i].IsUsed() && lines[i].NeedsConfirmLog();
    }
    for (const CMessageItem& line : lines)
        if (line.IsUsed() && line.NeedsConfirmLog()) return true;
    return false;
}

// Runs once for each timeout of the shown and the login state, so ages and idle time count ticks.
// A line with seconds = 10 stays through its tenth tick and goes at the eleventh, since its age
// must exceed the limit. Lines that expire are removed without a log entry and without telling the
// measurement.
void CMessages::Tick() {
    GuiLockGuard lock;
    bool removed = false;
    for (int i = 0; i < kLines; ++i) {
        if (!lines[i].IsUsed()) continue;
        lines[i].IncrementAge();
        if (!lines[i].IsExpired()) continue;
        RemoveLine(i, true);
        removed = true;
    }
    if (PendingCount() == 0) {
        // The window is closed through the chart, not from here. While a login is awaited this
        // event has no effect, but each later tick with an empty list posts it again, so the
        // window closes once the chart is back in the shown state.
        SendSelf(new evMessageConfirmed(0));
    } else if (removed) {
        SelectFirst();
        ColourRows();
        if (cList) cList->UpdateScrollBars();
        Redraw();
    }
    // Show and Confirm set the count back; without them the user is forgotten at the first tick
    // beyond the limit.
    if (++idleSeconds > kIdleLimit) {
        idleSeconds = 0;
        ForgetUser();
    }
}

// ---- showing ----------------------------------------------------------------------

void CMessages::Show() {
    if (IGraphicSysMgr* manager = GetItsIGraphicSysMgr()) {
        auto* event = new evMessageShow;
        if (!manager->GenerateEvent(event, RtOSEventGenerationParams())) delete event;
    }
    GuiLockGuard lock;
    SelectFirst();
    if (cHeader) {
        // The language is read again at each showing, as it may have changed since the window was
        // built.
        const uint8_t language = format ? vt::format::Load(format->language) : vt::params::kEnglish;
        cHeader->SetText(
            std::u16string(vt::params::GuiText(vt::params::DisplayLanguage(language), kHeaderText)).c_str());
    }
    idleSeconds = 0;
    if (GuiPresentationManager* pm = GuiThing::Presentation()) {
        // The window may still be on the screen; then it is only given the focus, which leads to
        // the GainFocus case in Message.
        if (Parent() != pm) pm->Add(this, true);
        pm->GiveFocus(this);
    }
}

// Takes the window off the screen but leaves the object and its lines alive for the next Show.
// Without a presentation manager only the event goes out. The redraw at the end paints what lay
// under the window.
void CMessages::Hide() {
    if (IGraphicSysMgr* manager = GetItsIGraphicSysMgr()) {
        auto* event = new evMessageHide;
        if (!manager->GenerateEvent(event, RtOSEventGenerationParams())) delete event;
    }
    GuiLockGuard lock;
    GuiPresentationManager* pm = GuiThing::Presentation();
    if (!pm) return;
    if (Parent() == pm) pm->Remove(this, false);
    pm->InvalidateClient();
    pm->Draw();
}

void CMessages::FocusList() {
    GuiLockGuard lock;
    // The focus goes to the OK button; Up and Down still move the selection when they reach
    // Message.
    if (GuiPresentationManager* pm = GuiThing::Presentation(); pm && cOK) pm->GiveFocus(cOK);
}

void CMessages::UpdateSoftKeys() {
    // The window is looked up through the pointer each time, because a different one may be
    // current by now.
    CBasicWindow* screen = visualisation ? *visualisation : nullptr;
    if (!screen) return;
    for (uint8_t i = 0; i < 4; ++i) {
        // Only the second key gets a function, confirming all messages; the other three are
        // blanked. Message reacts to the matching key, F1 + 1.
        const bool on = i == 1;
        screen->SetSoftKey(i, on ? kConfirmAllCode : 0, true, on ? 15 : 0, on ? 4 : 8, false);
    }
    if (GuiThing::Screen()) {
        screen->Invalidate(screen->Full);
        screen->Draw();
    }
}

int32_t CMessages::Message(GuiMessage* msg) {
    GuiLockGuard lock;
    switch (msg->Type) {
        case GuiMsg::KeyUp:
            if (msg->Param == GuiKey::F1 + 1) {
                // Scope 1 stands for all lines, scope 0 for the selected one.
                SendSelf(new evMessageConfirmed(1));
                return 0;
            }
            break;
        // The OK button was created with the number 1 that this signal carries; it confirms the
        // selected line only.
        case GuiMsg::Signal(1, 4):
            SendSelf(new evMessageConfirmed(0));
            return 0;
        case GuiMsg::KeyDown:
            if (msg->Param == GuiKey::Up || msg->Param == GuiKey::Down) {
                if (cList) {
                    if (msg->Param == GuiKey::Up)
                        cList->SelectPrevious(1);
                    else
                        cList->SelectNext(1);
                }
                Redraw();
                return 0;
            }
            break;
        case GuiMsg::Wheel: {
            // Positive steps move down the list and negative ones up; the sign is turned because
            // SelectPrevious takes an unsigned count.
            const int32_t steps = WheelSteps(msg->Value());
            if (cList && steps > 0) cList->SelectNext(static_cast<uint32_t>(steps));
            if (cList && steps < 0) cList->SelectPrevious(static_cast<uint32_t>(-steps));
            Redraw();
            return 0;
        }
        case GuiMsg::GainFocus: {
            // With nothing selected the last row is chosen, which is the message added most
            // recently. Non-client children are skipped.
            if (cList && !cList->GetSelected()) {
                GuiThing* last = nullptr;
                for (GuiThing* item = cList->FirstChild(); item; item = item->Next())
                    if (!item->HasStatus(GuiStatus::NonClient)) last = item;
                if (last) cList->SetSelected(last);
            }
            const int32_t result = CGuiDecoratedWindow::Message(msg);
            UpdateSoftKeys();
            return result;
        }
        default:
            break;
    }
    return CGuiDecoratedWindow::Message(msg);
}

// ---- options and start ------------------------------------------------------------

void CMessages::SetOptions(bool login, uint32_t option, bool merge, bool log) {
    GuiLockGuard lock;
    loginRequired = login ? 1 : 0;
    loginOption = option;
    mergeDuplicates = merge ? 1 : 0;
    logConfirmations = log ? 1 : 0;
}

void CMessages::Start(bool login, uint32_t option, bool merge, bool log) {
    SetOptions(login, option, merge, log);
    {
        GuiLockGuard lock;
        if (cHeader) {
            const uint8_t language = format ? vt::format::Load(format->language) : vt::params::kEnglish;
            cHeader->SetText(
                std::u16string(vt::params::GuiText(vt::params::DisplayLanguage(language), kHeaderText)).c_str());
        }
        if (!restored) {
            // A chart still waiting for its start does not react to this event; the started event
            // below then takes it to the hidden state.
            SendSelf(new evMessageClear);
        } else {
            restored = 0;
            SelectFirst();
            ColourRows();
            // Must be queued before the started event: it moves the chart from waiting to
            // collecting, and only from there does the started event show the window.
            SendSelf(new evMessageSetActive);
        }
    }
    SendSelf(new evMessageStarted);
}

// Keeps both sides in step: the former partner loses its pointer to this list before the new one
// gets it. Linking the same partner again does nothing.
void CMessages::LinkLogin(IConfirmationLogin* login) {
    if (itsLogin == login) return;
    if (itsLogin) itsLogin->SetMessageList(nullptr);
    itsLogin = login;
    if (itsLogin) itsLogin->SetMessageList(this);
}

void CMessages::RequestLogin() {
    // The focus stays held until EndLogin, which the chart calls both after a confirmation and
    // after an escape.
    if (IGraphicSysMgr* manager = GetItsIGraphicSysMgr()) manager->SetFocusHeld(true);
    if (itsLogin) itsLogin->BuildDialog(u"", IConfirmationLogin::kConfirmMode);
}

void CMessages::EndLogin() {
    if (IGraphicSysMgr* manager = GetItsIGraphicSysMgr()) manager->SetFocusHeld(false);
}

// The event belongs to the queue once it is accepted; otherwise it is deleted here, so callers can
// pass a new event and forget it.
void CMessages::SendSelf(RtEvent* event) {
    if (!GenerateEvent(event, RtOSEventGenerationParams())) delete event;
}

// ---- the state chart --------------------------------------------------------------

bool CMessages::StartBehaviour() { return RtReactive::StartBehaviour(); }

void CMessages::EnterDefaultState() { state = kWaiting; }

CMessages::ChartState CMessages::State() const {
    switch (state.load()) {
        case kWaiting:
            return ChartState::WaitingForStart;
        case kCollecting:
            return ChartState::Collecting;
        case kHidden:
            return ChartState::Hidden;
        case kTestMode:
            return ChartState::TestMode;
        case kShown:
            return ChartState::Shown;
        case kAwaitingLogin:
            return ChartState::AwaitingLogin;
        default:
            return ChartState::NotStarted;
    }
}

// Leaving shown or awaiting login cancels its tick; entering one of them,
// also again from itself, schedules it anew.
void CMessages::EnterState(int32_t next) {
    RtThread* thread = GetThread();
    if (thread) {
        // The old state decides what to cancel, so this must happen before state changes. Entering
        // the same state again thus leaves one running timeout, not two.
        if (state == kShown) thread->CancelTimeout(kShownTimeoutId, this);
        if (state == kAwaitingLogin) thread->CancelTimeout(kLoginTimeoutId, this);
    }
    state = next;
    if (thread && next == kShown) thread->ScheduleTimeout(tickPeriod, kShownTimeoutId, this);
    if (thread && next == kAwaitingLogin) thread->ScheduleTimeout(tickPeriod, kLoginTimeoutId, this);
}

// Returns 1 for an event the present state handles and 0 for one it does not. In the comma
// expressions the actions run from left to right before the result is returned, so each action
// finishes before the new state is entered.
int CMessages::DispatchEvent(int16_t eventId) {
    GuiLockGuard lock;
    RtEvent* event = GetCurrentEvent();
    // The cast holds only because the callers below compare the event id first.
    auto add = [&] { AddMessage(static_cast<const evAddDisplayMsg*>(event)->msg); };
    auto timeoutIs = [&](uint16_t id) {
        return eventId == kRtTimeoutEventId && static_cast<const RtTimeout*>(event)->GetTimeoutId() == id;
    };
    switch (state.load()) {
        case kWaiting:
            if (eventId == evMessageSetActive::kId) return EnterState(kCollecting), 1;
            if (eventId == evAddDisplayMsg::kId) return add(), EnterState(kCollecting), 1;
            if (eventId == evMessageStarted::kId) return EnterState(kHidden), 1;
            return 0;
        // Messages that arrive before the start are gathered here without opening the window; the
        // started event then shows them together.
        case kCollecting:
            if (eventId == evAddDisplayMsg::kId) return add(), 1;
            if (eventId == evMessageStarted::kId) return Show(), EnterState(kShown), 1;
            return 0;
        case kHidden:
            if (eventId == evSetTestModeOn::kId) return EnterState(kTestMode), 1;
            if (eventId == evMessageSetActive::kId) return Show(), EnterState(kShown), 1;
            // The message is added before Show, so that SelectFirst already finds a row.
            if (eventId == evAddDisplayMsg::kId) return add(), Show(), EnterState(kShown), 1;
            return 0;
        // Only the end of test mode is handled: a message arriving meanwhile adds no line and
        // opens no window.
        case kTestMode:
            if (eventId == evSetTestModeOff::kId) return EnterState(kHidden), 1;
            return 0;
        case kShown:
            // A timeout fires once, so entering the state again is what schedules the next tick.
            if (timeoutIs(kShownTimeoutId)) return Tick(), EnterState(kShown), 1;
            if (eventId == evMessageConfirmed::kId) {
                const bool all = static_cast<const evMessageConfirmed*>(event)->scope != 0;
                if (IsLoginNeeded(all)) return RequestLogin(), EnterState(kAwaitingLogin), 1;
                return EnterState(Confirm(all, nullptr, nullptr) ? kHidden : kShown), 1;
            }
            if (eventId == evMessageClear::kId) return EnterState(kHidden), 1;
            if (eventId == evAddDisplayMsg::kId) return add(), EnterState(kShown), 1;
            return 0;
        case kAwaitingLogin:
            if (timeoutIs(kLoginTimeoutId)) return Tick(), EnterState(kAwaitingLogin), 1;
            if (eventId == evMessageConfirm::kId) {
                const auto* login = static_cast<const evMessageConfirm*>(event);
                // Room for 8 and 20 characters with their terminators; longer entries are cut.
                // Local copies are used because Confirm may clear the remembered user while it
                // runs.
                char16_t id[9], name[21];
                CopyField(id, std::size(id), login->userId);
                CopyField(name, std::size(name), login->userName);
                const bool none = Confirm(confirmAll != 0, id, name);
                EndLogin();
                // Confirm has already forgotten the user when nothing is left. Otherwise the user
                // is remembered below, so the remaining messages can be confirmed without another
                // login until the idle limit is passed.
                if (none) return EnterState(kHidden), 1;
                userKnown = 1;
                CopyField(userId, std::size(userId), id);
                CopyField(userName, std::size(userName), name);
                return EnterState(kShown), 1;
            }
            // Giving up the login confirms nothing; the messages stay pending.
            if (eventId == evEscape::kId) return EndLogin(), EnterState(kShown), 1;
            if (eventId == evAddDisplayMsg::kId) return add(), EnterState(kAwaitingLogin), 1;
            return 0;
        default:
            return 0;
    }
}
