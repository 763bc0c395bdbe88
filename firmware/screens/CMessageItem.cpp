/*
 * Lays out and draws one row of the message list. SetMessage copies a record, completes it,
 * decides from the text width whether the row has one, two or three text lines, resizes the row to
 * match and builds the header string; Draw then paints what was worked out. Column limits come
 * from the first area and the font, while breaks and header are computed only when a message is
 * taken, so areas, font and format have to be set before SetMessage. Without a screen or font the
 * widths count as 0 and the text stays on one line.
 */
#include "firmware/screens/CMessageItem.hpp"

#include <cmath>
#include <cstring>
#include <iterator>

#include "firmware/core/DateTime.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/NarrowPattern.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "gui-toolkit/GuiScreen.hpp"

namespace {
constexpr uint16_t kItemType = 17;
constexpr uint16_t kItemStyle = 0x8041;
constexpr uint16_t kTransparent = 0x4000;
constexpr uint8_t kNormalFill = 15, kSelectedFill = 12, kNormalText = 0, kSelectedText = 15;
constexpr int kTextLineHeight = 26;
constexpr double kLastDay = 2958466.0;  // the day after 31.12.9999

bool IsBreakChar(char16_t c) {
    return c == u' ' || c == u',' || c == u'-' || c == u'.' || c == u';' || c == u'\n' || c == u'\r';
}

// The limit keeps the count inside the field even if no terminator is found.
size_t Length(const char16_t* text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n]) ++n;
    return n;
}
}  // namespace

CMessageItem::CMessageItem() : CGuiThing(0, kItemStyle), font(&FontText26) {
    SetType(kItemType);
    Colors[0] = kNormalFill;
    Colors[1] = kSelectedFill;
    Colors[2] = kNormalText;
    Colors[3] = kSelectedText;
}

CMessageItem::~CMessageItem() = default;

int CMessageItem::WidthOf(const char16_t* text, int count) {
    GuiScreen* screen = GuiThing::Screen();
    return screen && font ? screen->TextWidth(text, font, count) : 0;
}

// With a first area 400 wide, "-" 8 wide and "M999" 60 wide, the text limit is 400 - 16 - 8 = 376
// and the code starts at 376 - 60 = 316. Both are held at 0 or above, since a negative value would
// become a huge one in the unsigned fields.
void CMessageItem::UpdateColumns() {
    const int limit = sizes[0].Width() - 16 - WidthOf(u"-", -1);
    widthLimit = static_cast<uint16_t>(limit > 0 ? limit : 0);
    const int code = widthLimit - WidthOf(u"M999", -1);
    codeColumn = static_cast<uint16_t>(code > 0 ? code : 0);
}

void CMessageItem::SetSizes(const GuiArea& one, const GuiArea& two, const GuiArea& three) {
    Resize(one);
    sizes[0] = one;
    sizes[1] = two;
    sizes[2] = three;
    UpdateColumns();
}

void CMessageItem::SetFont(const GuiFontPage* value) {
    if (value == font) return;
    font = value;
    UpdateColumns();
}

void CMessageItem::Resize(const GuiArea& area) { CGuiThing::Resize(area); }

// The index is the number of text lines less one. The stored area gives only the size; the row
// keeps its present top left corner.
void CMessageItem::TakeSize(int index) {
    GuiArea area = sizes[index];
    area.MoveTo(Full.Left, Full.Top);
    Resize(area);
}

// With "AB CDE", 10 pixels a character and a limit of 45, measuring stops after five characters
// (50); the search back from index 4 finds the space at 2 and returns 3. Index 0 is not tried, and
// a non-empty text yields at least 1.
int16_t CMessageItem::BreakAt(const char16_t* text) {
    int sum = 0, measured = 0;
    for (; text[measured];) {
        sum += WidthOf(&text[measured], 1);
        ++measured;
        if (sum >= widthLimit) break;
    }
    for (int j = measured - 1; j > 0; --j)
        if (IsBreakChar(text[j])) return static_cast<int16_t>(j + 1);
    // A word longer than a line: it is cut after the characters that fit.
    return static_cast<int16_t>(measured > 1 ? measured - 1 : measured);
}

void CMessageItem::BreakText() {
    const char16_t* text = record.text;
    firstBreak = BreakAt(text);
    twoLines = 1;
    const char16_t* rest = text + firstBreak;
    if (WidthOf(rest, -1) <= widthLimit) {
        threeLines = 0;
        secondBreak = 0;
        TakeSize(1);
        return;
    }
    // BreakAt counts from the start of rest, so firstBreak is added to get an offset into the
    // whole text: 20 and 18 give 38.
    secondBreak = static_cast<int16_t>(firstBreak + BreakAt(rest));
    threeLines = 1;
    TakeSize(2);
}

