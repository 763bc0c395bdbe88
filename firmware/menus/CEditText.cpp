/*
 * Drives a text field from an on-screen key pad and from a PC keyboard. Relayout builds the field
 * and the keys; Open then loads a parameter's text and its mask, which sets the length limit and
 * the pages on offer. Pad clicks arrive in Message as signals, while keyboard characters first
 * pass IsKeyAllowed; accepted characters from both meet in InsertChar. ValidateValue copies the
 * field into the text member and StoreValue writes that copy, so validation has to run before
 * storing.
 */
#include "firmware/menus/CEditText.hpp"

#include <algorithm>

#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/menus/CEdit.hpp"
#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/menus/CPadKey.hpp"
#include "firmware/screens/CBasicWindow.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "firmware/screens/ScreenKeys.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"

namespace {

// Thirteen keys of 36 and twelve gaps of 8 make 468 + 96 = 564.
constexpr int kWorkWidth = 13 * 36 + 96;
// The field row, four key rows with their gaps and the button row.
constexpr int kWorkHeight = CEditor::kFontHeight + 4 + 4 * 40 + 48;
constexpr int kKeyWidth = 36, kKeyHeight = 32, kColumnStep = 44, kRowStep = 40;
constexpr uint16_t kFieldStyle = 0x8008, kKeyStyle = 0x8000;

// The characters of keys 11 .. 36 on each page; an empty text hides the key.
constexpr const char16_t* kPages[CEditText::kPageCount][CEditText::kPageKeys] = {
    {u"A", u"B", u"C", u"D", u"E", u"F", u"G", u"H", u"I", u"J", u"K", u"L", u"M",
     u"N", u"O", u"P", u"Q", u"R", u"S", u"T", u"U", u"V", u"W", u"X", u"Y", u"Z"},
    {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i", u"j", u"k", u"l", u"m",
     u"n", u"o", u"p", u"q", u"r", u"s", u"t", u"u", u"v", u"w", u"x", u"y", u"z"},
    {u"=", u"+", u"-", u"*", u"/", u"\u00B2", u"\u00B3", u"\u00BC", u"\u00BD", u"\u00BE", u"(", u")", u"[",
     u"]", u"<", u">", u"{", u"}", u"",       u"",       u"",       u"",       u"",       u"",  u"",  u""},
    {u".", u",", u":",      u"?", u"!",      u"\u00B0", u"'", u"\"",     u"`", u"/",      u"\\",     u"^", u"~",
     u"_", u"%", u"\u00B5", u"&", u"\u00A7", u"@",      u"#", u"\u20AC", u"$", u"\u00A3", u"\u00A5", u"",  u""},
    {u"\u00E4", u"\u00F6", u"\u00FC", u"\u00C4", u"\u00D6", u"\u00DC", u"\u00DF", u"\u00E1", u"\u00E0",
     u"\u00E2", u"\u00E9", u"\u00E8", u"\u00EA", u"\u00ED", u"\u00EC", u"\u00EE", u"\u00F3", u"\u00F2",
     u"\u00F4", u"\u00FA", u"\u00F9", u"\u00FB", u"\u00F1", u"\u00B4", u"`",      u""},
    {u"W", u"(", u")", u"/", u"-", u",", u".", u"", u"", u"", u"", u"", u"",
     u"",  u"",  u"",  u"",  u"",  u"",  u"",  u"", u"", u"", u"", u"", u""},
};

// A null label marks a position without a key. From position 37 on the id is the position plus
// 100; the keys below that share one id.
struct KeySpec {
    const char16_t* label;
    uint16_t id;
    uint8_t textColour;
};
// The pad as built; positions 43 and 46 have no key. Keys 11 .. 36 start
// with page 0.
constexpr KeySpec kOtherKeys[] = {
    {u"A\u2025", 137, 0}, {u"a\u2025", 138, 0},      {u"12\u2025", 139, 0},
    {u"@\u2025", 140, 0}, {u"\u00E4\u2025", 141, 0}, {u"Fon", 142, 0},
    {nullptr, 0, 0},      {u"\u2190", 144, 0},       {u"\u2192", 145, 0},
    {nullptr, 0, 0},      {u"\u2190\u2015", 147, 9}, {u"del", 148, 9},
    {u"C", 149, 9},
};
constexpr const char16_t* kDigitLabels[] = {u" ", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"0"};

// Expects a position from 0 to 49 and does not test it; KeyLabel checks the range beforehand and
// BuildKeys loops within it.
KeySpec SpecOf(int position) {
    if (position < CEditText::kFirstPageKey) return {kDigitLabels[position], CEditText::kCharId, 4};
    if (position < CEditText::kFirstSelectKey)
        return {kPages[0][position - CEditText::kFirstPageKey], CEditText::kCharId, 4};
    return kOtherKeys[position - CEditText::kFirstSelectKey];
}

// Cuts blanks and control characters at both ends; a string of nothing else gives an empty result.
// The cast keeps bytes from 0x80 up from comparing as negative where char is signed.
std::string Trimmed(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= 0x20) ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= 0x20) --b;
    return std::string(s.substr(a, b - a));
}

}  // namespace

