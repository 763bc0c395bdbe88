/*
 * Shows one event entry in a dialog that is cut to the rows the entry fills. The constructor
 * creates a label and a value prompt for every possible row but attaches none of them. Show keeps
 * the caller's pointers, builds the title and runs Layout, which attaches the needed rows through
 * ShowRow, resizes and centres the dialog; only then does it go to the presentation manager. Close
 * detaches the rows again, so the next Show starts from an empty dialog. The dialog and the event
 * screen point at each other, and both ends must be cleared when either one goes.
 */
#include "firmware/screens/CDispEventDetails.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include "firmware/core/DateTime.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/CButton.hpp"
#include "firmware/screens/CDispEvents.hpp"
#include "firmware/screens/DecimalText.hpp"
#include "firmware/screens/NarrowPattern.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiMessageQueue.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiPrompt.hpp"

namespace {
// The low five bits are 16, the frame value for which DialogHeight adds 6 pixels.
constexpr uint16_t kDialogStyle = 0x10;
constexpr uint16_t kLabelStyle = 0x4041, kValueStyle = 0x41;
constexpr uint16_t kOkId = 1;
constexpr uint16_t kButtonStyle = 0x8080;
constexpr int kButtonWidth = 110;
constexpr uint16_t kTitleTextId = 240;
// Indexed by row number, as cLabels and cData are. Row 2 is the second text line; its 0 makes
// ShowRow leave the label out.
constexpr uint16_t kLabelIds[CDispEventDetails::kRows] = {226, 227, 0, 228, 229, 233, 230, 231, 232};
// OnSoftKey closes the dialog on either code: the first is kept in the dialog's own key table, the
// second is put on the event screen's key.
constexpr uint32_t kCloseCodes[2] = {1004, 1005};
constexpr int kSplitMinimum = 10;  // a word break must leave more units than this on line 1

const GuiFontPage& RowFont() { return FontText26; }

// The width call takes no length, so the prefix is copied into a zeroed buffer that ends it; at
// most 40 units are measured.
int PrefixWidth(const char16_t* text, size_t count) {
    char16_t copy[CDispEventDetails::kTextUnits] = {};
    if (count >= std::size(copy)) count = std::size(copy) - 1;
    std::memcpy(copy, text, count * sizeof(char16_t));
    return CGuiThing::TextWidthOf(copy, &RowFont());
}

template <size_t N>
void CopyWide(char16_t (&out)[N], const char16_t* text, size_t count) {
    size_t n = 0;
    for (; n < count && n + 1 < N && text[n]; ++n) out[n] = text[n];
    out[n] = u'\0';
}

// The cast through unsigned char keeps bytes above 127 positive: 0xE4 becomes U+00E4, not U+FFE4.
// The count lets it read a fixed field that has no closing zero.
template <size_t N>
void Widen(char16_t (&out)[N], const char* text, size_t count) {
    size_t n = 0;
    for (; n < count && n + 1 < N && text[n]; ++n) out[n] = static_cast<char16_t>(static_cast<unsigned char>(text[n]));
    out[n] = u'\0';
}
}  // namespace

CDispEventDetails::CDispEventDetails(int16_t x, int16_t y, int16_t width, const vt::params::ModuleFormat* format,
                                     const char* name, uint8_t ownerFlag)
    : CStdDialog(x, y, width, 200, format, nullptr, name, ownerFlag, kDialogStyle, 0) {
    GuiLockGuard lock;
    if (GuiPrompt* title = Title()) title->MakeCopy();
    Resize(GuiArea(x, y, x + width - 1, y + DialogHeight(kRows) - 1));
    // Layout goes back to this full size first, because it shrinks the dialog for each entry.
    savedArea = Full;
    const int rowStep = RowFont().Height + 1;
    int top = Client.Top + kTitleHeight + 9;
    for (int i = 0; i < kRows; ++i, top += rowStep) {
        cLabels[i] = TaggedNewObject<GuiPrompt>("CDispEventDetails::cLabels[i]", ownerFlag,
                                                GuiArea(Client.Left + 8, top, Client.Left + 149, top + rowStep), u"",
                                                static_cast<uint16_t>(0), kLabelStyle);
        if (cLabels[i]) {
            cLabels[i]->MakeCopy();
            cLabels[i]->SetFont(&RowFont());
        }
        cData[i] = TaggedNewObject<GuiPrompt>("CDispEventDetails::cData[i]", ownerFlag,
                                              GuiArea(Client.Left + 150, top, Client.Right - 9, top + rowStep), u"",
                                              static_cast<uint16_t>(0), kValueStyle);
        if (cData[i]) {
            cData[i]->MakeCopy();
            cData[i]->SetFont(&RowFont());
            cData[i]->Colors[0] = 15;
            cData[i]->Colors[2] = 0;
        }
    }
    // The loop leaves top one step below the last row. This button position is provisional, as
    // Layout moves the button under the last row shown.
    const int lastTop = top - rowStep;
    const int bx = Client.Left + Client.Width() / 2 - kButtonWidth / 2;
    const int by = lastTop + kTitleHeight + 9;
    cOK = TaggedNewObject<CButton>("CDispEventDetails::cOK", ownerFlag, GuiArea(bx, by, bx + kButtonWidth, by + 32),
                                   u"OK", kOkId, kButtonStyle);
    if (cOK) {
        cOK->SetFont(&RowFont());
        cOK->Colors[0] = 7;
        cOK->Colors[2] = 0;
        // Only the button is attached for good; ShowRow attaches labels and values when an entry
        // needs them.
        Add(cOK, false);
    }
}

