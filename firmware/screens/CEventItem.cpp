/*
 * Turns one event record into a list row of symbol, text and time. SetEvent copies the record and
 * prepares the strings, SetColumns places the columns, and Draw only paints what these two left
 * behind. Both rebuild the row text, because where it is cut depends on the record as well as on
 * the column width. Widths are measured with the current font and SetFont does not measure again,
 * so the font should be set before them.
 */
#include "firmware/screens/CEventItem.hpp"

#include <cstring>
#include <iterator>
#include <string>

#include "firmware/core/DateTime.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/NarrowPattern.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "firmware/screens/ScreenListParts.hpp"
#include "gui-toolkit/GuiScreen.hpp"

namespace {
constexpr uint16_t kItemType = 0x11;
constexpr uint16_t kItemStyle = 0x8041;

struct SymbolOfKind {
    char16_t symbol;
    uint8_t colour;  // 0: the row's text colour
};
constexpr SymbolOfKind kSymbols[7] = {{u'\0', 0},     {u'\uE114', 0}, {u'\uE005', 2}, {u'\uE005', 9},
                                      {u'\uE115', 0}, {u'\uE000', 0}, {u'\uE101', 0}};

template <size_t N>
size_t Length(const char16_t (&text)[N]) {
    // The bound N keeps the count inside the array even when the text fills it without a
    // terminator.
    size_t n = 0;
    while (n < N && text[n]) ++n;
    return n;
}

// Appends to a row text, always leaving room for its terminator.
struct RowWriter {
    char16_t* out;
    size_t capacity;
    size_t n = 0;
    void Wide(const char16_t* text, size_t count) {
        for (size_t i = 0; i < count && text[i] && n + 1 < capacity; ++i) out[n++] = text[i];
        out[n] = u'\0';
    }
    // The step through unsigned char stops sign extension where char is signed: byte 0xE4 becomes
    // 0x00E4, not 0xFFE4.
    void Narrow(const char* text, size_t count) {
        for (size_t i = 0; i < count && text[i] && n + 1 < capacity; ++i)
            out[n++] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
        out[n] = u'\0';
    }
};
}  // namespace

CEventItem::CEventItem() : CGuiThing(0, kItemStyle), font(&FontText26) {
    SetType(kItemType);
    Colors[0] = kNormalFill;
    Colors[1] = kSelectedFill;
    Colors[2] = kNormalText;
    Colors[3] = kSelectedText;
}

CEventItem::~CEventItem() = default;

int CEventItem::WidthOf(const char16_t* text) const { return font ? CGuiThing::TextWidthOf(text, font) : 0; }

void CEventItem::SetFont(const GuiFontPage* value) { font = value; }

void CEventItem::SetUsed(bool flag) {
    used = flag ? 1 : 0;
    SetStyle(static_cast<uint16_t>(Style() & ~GuiListStyle::Selected));
}

bool CEventItem::HasMoreText() const {
    // fullWidth is the width before cutting, so this stays true once the row text has been
    // shortened.
    return fullWidth > textWidth || (attachment.flags & TEventAttachment::kMoreMask) != 0;
}

void CEventItem::SetEvent(const TEventEntry& value, const TEventAttachment* detail, bool redraw) {
    std::memcpy(&record, &value, sizeof record);
    // Stored entries come from outside the program's control: every text
    // ends within its field.
    record.text[std::size(record.text) - 1] = u'\0';
    record.userId[sizeof record.userId - 1] = '\0';
    record.userName[sizeof record.userName - 1] = '\0';
    record.code[std::size(record.code) - 1] = u'\0';
    // Without a detail the attachment is zeroed, or the previous event's flags would still report
    // more text.
    if (detail)
        std::memcpy(&attachment, detail, sizeof attachment);
    else
        std::memset(&attachment, 0, sizeof attachment);
    symbolText[0] = symbolText[1] = u'\0';
    symbolColour = 0;
    // An event code wins over the table: its first character becomes the symbol, in the row's text
    // colour. A detail of 7 or more has no table entry and leaves the symbol empty.
    if (record.code[0] != u'\0') {
        symbolText[0] = record.code[0];
    } else if (record.detail < std::size(kSymbols)) {
        symbolText[0] = kSymbols[record.detail].symbol;
        symbolColour = kSymbols[record.detail].colour;
    }
    BuildText();
    FormatTime();
    if (redraw && GuiThing::Screen() && Parent()) {
        Invalidate(Full);
        Draw();
    }
}

void CEventItem::SetColumns(int16_t x, uint16_t width, uint16_t symbolWidth, uint16_t timeWidth) {
    // For x 0, width 600, symbol width 26 and time width 200, the symbol is at 4, the separators
    // at 34 and 370, the text at 40 and the time at 376, which leaves 326 pixels for text. Without
    // a symbol column its positions are 0, which Draw takes as absent.
    if (symbolWidth > 0) {
        symbolX = static_cast<int16_t>(x + 4);
        firstSeparatorX = static_cast<int16_t>(symbolX + symbolWidth + 4);
        textX = static_cast<int16_t>(firstSeparatorX + 6);
    } else {
        symbolX = firstSeparatorX = 0;
        textX = static_cast<int16_t>(x + 4);
    }
    timeX = static_cast<int16_t>(x + width - timeWidth - 24);
    secondSeparatorX = static_cast<int16_t>(timeX - 6);
    const int column = secondSeparatorX - 4 - textX;
    textWidth = static_cast<uint16_t>(column > 0 ? column : 0);
    BuildText();
}

