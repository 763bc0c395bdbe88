/*
 * Prepares a chart's geometry and passes it to the memory view and the marker band; derived
 * classes supply the pixel mapping and the drawing. Setup empties the channel table, AddChannel
 * fills it, and Update computes zones, limit marks and grid lines before it starts the memory
 * view. After that UpdateMarkers places the markers, and Draw paints once Update has fetched a
 * column store. The memory view receives the layout and the channel table by address, so Setup
 * detaches it before rewriting them.
 */
#include "firmware/screens/CChart.hpp"

#include <algorithm>
#include <cmath>

#include "firmware/core/DateTime.hpp"
#include "firmware/core/IMeasurement.hpp"
#include "firmware/core/Utility.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/CDispMemory.hpp"
#include "firmware/screens/CMarker.hpp"
#include "firmware/screens/NarrowPattern.hpp"
#include "firmware/screens/ScreenFonts.hpp"

CChart::CChart(const GuiArea& area, uint16_t id, const vt::params::ModuleFormat* formatBlock, uint8_t axisLineFlag,
               uint8_t timeBase, uint32_t markerKind, uint16_t style)
    : CGuiThing(area, id, style),
      timeBaseKind(timeBase),
      axisLine(axisLineFlag),
      markerPosition(markerKind),
      format(formatBlock) {
    plotArea = Client;
    if (markerPosition == kMarkerTop || markerPosition == kMarkerRight) {
        cMarker = new CMarker(Client, 0, &layout, axisLine, markerPosition);
        Add(cMarker, false);
    }
    marker = cMarker;
    // Runs after the band exists, so that the band gets its strip. Virtual calls in a constructor
    // stop at this class, so a derived Resize is not reached from here.
    CChart::Resize(area);
}

CChart::~CChart() {
    if (marker != nullptr && cMarker != nullptr) {
        Remove(cMarker, false);
        delete cMarker;
        cMarker = nullptr;
    }
    ClearAssociations();
}

void CChart::ClearAssociations() {
    dispMemory = nullptr;
    marker = nullptr;
    measurement = nullptr;
}

void CChart::Draw() {
    BeginDraw();
    // The store stays null at least until Update finds a memory view; until then nothing is
    // painted between BeginDraw and EndDraw. The curves come last and so lie over the children.
    if (columnStore != nullptr) {
        DrawBackground();
        if (FirstChild() != nullptr) DrawChildren();
        DrawCurves();
    }
    EndDraw();
}

// The band takes 14 pixels of the client on its side (and one more below a
// top band); the time axis is what is left along the plot.
void CChart::Resize(const GuiArea& area) {
    GuiThing::Resize(area);
    plotArea = Client;
    if (markerPosition == kMarkerTop) {
        const GuiArea band(Full.Left, Full.Top, Full.Right, Full.Top + kMarkerBand);
        plotArea.Top = static_cast<int16_t>(plotArea.Top + kMarkerBand + 1);
        timeAxisLength = static_cast<int16_t>(plotArea.Height());
        if (cMarker != nullptr) cMarker->Resize(band);
    } else if (markerPosition == kMarkerRight) {
        const GuiArea band(Full.Right - kMarkerBand, Full.Top, Full.Right, Full.Bottom);
        plotArea.Right = static_cast<int16_t>(plotArea.Right - kMarkerBand);
        timeAxisLength = static_cast<int16_t>(plotArea.Width());
        if (cMarker != nullptr) cMarker->Resize(band);
    } else {
        timeAxisLength = 0;
    }
    // Keeps the length from going negative: Update and SetHistoryOwner cast it to uint16_t, where
    // -5 would become 65531.
    timeAxisLength = std::clamp<int16_t>(timeAxisLength, 0, kTimeAxisCap);
}

int16_t CChart::ValueToPixel(const TChartChannel*, double, uint16_t) { return -1; }

int16_t CChart::FloatToPixel(const TChartChannel*, float, uint16_t) { return -1; }

void CChart::ValueToPoint(const TChartChannel*, float, uint8_t, int16_t* x, int16_t* y, uint16_t) {
    if (x != nullptr) *x = -1;
    if (y != nullptr) *y = -1;
}