void CMessageItem::SetMessage(const TDisplayMsg& message, double now, bool redraw) {
    std::memcpy(&record, &message, sizeof record);
    record.text[std::size(record.text) - 1] = u'\0';
    record.code[std::size(record.code) - 1] = u'\0';
    if (record.time == 0.0) record.time = now;
    // The age starts again with each message taken, so a merged duplicate gets its full display
    // time once more.
    age = 0;
    confirmFlag = record.confirm;
    if (WidthOf(record.text, -1) > widthLimit) {
        BreakText();
    } else {
        twoLines = threeLines = 0;
        firstBreak = secondBreak = 0;
        TakeSize(0);
    }
    InitClient();
    BuildHeader();
    if (redraw && GuiThing::Screen()) {
        Invalidate(Full);
        Draw();
    }
}

void CMessageItem::BuildHeader() {
    header[0] = u'\0';
    // A restored time outside the calendar's years shows no date.
    if (!format || !std::isfinite(record.time) || record.time < 0.0 || record.time >= kLastDay) return;
    char datePattern[24], timePattern[24];
    NarrowPattern(datePattern, sizeof datePattern, format->datePattern);
    NarrowPattern(timePattern, sizeof timePattern, format->longTimePattern);
    char16_t date[kHeaderLength + 1] = {}, time[kHeaderLength + 1] = {};
    FormatDateDaysW(date, std::size(date), datePattern, record.time);
    FormatTimeDaysW(time, std::size(time), timePattern, record.time);
    size_t n = 0;
    auto append = [&](const char16_t* text, size_t count) {
        // Copying stops at 40 characters, whatever the patterns and texts produce, which leaves
        // the last unit of header for the terminator.
        for (size_t i = 0; i < count && text[i] && n < kHeaderLength; ++i) header[n++] = text[i];
    };
    append(date, std::size(date));
    append(u" ", 1);
    append(time, std::size(time));
    if (record.msgClass <= 3) {
        // The order is not ascending: class 2 takes text 43 and class 3 takes text 42.
        static constexpr uint16_t kKindTexts[4] = {40, 41, 43, 42};
        const std::u16string_view kind = vt::params::GuiText(*format, kKindTexts[record.msgClass]);
        append(u": ", 2);
        append(kind.data(), kind.size());
    }
    header[n] = u'\0';
}

void CMessageItem::Draw() {
    if (!IsVisible()) return;
    const uint16_t style = Style();
    const bool selected = (style & 0x1000) != 0;
    uint8_t fill = selected ? Colors[1] : Colors[0];
    if ((style & kTransparent) && Parent()) fill = Parent()->Colors[0];
    const uint8_t ink = selected ? Colors[3] : Colors[2];
    BeginDraw();
    if (!((style & kTransparent) && (style & GuiFrame::Mask) == GuiFrame::Flat)) GuiThing::DrawFrame(fill);
    const GuiArea saved = Clip;
    // Text that runs past the row, such as a long third line, is cut at the client area; the
    // former clip is put back before EndDraw.
    Clip.Intersect(Client);
    const GuiColorSet colours(ink, 0, 0);
    DrawText(GuiPos(Client.Left + 2, Client.Top), header, colours, font);
    if (record.code[0]) DrawText(GuiPos(Client.Left + codeColumn, Client.Top), record.code, colours, font);
    if (record.text[0]) {
        const int x = Client.Left + 2;
        int y = Client.Top + kTextLineHeight;
        const int length = static_cast<int>(Length(record.text, std::size(record.text)));
        // Each entry is the offset at which a line begins. With breaks at 20 and 38 and a length
        // of 50 the lines are 0-20, 20-38 and 38-50; the last line always runs to the end of the
        // text.
        int starts[4] = {0, length, length, length};
        if (twoLines) starts[1] = firstBreak;
        if (threeLines) starts[2] = secondBreak;
        const int lines = LineCount();
        for (int i = 0; i < lines; ++i, y += kTextLineHeight) {
            const int end = i + 1 < lines ? starts[i + 1] : length;
            if (end > starts[i]) DrawText(GuiPos(x, y), record.text + starts[i], colours, font, end - starts[i]);
        }
    }
    Clip = saved;
    EndDraw();
}
