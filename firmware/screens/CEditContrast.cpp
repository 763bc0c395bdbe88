/*
 * Shows the palette as a 16 by 16 grid and, in brightness mode, edits the display's brightness
 * below it. The number field's text is the working value: arrows, wheel and soft keys turn the
 * spin button, which changes that text, and ApplyValue reads it back and hands it to the display.
 * The constructor adds only the OK button to the window; SetMode attaches or detaches the field
 * and its spin button. SetDisplay belongs before SetMode, which reads the current brightness to
 * fill the field.
 */
#include "firmware/screens/CEditContrast.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "firmware/core/FormatFields.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "firmware/screens/CButton.hpp"
#include "firmware/screens/CSpinButton.hpp"
#include "firmware/screens/IDisplay_Fkts.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "firmware/screens/ScreenListParts.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPrompt.hpp"

namespace {
constexpr std::uint16_t kOkStyle = 0x8080, kValueStyle = 0x2028, kSpinStyle = 0x1000;
constexpr std::uint8_t kOkFill = 7, kOkInk = 0, kNumberInk = 15;
constexpr int kHalfButton = 55, kGridMargin = 8, kNumberInset = 8, kNumberLift = 2;

// The display-test title: the main menu's node of that name, in the language.
std::u16string_view DisplayTestTitle(vt::params::Language language) {
    for (const vt::params::Record& r : vt::params::MainMenuModule().records)
        if (r.kind == vt::params::RecordKind::Node && r.Name() == "MM_DISPTEST") return vt::params::Title(r, language);
    return u"";
}

std::u16string Decimal(std::int32_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}
}  // namespace

CEditContrast::CEditContrast(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
                             std::uint16_t style, const TWindowLayout* layout, const char* name, std::uint8_t ownerFlag,
                             RtThread* thread)
    : CStdWindow(x, y, width, height, style, layout, name, ownerFlag, thread) {
    GuiLockGuard lock;
    // The screen's own area between the header and the soft keys.
    const int left = Client.Left, right = Client.Right;
    const int top = Client.Top + HeaderHeight();
    const int bottom = Client.Bottom - BottomHeight();
    // Coordinates are inclusive, hence the + 1: with left 0 and right 639 the centre is 320 and
    // the OK button spans 265 to 375.
    const int centre = left + (right - left + 1) / 2;
    cOK = TaggedNewObject<CButton>("cEditContrast::cOK", ownerFlag,
                                   GuiArea(centre - kHalfButton, bottom - 40, centre + kHalfButton, bottom - 8), u"OK",
                                   kOkId, kOkStyle);
    if (cOK != nullptr) {
        cOK->MakeCopy();
        cOK->SetFont(&FontText26);
        cOK->Colors[0] = kOkFill;
        cOK->Colors[2] = kOkInk;
        Add(cOK, false);
    }
    cValue = TaggedNewObject<GuiPrompt>("cEditContrast::cValue", ownerFlag,
                                        GuiArea(centre - kHalfButton, bottom - 80, centre + 38, bottom - 48), u"0",
                                        kValueId, kValueStyle);
    if (cValue != nullptr) {
        cValue->MakeCopy();
        cValue->SetFont(&FontText26);
    }
    // The spin button is given the field it changes, so the field is created first. The two join
    // at centre + 38 and centre + 39 and together are as wide as the OK button.
    cSpinButton = TaggedNewObject<CSpinButton>(
        "cEditContrast::cSpinButton", ownerFlag, GuiArea(centre + 39, bottom - 80, centre + kHalfButton, bottom - 48),
        static_cast<GuiTextThing*>(cValue), kMinimum, kMaximum, 1, kSpinId, kSpinStyle);
    gridOrigin = GuiPos(left + kGridMargin, top + kGridMargin);
    // A client width of 640 gives (640 - 16) / 16 = 39 pixels a cell. The lower bound of 0 keeps a
    // tiny window's negative result from wrapping to a huge unsigned size.
    cellWidth = static_cast<std::uint16_t>(std::max(0, (right - left + 1 - 2 * kGridMargin) / kColumns));
    const int gridHeight = (bottom - 80) - top + 1;
    cellHeight = static_cast<std::uint16_t>(std::max(0, (gridHeight - 14) / (kColours / kColumns)));
}