const char16_t* CEditText::PageText(uint32_t page, int index) {
    if (page >= kPageCount || index < 0 || index >= kPageKeys) return nullptr;
    return kPages[page][index];
}

const char16_t* CEditText::KeyLabel(int position) {
    if (position < 0 || position >= kKeyCount) return nullptr;
    return SpecOf(position).label;
}

CEditText::CEditText(GuiThing* owner, int16_t x, int16_t y, int16_t width, int16_t height, const ModuleFormat* fmt,
                     CBasicWindow* const* keys, uint8_t flag)
    : CEditor(owner, x, y, width, height, fmt, keys, flag) {}

CEditText::~CEditText() {
    GuiLockGuard lock;
    // Inside a destructor this call reaches the version of this class, not an override in a
    // derived dialog, whose own part is already gone by then.
    RemoveChildren(false);
}

// The order matters: Layout sets the work area from which the field and the keys take their
// positions. The steps are virtual, so they must run after construction for the overrides of a
// derived dialog to take effect.
void CEditText::Relayout() {
    GuiLockGuard lock;
    workArea.Bottom = static_cast<int16_t>(workArea.Bottom - 3);
    pageMode = kAllPages;
    Layout();
    BuildFields();
    BuildKeys();
    BuildExtras();
    if (GuiThing* window = OwnerWindow()) window->Center(this);
    // Read after the centring, so that it records the field's final place.
    if (cEdit) fieldArea = cEdit->Full;
}

void CEditText::RemoveChildren(bool keepMenuLink) {
    GuiLockGuard lock;
    // The editor leaves the screen before its parts are deleted, and the base class clears up its
    // own parts last.
    TakeOffScreen();
    DeletePart(this, cEdit);
    for (CButton*& key : cKeys) {
        if (key && key->Parent() != this) key->SetAttached(false);
        DeletePart(this, key);
    }
    CEditor::RemoveChildren(keepMenuLink);
}

void CEditText::Resize(const GuiArea& area) {
    GuiLockGuard lock;
    CEditor::Resize(area);
    workArea.Bottom = static_cast<int16_t>(workArea.Bottom - 3);
}

// Buttons are 168 wide, so OK at 396 ends flush with the work width of 564, and Cancel at 220 ends
// at 388, 8 before OK.
void CEditText::Layout() { LayoutPad(kWorkWidth, 220, 396); }

