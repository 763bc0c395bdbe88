/*
 * Builds the common frame of a screen window from a layout record: header fields at the top, up to
 * four soft keys and up to two status lines at the bottom, each a child prompt that may be absent.
 * Soft keys are held as codes; LabelOf turns a code into text and ApplyKey puts it on the key.
 * Whether some codes are available depends on class data shared by all windows, kept as atomics
 * for flags and as buffers under the GUI lock for texts. Message turns key and wheel input into
 * hook calls, and on gaining focus it restores the keys and status texts.
 */
#include "firmware/screens/CBasicWindow.hpp"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string_view>

#include "firmware/core/Events.hpp"
#include "firmware/core/FormatFields.hpp"
#include "firmware/core/IUserManagement.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/CGuiThing.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "firmware/screens/ScreenKeys.hpp"
#include "framework/rtreactive.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPrompt.hpp"

std::atomic<uint32_t> CBasicWindow::instanceCounter{1};

namespace {
constexpr int kFontHeight = 26;  // FontText26, the header and soft-key font
constexpr size_t kIdUnits = 13, kNameUnits = 21, kSymbolUnits = 17;

// Class data. The texts change under the GUI lock; the numbers and flags are
// read by the graphic manager's thread without it.
char16_t userIdText[kIdUnits] = {};
char16_t userNameText[kNameUnits] = {};
char16_t symbolText[kSymbolUnits] = {};
std::atomic<int32_t> mediumFill[3] = {-1, -1, -1};
std::atomic<bool> loginAllowed{false}, logoutAllowed{false}, sdPresent{false}, usbPresent{false},
    textInputAllowed{false}, userManagementActive{false};
std::atomic<IUserManagement*> userManagement{nullptr};

// Copies at most units - 1 characters and terminates.
void CopyText(char16_t* out, size_t units, const char16_t* text) {
    size_t n = 0;
    if (text)
        for (; n + 1 < units && text[n]; ++n) out[n] = text[n];
    // Clearing the rest wipes an older, longer text; a null source leaves the whole buffer empty.
    std::fill(out + n, out + units, u'\0');
}

// Latin-1 to UTF-16, at most units - 1 characters.
void WidenText(char16_t* out, size_t units, const char* text) {
    size_t n = 0;
    // The cast to unsigned char keeps codes from 128 up positive: 0xE4 becomes U+00E4 and is not
    // sign-extended to U+FFE4.
    if (text)
        for (; n + 1 < units && text[n]; ++n) out[n] = static_cast<unsigned char>(text[n]);
    std::fill(out + n, out + units, u'\0');
}

// Maps one soft-key code to its label. LabelOf scans the table for the code, so the order is free,
// and the first entry would win over a duplicate.
struct Label {
    int32_t code;
    uint16_t textId;       // GUI text, or 0 for the literal
    const char16_t* text;  // literal label
};
constexpr Label kLabels[] = {
    {1, 95, nullptr},     {2, 101, nullptr},    {3, 102, nullptr},          {4, 91, nullptr},     {5, 94, nullptr},
    {6, 97, nullptr},     {7, 98, nullptr},     {8, 99, nullptr},           {9, 100, nullptr},    {10, 93, nullptr},
    {11, 96, nullptr},    {12, 92, nullptr},    {1000, 88, nullptr},        {1001, 235, nullptr}, {1002, 236, nullptr},
    {1003, 11, nullptr},  {1004, 12, nullptr},  {1005, 0, u"Esc"},          {1006, 14, nullptr},  {1007, 15, nullptr},
    {1008, 237, nullptr}, {1009, 238, nullptr}, {1010, 239, nullptr},       {1011, 16, nullptr},  {1012, 17, nullptr},
    {1013, 5, nullptr},   {1014, 76, nullptr},  {1015, 240, nullptr},       {1016, 0, u"\u2190"}, {1017, 0, u"\u2192"},
    {1018, 0, u"\u2191"}, {1019, 0, u"\u2193"}, {1020, 77, nullptr},        {1021, 78, nullptr},  {1022, 0, u"del"},
    {1023, 86, nullptr},  {1024, 0, u"\u21E5"}, {1025, 0, u"\u2190\u2015"}, {1026, 241, nullptr}, {1027, 90, nullptr},
    {1028, 0, u"+"},      {1029, 0, u"-"},      {1030, 103, nullptr},
};

// Has to name the same codes as the cases of IsAvailable: SetSoftKey and UpdateSoftKeyStates act
// on availability only for codes listed here.
bool IsConditional(int32_t code) {
    return code == 1 || code == 6 || code == 7 || code == 9 || code == 11 || code == 1002;
}

bool IsAvailable(int32_t code) {
    switch (code) {
        case 1:
            return sdPresent.load();
        case 6:
            return loginAllowed.load();
        case 7:
            return logoutAllowed.load();
        case 9:
            return sdPresent.load() || usbPresent.load();
        case 11:
            return usbPresent.load();
        case 1002:
            return textInputAllowed.load();
        default:
            return true;
    }
}

const char* const kHeaderTags[] = {"CBasicWindow::cHeader[0]", "CBasicWindow::cHeader[1]", "CBasicWindow::cHeader[2]",
                                   "CBasicWindow::cHeader[3]"};
const char* const kSoftKeyTags[] = {"CBasicWindow::cSoftKey[0]", "CBasicWindow::cSoftKey[1]",
                                    "CBasicWindow::cSoftKey[2]", "CBasicWindow::cSoftKey[3]"};

bool ToolkitRuns() { return GuiThing::Presentation() != nullptr && GuiThing::Screen() != nullptr; }

void DrawPart(GuiThing* part) {
    if (!part || !ToolkitRuns()) return;
    part->InvalidateClient();
    part->Draw();
}
}  // namespace

