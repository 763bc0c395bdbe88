/*
 * Runs the on-screen editor in which a formula is typed, checked and written back to a parameter
 * record. Opening formats the stored value into the text field; button signals and hardware keys
 * then meet in one message handler, which edits at the caret or brings up a companion window.
 * Validation copies the field into the formula member and compiles it, and storing writes that
 * member, so validation has to come first. Where both locks are needed, the GUI lock is taken
 * before the setup lock.
 */
#include "firmware/menus/CEditMath.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "firmware/core/Events.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/measurement/IFormelParser.hpp"
#include "firmware/menus/CEdit.hpp"
#include "firmware/menus/CEditMathEditors.hpp"
#include "firmware/menus/CEditPopup.hpp"
#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/menus/CPadKey.hpp"
#include "firmware/menus/IEditorOwner.hpp"
#include "firmware/parameters/MathEditor.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/screens/CButton.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"

namespace {

// The widest row sets this: 14 keys of 36 with 13 gaps of 8 give 504 + 104 = 608. A wide key spans
// two narrow ones and their gap (2 * 36 + 8 = 80), so seven wide keys also end at 608.
constexpr int kWorkWidth = 14 * 36 + 104;
constexpr int kKeyWidth = 36, kWideKeyWidth = 80, kKeyHeight = 32, kGap = 8, kRowStep = 40, kPadJump = 352;
constexpr uint16_t kKeyStyle = 0x8000;
constexpr uint8_t kKeyFill = 7;
constexpr uint16_t kSyntaxError = 344;

using RowSpec = CEditMath::KeySpec;
// The index is the key's position, and the position constants in the class and the row breaks in
// BuildKeys depend on this order. Character keys share id 10 and insert their label; the others
// are told apart by id. The entry at 38 has no label and leaves a hole before the delete keys.
constexpr RowSpec kRow[CEditMath::kMathKeyCount] = {
    {u" ", 10, 4, nullptr, 0},        {u"1", 10, 4, nullptr, 0},
    {u"2", 10, 4, nullptr, 0},        {u"3", 10, 4, nullptr, 0},
    {u"4", 10, 4, nullptr, 0},        {u"5", 10, 4, nullptr, 0},
    {u"6", 10, 4, nullptr, 0},        {u"7", 10, 4, nullptr, 0},
    {u"8", 10, 4, nullptr, 0},        {u"9", 10, 4, nullptr, 0},
    {u"0", 10, 4, nullptr, 0},        {u",", 10, 4, nullptr, 0},  // the module's decimal sign
    {u";", 10, 4, nullptr, 0},        {u"+", 10, 1, nullptr, 0},
    {u"-", 10, 1, nullptr, 0},        {u"*", 10, 1, nullptr, 0},
    {u"/", 10, 1, nullptr, 0},        {u"(", 10, 1, nullptr, 0},
    {u")", 10, 1, nullptr, 0},        {u"\u03C0", 119, 4, "pi()", 4},
    {u"%", 120, 4, "%", 1},           {u"e\u02E3", 121, 4, "exp()", 4},
    {u"x\u02B8", 122, 4, "^", 1},     {u"ln", 123, 4, "ln()", 3},
    {u"log", 124, 4, "log()", 4},     {u"\u221A", 125, 4, "sqrt()", 5},
    {u"|x|", 126, 4, "abs()", 4},     {u"AI..", 127, 4, nullptr, 0},
    {u"DI..", 128, 4, nullptr, 0},    {u"MI..", 129, 4, nullptr, 0},
    {u"sum..", 130, 4, nullptr, 0},   {u"min..", 131, 4, nullptr, 0},
    {u"max..", 132, 4, nullptr, 0},   {u"avg..", 133, 4, nullptr, 0},
    {u"a | b..", 134, 4, nullptr, 0}, {u"sin..", 135, 4, nullptr, 0},
    {u"\u2190", 136, 0, nullptr, 0},  {u"\u2192", 137, 0, nullptr, 0},
    {nullptr, 0, 0, nullptr, 0},      {u"\u2190\u2015", 139, 9, nullptr, 0},
    {u"del", 140, 9, nullptr, 0},     {u"C", 141, 9, nullptr, 0},
};

// The device text of each error code the parser reports; 21 and codes
// past the table have no text of their own and read as a syntax error.
constexpr uint16_t kErrorTexts[] = {328, 329, 330, 331, 332, 333, 334, 335, 336, 337, 338, 339, 340, 341,
                                    342, 343, 344, 345, 336, 346, 347, 344, 348, 349, 350, 351, 352};

int KeyWidth(int position) {
    return position >= CEditMath::kFirstChannelKey && position <= CEditMath::kTrigonometricKey ? kWideKeyWidth
                                                                                               : kKeyWidth;
}

}  // namespace