void CChart::Setup(uint8_t split, int16_t maximumChannels, const TDispGroup* groupRecord, uint8_t force) {
    // Keeps UpdateMarkers idle until Update has finished with the new channel set.
    resetPending = 1;
    if (dispMemory != nullptr) dispMemory->Detach();
    group = groupRecord;
    for (TChartChannel& c : channels) c = TChartChannel();
    // Overwritten in place, so the address given to the marker band stays valid. This also zeroes
    // the zone and lane counters that ComputeZone advances.
    layout = TChartLayout();
    char pattern[24] = "HH:NN:SS";
    if (format != nullptr) NarrowPattern(pattern, sizeof pattern, format->longTimePattern);
    // 23:59:59 serves as a sample to measure the width of a time label, with 6 pixels added;
    // timeText is only borrowed and is emptied again.
    FormatTimePatternW(timeText, std::size(timeText), pattern, 23, 59, 59, 0);
    timeLabelWidth = static_cast<int16_t>(TextWidthOf(timeText, &FontText16) + 6);
    timeText[0] = u'\0';
    // Never above 8, which keeps AddChannel inside the channels array.
    layout.maximumChannels = std::clamp<int16_t>(maximumChannels, 0, kChannels);
    forceRestart = force;
    layout.split = split;
    // A gridType of 0 selects the logarithmic axis; ComputeGrid uses other values as the number of
    // divisions.
    layout.logarithmic = group != nullptr && group->gridType == 0 ? 1 : 0;
    SetColourScheme(group != nullptr ? static_cast<uint32_t>(group->colour) : 0, 0);
}

bool CChart::AddChannel(const TDispChannel* channel, uint16_t slot, uint8_t colour, uint32_t showsValue) {
    if (channel == nullptr || layout.channelCount >= layout.maximumChannels) return false;
    TChartChannel& c = channels[layout.channelCount++];
    c.channel = channel;
    c.slot = slot;
    c.colour = group != nullptr && group->colour == 1 && colour == 0 ? 15 : colour;
    c.colourSet.Set(c.colour, c.colour, 0);
    if (channel->IsNumeric() && showsValue != 0) {
        ++layout.analogCount;
        c.laneKind = 0;
    } else if (channel->IsBinary() && showsValue == 1) {
        ++layout.digitalCount;
        c.laneKind = 1;
    }
    return true;
}

TChartChannel* CChart::GetChannel(uint16_t index) { return index < layout.channelCount ? &channels[index] : nullptr; }

// The order matters: a zone must exist before limits can be mapped into it, the grid needs the
// marks of every channel, and the memory view starts once all of these are ready. ComputeZone
// counts on from counters that Setup zeroes, so call Setup before each Update.
void CChart::Update(uint8_t historyFlag, uint64_t startTime, uint8_t summerTime) {
    history = historyFlag;
    columnStore = dispMemory != nullptr ? dispMemory->GetColumnStore() : nullptr;
    if (cMarker != nullptr) cMarker->Reset(group);
    for (uint16_t i = 0; i < layout.channelCount; ++i) {
        ComputeZone(&channels[i]);
        ComputeLimitMarks(i, &channels[i]);
        if (cMarker != nullptr) cMarker->AddChannel(&channels[i]);
    }
    ComputeGrid();
    if (cMarker != nullptr) cMarker->Finish();
    if (dispMemory != nullptr) {
        const bool changed = ChannelsChanged();
        dispMemory->Start(this, &layout, channels, group, changed ? 1 : 0, history, startTime, summerTime,
                          static_cast<uint16_t>(timeAxisLength), timeBaseKind);
    }
    resetPending = 0;
}