// Builds the header row, then the soft keys with an optional status field to their right, then the
// optional full-width status line above the keys. A null layout falls back to kNoLayout, so lay
// can be read without tests.
CBasicWindow::CBasicWindow(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style,
                           const TWindowLayout* layout, const char* windowName, uint8_t tagFlag)
    : CGuiDecoratedWindow(style) {
    static const TWindowLayout kNoLayout{0, {0, 0, 0, 0}, -1, -1, 0, 0, 0, 0, 0, nullptr};
    const TWindowLayout& lay = layout ? *layout : kNoLayout;
    instance = instanceCounter.fetch_add(1);
    CopyName(name, windowName);
    Colors[0] = 15;
    PlaceAt(x, y, width, height);
    Font = &FontText26;
    format = lay.format;
    // Shared by all windows, so constructing one resets the fills for the others too; the same
    // goes for the symbol text below.
    for (auto& fill : mediumFill) fill.store(-1);

    const int fieldCount = std::min<int>(lay.headerCount, 4);
    hasUser = lay.userIndex >= 0 && lay.userIndex < fieldCount;
    hasClock = lay.clockIndex >= 0 && lay.clockIndex < fieldCount && format != nullptr;
    hasStatus = lay.statusField != 0 && fieldCount >= 3;
    clockIndex = lay.clockIndex;
    userIndex = lay.userIndex;
    {
        GuiLockGuard lock;
        symbolText[0] = u'\0';
    }

    const int l = Client.Left, t = Client.Top, r = Client.Right, b = Client.Bottom;
    constexpr int f = kFontHeight;
    if (fieldCount > 0) {
        headerHeight = f;
        int left = l;
        for (int i = 0; i < fieldCount; ++i) {
            // The last field ends at the client's right edge; the layout's
            // widths may reach one column past the screen.
            int right = fieldCount == 1 ? r : std::min(left + lay.headerWidths[i], r);
            if (fieldCount > 1 && i == fieldCount - 1) right = std::min(right, r);
            uint16_t fieldStyle = 0x41;
            const GuiFontPage* font = &FontText26;
            if (i == lay.clockIndex) fieldStyle = 0x2041;
            if (hasStatus && i == fieldCount - 1) {
                fieldStyle = 0x2021;
                font = &FontSymbol26;
                statusIndex = i;
            }
            header[i] = MakePart(kHeaderTags[i], tagFlag, GuiArea(fieldCount == 1 ? l : left, t, right, t + f), nullptr,
                                 fieldStyle, font, kFieldFill, kFieldText);
            // The next field starts on the column where this one ends: from 0, widths 100 and 120
            // give 0 to 100 and 100 to 220.
            left += lay.headerWidths[i];
        }
        headerHeight = static_cast<int16_t>(headerHeight + 1);
    }

    const int keyCount = std::min<int>(lay.softKeyCount, 4);
    int lastKeyEnd = l - 1;
    if (keyCount > 0) {
        // Right edges are inclusive and the next key starts one column later. In a client from 0
        // to 319 with four keys and no given width, keyWidth is 80: the keys run 0 to 80, 81 to
        // 161 and 162 to 242, and without a right status field the last one runs from 243 to 319.
        const int keyWidth = lay.softKeyWidth > 0 ? lay.softKeyWidth : (r - l + 1) / keyCount;
        bottomHeight = static_cast<int16_t>(bottomHeight + f + 2);
        int left = l;
        for (int i = 0; i < keyCount; ++i) {
            int right = left + keyWidth;
            if (!lay.rightStatusLine && i == keyCount - 1) right = r;
            softKey[i] = MakePart(kSoftKeyTags[i], tagFlag, GuiArea(left, b - f - 2, right, b), labels[i], 0x84,
                                  &FontText26, keyColours[i].fill, keyColours[i].text);
            lastKeyEnd = right;
            left = right + 1;
        }
        if (lay.rightStatusLine) {
            // The buffers are allocated only for lines the layout asks for, so the code that uses
            // them tests for null.
            statusText[0] = new char16_t[kStatusLength + 1]();
            savedStatusText[0] = new char16_t[kStatusLength + 1]();
            status[0] = MakePart("CBasicWindow::cStatus[0]", tagFlag, GuiArea(lastKeyEnd + 2, b - f - 2, r, b),
                                 statusText[0], 0x48, &FontText26, kStatusFill, kStatusText);
        }
    }
    for (int i = 0; i < 4; ++i) savedColours[i] = keyColours[i];
    if (lay.bottomStatusLine) {
        // The line sits directly above the key row if there is one. Each row adds 26 + 2 to
        // bottomHeight and one more pixel follows at the end, so both rows together add 57.
        const int e = keyCount > 0 ? b - f - 2 : b;
        bottomHeight = static_cast<int16_t>(bottomHeight + f + 2);
        statusText[1] = new char16_t[kStatusLength + 1]();
        savedStatusText[1] = new char16_t[kStatusLength + 1]();
        status[1] = MakePart("CBasicWindow::cStatus[1]", tagFlag, GuiArea(l, e - f - 2, r, e), statusText[1], 0x48,
                             &FontText26, kStatusFill, kStatusText);
        bottomHeight = static_cast<int16_t>(bottomHeight + 1);
    } else if (keyCount > 0) {
        bottomHeight = static_cast<int16_t>(bottomHeight + 1);
    }
}