void CEditText::LayoutPad(int workWidth, int cancelX, int okX) {
    const int width = workWidth + 2 + kShadow + 16;
    const int height = kWorkHeight + 2 + kShadow + kFontHeight + 16;
    // Comes first because it updates the work area from which the button positions below are
    // measured.
    Resize(GuiArea(Full.Left, Full.Top, Full.Left + width - 1, Full.Top + height - 1));
    // The key rows start at 12 past the font height and step by 40, so the fourth ends at 12 + 120
    // + 31 = 163; starting at 176 leaves a gap of 12 before the buttons.
    const int top = workArea.Top + kFontHeight + 176;
    const int left = workArea.Left;
    if (cHelp) cHelp->Resize(GuiArea(left, top, left + 35, top + 31));
    if (cCancel) cCancel->Resize(GuiArea(left + cancelX, top, left + cancelX + 167, top + 31));
    if (cOK) cOK->Resize(GuiArea(left + okX, top, left + okX + 167, top + 31));
}

void CEditText::BuildFields() { BuildField(kMaxText); }

void CEditText::BuildField(int32_t maxLength) {
    const GuiArea area(workArea.Left, workArea.Top, workArea.Right, workArea.Top + kFontHeight + 4);
    cEdit = TaggedNewObject<CEdit>("cEditInt::cEdit", OwnerFlag(), area, u"", static_cast<uint16_t>(0), kFieldStyle,
                                   maxLength, static_cast<uint16_t>(u'*'));
    if (cEdit) {
        cEdit->SetFont(&FontText26);
        // The focus normally sits on a pad key, so the field has to show its caret without holding
        // the focus.
        cEdit->SetCaretAlwaysShown(1);
        Add(cEdit, false);
    }
}

void CEditText::BuildKeys() {
    int x = workArea.Left;
    int y = workArea.Top + kFontHeight + 12;
    for (int i = 0; i < kKeyCount; ++i) {
        const KeySpec spec = SpecOf(i);
        if (spec.label) {
            cKeys[i] =
                TaggedNewObject<CPadKey>("cEditInt::cKeys[i]", OwnerFlag(),
                                         GuiArea(x, y, x + kKeyWidth - 1, y + kKeyHeight - 1), u"", spec.id, kKeyStyle);
            if (CButton* key = cKeys[i]) {
                key->SetFont(&FontText26);
                key->MakeCopy();
                key->SetText(spec.label);
                key->Colors[0] = 7;
                key->Colors[2] = spec.textColour;
                // The font key belongs to other editors of the family.
                if (i != kFontSelectKey) key->ShowIn(this, false);
            }
        }
        // Advances for empty positions too, so 43 and 46 leave gaps and the keys after them keep
        // their columns. The breaks give rows of 11, 13, 13 and 13 positions.
        x += kColumnStep;
        if (i == 10 || i == 23 || i == 36) {
            x = workArea.Left;
            y += kRowStep;
        }
    }
    // Matches the labels just set, which SpecOf takes from page 0 for the character keys.
    currentPage = 0;
}

// Hidden keys stay allocated, so a pointer that is not null does not yet mean that the key is on
// the pad.
bool CEditText::IsShown(int position) const {
    const CButton* key = Key(position);
    return key && key->IsAttached() && key->Parent() == this;
}

void CEditText::HideKey(int position) {
    CButton* key = Key(position);
    if (!key) return;
    if (key->Parent() == this) key->HideFrom(this, false);
    key->SetAttached(false);
}

void CEditText::ShowKey(int position) {
    CButton* key = Key(position);
    if (!key || key->Parent() == this) return;
    key->ShowIn(this, false);
}

bool CEditText::IsCharOnPage(char16_t c, uint32_t page) const {
    if (page >= kPageCount) return false;
    // The test of t[0] keeps character 0 from matching the empty entries that fill up a page.
    return std::any_of(std::begin(kPages[page]), std::end(kPages[page]),
                       [c](const char16_t* t) { return t && t[0] && t[0] == c; });
}

void CEditText::Redraw() {
    Invalidate(Full);
    Draw();
}

