#include "firmware/screens/CDispWindowHD.hpp"

#include <string>

#include "firmware/core/Events.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/parameters/OperatingMenu.hpp"
#include "firmware/screens/CActValueCurves.hpp"
#include "firmware/screens/CChart.hpp"
#include "firmware/screens/CDispMemory.hpp"
#include "firmware/screens/CGuiThing.hpp"
#include "firmware/screens/IChartScreenHost.hpp"
#include "gui-toolkit/GuiLock.hpp"

namespace {

// "name: start..end unit" as the channel setup built it; none for a
// channel with a binary value.
std::u16string ScaleTextOf(const TDispChannel& c) { return c.IsNumeric() ? std::u16string(c.description) : u""; }

}  // namespace

CDispWindowHD::CDispWindowHD(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style,
                             const TWindowLayout* layout, const char* name, uint8_t tagFlag, RtThread* thread)
    : CDispBasicWindow(x, y, width, height, style, layout, name, tagFlag, thread) {
    const GuiArea area = FullArea();
    chartArea = GuiArea(area.Left, area.Top, area.Right - kColumnWidth, area.Bottom);
    valueArea = GuiArea(chartArea.Right + 1, area.Top, Client.Right, area.Bottom);
    cValuePanel = new CGuiThing(valueArea, 0, 1);
    for (CActValueCurves*& box : cValues) {
        box = TaggedNewObject<CActValueCurves>("CDispWindowHD::cValues[i]", tagFlag, Format(), true);
        if (box != nullptr) box->SetChart(this);
    }
}

CDispWindowHD::~CDispWindowHD() {
    GuiLockGuard lock;
    // Each box leaves its slot as it goes.
    for (CActValueCurves* box : cValues) {
        if (box == nullptr) continue;
        if (box->Parent() != nullptr) box->Parent()->Remove(box, false);
        delete box;
    }
    if (cValuePanel->Parent() != nullptr) Remove(cValuePanel, false);
    delete cValuePanel;
    cValuePanel = nullptr;
    if (itsCChart != nullptr) {
        if (itsCChart->Parent() != nullptr) Remove(itsCChart, false);
        delete itsCChart;
        itsCChart = nullptr;
    }
}

GuiArea CDispWindowHD::FullArea() const {
    return GuiArea(Client.Left, Client.Top + HeaderHeight(), Client.Right, Client.Bottom - BottomHeight());
}

void CDispWindowHD::SetChart(CChart* chart) { itsCChart = chart; }

void CDispWindowHD::ForgetValueBox(const CActValueCurves* box) {
    for (CActValueCurves*& slot : cValues)
        if (slot == box) slot = nullptr;
}

// In history the value boxes are always shown.
void CDispWindowHD::SetChartWidth(bool hide) {
    if (IsHistoryMode()) hide = false;
    if (widthSet != 0 && (chartFullWidth != 0) == hide) return;
    widthSet = 1;
    chartFullWidth = hide ? 1 : 0;
    if (itsCChart != nullptr) itsCChart->Resize(hide ? FullArea() : chartArea);
}

bool CDispWindowHD::Rebuild() {
    GuiLockGuard lock;
    SetChartWidth(CurrentGroup().curve == 0);
    return CDispBasicWindow::Rebuild();
}

void CDispWindowHD::ResetBoxes() {
    if (cValuePanel->Parent() != nullptr) Remove(cValuePanel, false);
    for (CActValueCurves* box : cValues)
        if (box != nullptr && box->Parent() != nullptr) box->Parent()->Remove(box, false);
    chartChannels = 0;
    CDispBasicWindow::ResetBoxes();
}

void CDispWindowHD::SetBoxLayout(int16_t boxes, int16_t bars) {
    CDispBasicWindow::SetBoxLayout(boxes, bars);
    extraPixels = static_cast<int16_t>(valueArea.Height() % boxCapacity);
    boxOffset = 0;
    if (itsCChart == nullptr) return;
    const bool configurationChanged = host != nullptr && host->TakeConfigurationChanged();
    itsCChart->Setup(zoned, barCapacity, &CurrentGroup(), DisplayTypeChanged() || configurationChanged ? 1 : 0);
}

bool CDispWindowHD::AddValueBox(uint16_t slot, const TDispChannel* channel, const TDispSlot* entry) {
    bool result = false;
    const uint8_t colour = kSlotColours[slot % 8];
    if (chartFullWidth == 0 && boxesInUse < boxCapacity && boxesInUse < 8 && cValues[boxesInUse] != nullptr) {
        const int k = boxesInUse++;
        int h = valueArea.Height() / boxCapacity;
        const int top = valueArea.Top + k * h + boxOffset;
        uint8_t borders = CGuiThing::kLeft;
        if (k != boxCapacity - 1) {
            borders |= CGuiThing::kBottom;
            if (extraPixels > 0) {
                ++h;
                --extraPixels;
                ++boxOffset;
            }
        } else {
            h += extraPixels;
        }
        CActValueCurves* box = cValues[k];
        box->SetupLayout(GuiArea(valueArea.Left, top, valueArea.Left + kColumnWidth - 1, top + h - 1), channel, entry,
                         &CounterSettings(), CurrentGroup().widestName, CurrentGroup().widestUnit, colour, borders);
        box->SetFrozen(IsHistoryMode(), slot);
        cValuePanel->Add(box, false);
        result = true;
    }
    if (itsCChart != nullptr && entry->showsBar != 0) {
        if (chartChannels >= barCapacity) return false;
        const bool charted = itsCChart->AddChannel(channel, slot, colour, static_cast<uint32_t>(entry->showsValue));
        ++chartChannels;
        result = result && charted;
    }
    return result;
}

