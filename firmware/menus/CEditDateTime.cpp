/*
 * Edits a date or a time of day as text laid over the module's pattern. Open picks kind and
 * pattern from the record's type and reads the stored value into shown, and BuildText formats
 * shown into the text, which is the working copy from then on. ValidateValue parses that text with
 * the same pattern into parsed and asks the handler; StoreValue writes parsed, so it has to follow
 * a successful validation. FieldAt maps a cursor position to its pattern letter, and the cursor
 * steps, the key filter and the highlight all build on it.
 */
#include "firmware/menus/CEditDateTime.hpp"

#include <cstring>

#include "firmware/core/DateTime.hpp"
#include "firmware/menus/CEdit.hpp"
#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/screens/CButton.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"

namespace params = vt::params;

namespace {

constexpr uint16_t kBlankYear = 2005;
// In characters, including the terminating zero: BuildText hands it to the formatters as the size
// of its buffer.
constexpr std::size_t kTextCapacity = 40;

// Keeps one output character per input character, so positions in the pattern do not shift.
// Masking to 7 bits turns a no-break space (0xA0) into a plain blank (0x20). A null pattern gives
// an empty string.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text) out.push_back(static_cast<char>(*text & 0x7F));
    return out;
}

// The 24-hour form of a time pattern: its am/pm field and the blanks before it left out.
std::string Without12Hour(std::string pattern) {
    // "HH:NN AMPM" becomes "HH:NN " here, and the loop below then takes the blank off the end.
    if (const std::size_t at = pattern.find("AMPM"); at != std::string::npos) pattern.erase(at, 4);
    while (!pattern.empty() && pattern.back() == ' ') pattern.pop_back();
    return pattern;
}

// strchr also finds the terminating zero of its string, so '\0' has to be ruled out separately.
bool IsFieldLetter(char c) { return std::strchr("DMYHNS", c) != nullptr && c != '\0'; }

}  // namespace

CEditDateTime::CEditDateTime(GuiThing* owner, int16_t x, int16_t y, int16_t width, int16_t height,
                             const ModuleFormat* fmt, CBasicWindow* const* keys, uint8_t flag)
    : CEditInt(owner, x, y, width, height, fmt, keys, flag) {
    // A virtual call from a constructor runs this class's version, even if a derived class
    // overrides RelabelKeys.
    RelabelKeys();
}

// The sign keys of the numeric pad serve as AM and PM here, which is why the rest of the class
// reaches them through kPlusKey and kMinusKey. UpdateKeys later puts them on the pad or takes them
// off to suit the clock.
void CEditDateTime::RelabelKeys() {
    GuiLockGuard lock;
    if (CButton* am = cKeys[kPlusKey]) am->SetText(u"AM");
    if (CButton* pm = cKeys[kMinusKey]) pm->SetText(u"PM");
    if (CButton* comma = cKeys[kCommaKey]) comma->SetText(u" ");
    DetachKeys({kCommaKey});
}

char CEditDateTime::FieldAt(std::size_t position) const {
    if (position >= positions || position >= pattern.size()) return '\0';
    // Tested before the letters, because the "M" in "AMPM" would otherwise pass for a month field.
    // With "HH:NN AMPM" position 6 gives 'A' and position 7 gives '\0', so the cursor has a single
    // stop for the whole field.
    if (ampmStart != std::string::npos && position >= ampmStart) return position == ampmStart ? 'A' : '\0';
    const char c = pattern[position];
    return IsFieldLetter(c) ? c : '\0';
}

// The slots of shown are year, month, day for a date and hour, minute, second for a time; shown[3]
// is 1 for pm. Only shown changes, so BuildText has to follow before the user sees the blank.
void CEditDateTime::SetBlank() {
    std::fill(std::begin(shown), std::end(shown), uint16_t{0});
    if (kind == kDateKind) {
        shown[0] = kBlankYear;
        shown[1] = shown[2] = 1;
    } else if (twelveHour) {
        shown[0] = 12;  // 00:00 on the 12-hour clock: 12 am
    }
}