void CEditText::SetPage(uint32_t page, bool focus, bool redraw) {
    GuiLockGuard lock;
    // Choosing the current page again, or one that does not exist, changes no key, yet a requested
    // redraw still happens.
    if (page < kPageCount && page != currentPage) {
        currentPage = page;
        for (int i = 0; i < kPageKeys; ++i) {
            const int position = kFirstPageKey + i;
            CButton* key = cKeys[position];
            if (!key) continue;
            const char16_t* label = kPages[page][i];
            // Page 2 has 18 signs, so positions 29 to 36 are hidden there until a page that fills
            // them is chosen.
            if (!label[0]) {
                HideKey(position);
            } else {
                ShowKey(position);
                key->SetText(label);
            }
        }
        // Keys shown again join the focus order by their place on the pad.
        if (IsVisible()) SetDefaultTabOrder();
        // Page 5 has no select key: 37 + 5 would be the font key at 42, so the last page never
        // moves the focus.
        if (focus && page < kPageCount - 1 && IsShown(kFirstSelectKey + static_cast<int>(page)))
            if (GuiPresentationManager* pm = Presentation()) pm->GiveFocus(cKeys[kFirstSelectKey + page]);
    }
    if (redraw && IsVisible()) Redraw();
}

void CEditText::UpdatePageKeys() {
    GuiLockGuard lock;
    if (pageMode == kAllPages) {
        for (int i = kFirstSelectKey; i < kFontSelectKey; ++i) ShowKey(i);
    } else {
        // With a restricted mask the page keys disappear, so the pad itself offers no way to
        // another page.
        for (int i = kFirstSelectKey; i < kFontSelectKey; ++i) HideKey(i);
    }
    HideKey(kFontSelectKey);
    // Chosen again after the hiding, since the focus may have been on a key that is now gone.
    FocusDefault();
    if (IsVisible()) Redraw();
}

void CEditText::Open(const Record* r, uint16_t inst, const char16_t* newTitle, bool redraw) {
    GuiLockGuard lock;
    parameter = r;
    instance = inst;
    cursor = 0;
    // Differs from 0 and 5, the pages asked for below, so SetPage relabels the keys even when the
    // last use ended on the same page. With an equal value it would skip them.
    currentPage = 1;
    // Stays as the shown text when there is no record or no link to the menu functions.
    text = u"0";
    mask.clear();
    if (CMenuFkts* fkts = GetItsCMenuFkts(); fkts && r) {
        char16_t shown[CMenuFkts::kInterfaceTextCapacity] = {};
        fkts->FormatValue(r, inst, 1, shown);
        text = shown;
        while (!text.empty() && text.back() == u' ') text.pop_back();
        mask = Trimmed(r->Mask());
    }
    // One character for each mask position, at most 30. Without a record the mask is empty, the
    // limit is 0 and InsertChar adds nothing.
    positions = static_cast<uint16_t>(std::min<std::size_t>(mask.size(), kMaxText));
    if (cEdit) {
        cEdit->SetText(text.c_str());
        cEdit->SetCaretAlwaysShown(1);
    }
    const char first = r && !r->Mask().empty() ? r->Mask()[0] : '\0';
    pageMode = first == 's' ? kSignsOnly : first == 'x' ? kUpperOnly : kAllPages;
    SetPage(pageMode == kSignsOnly ? 5 : 0, false, false);
    // The base class is told not to redraw; the redraw the caller asked for comes at the end, when
    // keys, focus and caret are in place.
    CEditor::Open(r, inst, newTitle, false);
    SetDefaultTabOrder();
    UpdatePageKeys();
    // Puts the caret behind the last character, so typing continues the text. The trailing blanks
    // were cut above, as they would otherwise lie before the caret and use up the length.
    FieldKey(GuiKey::End);
    if (redraw) Redraw();
}

std::u16string CEditText::FieldText() const {
    const char16_t* shown = cEdit ? cEdit->GetShownText() : nullptr;
    return shown ? std::u16string(shown) : std::u16string();
}

void CEditText::FieldKey(uint16_t key) {
    if (!cEdit) return;
    cEdit->HandleKey(key);
    cEdit->Draw();
}