void CEventItem::BuildText() {
    RowWriter row{rowText, std::size(rowText)};
    rowText[0] = u'\0';
    const size_t codeLength = Length(record.code);
    // With a user the row names who acted: code "E1", text "Stopped.", name "Admin" and id "a1"
    // give "E1: Stopped: Admin (a1)". One closing punctuation mark is dropped so that it does not
    // meet the added colon.
    if (record.userId[0] == '\0') {
        if (codeLength > 0) {
            row.Wide(record.code, codeLength);
            row.Wide(u": ", 2);
        }
        row.Wide(record.text, Length(record.text));
    } else {
        size_t textLength = Length(record.text);
        if (textLength > 0) {
            const char16_t last = record.text[textLength - 1];
            if (last == u'!' || last == u'.' || last == u':' || last == u'?') --textLength;
        }
        if (codeLength > 0) {
            row.Wide(record.code, codeLength);
            row.Wide(u": ", 2);
        }
        row.Wide(record.text, textLength);
        row.Wide(u": ", 2);
        row.Narrow(record.userName, sizeof record.userName);
        row.Wide(u" (", 2);
        row.Narrow(record.userId, sizeof record.userId);
        row.Wide(u")", 1);
    }
    const int full = WidthOf(rowText);
    fullWidth = static_cast<uint16_t>(full > 0xFFFF ? 0xFFFF : full);
    if (full <= textWidth) return;
    // Characters are dropped from the end until the rest and the dots fit: with 100 pixels and
    // dots 12 wide, the text must shrink to 88. In a very narrow column room is negative and the
    // loop ends at one character.
    const int room = textWidth - WidthOf(u"...");
    size_t n = row.n;
    // The first character always stays.
    while (n > 1) {
        rowText[--n] = u'\0';
        if (WidthOf(rowText) <= room) break;
    }
    // Starting the writer at n makes it append the dots to the shortened text instead of
    // overwriting it.
    RowWriter cut{rowText, std::size(rowText), n};
    cut.Wide(u"...", 3);
}

void CEventItem::FormatTime() {
    timeText[0] = u'\0';
    // Without a format the time column stays empty.
    if (!format) return;
    char datePattern[24], timePattern[24];
    NarrowPattern(datePattern, sizeof datePattern, format->datePattern);
    NarrowPattern(timePattern, sizeof timePattern, format->longTimePattern);
    const auto seconds = static_cast<int64_t>(record.time);
    char date[kTimeTextUnits] = {}, time[kTimeTextUnits] = {};
    FormatDateSec(date, sizeof date, datePattern, seconds);
    FormatTimeSec(time, sizeof time, timePattern, seconds);
    RowWriter out{timeText, std::size(timeText)};
    out.Narrow(date, sizeof date);
    out.Wide(u" ", 1);
    out.Narrow(time, sizeof time);
}

int CEventItem::SampleTimeWidth(const vt::params::ModuleFormat& fmt) {
    char datePattern[24], timePattern[24];
    NarrowPattern(datePattern, sizeof datePattern, fmt.datePattern);
    NarrowPattern(timePattern, sizeof timePattern, fmt.longTimePattern);
    char16_t sample[64] = {};
    // The limit of 30 leaves more than half of the buffer for the blank and the time.
    FormatDatePatternW(sample, 30, datePattern, 2006, 12, 30);
    size_t n = std::char_traits<char16_t>::length(sample);
    sample[n++] = u' ';
    FormatTimePatternW(sample + n, std::size(sample) - n, timePattern, 23, 59, 99, 0);
    // Measured in the constructor's default font; a row given another font may need a different
    // width.
    return CGuiThing::TextWidthOf(sample, &FontText26);
}

void CEventItem::Draw() {
    if (!IsVisible()) return;
    const bool selected = BeginRowDraw(*this);
    const uint8_t ink = selected ? Colors[3] : Colors[2];
    const GuiColorSet black(0, 0, 0);
    for (int16_t x : {firstSeparatorX, secondSeparatorX})
        if (x != 0) Line(x, Client.Top, x, Client.Bottom, black, 2);
    // The clip is narrowed so that texts cannot run outside the row, and restored before drawing
    // ends.
    const GuiArea saved = Clip;
    Clip.Intersect(Client);
    const GuiColorSet text(ink, 0, 0);
    // A symbol with its own colour keeps it even when the row is selected; colour 0 follows the
    // row's ink.
    if (symbolText[0] && symbolX != 0)
        DrawText(GuiPos(symbolX, Client.Top), symbolText, GuiColorSet(symbolColour ? symbolColour : ink, 0, 0),
                 &FontSymbol26);
    DrawText(GuiPos(timeX, Client.Top), timeText, text, font);
    if (rowText[0]) DrawText(GuiPos(textX, Client.Top), rowText, text, font);
    Clip = saved;
    EndDraw();
}
