/*
 * Builds the help text and title for a menu line, shows them in the message box and reports to the
 * menu how the window closed. ShowHelp fills the two member buffers through Bounded, marks help as
 * visible in the menu and opens the box. Closing goes through Closed, from OnOk with evHelpClose
 * or from the idle timer in Message with evAutoCloseHelp. Window and menu point at each other, so
 * SetMenu, ReplaceMenu and CleanUpRelations keep both ends in step.
 */
#include "firmware/screens/CHelp.hpp"

#include <string_view>

#include "firmware/core/Events.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/screens/IHelpMenu.hpp"
#include "gui-toolkit/GuiLock.hpp"

namespace {
constexpr uint16_t kHelpTitleText = 5;

// Appends to a bounded text: never past capacity characters.
class Bounded {
public:
    // capacity leaves out the terminator, so the buffer needs one element more: 72 characters go
    // into title[73].
    Bounded(char16_t* text, size_t capacity) : out(text), room(capacity) { out[0] = u'\0'; }
    void Append(std::u16string_view part) {
        // Stops at a null character inside the part as well, and cuts the text where the room
        // ends.
        for (size_t i = 0; i < part.size() && part[i] && n < room; ++i) out[n++] = part[i];
        out[n] = u'\0';
    }
    void Append(const char16_t* part) {
        if (part) Append(std::u16string_view(part));
    }

private:
    char16_t* out;
    size_t room;
    size_t n = 0;
};
}  // namespace

CHelp::CHelp(int16_t largeWidth, int16_t largeHeight, int16_t smallWidth, int16_t smallHeight,
             const vt::params::ModuleFormat* language, CBasicWindow* const* softKeyWindow, const char* name,
             uint8_t tagFlag)
    : CMessageDlg(largeWidth, largeHeight, smallWidth, smallHeight, language, softKeyWindow, name, tagFlag) {}

CHelp::~CHelp() {
    GuiLockGuard lock;
    KillTimer(kTimerId);
    // Clears the menu's pointer to this window, which would otherwise dangle.
    CleanUpRelations();
}

void CHelp::ReplaceMenu(IHelpMenu* value) {
    // The old menu forgets this window, but the new one is not told about it; SetMenu does that
    // too.
    if (menu && menu != value) menu->StoreHelp(nullptr);
    menu = value;
}

void CHelp::SetMenu(IHelpMenu* value) {
    ReplaceMenu(value);
    if (menu) menu->StoreHelp(this);
}

void CHelp::CleanUpRelations() {
    if (menu) menu->StoreHelp(nullptr);
    menu = nullptr;
}

void CHelp::BuildParamHelp(const vt::params::Record& record, const vt::params::ListDesc* list,
                           const vt::params::ParamHandlers* handlers, uint8_t language,
                           char16_t (&out)[kHelpLength + 1]) {
    Bounded help(out, kHelpLength);
    help.Append(vt::params::Help(record, language));
    // The help of entry 0 stands for the whole list: if it is null, no entry help is added.
    if (record.type != vt::params::kListValue || !list || !list->EntryHelp(language, 0)) return;
    for (uint16_t i = 0; i < list->count; ++i) {
        const int32_t value = list->ValueAt(i);
        // Entries with a negative value or 0xFFFF are left out.
        if (value < 0 || value == 0xFFFF) continue;
        const auto entry = static_cast<uint16_t>(value);
        // The handlers are asked by the entry's value, while the list's own texts are looked up by
        // its index i.
        if (handlers && handlers->isEntryAllowed && handlers->isEntryAllowed(0, entry) != 1) continue;
        const char16_t* entryHelp = list->EntryHelp(language, i);
        if (!entryHelp || !entryHelp[0]) continue;
        char16_t name[vt::params::kEntryTextCapacity + 1] = {};
        const char16_t* given = handlers && handlers->getEntryText
                                    ? handlers->getEntryText(0, entry, vt::params::kEntryTextCapacity + 1, name)
                                    : nullptr;
        help.Append(u"\n\n\"");
        // A name from the handler takes precedence; a null or empty one falls back to the list's
        // text.
        if (given && given[0])
            help.Append(given);
        else
            help.Append(list->EntryText(language, i));
        help.Append(u"\": ");
        help.Append(entryHelp);
    }
}

void CHelp::ShowHelp(bool isParameter, const vt::params::ModuleDesc& module, const vt::params::Record& record,
                     const vt::params::ParamHandlers* handlers, const char16_t* itemText, uint8_t language) {
    GuiLockGuard lock;
    SetLanguage(language);
    Bounded heading(title, kTitleLength);
    heading.Append(vt::params::GuiText(vt::params::DisplayLanguage(language), kHelpTitleText));
    heading.Append(u": ");
    heading.Append(itemText);
    if (isParameter) {
        BuildParamHelp(record, module.ListOf(record), handlers, language, helpText);
    } else {
        Bounded help(helpText, kHelpLength);
        help.Append(vt::params::Help(record, language));
    }
    if (menu) menu->SetHelpVisible(true);
    Show(menu ? menu->GetWindowPart() : nullptr, helpText, title, kInformation, kOk, kDefaultOk, language, true);
}

// Takes ownership of event: it is deleted here unless the menu's reactive part accepts it. The
// menu is marked as showing no help before the event is sent.
void CHelp::Closed(RtEvent* event) {
    if (!menu) {
        delete event;
        return;
    }
    menu->SetHelpVisible(false);
    RtReactive* target = menu->GetReactivePart();
    if (!target || !target->GenerateEvent(event, RtOSEventGenerationParams())) delete event;
}

void CHelp::OnOk() {
    CMessageDlg::OnOk();
    Closed(new evHelpClose);
}

void CHelp::OnWheel(int32_t step) {
    if (step > 0) ScrollDown();
    if (step < 0) ScrollUp();
}

int32_t CHelp::Message(GuiMessage* msg) {
    GuiLockGuard lock;
    switch (msg->Type) {
        case GuiMsg::Show: {
            idlePeriods = 0;
            const int32_t result = CMessageDlg::Message(msg);
            SetTimer(kTimerId, kTimerTicks, kTimerTicks);
            return result;
        }
        case GuiMsg::Hide:
            KillTimer(kTimerId);
            return CMessageDlg::Message(msg);
        case GuiMsg::KeyDown:
        case GuiMsg::Wheel:
            idlePeriods = 0;
            return CMessageDlg::Message(msg);
        case GuiMsg::Timer:
            if (msg->Param != kTimerId) return CMessageDlg::Message(msg);
            // A key restarts the count of periods, not the timer's phase.
            if (++idlePeriods >= kIdleLimit) {
                // Calls the base OnOk rather than this class's own, which would send evHelpClose
                // as well.
                CMessageDlg::OnOk();
                Closed(new evAutoCloseHelp);
            }
            return 0;
        default:
            return CMessageDlg::Message(msg);
    }
}
