/*
 * Turns the start and end times of an analysis header into one line of text and draws it as a list
 * row. SetRecord builds the text and Draw only paints it, so a format passed to SetFormat later
 * takes effect with the next SetRecord.
 */
#include "firmware/screens/CAnalysisSearchItem.hpp"

#include <cstring>

#include "firmware/core/DateTime.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/NarrowPattern.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "firmware/screens/ScreenListParts.hpp"

namespace {
constexpr uint16_t kItemStyle = 0x8041;
}  // namespace

CAnalysisSearchItem::CAnalysisSearchItem() : CGuiThing(0, kItemStyle), lineFont(&FontText26) {
    SetType(17);
    Colors[0] = 15;
    Colors[1] = 12;
    Colors[2] = 0;
    Colors[3] = 15;
}

CAnalysisSearchItem::~CAnalysisSearchItem() = default;

void CAnalysisSearchItem::SetUsed(bool flag) {
    inList = flag ? 1 : 0;
    // The selection is dropped whichever way the flag goes, so a reused row does not start out
    // selected.
    SetStyle(static_cast<uint16_t>(Style() & ~GuiListStyle::Selected));
}

void CAnalysisSearchItem::SetRecord(uint64_t position, const TAnalysisHeader* record) {
    // A null record zeroes the header, and the line is then still built, from two times of 0.
    if (record)
        std::memcpy(&analysisHeader, record, sizeof analysisHeader);
    else
        std::memset(&analysisHeader, 0, sizeof analysisHeader);
    resultPosition = position;
    char datePattern[24] = "DD.MM.YYYY", timePattern[24] = "HH:NN:SS";
    if (moduleFormat) {
        NarrowPattern(datePattern, sizeof datePattern, moduleFormat->datePattern);
        NarrowPattern(timePattern, sizeof timePattern, moduleFormat->longTimePattern);
    }
    // Times outside the calendar give the date library's empty fields; the
    // texts stay within their buffers whatever the header holds.
    char dates[2][kLineUnits] = {}, times[2][kLineUnits] = {};
    const uint64_t ends[2] = {analysisHeader.start, analysisHeader.end};
    for (int i = 0; i < 2; ++i) {
        const auto seconds = static_cast<int64_t>(ends[i]);
        FormatDateSec(dates[i], sizeof dates[i], datePattern, seconds);
        FormatTimeSec(times[i], sizeof times[i], timePattern, seconds);
    }
    size_t n = 0;
    auto append = [&](const char* part) {
        // One unit stays free for the terminator, so the line holds at most 54 characters and the
        // rest is cut. The cast through unsigned char keeps bytes above 127 from being
        // sign-extended into other characters.
        for (size_t i = 0; part[i] && n + 1 < kLineUnits; ++i)
            lineText[n++] = static_cast<char16_t>(static_cast<unsigned char>(part[i]));
    };
    for (int i = 0; i < 2; ++i) {
        if (i == 1) append(" .. ");
        append(dates[i]);
        append(" ");
        append(times[i]);
    }
    lineText[n] = u'\0';
}

void CAnalysisSearchItem::Draw() {
    if (!IsVisible()) return;
    const bool selected = BeginRowDraw(*this);
    const GuiArea saved = Clip;
    Clip.Intersect(Client);
    DrawText(GuiPos(kTextX, Full.Top), lineText, GuiColorSet(selected ? Colors[3] : Colors[2], 0, 0), lineFont);
    // Clip is put back so that the narrowing to Client lasts for this text only.
    Clip = saved;
    EndDraw();
}