void CEditDateTime::Open(const Record* r, uint16_t inst, const char16_t* newTitle, bool redraw) {
    GuiLockGuard lock;
    parameter = r;
    instance = inst;
    cursor = 0;
    twelveHour = 0;
    const ModuleFormat* fmt = Format();
    const uint8_t type = r ? r->type : uint8_t{params::kDate};
    switch (type) {
        case params::kTime:
            pattern = fmt ? Narrow(fmt->shortTimePattern) : "HH:NN";
            twelveHour = pattern.find("AMPM") != std::string::npos ? 1 : 0;
            kind = kTimeKind;
            break;
        // twelveHour stays 0 for this type, whatever clock the module's pattern uses.
        case params::kTime2:
            // Edited, parsed and stored in the 24-hour form of the pattern:
            // without "AM" in the text the pattern's parser would add 12 hours.
            pattern = Without12Hour(fmt ? Narrow(fmt->shortTimePattern) : "HH:NN");
            kind = kTime24Kind;
            break;
        case params::kTimeSeconds:
            pattern = fmt ? Narrow(fmt->longTimePattern) : "HH:NN:SS";
            twelveHour = pattern.find("AMPM") != std::string::npos ? 1 : 0;
            kind = kTimeSecondsKind;
            break;
        default:
            pattern = fmt ? Narrow(fmt->datePattern) : "DD.MM.YYYY";
            kind = kDateKind;
            break;
    }
    mask = pattern;
    ampmStart = twelveHour ? pattern.find("AMPM") : std::string::npos;
    std::fill(std::begin(shown), std::end(shown), uint16_t{0});
    std::fill(std::begin(parsed), std::end(parsed), uint16_t{0});
    if (CMenuFkts* fkts = GetItsCMenuFkts(); fkts && r) {
        if (kind == kDateKind) {
            TValueDate date{};
            fkts->GetValueDate(r, inst, &date);
            // parsed takes the value as it was read, even when shown falls back to the blank
            // below.
            parsed[0] = date.year, parsed[1] = date.month, parsed[2] = date.day;
            // A date the pattern cannot show digit for digit opens as a blank.
            if (date.month == 0 || date.day == 0 || date.year > 9999 || date.month > 99 || date.day > 99) {
                SetBlank();
            } else {
                shown[0] = date.year, shown[1] = date.month, shown[2] = date.day;
            }
        } else {
            TValueTimeSec time{};
            if (kind == kTimeSecondsKind) {
                fkts->GetValueTimeSec(r, inst, &time);
            } else {
                // Times without seconds come through a shorter structure; the seconds are set to 0
                // so that the code below can treat both forms alike.
                TValueTime shortTime{};
                fkts->GetValueTime(r, inst, &shortTime);
                time = {shortTime.hour, shortTime.minute, 0};
            }
            parsed[0] = time.hour, parsed[1] = time.minute, parsed[2] = time.second;
            // A field above 99 does not fit its two digits, so the whole time opens as 00:00:00.
            // This has to happen before the conversion to the 12-hour clock.
            if (time.hour > 99 || time.minute > 99 || time.second > 99) time = {0, 0, 0};
            shown[0] = time.hour, shown[1] = time.minute, shown[2] = time.second;
            if (twelveHour) {
                bool pm = false;
                const TTime t{time.hour, time.minute, time.second};
                TTime t12{};
                Time24To12(t, t12, pm);
                // 13:05 is held as hour 1 with shown[3] = 1. BuildText turns the pair back into
                // hour 13, since it passes the formatter a 24-hour value.
                shown[0] = t12.hour;
                shown[3] = pm ? 1 : 0;
            }
        }
    } else {
        SetBlank();
    }
    if (cEdit) cEdit->Resize(FieldArea());
    BuildText();
    FinishOpen(newTitle, redraw);
}

void CEditDateTime::BuildText() {
    char16_t out[kTextCapacity] = {};
    if (kind == kDateKind) {
        FormatDatePatternW(out, kTextCapacity, pattern.c_str(), shown[0], shown[1], shown[2]);
    } else {
        uint16_t hour = shown[0];
        if (twelveHour) Hour12To24(shown[0], shown[3] != 0, hour);
        const uint16_t second = kind == kTimeSecondsKind ? shown[2] : 0;
        FormatTimePatternW(out, kTextCapacity, pattern.c_str(), hour, shown[1], second, 0);
    }
    text = out;
    // Taken from the text and not from the pattern: "HH:NN AMPM" has 10 characters, but its text
    // "01:05 PM" has 8.
    positions = static_cast<uint16_t>(text.size());
    ShowText();
}