const CEditMath::KeySpec& CEditMath::RowKey(int position) {
    static constexpr RowSpec kNone{nullptr, 0, 0, nullptr, 0};
    return position >= 0 && position < kMathKeyCount ? kRow[position] : kNone;
}

// Code 0 gives 328 and code 26, the last in the table, gives 352; code 27 already falls back to
// 344.
uint16_t CEditMath::ErrorTextId(uint16_t error) {
    return error < std::size(kErrorTexts) ? kErrorTexts[error] : kSyntaxError;
}

CEditMath::CEditMath(GuiThing* owner, int16_t x, int16_t y, int16_t width, int16_t height, const ModuleFormat* fmt,
                     CBasicWindow* const* keys, uint8_t flag)
    : CEditText(owner, x, y, width, height, fmt, keys, flag) {
    // A format without a separator leaves the comma the label starts with.
    if (fmt && fmt->decimalSeparator) decimalLabel[0] = static_cast<unsigned char>(fmt->decimalSeparator);
}

// A virtual call in a destructor resolves to this class's own RemoveChildren, which releases the
// keys and both companions while the members still exist.
CEditMath::~CEditMath() {
    GuiLockGuard lock;
    RemoveChildren(false);
}

// Keeps the pointers of both sides in step. The own pointer is set before the partner is called,
// so when the partner links back the equality test at the top ends the recursion. This relation is
// separate from cEditMathEditors, the pointer through which the menu is owned and deleted.
void CEditMath::LinkItsCEditMathEditors(CEditMathEditors* menu) {
    if (itsCEditMathEditors == menu) return;
    CEditMathEditors* old = itsCEditMathEditors;
    itsCEditMathEditors = menu;
    if (old && old->GetItsCEditMath() == this) old->StoreItsCEditMath(nullptr);
    if (menu && menu->GetItsCEditMath() != this) menu->ReplaceItsCEditMath(this);
}

void CEditMath::LinkItsCEditPopup(CEditPopup* popup) {
    if (itsCEditPopup == popup) return;
    CEditPopup* old = itsCEditPopup;
    itsCEditPopup = popup;
    if (old && old->GetItsCEditMath() == this) old->StoreItsCEditMath(nullptr);
    if (popup && popup->GetItsCEditMath() != this) popup->LinkItsCEditMath(this);
}

// Builds the window from the outside in: the work area must be laid out before fields and keys
// take their coordinates from it. BuildKeys overwrites the key slots without releasing them, so a
// second run needs RemoveChildren first; the companions are kept if they exist.
void CEditMath::Relayout() {
    GuiLockGuard lock;
    workArea.Bottom = static_cast<int16_t>(workArea.Bottom - 3);
    Layout();
    BuildFields();
    BuildKeys();
    BuildExtras();
    if (GuiThing* window = OwnerWindow()) window->Center(this);
    CreatePopup();
    CreateSettingsMenu();
    if (cEdit) fieldArea = cEdit->Full;
}

void CEditMath::CreatePopup() {
    if (cEditPopup) return;
    cEditPopup =
        TaggedNewObject<CEditPopup>("cEditMath::cEditPopup", OwnerFlag(), static_cast<GuiThing*>(this),
                                    static_cast<int16_t>(0), static_cast<int16_t>(0), static_cast<int16_t>(300),
                                    static_cast<int16_t>(50), Format(), SoftKeyVariable(), OwnerFlag());
    LinkItsCEditPopup(cEditPopup);
}