GuiPrompt* CBasicWindow::MakePart(const char* tag, uint8_t tagFlag, const GuiArea& area, const char16_t* text,
                                  uint16_t style, const GuiFontPage* font, uint8_t fill, uint8_t ink) {
    // Without memory the part stays absent, as in a layout without it.
    GuiPrompt* part = TaggedNewObject<GuiPrompt>(tag, tagFlag, area, text, static_cast<uint16_t>(0), style);
    if (!part) return nullptr;
    part->SetFont(font);
    part->Colors[0] = fill;
    part->Colors[2] = ink;
    Add(part, false);
    return part;
}

// Notifies first, before the lock is taken and while parts and texts still exist. The parts go
// before the status buffers, whose addresses they were given. The owner is only forgotten, not
// deleted.
CBasicWindow::~CBasicWindow() {
    FireNotification();
    GuiLockGuard lock;
    for (GuiPrompt** parts : {header, softKey, status}) {
        const int count = parts == status ? 2 : 4;
        for (int i = 0; i < count; ++i) DeletePart(this, parts[i]);
    }
    for (int i = 0; i < 2; ++i) {
        delete[] statusText[i];
        delete[] savedStatusText[i];
    }
    owner = nullptr;
}

// --- key hooks -----------------------------------------------------------------

void CBasicWindow::ReturnToLastVisualisation() {
    if (!owner) return;
    auto* event = new evReturnToLastVisualisation;
    // An event the owner did not accept still belongs to this function and is deleted here.
    if (!owner->GenerateEvent(event, RtOSEventGenerationParams())) delete event;
}

void CBasicWindow::OnEscape() { ReturnToLastVisualisation(); }

void CBasicWindow::OnEnter(bool) { ReturnToLastVisualisation(); }