// Blanks the display only; the parameter keeps its value until StoreValue. The cursor stays where
// it is unless the new text is too short for it.
void CEditDateTime::ClearValue() {
    GuiLockGuard lock;
    SetBlank();
    BuildText();
    if (cursor >= positions) cursor = 0;
    HighlightCursor(false);
    UpdateKeys(false);
    Invalidate(Full);
    Draw();
}

bool CEditDateTime::IsKeyAllowed(uint16_t c) {
    const char field = FieldAt(cursor);
    if (field == '\0') return false;
    if (field == 'A') return c == u'A' || c == u'P' || c == u'a' || c == u'p';
    if (c < u'0' || c > u'9') return false;
    // The first digit of a field is the one whose left neighbour in the pattern is a different
    // character. Only that digit is limited: a day may start with 0 to 3, and a following 9 is
    // accepted, so "39" is left for ValidateValue to refuse.
    const bool first = cursor == 0 || cursor > pattern.size() || pattern[cursor - 1] != field;
    if (!first) return true;
    switch (field) {
        case 'D':
            return c <= u'3';
        case 'M':
            return c <= u'1';
        case 'H':
            return c <= (twelveHour ? u'1' : u'2');
        case 'N':
        case 'S':
            return c <= u'5';
        default:
            return true;
    }
}

void CEditDateTime::HighlightCursor(bool redraw) {
    if (!cEdit) return;
    const bool ampm = FieldAt(cursor) == 'A';
    // The am/pm field is marked two characters wide, since "AM" or "PM" is replaced as a whole.
    cEdit->SetMark(cursor, cursor + (ampm ? 2 : 1), redraw);
}

void CEditDateTime::CursorRight(bool redraw) {
    ++cursor;
    // Skips one separator: in "DD.MM.YYYY" the step from position 1 passes the dot at 2 and lands
    // on 3.
    if (cursor < positions && !IsStop(cursor)) ++cursor;
    if (cursor >= positions) {
        // Stepping past the end keeps the cursor on the last position, so it still points into the
        // text while OK is handled.
        cursor = positions ? static_cast<uint16_t>(positions - 1) : 0;
        if (cOK) cOK->CheckSendSignal(4);  // confirmed as with OK
        return;
    }
    CursorMoved(redraw);
}

void CEditDateTime::CursorLeft(bool redraw) {
    if (cursor > 0) --cursor;
    if (!IsStop(cursor) && cursor > 0) --cursor;
    CursorMoved(redraw);
}

void CEditDateTime::UpdateKeys(bool redraw) {
    CButton* am = cKeys[kPlusKey];
    CButton* pm = cKeys[kMinusKey];
    const bool atAmPm = FieldAt(cursor) == 'A';
    // The same editor can be opened for a 12-hour and then for a 24-hour value, so the two keys
    // join or leave the pad as needed. This comes before BuildTabOrder, which then sees the final
    // set of keys.
    for (CButton* key : {am, pm}) {
        if (!key) continue;
        if (twelveHour && key->Parent() != this) key->ShowIn(this, false);
        if (!twelveHour && key->Parent() == this) key->HideFrom(this, false);
    }
    SetKeyEnabled(kPlusKey, twelveHour && atAmPm);
    SetKeyEnabled(kMinusKey, twelveHour && atAmPm);
    // Indices 0 to 8 are the digits 1 to 9 and index 9 is the digit 0. At the first hour digit of
    // a 24-hour clock that leaves indices 0, 1 and 9 enabled.
    for (int i = 0; i <= 9; ++i) SetKeyEnabled(i, IsKeyAllowed(static_cast<uint16_t>(i == 9 ? u'0' : u'1' + i)));
    SetKeyEnabled(kBackKey, cursor > 0);
    SetKeyEnabled(kDelKey, true);
    BuildTabOrder();
    if (redraw) {
        Invalidate(Full);
        Draw();
    }
}

void CEditDateTime::FocusKeyForCursor() {
    GuiPresentationManager* pm = Presentation();
    if (!pm || !IsOpen()) return;
    const char16_t c = cursor < text.size() ? text[cursor] : u'\0';
    CButton* target = nullptr;
    if (c >= u'1' && c <= u'9')
        target = cKeys[c - u'1'];
    else if (c == u'0')
        target = cKeys[9];
    else if (c == u'A' || c == u',')
        target = cKeys[kPlusKey];
    else if (c == u'P')
        target = cKeys[kMinusKey];
    // A key not on the pad or not enabled cannot hold the focus.
    if (!target || target->Parent() != this || !target->IsEnabled()) target = nullptr;
    // OK is the fallback only when the focus sits outside this editor; a focus already inside it
    // stays where it is.
    if (!target && pm->GetInputThing() && !IsAncestorOf(pm->GetInputThing())) target = cOK;
    if (target && pm->GetInputThing() != target) pm->GiveFocus(target);
}