void CEditText::InsertChar(char16_t c) {
    GuiLockGuard lock;
    if (!cEdit) return;
    // Read before the insertion moves the caret. After a capital typed at index 0 page 1 comes up,
    // so the next letter is lower case; a restricted mode keeps its page. The page also changes
    // when a full field drops the character.
    const int32_t before = cEdit->GetCursorIndex();
    if (FieldText().size() < positions) FieldKey(c);
    if (before == 0 && currentPage == 0 && pageMode == kAllPages) SetPage(1, false, true);
}

void CEditText::PageAfterDelete() {
    if (cEdit && cEdit->GetCursorIndex() == 0 && currentPage != 0) SetPage(0, false, true);
}

void CEditText::Backspace() {
    GuiLockGuard lock;
    // At position 0 the field's own Backspace removes nothing either.
    if (!FieldText().empty()) FieldKey(GuiKey::Backspace);
    PageAfterDelete();
}

void CEditText::DeleteChar() {
    GuiLockGuard lock;
    FieldKey(GuiKey::Delete);
    PageAfterDelete();
}

void CEditText::ClearValue() {
    GuiLockGuard lock;
    if (cEdit) {
        cEdit->SetText(u"");
        cEdit->Draw();
    }
    PageAfterDelete();
}

void CEditText::CursorLeft(bool redraw) {
    GuiLockGuard lock;
    FieldKey(GuiKey::Left);
    if (redraw && IsVisible()) Redraw();
}

void CEditText::CursorRight(bool redraw) {
    GuiLockGuard lock;
    FieldKey(GuiKey::Right);
    if (redraw && IsVisible()) Redraw();
}

bool CEditText::IsKeyAllowed(uint16_t c) {
    // Characters above 255 are refused here, so the euro sign, 0x20AC on page 3, can be entered
    // only with its pad key.
    if (c < 30 || c > 255) return false;
    const auto ch = static_cast<char16_t>(c);
    // Digits and the blank pass with any mask, even an empty one; the rest depends on the first
    // mask character. With 'x', B passes and b does not.
    bool allowed = (c >= u'0' && c <= u'9') || c == u' ';
    if (!allowed) {
        switch (mask.empty() ? '\0' : mask[0]) {
            case 'x':
                allowed = IsCharOnPage(ch, 0);
                break;
            case 's':
                allowed = IsCharOnPage(ch, 5);
                break;
            case 'c':
                for (uint32_t page = 0; page < kPageCount - 1 && !allowed; ++page) allowed = IsCharOnPage(ch, page);
                break;
            default:
                break;
        }
    }
    if (allowed) InsertChar(ch);
    // Tells whether the mask accepts the character, not whether it went in: with a full field
    // InsertChar drops it, and the key still counts as handled.
    return allowed;
}

void CEditText::OnSoftKey(int16_t key) { ClickSoftKey(key, cKeys[kLeftKey], cKeys[kRightKey]); }

void CEditText::ClickSoftKey(int16_t key, CButton* left, CButton* right) {
    CButton* const buttons[] = {cCancel, left, right, cOK};
    if (key < 0 || key > 3 || buttons[key] == nullptr) return;
    // Raises the button's own signal, so a soft key takes the same path as a click on that button.
    buttons[key]->CheckSendSignal(4);
}

void CEditText::OnWheel(int32_t step) { MoveFocusAmong(cKeys, kKeyCount, step); }

void CEditText::MoveFocusAmong(CButton* const* keys, int count, int32_t step) {
    GuiPresentationManager* pm = Presentation();
    const int32_t steps = WheelSteps(step);
    if (!pm || steps == 0) return;
    // The ring has room for kKeyCount keys and three buttons; the clamp keeps a caller's count
    // within it.
    count = std::clamp(count, 0, kKeyCount);
    GuiThing* ring[kKeyCount + 3] = {};
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (CButton* key = keys[i]; key && key->IsAttached() && key->Parent() == this && key->IsEnabled())
            ring[n++] = key;
    for (CButton* button : {cHelp, cCancel, cOK})
        if (button && button->Parent() == this) ring[n++] = button;
    if (n == 0) return;
    const auto at = std::find(ring, ring + n, pm->GetInputThing()) - ring;
    const int from = at < n ? static_cast<int>(at) : n - 1;  // from OK when the focus is elsewhere
    // With 50 entries, three steps on from 49 give 52 % 50 = 2, and one step back from 0 gives (-1
    // + 50) % 50 = 49.
    const int to = ((from + steps) % n + n) % n;
    if (ring[to] != pm->GetInputThing()) pm->GiveFocus(ring[to]);
}

