/*
 * Supplies the start, accept and close steps of the menu that composes a channel reference, and
 * the descriptor it is built from. The editor sets a reference kind and starts the menu, which
 * resets the module's record to match; the menu engine then edits that record. Accepting makes the
 * editor build its text from the same record, so the record is the shared state between the two
 * and is accessed here under the setup lock.
 */
#include "firmware/menus/CEditMathEditors.hpp"

#include "firmware/menus/CEditMath.hpp"
#include "firmware/parameters/MathEditor.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"

namespace {

namespace params = vt::params;

constexpr std::int16_t kScreenWidth = 800, kScreenHeight = 480;
constexpr std::uint16_t kFrameStyle = 0x10;
constexpr std::uint16_t kLineCount = 6, kChoiceLineCount = 4, kSetupTitle = 3, kCompareLength = 11;
constexpr std::int16_t kSoftKeyWidth = 115;

// Channel kinds of the record: 0 analog, 1 digital, 2 math; signal types:
// 0 instantaneous value, 1 state.
constexpr std::uint32_t kAnalog = 0, kDigital = 1, kMath = 2, kInstantaneous = 0, kState = 1;

}  // namespace

CEditMathEditors::CEditMathEditors(const TMenuLayout* layout, const char* name, std::uint8_t tagFlag, RtThread* thread)
    : CMenu(layout, name, tagFlag, thread) {}

// Clears the editor's pointer to this menu as well, so it is not left dangling.
CEditMathEditors::~CEditMathEditors() {
    GuiLockGuard lock;
    CleanUpRelations();
}

// Fills the descriptor from scratch. The values pointer refers to the live module record, not to a
// copy, and is null when the module has no state; the editor then creates no menu.
void CEditMathEditors::GetLayout(TMenuLayout& layout, const params::ModuleFormat* format,
                                 CBasicWindow* const* softKeyWindow) {
    layout = TMenuLayout{};
    params::ModuleState* state = params::StateOf(params::MathEditorModule());
    const auto fontHeight = static_cast<std::int16_t>(FontText26.Height);
    // (800 - 500) / 2 puts the left edge at 150. The same margin of font height plus 4 is kept
    // above and below, with 26 more taken off the height.
    layout.x = (kScreenWidth - kWidth) / 2;
    layout.y = static_cast<std::int16_t>(fontHeight + 4);
    layout.width = kWidth;
    layout.height = static_cast<std::int16_t>(kScreenHeight - 2 * (fontHeight + 4) - 26);
    layout.listMargin = 0;
    layout.frameStyle = kFrameStyle;
    layout.values = state != nullptr ? &state->record : nullptr;
    layout.lineCount = kLineCount;
    layout.choiceLineCount = kChoiceLineCount;
    layout.titleTextId = kSetupTitle;
    layout.compareLength = kCompareLength;
    layout.accessControl = 0;
    layout.nodeMarker = 0;
    layout.idInHeader = 0;
    layout.fitToContent = 1;
    layout.changedColour = 0;
    layout.entryMessageId = -1;
    layout.leaveQuestionId = -1;
    layout.endLine = 0;
    layout.windowLayout.headerCount = 0;
    layout.windowLayout.clockIndex = -1;
    layout.windowLayout.userIndex = -1;
    layout.windowLayout.statusField = 0;
    layout.windowLayout.softKeyCount = 0;
    layout.windowLayout.softKeyWidth = kSoftKeyWidth;
    layout.windowLayout.rightStatusLine = 0;
    layout.windowLayout.bottomStatusLine = 0;
    layout.windowLayout.format = format;
    layout.softKeyWindow = softKeyWindow;
}

// Counterpart of the editor's link method. Storing the new partner before calling it lets the call
// back stop at the first test instead of recursing.
void CEditMathEditors::ReplaceItsCEditMath(CEditMath* editor) {
    if (itsCEditMath == editor) return;
    CEditMath* old = itsCEditMath;
    itsCEditMath = editor;
    if (old && old->GetItsCEditMathEditors() == this) old->StoreItsCEditMathEditors(nullptr);
    if (editor && editor->GetItsCEditMathEditors() != this) editor->LinkItsCEditMathEditors(this);
}

// Each start begins from fixed values, so the previous choice is not carried over: the three
// numbers become 1, kind 28 selects digital with state, 29 math, and the others, such as 30,
// analog with the instantaneous value.
void CEditMathEditors::OnStart() {
    auto setup = params::LockSetup();
    params::ModuleState* state = params::StateOf(params::MathEditorModule());
    if (state == nullptr) return;
    params::ValueRecord& record = state->record;
    for (const char* number : {"ME_CHNO", "ME_CHNOFRM", "ME_CHNOTO"}) params::WriteValue(record, number, 0, 1);
    std::uint32_t kind = kAnalog, type = kInstantaneous;
    if (referenceKind == 28) {
        kind = kDigital;
        type = kState;
    } else if (referenceKind == 29) {
        kind = kMath;
    }
    params::WriteValue(record, "ME_CHKIND", 0, kind);
    params::WriteValue(record, "ME_CHTYP", 0, type);
}

// The reference is inserted while the menu is still on screen; closing comes second because it
// hands the focus back to the editor. The menu closes even if there was no text to insert.
void CEditMathEditors::OnAccept() {
    GuiLockGuard lock;
    if (itsCEditMath) itsCEditMath->InsertChannelReference();
    OnClose();
}

// Removal leaves the editor's remembered focus untouched, so its GainFocus branch can return to
// the key that opened the menu. A call when the menu is not on screen does nothing.
void CEditMathEditors::OnClose() {
    GuiLockGuard lock;
    // The editor under the menu takes the focus back once the menu is gone.
    if (GuiPresentationManager* pm = Presentation(); pm && Parent() == pm) pm->Remove(this, true);
}