void CDispWindowHD::EndRebuild() {
    if (chartFullWidth == 0) Add(cValuePanel, false);
    SetStatusColors(0, 0, kStatusFill, false);
    if (!IsHistoryMode() && CurrentGroup().gridType == 0) {
        SetStatusText(0, CurrentGroup().scaleText, true, false);
    } else {
        SetStatusText(0, u"", false, false);
        if (!IsHistoryMode()) UpdateScaleLabel();
    }
    if (itsCChart != nullptr) {
        itsCChart->SetHistoryOwner(this);
        itsCChart->Update(historyMode.load(), historyCursorTime, historyCursorFlag);
    }
    scaleLabelIndex = 255;
    scaleLabelTicks = 255;
    historyIdleTicks = 0;
    CDispBasicWindow::EndRebuild();
}

void CDispWindowHD::UpdateScaleLabel() {
    if (IsHistoryMode() || itsCChart == nullptr || CurrentGroup().gridType == 0) return;
    if (++scaleLabelTicks < kScaleLabelPeriod) return;
    scaleLabelTicks = 0;
    const uint16_t limit = static_cast<uint16_t>(barCapacity);
    for (uint16_t n = 0; n < limit; ++n) {
        scaleLabelIndex = static_cast<uint16_t>(scaleLabelIndex + 1 >= limit ? 0 : scaleLabelIndex + 1);
        const TChartChannel* c = itsCChart->GetChannel(scaleLabelIndex);
        if (c == nullptr) continue;
        const std::u16string text = ScaleTextOf(*c->channel);
        if (text.empty()) continue;
        SetStatusColors(0, c->colour == 15 ? 0 : c->colour, kStatusFill, false);
        SetStatusText(0, text.c_str(), true, false);
        return;
    }
    SetStatusColors(0, 0, kStatusFill, false);
    SetStatusText(0, u"", false, false);
}

void CDispWindowHD::UpdateBoxes() {
    for (int i = 0; i < boxesInUse && i < 8; ++i)
        if (cValues[i] != nullptr) cValues[i]->Update();
}

void CDispWindowHD::DrawValues(bool redraw) {
    GuiLockGuard lock;
    if (++intervalCounter < TicksPerInterval()) {
        UpdateBoxes();
        return;
    }
    intervalCounter = 0;
    UpdateBoxes();
    if (itsCChart != nullptr) itsCChart->UpdateMarkers();
    UpdateScaleLabel();
    RedrawWindow(redraw);
}

void CDispWindowHD::Update() {
    CDispBasicWindow::Update();
    CountHistoryIdle();
}

// Past 300 ticks without a key history ends as by Escape.
void CDispWindowHD::CountHistoryIdle() {
    if (!IsHistoryMode()) return;
    if (++historyIdleTicks > kHistoryIdleLimit) EndHistory(false);
}

int CDispWindowHD::DispatchEvent(int16_t eventId) {
    if (eventId == evNoSearchResults::kId) {
        if (State() != ChartState::Updating) return 0;
        EndHistory(true);
        return 1;
    }
    return CDispBasicWindow::DispatchEvent(eventId);
}

bool CDispWindowHD::StepGroup(bool next) {
    if (itsCChart != nullptr && itsCChart->IsMemoryBusy()) return false;
    return CDispBasicWindow::StepGroup(next);
}

// ---- keys ---------------------------------------------------------------------

void CDispWindowHD::OnUp() {
    if (keysLocked != 0) return;
    if (IsHistoryMode())
        ScrollHistory(false, 1);
    else
        StepGroup(false);
}

void CDispWindowHD::OnDown() {
    if (keysLocked != 0) return;
    if (IsHistoryMode())
        ScrollHistory(true, 1);
    else
        StepGroup(true);
}

void CDispWindowHD::OnLeft(uint32_t step) {
    if (keysLocked != 0) return;
    if (IsHistoryMode())
        ScrollHistory(false, step);
    else
        StepGroup(false);
}

void CDispWindowHD::OnRight(uint32_t step) {
    if (keysLocked != 0) return;
    if (IsHistoryMode())
        ScrollHistory(true, step);
    else
        StepGroup(true);
}

void CDispWindowHD::OnEscape() {
    if (keysLocked == 0) EndHistory(false);
}