CDispEventDetails::~CDispEventDetails() {
    GuiLockGuard lock;
    if (GuiPresentationManager* pm = GuiThing::Presentation(); pm && Parent() == pm) pm->Remove(this, false);
    // A message still queued for this dialog would otherwise reach a deleted object.
    PurgeQueuedMessages(this);
    for (int i = 0; i < kRows; ++i) {
        DeletePart(this, cLabels[i]);
        DeletePart(this, cData[i]);
    }
    DeletePart(this, cOK);
    CleanUpRelations();
}

// Height for a number of rows, each one pixel taller than the font. With a font height of 30 and
// three rows it is 31 * 3 + 30 + 56 = 179, and 185 with frame 16.
int16_t CDispEventDetails::DialogHeight(int rows) const {
    const int h = RowFont().Height;
    int height = (h + 1) * rows + h + 56;
    const int frame = const_cast<CDispEventDetails*>(this)->Style() & 0x1F;
    if (frame == 2) height += 2;
    if (frame == 16) height += 6;
    return static_cast<int16_t>(height);
}

bool CDispEventDetails::IsOpen() const {
    GuiPresentationManager* pm = GuiThing::Presentation();
    return pm && Parent() == pm;
}

bool CDispEventDetails::IsBreakChar(char16_t c) {
    return std::u16string_view(u" .,;!?<>=").find(c) != std::u16string_view::npos;
}

void CDispEventDetails::WrapText(const char16_t* text, int width, char16_t (&line1)[kTextUnits],
                                 char16_t (&line2)[kTextUnits]) {
    line1[0] = line2[0] = u'\0';
    size_t length = 0;
    while (length + 1 < kTextUnits && text[length]) ++length;
    // A text of one unit stays whole.
    if (length <= 1 || PrefixWidth(text, length) <= width) {
        CopyWide(line1, text, length);
        return;
    }
    size_t split = 0;
    for (size_t k = length - 1; k >= 1 && split == 0; --k) {
        if (IsBreakChar(text[k - 1]) && PrefixWidth(text, k) <= width) split = k;
    }
    if (split <= kSplitMinimum) {
        split = 0;
        for (size_t j = length - 1; j >= 1 && split == 0; --j)
            if (PrefixWidth(text, j) <= width) split = j;
        if (split == 0) split = 1;
    }
    CopyWide(line1, text, split);
    CopyWide(line2, text + split, length - split);
}