CEditContrast::~CEditContrast() {
    GuiLockGuard lock;
    DeletePart(this, cOK);
    // The spin button goes before the field, because it was built with a pointer to it.
    DeletePart(this, cSpinButton);
    DeletePart(this, cValue);
    itsDisplay = nullptr;
}

std::int32_t CEditContrast::Value() const {
    if (cValue == nullptr || cValue->GetText() == nullptr) return 0;
    std::int32_t value = 0;
    // Reads leading digits only, so "12a" gives 12. The bound is tested before each digit is
    // added, which caps the result at 999999 and rules out overflow.
    for (const char16_t* c = cValue->GetText(); *c >= u'0' && *c <= u'9' && value < 100000; ++c)
        value = value * 10 + (*c - u'0');
    return value;
}

void CEditContrast::SetMode(std::uint8_t newMode) {
    GuiLockGuard lock;
    if (newMode != kBrightness && newMode != kDisplayTest) return;
    mode = newMode;
    if (mode == kDisplayTest) {
        // The parent checks let SetMode be called repeatedly with the same mode: a part is removed
        // only while it is a child here and added only while it has no parent.
        if (cValue != nullptr && cValue->Parent() == this) Remove(cValue, false);
        if (cSpinButton != nullptr && cSpinButton->Parent() == this) Remove(cSpinButton, false);
        return;
    }
    if (cValue != nullptr && cValue->Parent() == nullptr) Add(cValue, false);
    if (cSpinButton != nullptr && cSpinButton->Parent() == nullptr) Add(cSpinButton, false);
    std::int32_t current = itsDisplay != nullptr ? itsDisplay->GetBrightness() : kMaximum;
    if (cSpinButton != nullptr) cSpinButton->SetLimits(kMinimum, kMaximum, 1);
    // A brightness of 0 or above 100, like a missing display, is shown as 100. ApplyValue is not
    // called here, so choosing the mode does not itself set the brightness.
    if (current == 0 || current > kMaximum) current = kMaximum;
    if (cValue != nullptr) cValue->SetText(Decimal(current).c_str());
}

void CEditContrast::Increase(std::uint16_t steps) {
    GuiLockGuard lock;
    if (itsDisplay == nullptr || mode != kBrightness || cSpinButton == nullptr || steps == 0) return;
    // The range 1 to 100 is only 99 steps wide, so the cap of 100 loses nothing, and it keeps a
    // large count such as 40000 from turning negative in the signed cast.
    cSpinButton->Spin(static_cast<std::int16_t>(std::min<std::uint16_t>(steps, kMaximum)));
    ApplyValue();
}

void CEditContrast::Decrease(std::uint16_t steps) {
    GuiLockGuard lock;
    if (itsDisplay == nullptr || mode != kBrightness || cSpinButton == nullptr || steps == 0) return;
    cSpinButton->Spin(static_cast<std::int16_t>(-std::min<std::uint16_t>(steps, kMaximum)));
    ApplyValue();
}

void CEditContrast::ApplyValue() {
    // Callers must have checked itsDisplay. An empty field reads as 0 and is raised to 1, so the
    // display is never set to 0 from here.
    const std::int32_t value = std::clamp(Value(), kMinimum, kMaximum);
    itsDisplay->SetBrightness(static_cast<std::uint8_t>(value));
}

void CEditContrast::OnRight(std::uint32_t steps) {
    // Limited before narrowing: 65536 steps would otherwise become 0 and be ignored.
    Increase(static_cast<std::uint16_t>(std::min<std::uint32_t>(steps, 0xFFFF)));
}
void CEditContrast::OnLeft(std::uint32_t steps) {
    Decrease(static_cast<std::uint16_t>(std::min<std::uint32_t>(steps, 0xFFFF)));
}