void CEditMath::CreateSettingsMenu() {
    if (cEditMathEditors) return;
    TMenuLayout layout;
    CEditMathEditors::GetLayout(layout, Format(), SoftKeyVariable());
    // Without a module record there is nothing for the menu to show. The pointer stays null, and
    // OpenSettings then ignores the reference kinds.
    if (!layout.values) return;
    cEditMathEditors = TaggedNewObject<CEditMathEditors>("cEditMathEditors", OwnerFlag(), &layout, "cEditMathEditors",
                                                         OwnerFlag(), static_cast<RtThread*>(nullptr));
    if (!cEditMathEditors) return;
    cEditMathEditors->SetColors(195, 0, 12, 15, 4, 15, 28);
    cEditMathEditors->StartBehaviour();
    LinkItsCEditMathEditors(cEditMathEditors);
}

// Each companion's owning pointer is cleared before the object is unlinked and deleted, so
// ShownCompanion cannot hand out a window that is being torn down. Unlinking first also leaves the
// menu's destructor no relation to undo.
void CEditMath::RemoveChildren(bool keepMenuLink) {
    GuiLockGuard lock;
    TakeOffScreen();
    for (CButton*& key : cMathEditKeys) {
        if (key && key->Parent() != this) key->SetAttached(false);
        DeletePart(this, key);
    }
    if (CEditMathEditors* menu = cEditMathEditors) {
        cEditMathEditors = nullptr;
        if (GuiPresentationManager* pm = Presentation(); pm && menu->Parent() == pm) pm->Remove(menu, false);
        LinkItsCEditMathEditors(nullptr);
        delete menu;
    }
    if (CEditPopup* popup = cEditPopup) {
        cEditPopup = nullptr;
        LinkItsCEditPopup(nullptr);
        delete popup;
    }
    popupShown = 0;
    companionFocus = nullptr;
    // The menu link is settled here, which is why the base class is called with true whatever the
    // caller passed.
    if (!keepMenuLink && GetItsCMenu()) GetItsCMenu()->ForgetEditor(this);
    CEditText::RemoveChildren(true);
}

void CEditMath::Layout() { LayoutPad(kWorkWidth, 264, 440); }

void CEditMath::BuildFields() { BuildField(kMaxFormula); }

// Places the keys from left to right in four rows, 40 apart: 0 to 12, 13 to 26, 27 to 33 and 34 to
// 41. Areas include their last pixel, so a key 36 wide at x covers x to x + 35.
void CEditMath::BuildKeys() {
    int x = workArea.Left;
    int y = workArea.Top + kFontHeight + 12;
    for (int i = 0; i < kMathKeyCount; ++i) {
        const RowSpec& spec = kRow[i];
        const int width = KeyWidth(i);
        if (spec.label) {
            cMathEditKeys[i] =
                TaggedNewObject<CPadKey>("cEditMath::cMathEditKeys[i]", OwnerFlag(),
                                         GuiArea(x, y, x + width - 1, y + kKeyHeight - 1), u"", spec.id, kKeyStyle);
            if (CButton* key = cMathEditKeys[i]) {
                key->SetFont(&FontSymbol26);
                key->MakeCopy();
                // The decimal key shows the module's sign, and since Message inserts the first
                // character of the label, this text also decides what the key types.
                key->SetText(i == kDecimalKey ? decimalLabel : spec.label);
                key->Colors[0] = kKeyFill;
                key->Colors[2] = spec.textColour;
                key->ShowIn(this, false);
            }
        }
        // Runs for the unlabelled position too, which is what keeps its place empty.
        x += width + kGap;
        if (i == 12 || i == 26 || i == 33) {
            x = workArea.Left;
            y += kRowStep;
        }
        // Moves the six remaining positions to the right edge: 352 + 6 * 44 - 8 = 608, flush with
        // the rows above.
        if (i == kTrigonometricKey) x = workArea.Left + kPadJump;
    }
}

bool CEditMath::IsMathKeyShown(int position) const {
    const CButton* key = MathKey(position);
    return key && key->IsAttached() && key->Parent() == this;
}