// Compares the table with the set remembered at the last change and, on a difference, stores the
// new one, so a second call returns false unless forceRestart is set. That flag holds until the
// next Setup.
bool CChart::ChannelsChanged() {
    bool changed = forceRestart != 0;
    const uint16_t groupIndex = group != nullptr ? group->index : 0;
    if (cache.groupIndex != groupIndex || cache.count != layout.channelCount) changed = true;
    auto slotMode = [this](uint16_t slot) {
        return group != nullptr && slot < TDispGroup::kSlots ? group->slots[slot].mode : 0;
    };
    for (uint16_t i = 0; !changed && i < layout.channelCount; ++i) {
        const CacheEntry& e = cache.entries[i];
        const TChartChannel& c = channels[i];
        if (e.number != c.channel->number || e.kind != c.channel->kind || e.slotMode != slotMode(c.slot))
            changed = true;
    }
    if (changed) {
        cache = ChannelSetCache();
        cache.groupIndex = groupIndex;
        cache.count = layout.channelCount;
        for (uint16_t i = 0; i < layout.channelCount; ++i)
            cache.entries[i] = {channels[i].channel->number, channels[i].channel->kind, slotMode(channels[i].slot)};
    }
    return changed;
}

double CChart::PowerOfTen(int32_t decade) {
    static constexpr double kPowers[8] = {1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
    return kPowers[std::clamp(decade, 0, 7)];
}

int32_t CChart::FirstDecade() const { return group != nullptr ? std::clamp(group->firstDecade, 0, 7) : 0; }

int32_t CChart::LastDecade() const { return group != nullptr ? std::clamp(group->lastDecade, 0, 7) : 7; }

// Overlaid analog channels share the value axis; split ones get equal zones
// with 6-pixel gaps, the last taking the remainder. Digital lanes are 20
// pixels high with 8 pixels before each.
void CChart::ComputeZone(TChartChannel* c) {
    if (c->laneKind == 1) {
        const int k = layout.nextDigitalLane++;
        // Lanes start at offsets 8, 36, 64 in the digital area: lane 1 gives 1 * 20 + 2 * 8 = 36
        // and ends at 55, its last pixel.
        c->zoneStart = static_cast<int16_t>(k * kLaneHeight + layout.digitalAreaStart + (k + 1) * kLaneGap);
        c->zoneEnd = static_cast<int16_t>(c->zoneStart + kLaneHeight - 1);
    } else if (layout.split == 0) {
        c->zoneStart = layout.valueAxisStart;
        c->zoneEnd = static_cast<int16_t>(layout.valueAxisStart + valueAxisLength);
    } else {
        // With an axis of 200 pixels and 3 channels, 188 remain after two gaps, so each zone gets
        // 62: 0 to 62, 68 to 130, and 136 to 198, which the remainder of 2 stretches to 200. The
        // minimum of 1 prevents a division by zero.
        const int count = std::max<int>(layout.analogCount, 1);
        const int usable = valueAxisLength - (count - 1) * kZoneGap;
        const int zone = usable / count;
        const int k = layout.nextAnalogZone++;
        c->zoneStart = static_cast<int16_t>(k * zone + layout.valueAxisStart + k * kZoneGap);
        c->zoneEnd = static_cast<int16_t>(c->zoneStart + zone);
        if (k + 1 == count) c->zoneEnd = static_cast<int16_t>(c->zoneEnd + usable % count);
    }
    c->zoneSize = static_cast<int16_t>(c->zoneEnd - c->zoneStart);
    c->scale = 0.0f;
    if (c->laneKind != 0) return;
    if (layout.logarithmic != 0) {
        layout.firstPower = PowerOfTen(FirstDecade());
        layout.lastPower = PowerOfTen(LastDecade());
        const int32_t decades = LastDecade() - FirstDecade();
        // 210 pixels over decades 1 to 4 give 70 pixels per decade; an empty or reversed span
        // leaves the scale at 0.
        if (decades > 0) c->scale = static_cast<float>(c->zoneSize) / static_cast<float>(decades);
    } else {
        // A span that is not a finite positive number gives no scale.
        const float span = c->channel->rangeEnd - c->channel->rangeStart;
        if (std::isfinite(span) && span > 0.0f) c->scale = static_cast<float>(c->zoneSize) / span;
    }
}

bool CChart::MarkedByAnyChannel(int16_t pixel) const {
    for (uint16_t i = 0; i < layout.channelCount; ++i)
        for (int16_t mark : channels[i].limitMarks) {
            // Marks are packed from the front, so the first -1 ends a list.
            if (mark < 0) break;
            if (mark == pixel) return true;
        }
    return false;
}

void CChart::ComputeGrid() {
    std::fill(std::begin(layout.gridLines), std::end(layout.gridLines), static_cast<int16_t>(-1));
    if (layout.split != 0 || layout.analogCount == 0) return;
    int32_t divisions = 0;
    if (layout.logarithmic != 0)
        divisions = LastDecade() - FirstDecade();
    else if (group != nullptr)
        divisions = group->gridType;
    if (divisions < 2) return;
    const double step = 100.0 / divisions;
    int n = 0;
    // The ends of the axis get no line, and the last entry stays -1 to end the list.
    for (int32_t i = 1; i < divisions && n < TChartLayout::kGridEntries - 1; ++i) {
        // The step is a percentage: 5 divisions give 20, so on 200 pixels the lines fall at 40,
        // 80, 120 and 160 from the axis start.
        const auto p = static_cast<int16_t>(layout.valueAxisStart + RoundToInt(0.01 * valueAxisLength * i * step));
        // A line closer than two pixels to a limit mark is dropped: a mark at 81 suppresses the
        // line at 80.
        if (MarkedByAnyChannel(static_cast<int16_t>(p - 1)) || MarkedByAnyChannel(p) ||
            MarkedByAnyChannel(static_cast<int16_t>(p + 1)))
            continue;
        layout.gridLines[n++] = p;
    }
}

// Maps each limit to a pixel and keeps those strictly inside the zone, so an unmapped -1 falls out
// when the zone starts at 0 or higher. Pixels already taken by this channel or one with a lower
// index are skipped, which relies on channels being processed in ascending order.
void CChart::ComputeLimitMarks(uint16_t index, TChartChannel* c) {
    std::fill(std::begin(c->limitMarks), std::end(c->limitMarks), static_cast<int16_t>(-1));
    int kept = 0;
    // Four limits at most leave the fifth mark at -1 as the end of the list.
    const uint16_t limits = std::min<uint16_t>(c->channel->limitCount, 4);
    for (uint16_t l = 0; l < limits && kept < 5; ++l) {
        const TDispLimit* limit = c->channel->limits[l];
        if (limit == nullptr) continue;
        const int16_t p = ValueToPixel(c, limit->value, 0);
        if (!(c->zoneStart < p && p < c->zoneEnd)) continue;
        bool used = false;
        for (uint16_t i = 0; i < index && !used; ++i)
            for (int16_t mark : channels[i].limitMarks) {
                if (mark < 0) break;
                if (mark == p) used = true;
            }
        for (int k = 0; k < kept && !used; ++k) used = c->limitMarks[k] == p;
        if (!used) c->limitMarks[kept++] = p;
    }
}

void CChart::UpdateMarkers() {
    if (resetPending != 0 || marker == nullptr) return;
    for (uint16_t i = 0; i < layout.channelCount; ++i) {
        // In history the markers do not follow live values, so each position is set to -1.
        if (history != 0) {
            marker->SetPosition(i, -1);
            continue;
        }
        // These defaults go to the mapping when no measurement is linked.
        double value = 0.0;
        uint16_t status = 4;
        const TChartChannel& c = channels[i];
        if (measurement != nullptr)
            measurement->GetActValue(static_cast<uint32_t>(c.channel->kind), c.channel->number, 1, &value, &status);
        marker->SetPosition(i, ValueToPixel(&c, value, status));
    }
}

bool CChart::GetLastTime(uint64_t* time, uint8_t* summerTime) {
    if (dispMemory != nullptr) return dispMemory->GetLastTime(time, summerTime);
    if (time != nullptr) *time = 0;
    if (summerTime != nullptr) *summerTime = 0;
    return false;
}

bool CChart::IsMemoryBusy() { return dispMemory != nullptr && dispMemory->IsBusy() != 0; }

void CChart::PageHistory(uint8_t direction, uint32_t count) {
    if (dispMemory != nullptr) dispMemory->PageHistory(direction, count);
}

void CChart::RequestHistoryEnd() {
    if (dispMemory != nullptr) dispMemory->EndHistory();
}

void CChart::SetHistoryOwner(IHistoryOwner* screen) {
    if (dispMemory != nullptr) dispMemory->SetHistoryOwner(screen, static_cast<uint16_t>(timeAxisLength));
}