void CEditContrast::Return() { CBasicWindow::OnEscape(); }

const char16_t* CEditContrast::Title() {
    if (mode == kBrightness) {
        CopyGuiText(title, std::size(title), Format(), kTitleText);
        return title;
    }
    const std::u16string_view text = DisplayTestTitle(
        Format() != nullptr ? vt::params::DisplayLanguage(vt::format::Load(Format()->language)) : vt::params::kEnglish);
    // At most 40 units are copied and the rest of the buffer is zeroed, which ends the text and
    // wipes the tail of a longer earlier title.
    const std::size_t n = std::min(text.size(), std::size(title) - 1);
    std::fill(std::copy_n(text.begin(), n, title), std::end(title), u'\0');
    return title;
}

void CEditContrast::Refresh() {
    GuiLockGuard lock;
    // Title and button text are looked up anew on each refresh, so a changed language shows up
    // here.
    SetHeaderText(0, Title(), false);
    if (cOK != nullptr) {
        char16_t ok[16] = {};
        CopyGuiText(ok, std::size(ok), Format(), kOkText);
        cOK->SetText(ok);
    }
    SetSoftKeys();
    CStdWindow::Refresh();
}

void CEditContrast::SetSoftKeys() {
    SetSoftKey(0, kEscKeyCode, true, kFieldText, kFieldFill, false);
    if (mode == kBrightness) {
        SetSoftKey(1, kMinusCode, true, kFieldText, kFieldFill, false);
        SetSoftKey(2, kPlusCode, true, kFieldText, kFieldFill, false);
    } else {
        // Code 0 matches no case in OnSoftKey, so the grey keys do nothing when pressed.
        SetSoftKey(1, 0, true, kUnavailableText, kUnavailableFill, false);
        SetSoftKey(2, 0, true, kUnavailableText, kUnavailableFill, false);
    }
    SetSoftKey(3, 0, true, kUnavailableText, kUnavailableFill, false);
}

void CEditContrast::RefreshSoftKeys() {
    GuiLockGuard lock;
    SetSoftKeys();
    CBasicWindow::RefreshSoftKeys();
}

void CEditContrast::OnSoftKey(std::uint16_t index) {
    GuiLockGuard lock;
    if (index > 3) return;
    // SetSoftKeys assigns only the codes 1005, 1028 and 1029; 1004, 1018 and 1019 are accepted as
    // equals.
    switch (SoftKeyCode(index)) {
        case kEscCode:
        case kEscKeyCode:
            Return();
            break;
        case kUpCode:
        case kPlusCode:
            Increase(1);
            break;
        case kDownCode:
        case kMinusCode:
            Decrease(1);
            break;
        default:
            break;
    }
}

int32_t CEditContrast::Message(GuiMessage* msg) {
    GuiLockGuard lock;
    if (msg->Type == GuiMsg::Signal(kOkId, 4)) {
        Return();
        return 0;
    }
    return CStdWindow::Message(msg);
}

void CEditContrast::Draw() {
    GuiLockGuard lock;
    BeginDraw();
    GuiWindow::Draw();
    int x = gridOrigin.X;
    int y = gridOrigin.Y;
    for (int c = 0; c < kColours; ++c) {
        if (c > 0 && c % kColumns == 0) {
            x = gridOrigin.X;
            y += cellHeight;
        }
        const auto colour = static_cast<std::uint8_t>(c);
        // The right and bottom edges lie on the first pixels of the neighbouring cells, which are
        // painted later and cover them, so no gap shows between cells.
        Rectangle(GuiArea(x, y, x + cellWidth, y + cellHeight), GuiColorSet(colour, colour, GuiFill));
        DrawText(GuiPos(x + kNumberInset, y + kNumberLift), Decimal(c).c_str(), GuiColorSet(kNumberInk, 0, 0),
                 &FontText16);
        x += cellWidth;
    }
    EndDraw();
}