// Loads the record's value into the field, then lets CEditor open the window without drawing, so
// that tab order, caret and focus are set before the single redraw. Without a record or a function
// object the formula starts empty.
void CEditMath::Open(const Record* r, uint16_t inst, const char16_t* newTitle, bool redraw) {
    GuiLockGuard lock;
    parameter = r;
    instance = inst;
    cursor = 0;
    formula.clear();
    companionFocus = nullptr;
    if (const ModuleFormat* fmt = Format(); fmt && fmt->decimalSeparator)
        decimalLabel[0] = static_cast<unsigned char>(fmt->decimalSeparator);
    if (CButton* key = cMathEditKeys[kDecimalKey]) key->SetText(decimalLabel);
    if (CMenuFkts* fkts = GetItsCMenuFkts(); fkts && r) {
        char16_t shown[CMenuFkts::kInterfaceTextCapacity] = {};
        {
            // The setup lock covers just the formatting; trimming and field updates work on the
            // local copy.
            auto setup = vt::params::LockSetup();
            fkts->FormatValue(r, inst, 1, shown);
        }
        std::u16string_view text(shown);
        while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
        while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
        formula = text.substr(0, kMaxFormula);
    }
    positions = kMaxFormula;
    if (cEdit) {
        cEdit->SetText(formula.c_str());
        cEdit->SetCaretAlwaysShown(1);
    }
    CEditor::Open(r, inst, newTitle, false);
    SetDefaultTabOrder();
    FieldKey(GuiKey::End);
    FocusDefault();
    if (redraw) Redraw();
}

// A character is accepted up to a length of 199, so single keys can fill the field to exactly 200.
void CEditMath::InsertChar(char16_t c) {
    GuiLockGuard lock;
    if (!cEdit || FieldText().size() >= kMaxFormula) return;
    FieldKey(c);
}

void CEditMath::InsertText(const char* text, uint32_t offset) {
    GuiLockGuard lock;
    if (!cEdit || !text) return;
    const std::size_t n = std::strlen(text);
    // Stricter than InsertChar: "sqrt()" has 6 characters and fits behind 193 (total 199) but is
    // refused behind 194. Checking the whole length first keeps a call from being inserted in
    // part.
    if (FieldText().size() + n >= kMaxFormula) return;
    for (std::size_t i = 0; i < n; ++i) InsertChar(static_cast<unsigned char>(text[i]));
    // Steps back from the end of the inserted text: "sqrt()" with offset 5 takes one step and
    // lands between the brackets, "pi()" with offset 4 takes none. An offset beyond the text
    // counts as its end.
    for (std::size_t i = std::min<std::size_t>(offset, n); i < n; ++i) cEdit->HandleKey(GuiKey::Left);
    if (IsVisible()) Redraw();
}

// Called by the settings menu when its choice is accepted. The text is composed under the setup
// lock, which is released before the field is touched; an empty result leaves the formula as it
// is.
void CEditMath::InsertChannelReference() {
    GuiLockGuard lock;
    std::string text;
    {
        auto setup = vt::params::LockSetup();
        // Another formula editor may have published its kind meanwhile.
        vt::params::SetMathEditorKind(static_cast<std::uint16_t>(referenceKind));
        text = vt::params::BuildMathElement();
    }
    if (!text.empty()) InsertText(text.c_str(), static_cast<uint32_t>(text.size()));
}

// The pop-up needs both its flag and its place on screen to count, and is looked at before the
// menu.
GuiThing* CEditMath::ShownCompanion() const {
    GuiPresentationManager* pm = Presentation();
    if (!pm) return nullptr;
    if (popupShown && cEditPopup && cEditPopup->Parent() == pm) return cEditPopup;
    if (cEditMathEditors && cEditMathEditors->Parent() == pm) return cEditMathEditors;
    return nullptr;
}

void CEditMath::OpenSettings(uint32_t kind) {
    GuiLockGuard lock;
    GuiPresentationManager* pm = Presentation();
    // One companion at a time: a second request is dropped while the first is on screen, which
    // also protects the remembered focus from being overwritten.
    if (!parameter || !pm || !IsOpen() || ShownCompanion()) return;
    if (kind >= kFirstReference && kind <= kLastReference) {
        if (!cEditMathEditors) return;
        referenceKind = kind;
        {
            auto setup = vt::params::LockSetup();
            vt::params::SetMathEditorKind(static_cast<std::uint16_t>(kind));
        }
        companionFocus = pm->GetInputThing();
        // The kind must be set before the start event is generated, because the menu's OnStart
        // derives its starting values from it.
        cEditMathEditors->SetKind(kind);
        cEditMathEditors->SetAccessLevel(0);
        auto* start = new evMenuStart(nullptr);
        // An event the menu does not take still belongs to this method and has to be freed here.
        if (!cEditMathEditors->GenerateDefaultEvent(start)) delete start;
        pm->Add(cEditMathEditors, true);
        pm->GiveFocus(cEditMathEditors);
    } else if (kind == CEditPopup::kLogicalKind || kind == CEditPopup::kTrigonometricKind) {
        if (!cEditPopup) return;
        companionFocus = pm->GetInputThing();
        cEditPopup->Open(kind);
    }
}