void CEditDateTime::WriteAmPm(char16_t first) {
    if (FieldAt(cursor) != 'A' || cursor + 1u >= text.size()) return;
    text[cursor] = first;
    text[cursor + 1u] = u'M';
    ShowText();
    // Moves onto the "M" first, so that CursorRight leaves the field. When the field ends the
    // text, this confirms the entry as OK does.
    ++cursor;
    CursorRight(true);
}

// Reads the digits as typed, because the parsed hour is already in 24-hour form and no longer
// shows whether "00" or "13" was entered. A result of -1 fails the range check of a 12-hour clock.
int CEditDateTime::TextHour() const {
    const std::size_t at = pattern.find("HH");
    if (at == std::string::npos || at + 1 >= text.size()) return -1;
    const char16_t a = text[at], b = text[at + 1];
    if (a < u'0' || a > u'9' || b < u'0' || b > u'9') return -1;
    return (a - u'0') * 10 + (b - u'0');
}

bool CEditDateTime::ValidateValue() {
    uint16_t values[3] = {};
    bool ok = false;
    if (kind == kDateKind) {
        ok = ParseDatePatternW(text.c_str(), pattern.c_str(), values[0], values[1], values[2]);
    } else {
        uint16_t ms = 0;
        ok = ParseTimePatternW(text.c_str(), pattern.c_str(), values[0], values[1], values[2], ms);
        // On a 12-hour clock only the hours 01 to 12 exist.
        const int hour = TextHour();
        if (twelveHour && (hour < 1 || hour > 12)) ok = false;
    }
    if (!ok) {
        ShowInvalidMessage(0, kind == kDateKind ? kGuiTextBadDate : kGuiTextBadTime);
        return false;
    }
    // Reached only with a readable value, so a failed parse leaves parsed as it was. The handler
    // is asked afterwards and can still refuse, in which case parsed already holds the new value.
    std::copy(std::begin(values), std::end(values), std::begin(parsed));
    return AskHandler(parsed);
}

void CEditDateTime::StoreValue() {
    CMenuFkts* fkts = GetItsCMenuFkts();
    if (!fkts || !parameter) return;
    switch (kind) {
        case kDateKind:
            fkts->SetValueDate(parameter, instance, TValueDate{parsed[0], parsed[1], parsed[2]});
            break;
        case kTimeSecondsKind:
            fkts->SetValueTimeSec(parameter, instance, TValueTimeSec{parsed[0], parsed[1], parsed[2]});
            break;
        // Both time kinds without seconds end here. The hour is in 24-hour form on either clock.
        default:
            fkts->SetValueTime(parameter, instance, TValueTime{parsed[0], parsed[1]});
            break;
    }
}

int32_t CEditDateTime::Message(GuiMessage* msg) {
    GuiLockGuard lock;
    // A signal counts only while its key is on the pad and enabled, which UpdateKeys grants just
    // at the am/pm field.
    const auto usable = [this](int index) {
        const CButton* key = cKeys[index];
        return key && key->Parent() == this && key->IsEnabled();
    };
    switch (msg->Type) {
        case GuiMsg::Signal(kPlusId, 4):
            if (usable(kPlusKey)) WriteAmPm(u'A');
            return 0;
        case GuiMsg::Signal(kMinusId, 4):
            if (usable(kMinusKey)) WriteAmPm(u'P');
            return 0;
        case GuiMsg::KeyDown: {
            const uint16_t key = msg->Param;
            const bool am = key == u'A' || key == u'a', pm = key == u'P' || key == u'p';
            if (am || pm) {
                if (IsKeyAllowed(key)) ClickKey(am ? kPlusKey : kMinusKey);
                // The letters A and P are consumed even where they are not allowed, so the numeric
                // editor does not get to see them.
                return 0;
            }
            return CEditInt::Message(msg);
        }
        default:
            return CEditInt::Message(msg);
    }
}