// Arrow keys act on key down, while F1 to F4, Enter and Escape act on release. A result of 0 means
// the message was used up here; what no hook takes goes to the base class, and so does the focus
// message after the keys and texts have been refreshed.
int32_t CBasicWindow::Message(GuiMessage* msg) {
    switch (msg->Type) {
        case GuiMsg::GainFocus:
            RefreshSoftKeys();
            ShowStatusTexts();
            return CGuiDecoratedWindow::Message(msg);
        case GuiMsg::KeyDown:
            return ArrowKeyToHook(*this, msg->Param) ? 0 : CGuiDecoratedWindow::Message(msg);
        case GuiMsg::KeyUp:
            if (msg->Param >= GuiKey::F1 && msg->Param <= GuiKey::F4) {
                // Counts on F1 to F4 having consecutive codes: F3 gives index 2.
                OnSoftKey(static_cast<uint16_t>(msg->Param - GuiKey::F1));
                return 0;
            }
            if (msg->Param == GuiKey::Enter) {
                const int32_t mods = msg->Value();
                OnEnter(mods == 1 || mods == 3);
                return 0;
            }
            if (msg->Param == GuiKey::Escape) {
                OnEscape();
                return 0;
            }
            return CGuiDecoratedWindow::Message(msg);
        case GuiMsg::Wheel:
            WheelToHook(*this, msg->Value());
            return 0;
        default:
            return CGuiDecoratedWindow::Message(msg);
    }
}

// --- header, soft keys and status lines ------------------------------------------

bool CBasicWindow::SetHeader(uint8_t index, uint8_t textColour, uint8_t fillColour, int32_t style, const char16_t* text,
                             const GuiFontPage* font, bool redraw) {
    GuiLockGuard lock;
    if (index > 3 || !header[index]) return false;
    GuiPrompt* field = header[index];
    field->Colors[0] = fillColour;
    field->Colors[2] = textColour;
    // A negative style and a null font or text leave the current setting alone; the colours are
    // replaced in any case.
    if (style >= 0) field->SetStyle(static_cast<uint16_t>(style));
    if (font) field->SetFont(font);
    if (text) field->SetText(text);
    if (redraw) DrawPart(field);
    return true;
}

bool CBasicWindow::SetHeaderText(uint8_t index, const char16_t* text, bool redraw) {
    GuiLockGuard lock;
    if (index > 3 || !header[index]) return false;
    header[index]->SetText(text);
    if (redraw) DrawPart(header[index]);
    return true;
}

// Reads the language on each call, so a changed setting shows when a key is next labelled; without
// a format it is English. The label comes back even for an unavailable code, and blanking it is up
// to the callers. An unknown code gives an empty label.
std::u16string_view CBasicWindow::LabelOf(int32_t code, bool& conditional, bool& available) const {
    conditional = IsConditional(code);
    available = IsAvailable(code);
    for (const Label& label : kLabels) {
        if (label.code != code) continue;
        if (label.textId == 0) return label.text;
        const uint8_t language =
            format ? vt::params::DisplayLanguage(vt::format::Load(format->language)) : vt::params::kEnglish;
        return vt::params::GuiText(language, label.textId);
    }
    return u"";
}

void CBasicWindow::ApplyKey(uint8_t index, std::u16string_view label, bool colours) {
    GuiPrompt* key = softKey[index];
    const size_t n = std::min(label.size(), std::size(labels[index]) - 1);
    // The view need not be terminated and may be too long, so a cut, zero-filled copy is made
    // before the text is set and measured.
    std::fill(std::copy_n(label.begin(), n, labels[index]), std::end(labels[index]), u'\0');
    key->SetText(labels[index]);
    // A label too wide for its key in the header font (an English or German
    // label given wider than the key) is drawn whole in FontText16, centred;
    // FontText24 is wider than FontText26 for every such label.
    const bool fits = CGuiThing::TextWidthOf(labels[index], &FontText26) <= key->Client.Width();
    key->SetFont(fits ? &FontText26 : &FontText16);
    if (colours) {
        key->Colors[0] = keyColours[index].fill;
        key->Colors[2] = keyColours[index].text;
    }
}

bool CBasicWindow::SetSoftKey(uint8_t index, int32_t code, bool setColours, uint8_t textColour, uint8_t fillColour,
                              bool redraw) {
    GuiLockGuard lock;
    if (index > 3) return false;
    // Code and colours are kept even if the key is absent and the result is false.
    codes[index] = code;
    if (setColours) keyColours[index] = {fillColour, textColour};
    if (!softKey[index]) return false;
    bool conditional = false, available = true;
    std::u16string_view label = LabelOf(code, conditional, available);
    // For a conditional code the availability decides the colours, overriding those passed in.
    // Code 1 while sdPresent is false gives a blank key in the unavailable colours, but the code
    // stays stored, so UpdateSoftKeyStates can bring the label back.
    if (conditional) {
        if (available) {
            keyColours[index] = {kFieldFill, kFieldText};
        } else {
            label = u"";
            keyColours[index] = {kUnavailableFill, kUnavailableText};
        }
    }
    ApplyKey(index, label, setColours || conditional);
    if (redraw) DrawPart(softKey[index]);
    return true;
}