// The remembered focus is dropped first; otherwise a GainFocus caused by removing a companion
// would send the focus back to a key of an editor that is closing.
void CEditMath::CloseCompanions() {
    companionFocus = nullptr;
    if (cEditPopup) cEditPopup->Close();
    if (CEditMathEditors* menu = cEditMathEditors) {
        if (GuiPresentationManager* pm = Presentation(); pm && menu->Parent() == pm) pm->Remove(menu, false);
        // Whatever the menu has open goes with it, on the menu's own thread.
        if (menu->GetState() != CMenu::State::Closed) {
            auto* reset = new evResetMenu;
            if (!menu->GenerateDefaultEvent(reset)) delete reset;
        }
    }
}

void CEditMath::Close() {
    GuiLockGuard lock;
    CloseCompanions();
    CEditText::Close();
}

void CEditMath::CloseQuietly() {
    GuiLockGuard lock;
    CloseCompanions();
    CEditText::CloseQuietly();
}

void CEditMath::DetachFromToolkit() {
    GuiLockGuard lock;
    if (cEditPopup && cEditPopup->Parent()) cEditPopup->Parent()->Remove(cEditPopup, false);
    if (cEditMathEditors) cEditMathEditors->DetachFromToolkit();
    CEditText::DetachFromToolkit();
}

// Moves the caret by simulated arrow keys until it reaches the position, capped at the text
// length. From 10 to 3 takes seven Left keys and an eighth pass that finds it there. The guard
// ends the loop even if the field does not follow the keys.
void CEditMath::MoveCaretTo(std::size_t position) {
    if (!cEdit) return;
    const std::size_t length = FieldText().size();
    position = std::min(position, length);
    for (std::size_t guard = 0; guard <= length; ++guard) {
        const auto at = static_cast<std::size_t>(std::max<int32_t>(cEdit->GetCursorIndex(), 0));
        if (at == position) break;
        cEdit->HandleKey(at > position ? GuiKey::Left : GuiKey::Right);
    }
}

// Takes the field's text as the new formula and reports whether it compiles; without a parser any
// text is accepted. The compiled code is released in both cases, since just the verdict is wanted
// here.
bool CEditMath::ValidateValue() {
    formula = FieldText().substr(0, kMaxFormula);
    IFormelParser* parser = itsIFormelParser;
    if (!parser) return true;
    // One byte per character, taken from the low half, keeps the indices equal, so the parser's
    // error position can be used directly as a caret position.
    std::string narrow(formula.size(), '\0');
    std::transform(formula.begin(), formula.end(), narrow.begin(),
                   [](char16_t c) { return static_cast<char>(c & 0xFF); });
    parser->SaveConstants();
    std::uint16_t size = 0;
    std::int16_t errorAt = -1;
    TFormulaCode code = parser->Compile(narrow.c_str(), "", size, errorAt);
    // A size still at 0 after the compile is the sign of failure; the error code is fetched before
    // the code is released and the constants are restored.
    const bool accepted = size != 0;
    if (!accepted) {
        const std::uint16_t error = parser->GetError();
        ShowInvalidMessage(0, ErrorTextId(error));
        MoveCaretTo(errorAt < 0 ? 0 : static_cast<std::size_t>(errorAt));
        if (IsVisible()) Redraw();
    }
    parser->Release(code);
    parser->RestoreConstants();
    return accepted;
}

// Writes the formula member, not the field, so edits made after the last ValidateValue are not
// included.
void CEditMath::StoreValue() {
    CMenuFkts* fkts = GetItsCMenuFkts();
    if (!fkts || !parameter) return;
    auto setup = vt::params::LockSetup();
    fkts->SetLongText(parameter, instance, std::u16string_view(formula).substr(0, kMaxFormula), kMaxFormula);
}