void CDispWindowHD::OnEnter(bool shift) {
    if (keysLocked == 0) CDispBasicWindow::OnEnter(shift);
}

void CDispWindowHD::OnSoftKey(uint16_t key) {
    if (keysLocked != 0 || key >= 4 || SoftKey(key) == nullptr) return;
    const int32_t code = SoftKeyCode(key);
    if (!IsHistoryMode() || code == kExtrasCode) {
        CDispBasicWindow::OnSoftKey(key);
        return;
    }
    switch (code) {
        case kGroupCode:
            historyIdleTicks = 0;
            StepGroup(true);
            return;
        case kTextCode: {
            historyIdleTicks = 0;
            uint64_t time = 0;
            uint8_t flag = 0;
            if (!IsTextInputAllowed() || !GetCursorValue(&time, &flag)) return;
            vt::params::SetTextEntryPreset(static_cast<int64_t>(time), flag);
            if (host != nullptr) host->OpenMainMenuAt(1, "AM_SAVETEXT");
            return;
        }
        case kEscCode:
            EndHistory(false);
            return;
        default:
            return;
    }
}

// ---- soft keys ------------------------------------------------------------------

void CDispWindowHD::SetGroupSoftKeys(bool redraw) {
    GuiLockGuard lock;
    if (!IsHistoryMode()) {
        CDispBasicWindow::SetGroupSoftKeys(redraw);
        return;
    }
    SetSoftKey(0, kEscCode, true, kFieldText, kFieldFill, redraw);
    SetSoftKey(1, kGroupCode, true, kFieldText, kFieldFill, redraw);
    if (IsTextInputAllowed())
        SetSoftKey(2, kTextCode, true, kFieldText, kFieldFill, redraw);
    else
        SetSoftKey(2, 0, true, kUnavailableText, kUnavailableFill, redraw);
    SetSoftKey(3, kExtrasCode, true, kFieldText, kFieldFill, redraw);
    SaveSoftKeys();
}

void CDispWindowHD::RefreshSoftKeys() {
    if (keysLocked != 0)
        BlankSoftKeys();
    else
        CBasicWindow::RefreshSoftKeys();
}

void CDispWindowHD::BlankSoftKeys() {
    GuiLockGuard lock;
    for (uint8_t i = 0; i < 4; ++i) SetSoftKey(i, 0, true, kUnavailableText, kUnavailableFill, true);
}

void CDispWindowHD::RestoreSoftKeys() { CBasicWindow::RefreshSoftKeys(); }

// ---- history ----------------------------------------------------------------------

void CDispWindowHD::SetHistoryMode(bool on, uint64_t cursorTime, uint8_t cursorFlag) {
    GuiLockGuard lock;
    historyMode = on ? 1 : 0;
    historyCursorTime = cursorTime;
    historyCursorFlag = cursorFlag;
    ColourHeader(false);
    SetGroupSoftKeys(false);
}

void CDispWindowHD::ColourHeader(bool redraw) {
    const uint8_t fill = IsHistoryMode() ? kHistoryHeaderFill : kLiveHeaderFill;
    for (uint8_t i = 0; i < 4; ++i) SetHeader(i, kFieldText, fill, -1, nullptr, nullptr, redraw);
}

bool CDispWindowHD::GetCursorValue(uint64_t* time, uint8_t* flag) {
    GuiLockGuard lock;
    if (itsCChart != nullptr) return itsCChart->GetLastTime(time, flag);
    if (time != nullptr) *time = 0;
    if (flag != nullptr) *flag = 0;
    return false;
}

void CDispWindowHD::ScrollHistory(bool forward, uint32_t step) {
    historyIdleTicks = 0;
    if (itsCChart != nullptr) itsCChart->PageHistory(forward ? 1 : 0, step);
}

// Without a graphic manager the screen returns to live data by itself.
void CDispWindowHD::EndHistory(bool stay) {
    if (itsCChart != nullptr) itsCChart->RequestHistoryEnd();
    if (host != nullptr)
        host->EndValueSearch(stay);
    else
        SetHistoryMode(false, 0, 0);
}

void CDispWindowHD::ShowHistoryValues(const char16_t* statusText, const TMemoryColumn& newest) {
    GuiLockGuard lock;
    for (int i = 0; i < boxesInUse && i < 8; ++i) {
        if (cValues[i] == nullptr) continue;
        const uint16_t slot = cValues[i]->CursorIndex() & 7;
        cValues[i]->SetValue(newest.values[slot].low, newest.values[slot].status, true);
    }
    SetStatusText(0, statusText, true, true);
}

void CDispWindowHD::RedrawChart() {
    GuiLockGuard lock;
    RedrawWindow(true);
}

void CDispWindowHD::ConnectSources() {
    GuiLockGuard lock;
    LinkAll(cValues);
    if (itsCChart != nullptr) {
        itsCChart->SetDispMemory(dispMemory);
        itsCChart->SetMeasurement(measurement);
    }
}