// Has to run after a change of the class flags for a window to show it: the flag setters only
// store the value and repaint no key. Keys with unconditional codes are left alone.
void CBasicWindow::UpdateSoftKeyStates() {
    GuiLockGuard lock;
    for (uint8_t i = 0; i < 4; ++i) {
        if (!softKey[i] || !IsConditional(codes[i])) continue;
        bool conditional = false, available = true;
        const std::u16string_view label = LabelOf(codes[i], conditional, available);
        keyColours[i] = available ? KeyColours{kFieldFill, kFieldText} : KeyColours{kUnavailableFill, kUnavailableText};
        ApplyKey(i, available ? label : std::u16string_view(), true);
        DrawPart(softKey[i]);
    }
}

// Restores the saved keys if SaveSoftKeys has run, otherwise reapplies the current ones.
// SetSoftKey takes the GUI lock again, so the lock has to be one that the same thread can nest.
void CBasicWindow::RefreshSoftKeys() {
    GuiLockGuard lock;
    for (uint8_t i = 0; i < 4; ++i) {
        const int32_t code = softKeysSaved ? savedCodes[i] : codes[i];
        const KeyColours colours = softKeysSaved ? savedColours[i] : keyColours[i];
        SetSoftKey(i, code, true, colours.text, colours.fill, true);
    }
}

void CBasicWindow::SaveSoftKeys() {
    GuiLockGuard lock;
    softKeysSaved = 1;
    for (int i = 0; i < 4; ++i) {
        savedCodes[i] = codes[i];
        savedColours[i] = keyColours[i];
    }
}

void CBasicWindow::SaveStatusTexts() {
    GuiLockGuard lock;
    statusTextsSaved = 1;
    for (int i = 0; i < 2; ++i)
        if (statusText[i]) CopyText(savedStatusText[i], kStatusLength + 1, statusText[i]);
}

bool CBasicWindow::SetStatusText(uint8_t index, const char16_t* text, bool alsoSave, bool redraw) {
    GuiLockGuard lock;
    if (index > 1 || !status[index] || !statusText[index]) return false;
    // The saved text may be the source: copy through a scratch buffer.
    char16_t copy[kStatusLength + 1];
    CopyText(copy, std::size(copy), text);
    CopyText(statusText[index], kStatusLength + 1, copy);
    // Keeps the saved copy in step, so that a later ShowStatusTexts does not bring an older text
    // back.
    if (alsoSave) CopyText(savedStatusText[index], kStatusLength + 1, copy);
    status[index]->SetText(statusText[index]);
    if (redraw) DrawPart(status[index]);
    return true;
}

bool CBasicWindow::SetStatusColors(uint8_t index, uint8_t textColour, uint8_t fillColour, bool redraw) {
    GuiLockGuard lock;
    if (index > 1 || !status[index]) return false;
    status[index]->Colors[0] = fillColour;
    status[index]->Colors[2] = textColour;
    if (redraw) DrawPart(status[index]);
    return true;
}

void CBasicWindow::ShowStatusTexts() {
    GuiLockGuard lock;
    for (uint8_t i = 0; i < 2; ++i) {
        const char16_t* text = statusTextsSaved ? savedStatusText[i] : statusText[i];
        SetStatusText(i, text ? text : u"", false, true);
    }
}

void CBasicWindow::SetUpdateInterval(uint32_t milliseconds) {
    // Rounds up to whole periods: with an updatePeriod of 100, 250 ms becomes 3 ticks, and 0 is
    // raised to 1 by the clamp. The sum is 64 bits wide so that a large interval cannot wrap.
    const uint64_t ticks = (static_cast<uint64_t>(milliseconds) + updatePeriod - 1) / updatePeriod;
    ticksPerInterval = static_cast<uint32_t>(std::clamp<uint64_t>(ticks, 1, UINT32_MAX));
}

void CBasicWindow::RedrawIf(int32_t, bool redraw) {
    if (!redraw || !ToolkitRuns()) return;
    GuiLockGuard lock;
    Invalidate(Full);
    Draw();
}

// --- class data ------------------------------------------------------------------