// Up to a minute the text is plain seconds, so 60 gives "60s"; 61 gives "0000h01:01" and 3725
// gives "0001h02:05". Hours take more than four digits when they need them, and the largest input
// still fits the buffer.
void CDispEventDetails::FormatDuration(uint32_t seconds, char16_t (&out)[kDurationUnits]) {
    char text[kDurationUnits] = {};
    if (seconds <= 60)
        std::snprintf(text, sizeof text, "%" PRIu32 "s", seconds);
    else
        std::snprintf(text, sizeof text, "%04" PRIu32 "h%02" PRIu32 ":%02" PRIu32, seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    Widen(out, text, sizeof text);
}

void CDispEventDetails::FormatValue(double value, int decimals, char decimalSign, char16_t (&out)[kValueUnits]) {
    FormatDecimalText(value, decimals, decimalSign, out, kValueUnits);
}

void CDispEventDetails::Show(const TEventEntry* entry, const TEventAttachment* block, const char16_t* time, bool user,
                             bool withDetail) {
    GuiLockGuard lock;
    // Layout reads the record without a check, so a null entry has to end here.
    if (!entry) return;
    record = entry;
    detail = block;
    timeText = time;
    showUser = user ? 1 : 0;
    showDetail = withDetail ? 1 : 0;
    const vt::params::ModuleFormat* fmt = Format();
    const std::u16string_view title = vt::params::GuiText(fmt ? fmt->language : vt::params::kEnglish, kTitleTextId);
    titleText[0] = u'\0';
    size_t n = 0;
    // Appends as much as fits and keeps the title terminated after each part, so a long title
    // loses its end rather than overrunning the buffer.
    auto append = [&](std::u16string_view part) {
        for (size_t i = 0; i < part.size() && part[i] && n + 1 < kTitleUnits; ++i) titleText[n++] = part[i];
        titleText[n] = u'\0';
    };
    append(title);
    char16_t code[5] = {};
    // Four units at most are taken, leaving the fifth for the closing zero; an empty code leaves
    // out the brackets as well.
    CopyWide(code, record->code, 4);
    if (code[0]) {
        append(u" (");
        append(code);
        append(u")");
    }
    if (GuiPrompt* prompt = Title()) prompt->SetText(titleText);
    // The rows and the final size must be in place before the dialog is added to the manager
    // below.
    Layout();
    if (GuiPresentationManager* pm = GuiThing::Presentation()) pm->Add(this, true);
}

// Fills and attaches one row at the given area, then moves that area down a step for the caller.
// Since only shown rows move it, skipped rows leave no gap.
void CDispEventDetails::ShowRow(int index, uint16_t label, const char16_t* value, GuiArea& row) {
    const int step = RowFont().Height + 1;
    if (label != 0 && cLabels[index]) {
        const vt::params::ModuleFormat* fmt = Format();
        // A string view need not end in a zero, so the text is copied into a string before it goes
        // to SetText.
        const std::u16string text(vt::params::GuiText(fmt ? fmt->language : vt::params::kEnglish, label));
        cLabels[index]->SetText(text.c_str());
        cLabels[index]->Resize(GuiArea(Client.Left + 8, row.Top, Client.Left + 149, row.Top + step));
        Add(cLabels[index], false);
    }
    if (cData[index]) {
        cData[index]->SetText(value ? value : u"");
        cData[index]->Resize(GuiArea(Client.Left + 150, row.Top, Client.Right - 9, row.Top + step));
        Add(cData[index], false);
    }
    row.Shift(0, step);
}

void CDispEventDetails::Layout() {
    Resize(savedArea);
    // The time and the first text line are shown for every entry. Each further ShowRow call needs
    // its own increment, because the count sets the dialog height at the end.
    rowCount = 2;
    const int step = RowFont().Height + 1;
    GuiArea row(Client.Left, Client.Top + kTitleHeight + 9, Client.Right, Client.Top + kTitleHeight + 9 + step);
    ShowRow(0, kLabelIds[0], timeText, row);
    const int width = cData[1] ? cData[1]->Client.Width() - 1 : 0;
    WrapText(record->text, width, textLine1, textLine2);
    ShowRow(1, kLabelIds[1], textLine1, row);
    if (textLine2[0]) {
        ShowRow(2, 0, textLine2, row);
        ++rowCount;
    }
    userIdText[0] = userNameText[0] = u'\0';
    if (showUser) {
        Widen(userIdText, record->userId, sizeof record->userId);
        Widen(userNameText, record->userName, sizeof record->userName);
        if (userIdText[0]) {
            ShowRow(3, kLabelIds[3], userIdText, row);
            ++rowCount;
        }
        if (userNameText[0]) {
            ShowRow(4, kLabelIds[4], userNameText, row);
            ++rowCount;
        }
    }
    startTimeText[0] = durationText[0] = highestText[0] = quantityText[0] = u'\0';
    // With details switched off or no detail block the flags are 0, which skips the four rows
    // below; a set flag thus also proves that detail is not null.
    const uint16_t flags = showDetail && detail ? detail->flags : 0;
    // The same flags word carries the number of decimals, used for both the highest value and the
    // quantity.
    const int decimals = flags & TEventAttachment::kDecimals;
    const vt::params::ModuleFormat* fmt = Format();
    const char sign = fmt ? fmt->decimalSeparator : ',';
    if (flags & TEventAttachment::kStartTime) {
        // These patterns apply when there is no module format. They give 10 + 1 + 8 = 19
        // characters, within the 24 that startTimeText can hold.
        char datePattern[24] = "DD.MM.YYYY", timePattern[24] = "HH:NN:SS";
        if (fmt) {
            NarrowPattern(datePattern, sizeof datePattern, fmt->datePattern);
            NarrowPattern(timePattern, sizeof timePattern, fmt->longTimePattern);
        }
        const auto seconds = static_cast<int64_t>(detail->startTime);
        char date[kStartTimeUnits] = {}, time[kStartTimeUnits] = {};
        FormatDateSec(date, sizeof date, datePattern, seconds);
        FormatTimeSec(time, sizeof time, timePattern, seconds);
        // Room for two full texts of 24 characters, the space and the closing zero: 50 in all.
        char joined[2 * kStartTimeUnits] = {};
        std::snprintf(joined, sizeof joined, "%s %s", date, time);
        Widen(startTimeText, joined, sizeof joined);
        ShowRow(5, kLabelIds[5], startTimeText, row);
        ++rowCount;
    }
    if (flags & TEventAttachment::kDuration) {
        FormatDuration(detail->duration, durationText);
        ShowRow(6, kLabelIds[6], durationText, row);
        ++rowCount;
    }
    if (flags & TEventAttachment::kHighest) {
        FormatValue(static_cast<double>(detail->highest), decimals, sign, highestText);
        ShowRow(7, kLabelIds[7], highestText, row);
        ++rowCount;
    }
    if (flags & TEventAttachment::kQuantity) {
        FormatValue(detail->quantity, decimals, sign, quantityText);
        ShowRow(8, kLabelIds[8], quantityText, row);
        ++rowCount;
    }
    if (cOK) {
        GuiArea button = cOK->Full;
        // row.Top is now just below the last row shown, so the button starts 8 pixels lower and is
        // 32 high.
        button.Top = static_cast<int16_t>(row.Top + 8);
        button.Bottom = static_cast<int16_t>(row.Top + 40);
        cOK->Resize(button);
    }
    Resize(GuiArea(Full.Left, Full.Top, Full.Right, Full.Top + DialogHeight(rowCount)));
    CenterWindowOnScreen(this);
}

void CDispEventDetails::Close() {
    GuiLockGuard lock;
    GuiPresentationManager* pm = GuiThing::Presentation();
    if (pm && Parent() == pm) pm->Remove(this, true);
    // Rows left attached would show up again under the next entry, which may not fill them.
    for (int i = 0; i < kRows; ++i) {
        if (cLabels[i] && cLabels[i]->Parent() == this) Remove(cLabels[i], false);
        if (cData[i] && cData[i]->Parent() == this) Remove(cData[i], false);
    }
    if (itsCDispEvents) {
        // By now the dialog is off the manager and no longer marked as shown. The screen's
        // GainFocus would otherwise pass the focus straight back here.
        itsCDispEvents->SetDetailsShown(false);
        if (pm) pm->GiveFocus(itsCDispEvents);
    }
}

int32_t CDispEventDetails::Message(GuiMessage* msg) {
    if (msg->Type == GuiMsg::Signal(kOkId, 4)) {
        OnEnter(0);
        return 0;
    }
    return CStdDialog::Message(msg);
}

void CDispEventDetails::OnSoftKey(uint16_t key) {
    // The key table has four entries. Keys dimmed by DimScreenSoftKeys hold code 0, match neither
    // close code and do nothing.
    if (key > 3) return;
    const uint32_t code = softKeyCodes[key];
    if (code == kCloseCodes[0] || code == kCloseCodes[1]) Close();
}

// Sets the dialog's own key codes and the keys the event screen displays; the two must agree. The
// keys are set without redrawing and the screen is drawn once at the end, if it is attached.
void CDispEventDetails::DimScreenSoftKeys() {
    if (!itsCDispEvents) return;
    softKeyCodes[0] = kCloseCodes[0];
    softKeyCodes[1] = softKeyCodes[2] = softKeyCodes[3] = 0;
    itsCDispEvents->SetSoftKey(0, kCloseCodes[1], true, CBasicWindow::kFieldText, CBasicWindow::kFieldFill, false);
    for (uint8_t i = 1; i < 4; ++i)
        itsCDispEvents->SetSoftKey(i, 0, true, CBasicWindow::kUnavailableText, CBasicWindow::kUnavailableFill, false);
    if (GuiThing::Screen() && itsCDispEvents->Parent()) {
        itsCDispEvents->Invalidate(itsCDispEvents->Full);
        itsCDispEvents->Draw();
    }
}

void CDispEventDetails::RestoreStatusText() {
    // The dialog's own status text is empty: the event screen's status line
    // 1 is cleared while it is open.
    if (itsCDispEvents) itsCDispEvents->SetStatusText(0, u"", false, true);
}

// Sets both ends of the link and makes an earlier screen forget this dialog. Passing null just
// unlinks.
void CDispEventDetails::LinkItsCDispEvents(CDispEvents* screen) {
    if (screen) screen->StoreItsCDispEventDetails(this);
    if (itsCDispEvents && itsCDispEvents != screen) itsCDispEvents->StoreItsCDispEventDetails(nullptr);
    itsCDispEvents = screen;
}

// The screen's pointer is cleared only if it still names this dialog, so a dialog linked later
// keeps its link. A second call finds no screen and does nothing, which lets both the screen and
// the destructor call it.
void CDispEventDetails::CleanUpRelations() {
    if (itsCDispEvents && itsCDispEvents->GetItsCDispEventDetails() == this)
        itsCDispEvents->StoreItsCDispEventDetails(nullptr);
    itsCDispEvents = nullptr;
}
