/*
 * Presents one signal analysis as a period line above a list with a row per channel. Both are tied
 * to one byte buffer, result: the rows receive its address at construction, and the period line is
 * rebuilt from it by UpdatePeriodText. The buffer is filled either from the linked measurement in
 * RefreshData or from a block passed to SetResultBlock. Setup empties the list and sets how many
 * rows may be used, AddChannel then fills them in order, and Show selects the analysis and its
 * title.
 */
#include "firmware/screens/CDispSignalAnalysis.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/FormatFields.hpp"
#include "firmware/core/IMeasurement.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/PeriodText.hpp"
#include "firmware/screens/CVertList.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "firmware/screens/ScreenListParts.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiMessageQueue.hpp"
#include "gui-toolkit/GuiPrompt.hpp"

namespace {
constexpr uint16_t kListStyle = 2;
constexpr uint8_t kWindowFill = 7;
// Byte offsets of the two period times in the result block. Each time takes eight bytes, so the
// block must hold at least 40.
constexpr uint32_t kPeriodStart = 24, kPeriodEnd = 32;
constexpr uint16_t kLabelTexts[] = {79, 80, 81, 82, 83, 84, 85};
constexpr uint16_t kAnalysisNumberText = 32;

// Copying the bytes avoids any alignment requirement on the address, which reading through a cast
// pointer would impose. The value is taken in the machine's own byte order.
uint64_t LoadTime(const uint8_t* at) {
    uint64_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Settings 17 to 20 map in sequence to texts 28 to 31, so 18 gives 28 + 1 = 29. The 0 returned for
// other settings tells Show to leave the header as it is.
uint16_t TitleTextOf(uint32_t setting) {
    if (setting == 1) return kAnalysisNumberText;
    if (setting >= 2 && setting <= 16) return 27;
    if (setting >= 17 && setting <= 20) return static_cast<uint16_t>(28 + (setting - 17));
    return 0;
}
}  // namespace

CDispSignalAnalysis::CDispSignalAnalysis(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style,
                                         const TWindowLayout* layout, const char* name, uint8_t tagFlag,
                                         const vt::params::ModuleFormat* fmt, RtThread* thread)
    : CStdWindow(x, y, width, height, style, layout, name, tagFlag, thread), format(fmt) {
    GuiLockGuard lock;
    Colors[0] = kWindowFill;
    const int top = Client.Top + HeaderHeight() + 8;
    cPeriod = TaggedNewObject<GuiPrompt>("cDispSignalAnalysis::cPeriod", tagFlag,
                                         GuiArea(Client.Left + 8, top, Client.Right - 8, top + FontText16.Height),
                                         periodText, static_cast<uint16_t>(0), static_cast<uint16_t>(0x41));
    if (cPeriod) {
        cPeriod->SetFont(&FontText26);
        cPeriod->Colors[0] = kWindowFill;
        Add(cPeriod, false);
    }
    const GuiArea listArea(Client.Left, Client.Top + FontText16.Height + HeaderHeight() + 12, Client.Right,
                           Client.Bottom - 8 - BottomHeight());
    cList = MakeScreenList<CVertList>(this, "cDispSignalAnalysis::cList", tagFlag, listArea, kListStyle);
    const int listWidth = cList ? cList->Client.Width() : 0;
    // The rows are created once and stay out of the list until AddChannel needs them. They are
    // given the address of result, not a copy, so the buffer has to outlive them and new data must
    // be written into it in place.
    for (int i = 0; i < kItems; ++i)
        pItems[i] = TaggedNewObject<CDispSignalAnalysisItem>(
            "cDispSignalAnalysis::pItems[i]", tagFlag, static_cast<uint16_t>(i), static_cast<const uint8_t*>(result),
            fmt, GuiArea(0, 0, listWidth, FontText26.Height + 1));
}

CDispSignalAnalysis::~CDispSignalAnalysis() {
    GuiLockGuard lock;
    PurgeQueuedMessages(this);
    for (CDispSignalAnalysisItem*& item : pItems) {
        // A row leaves the list before it is deleted, so the list keeps no pointer to freed
        // memory. The parent test skips rows that are not in the list.
        if (item && cList && item->Parent() == cList) cList->Remove(item, false);
        delete item;
        item = nullptr;
    }
    DeletePart(this, cList);
    DeletePart(this, cPeriod);
    // The measurement is not owned here: the link is dropped and the object itself is left alone.
    itsIMeasurement = nullptr;
}

void CDispSignalAnalysis::Setup(int32_t channels) {
    GuiLockGuard lock;
    // Rows are detached but not deleted, so AddChannel can hand out the same objects again from
    // index 0.
    for (CDispSignalAnalysisItem* item : pItems)
        if (item && cList && item->Parent() == cList) cList->Remove(item, false);
    itemCount = 0;
    // A count outside 1 to kItems, such as 0 or a negative number, opens all kItems rows.
    itemCapacity = static_cast<int16_t>(channels >= 1 && channels <= kItems ? channels : kItems);
    const vt::params::Language language =
        vt::params::DisplayLanguage(format ? vt::format::Load(format->language) : vt::params::kEnglish);
    // The widest label in the display language becomes the common label width of the rows within
    // the capacity.
    int labelWidth = 0;
    for (uint16_t id : kLabelTexts) {
        // The copy supplies the terminating null that c_str() promises and a string view does not.
        const std::u16string label(vt::params::GuiText(language, id));
        labelWidth = std::max(labelWidth, CGuiThing::TextWidthOf(label.c_str(), &FontText26));
    }
    for (int i = 0; i < itemCapacity; ++i)
        if (pItems[i]) pItems[i]->SetLabelWidth(static_cast<int16_t>(labelWidth));
    if (cList) cList->UpdateScrollBars();
    SetSoftKeys();
}

bool CDispSignalAnalysis::AddChannel(uint8_t channel, uint32_t kind, const char16_t* name, const char16_t* unit,
                                     uint8_t decimals, bool timeFlag, bool quantityFlag, const char16_t* quantityUnit,
                                     bool minMaxFlag) {
    GuiLockGuard lock;
    // Refuses once the capacity from Setup is used up or if the next row object is missing. The
    // count does not advance on refusal, so a missing row also blocks the channels after it.
    if (itemCount >= itemCapacity || !pItems[itemCount]) return false;
    CDispSignalAnalysisItem* item = pItems[itemCount++];
    item->SetChannel(channel, kind, name, unit, decimals, timeFlag, quantityFlag, quantityUnit, minMaxFlag);
    if (cList) {
        cList->AddToEnd(item, false);
        cList->UpdateScrollBars();
    }
    return true;
}

void CDispSignalAnalysis::Show(uint32_t which, uint16_t at, uint32_t periodSetting) {
    GuiLockGuard lock;
    analysis = which;
    index = at;
    // A setting without a text keeps the previous title, though the analysis and index have
    // already changed and the data is still refreshed below.
    if (const uint16_t id = TitleTextOf(periodSetting); id != 0) {
        const std::u16string_view text = vt::params::GuiText(
            vt::params::DisplayLanguage(format ? vt::format::Load(format->language) : vt::params::kEnglish), id);
        // "Analysis %d" takes the analysis' number (1 to 4).
        const size_t mark = id == kAnalysisNumberText ? text.find(u"%d") : std::u16string_view::npos;
        size_t n = 0;
        auto append = [&](std::u16string_view part) {
            // Stops one short of the buffer size, so an overlong title is cut and room remains for
            // the terminating null.
            for (size_t i = 0; i < part.size() && n + 1 < std::size(titleText); ++i) titleText[n++] = part[i];
        };
        if (mark == std::u16string_view::npos) {
            append(text);
        } else {
            char16_t digits[12] = {};
            int d = 0;
            // The argument counts from 0 and the title from 1, so 2 is shown as 3. Widening before
            // the addition keeps 4294967295 from wrapping to 0, which would yield no digits.
            // Digits come out lowest first: 12 is stored as 2, 1 until the reverse.
            for (uint64_t number = uint64_t{which} + 1; number != 0 && d < 11; number /= 10)
                digits[d++] = static_cast<char16_t>(u'0' + number % 10);
            std::reverse(digits, digits + d);
            append(text.substr(0, mark));
            append(std::u16string_view(digits, static_cast<size_t>(d)));
            // Skips the two characters of the placeholder and keeps whatever text follows it.
            append(text.substr(mark + 2));
        }
        // Terminates the title and wipes what a longer earlier one left behind.
        std::fill(titleText + n, std::end(titleText), u'\0');
        SetHeaderText(0, titleText, false);
    }
    RefreshData(false);
}

void CDispSignalAnalysis::SetResultBlock(const uint8_t* block) {
    GuiLockGuard lock;
    // A null block leaves the earlier results and period line in place; any other must provide
    // kResultSize readable bytes.
    if (!block) return;
    std::memcpy(result, block, kResultSize);
    UpdatePeriodText();
}

void CDispSignalAnalysis::SetResult(const evSearchResultAnalysis& event) {
    // Checked at compile time so that the copy of kResultSize bytes cannot run past the event's
    // own data.
    static_assert(sizeof event.analysis >= kResultSize);
    SetResultBlock(reinterpret_cast<const uint8_t*>(event.analysis));
}

void CDispSignalAnalysis::UpdatePeriodText() {
    double start = 0.0, end = 0.0;
    // The period formatter takes day counts.
    SecondsToDateTime(static_cast<int64_t>(LoadTime(result + kPeriodStart)), start);
    SecondsToDateTime(static_cast<int64_t>(LoadTime(result + kPeriodEnd)), end);
    vt::params::FormatPeriodText(start, end, periodText, true);
    if (cPeriod) cPeriod->SetText(periodText);
}

void CDispSignalAnalysis::RefreshData(bool redraw) {
    GuiLockGuard lock;
    // At any other index nothing is fetched from the measurement, so the buffer keeps what it last
    // received.
    if (index != 0) return;
    if (itsIMeasurement) itsIMeasurement->GetAnalysis(analysis, 0, result);
    // Runs even without a measurement, so the period line still matches whatever the buffer holds.
    UpdatePeriodText();
    // Show passes false and gets fresh data without painting; Update passes true, which paints
    // only when there is a parent and a screen.
    if (!redraw || !Parent() || !GuiThing::Screen()) return;
    Invalidate(Full);
    Draw();
}

void CDispSignalAnalysis::SetSoftKeys() {
    GuiLockGuard lock;
    SetSoftKey(0, kEscCode, true, kFieldText, kFieldFill, false);
    for (uint8_t i = 1; i < 4; ++i) SetSoftKey(i, 0, true, kUnavailableText, kUnavailableFill, false);
}

void CDispSignalAnalysis::Update() {
    GuiLockGuard lock;
    CStdWindow::Update();
    RefreshData(true);
}

void CDispSignalAnalysis::OnUp() {
    if (cList) cList->SelectPrevious(1);
}

void CDispSignalAnalysis::OnDown() {
    if (cList) cList->SelectNext(1);
}

void CDispSignalAnalysis::OnLeft(uint32_t steps) {
    if (cList) cList->SelectPrevious(steps);
}

void CDispSignalAnalysis::OnRight(uint32_t steps) {
    if (cList) cList->SelectNext(steps);
}

void CDispSignalAnalysis::OnSoftKey(uint16_t key) {
    const int32_t code = SoftKeyCode(key);
    if (code == kEscCode || code == kCloseCode) CBasicWindow::OnEscape();
}

int32_t CDispSignalAnalysis::Message(GuiMessage* msg) {
    GuiLockGuard lock;
    // This signal acts like the Esc key. The base class still receives the message afterwards, so
    // the window must still exist when OnEscape returns.
    if (msg->Type == GuiMsg::Signal(1, 4)) {
        CBasicWindow::OnEscape();
        return CStdWindow::Message(msg);
    }
    const int32_t answer = CStdWindow::Message(msg);
    // Selection waits until the base class has processed Show, and is skipped while no channel has
    // been added.
    if (msg->Type == GuiMsg::Show && cList && itemCount > 0) cList->SelectIndex(0);
    return answer;
}