// More than a test: it inserts the character as well. True means the key was consumed, even if the
// field was full and InsertChar dropped it.
bool CEditMath::IsKeyAllowed(uint16_t c) {
    if (c < 30 || c > 255) return false;
    InsertChar(static_cast<char16_t>(c));
    return true;
}

void CEditMath::Backspace() {
    GuiLockGuard lock;
    if (!FieldText().empty()) FieldKey(GuiKey::Backspace);
}

void CEditMath::DeleteChar() {
    GuiLockGuard lock;
    FieldKey(GuiKey::Delete);
}

void CEditMath::OnSoftKey(int16_t key) { ClickSoftKey(key, cMathEditKeys[kLeftKey], cMathEditKeys[kRightKey]); }

void CEditMath::OnWheel(int32_t step) { MoveFocusAmong(cMathEditKeys, kMathKeyCount, step); }

// A result of 0 ends the handling here. What is not handled goes straight to CEditor's handler,
// past that of CEditText, because this editor has its own key row.
int32_t CEditMath::Message(GuiMessage* msg) {
    GuiLockGuard lock;
    const uint16_t type = msg->Type;
    // The character keys share one id, so the sender is found by its pointer. A signal from
    // another window or from a key no longer shown inserts nothing.
    if (type == GuiMsg::Signal(kCharId, 4)) {
        const auto found = std::find(std::begin(cMathEditKeys), std::end(cMathEditKeys), msg->Source);
        if (found == std::end(cMathEditKeys)) return 0;
        const CButton* key = *found;
        if (IsMathKeyShown(static_cast<int>(found - std::begin(cMathEditKeys))) && key->GetText() && key->GetText()[0])
            InsertChar(key->GetText()[0]);
        return 0;
    }
    for (int i = 0; i < kMathKeyCount; ++i) {
        const RowSpec& spec = kRow[i];
        if (!spec.text || type != GuiMsg::Signal(spec.id, 4)) continue;
        InsertText(spec.text, spec.offset);
        return 0;
    }
    // Ids and kinds run in parallel: id 130 is 127 + 30 - 27 and opens kind 30.
    for (uint32_t kind = kFirstReference; kind <= kLastReference; ++kind)
        if (type == GuiMsg::Signal(static_cast<uint16_t>(kFirstChannelId + kind - kFirstReference), 4)) {
            OpenSettings(kind);
            return 0;
        }
    switch (type) {
        case GuiMsg::Signal(kLogicalId, 4):
            OpenSettings(CEditPopup::kLogicalKind);
            return 0;
        case GuiMsg::Signal(kTrigonometricId, 4):
            OpenSettings(CEditPopup::kTrigonometricKind);
            return 0;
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
        // With a companion on screen the focus is passed on at once, unless a message box is open.
        // Otherwise the base class handles the message first, so that the remembered key gets the
        // focus last.
        case GuiMsg::GainFocus: {
            if (!IsMessageBoxOpen())
                if (GuiThing* companion = ShownCompanion()) {
                    if (GuiPresentationManager* pm = Presentation()) pm->GiveFocus(companion);
                    return 0;
                }
            const int32_t result = CEditor::Message(msg);
            if (GuiThing* focus = companionFocus) {
                // Cleared before the focus is given away, so that a further GainFocus does not
                // repeat the return.
                companionFocus = nullptr;
                if (GuiPresentationManager* pm = Presentation(); pm && IsAncestorOf(focus)) pm->GiveFocus(focus);
            }
            return result;
        }
        case GuiMsg::KeyDown:
            break;
        default:
            return CEditor::Message(msg);
    }
    // Hardware keys raise the same signal as the button on screen, so both ways end in the signal
    // branches above. A key that was not built is skipped.
    auto press = [](CButton* key) {
        if (key) key->CheckSendSignal(4);
    };
    switch (msg->Param) {
        case GuiKey::Backspace:
            press(cMathEditKeys[kBackKey]);
            return 0;
        case GuiKey::Space:
            press(cMathEditKeys[0]);
            return 0;
        case GuiKey::Delete:
            press(cMathEditKeys[kDelKey]);
            return 0;
        case GuiKey::Shift:
            press(cMathEditKeys[kRightKey]);
            return 0;
        default:
            if (IsKeyAllowed(msg->Param)) return 0;
            return CEditor::Message(msg);
    }
}