void CEditText::SetSoftKeys() { SetCursorSoftKeys(); }

bool CEditText::ValidateValue() {
    // Copied before the handler answers, so after a refusal the member already holds the refused
    // input.
    text = FieldText();
    return AskHandler(text.c_str());
}

void CEditText::StoreValue() {
    CMenuFkts* fkts = GetItsCMenuFkts();
    if (!fkts || !parameter) return;
    // Counts the mask positions that take a character and passes over other signs: "xx-99" gives
    // 4. The substr below cuts a longer text to that length and accepts a shorter or empty one.
    const auto n = static_cast<uint16_t>(std::count_if(
        mask.begin(), mask.end(), [](char m) { return m == 'c' || m == 's' || m == 'x' || m == 'v' || m == '9'; }));
    fkts->SetText(parameter, instance, std::u16string_view(text).substr(0, n), n);
}

int32_t CEditText::Message(GuiMessage* msg) {
    GuiLockGuard lock;
    const uint16_t type = msg->Type;
    if (type == GuiMsg::Signal(kCharId, 4)) {
        // Only a key on the pad counts: a click queued before its page
        // changed it away is dropped.
        const auto found = std::find(std::begin(cKeys), std::end(cKeys), msg->Source);
        if (found == std::end(cKeys)) return 0;
        const CButton* key = *found;
        // IsShown runs first and also rejects a null entry of cKeys, so key is not dereferenced
        // before it is known to exist. The label on the key at this moment decides the character.
        if (IsShown(static_cast<int>(found - std::begin(cKeys))) && key->GetText() && key->GetText()[0])
            InsertChar(key->GetText()[0]);
        return 0;
    }
    for (uint32_t page = 0; page < kPageCount - 1; ++page)
        if (type == GuiMsg::Signal(static_cast<uint16_t>(kFirstPageId + page), 4)) {
            // A click on a hidden page key is swallowed, so it cannot leave the page of a
            // restricted mode.
            if (IsShown(kFirstSelectKey + static_cast<int>(page))) SetPage(page, true, true);
            return 0;
        }
    switch (type) {
        case GuiMsg::Signal(kLeftId, 4):
            CursorLeft(true);
            return 0;
        case GuiMsg::Signal(kRightId, 4):
            CursorRight(true);
            return 0;
        case GuiMsg::Signal(kBackId, 4):
            Backspace();
            return 0;
        case GuiMsg::Signal(kDelId, 4):
            DeleteChar();
            return 0;
        case GuiMsg::Signal(kClearId, 4):
            ClearValue();
            return 0;
        case GuiMsg::KeyDown:
            break;
        default:
            return CEditor::Message(msg);
    }
    switch (msg->Param) {
        case GuiKey::Backspace:
            // Editing keys of the keyboard press their pad key instead of acting directly, so both
            // ways share one path. Space does this through key 0, whose label is a blank.
            if (cKeys[kBackKey]) cKeys[kBackKey]->CheckSendSignal(4);
            return 0;
        case GuiKey::Space:
            if (cKeys[0]) cKeys[0]->CheckSendSignal(4);
            return 0;
        case GuiKey::Delete:
            if (cKeys[kDelKey]) cKeys[kDelKey]->CheckSendSignal(4);
            return 0;
        default:
            // An accepted character ends here; whatever the mask refuses goes on to the base
            // editor.
            if (IsKeyAllowed(msg->Param)) return 0;
            return CEditor::Message(msg);
    }
}