void CBasicWindow::SetUserLine(const char16_t* id, const char16_t* userName) {
    GuiLockGuard lock;
    // A null or empty id means nobody is logged in: both texts are emptied, logout is off and
    // login depends on user management being active.
    if (!id || !id[0]) {
        userIdText[0] = u'\0';
        userNameText[0] = u'\0';
        logoutAllowed = false;
        loginAllowed = userManagementActive.load();
    } else {
        char16_t idText[kIdUnits] = u"ID: ";
        // The prefix takes four of the twelve usable characters, so an id of 1234567890 is shown
        // as ID: 12345678.
        CopyText(idText + 4, kIdUnits - 4, id);
        CopyText(userIdText, kIdUnits, idText);
        CopyText(userNameText, kNameUnits, userName);
        logoutAllowed = true;
        loginAllowed = true;
    }
    // Loaded once, so the test and the call use the same pointer. With management inactive or no
    // link, text input is allowed; otherwise right 2 of the current user decides.
    IUserManagement* link = userManagement.load();
    textInputAllowed = userManagementActive.load() && link ? link->CurrentUserHasRight(2) : true;
}

void CBasicWindow::SetUserLine(const char* id, const char* userName) {
    char16_t wideId[kIdUnits] = {};
    char16_t wideName[kNameUnits] = {};
    WidenText(wideId, kIdUnits, id);
    WidenText(wideName, kNameUnits, userName);
    SetUserLine(id ? wideId : nullptr, wideName);
}

// Differs from SetUserLine with an empty id: with active management and a link, text input is off
// and login needs an existing administrator; otherwise text input is free and login is off.
void CBasicWindow::ClearUserLine() {
    GuiLockGuard lock;
    userIdText[0] = u'\0';
    userNameText[0] = u'\0';
    IUserManagement* link = userManagement.load();
    if (userManagementActive.load() && link) {
        textInputAllowed = false;
        loginAllowed = link->HasAdministrator();
    } else {
        textInputAllowed = true;
        loginAllowed = false;
    }
    logoutAllowed = false;
}

void CBasicWindow::SetSymbolText(const char16_t* text) {
    GuiLockGuard lock;
    CopyText(symbolText, kSymbolUnits, text);
}

void CBasicWindow::SetMediumFill(uint8_t index, int32_t value) {
    if (index < 3) mediumFill[index].store(value);
}

int32_t CBasicWindow::GetMediumFill(uint8_t index) { return index < 3 ? mediumFill[index].load() : -1; }

void CBasicWindow::SetUserManagement(IUserManagement* link) { userManagement.store(link); }
// Only stores the flag. The login and text input flags follow it at the next SetUserLine or
// ClearUserLine.
void CBasicWindow::SetUserManagementActive(bool flag) { userManagementActive.store(flag); }
bool CBasicWindow::IsUserManagementActive() { return userManagementActive.load(); }
void CBasicWindow::SetSDPresent(bool flag) { sdPresent.store(flag); }
bool CBasicWindow::IsSDPresent() { return sdPresent.load(); }
void CBasicWindow::SetUSBPresent(bool flag) { usbPresent.store(flag); }
bool CBasicWindow::IsUSBPresent() { return usbPresent.load(); }
void CBasicWindow::SetLoginAllowed(bool flag) { loginAllowed.store(flag); }
bool CBasicWindow::IsLoginAllowed() { return loginAllowed.load(); }
bool CBasicWindow::IsLogoutAllowed() { return logoutAllowed.load(); }
bool CBasicWindow::IsTextInputAllowed() { return textInputAllowed.load(); }
// The three text getters hand out the shared buffers, not copies, so a reader has to hold the GUI
// lock while it uses the text.
const char16_t* CBasicWindow::UserIdText() { return userIdText; }
const char16_t* CBasicWindow::UserNameText() { return userNameText; }
const char16_t* CBasicWindow::SymbolText() { return symbolText; }

void CBasicWindow::ResetClassData() {
    GuiLockGuard lock;
    userIdText[0] = userNameText[0] = symbolText[0] = u'\0';
    for (auto& fill : mediumFill) fill.store(-1);
    // Text input is off after this until SetUserLine or ClearUserLine works it out again.
    // instanceCounter is not reset, so instance numbers go on from where they were.
    loginAllowed = logoutAllowed = sdPresent = usbPresent = textInputAllowed = userManagementActive = false;
    userManagement.store(nullptr);
}
