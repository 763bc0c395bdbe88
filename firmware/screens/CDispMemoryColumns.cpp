// The column store of the memory view: the ring of columns and the turning
// of stored records into columns, linear (one record, one column) and
// circular (a fixed span of time per column).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/CChart.hpp"
#include "firmware/screens/CDispMemory.hpp"
#include "firmware/screens/NarrowPattern.hpp"

namespace {

// Position of the oldest column in circular mode; each newer column lies one lower.
constexpr int kFullCircle = 360;
// How far positions jump back up when they fall below 2: 60 columns, which is 150 s at the
// one-hour span.
constexpr int kTimeMarkShift = 60;
constexpr uint64_t kHour = 3600;

// A column back to its cleared state; its place in the ring stays.
void ResetColumn(TMemoryColumn* column) {
    // The assignment below also zeroes index, so the slot's number has to be saved and put back.
    const uint16_t index = column->index;
    *column = TMemoryColumn();
    column->index = index;
}

}  // namespace

// ---- the ring ---------------------------------------------------------------

void CDispMemory::ClearColumns(uint16_t width) {
    // The caller must hold the claim on the sample buffer, because it is wiped here too;
    // InitColumns alone leaves it as it is.
    InitColumns(width);
    std::memset(&sampleBuffer, 0, sizeof sampleBuffer);
}

void CDispMemory::InitColumns(uint16_t width) {
    // A width above 800 is cut to the array size. Columns beyond the width are reset as well but
    // stay outside the ring, which runs from first to last.
    store.width = std::min(width, TColumnStore::kColumns);
    for (uint16_t k = 0; k < TColumnStore::kColumns; ++k) {
        store.columns[k] = TMemoryColumn();
        store.columns[k].index = k;
    }
    store.oldest = nullptr;
    // In an empty store oldest is null while newest already points at the first column, so
    // emptiness has to be tested with Empty().
    store.newest = store.next = store.first = &store.columns[0];
    // Width 0 would give index -1, so last then equals first; both ring calls return null for that
    // width.
    store.last = &store.columns[store.width > 0 ? store.width - 1 : 0];
    store.ready = 1;
    // One full interval, so that the first column added gets a time label at once.
    store.labelDistance = TColumnStore::kLabelInterval;
}

// A store of width 0 takes no column.
TMemoryColumn* CDispMemory::NextColumnForward() {
    if (store.width == 0) return nullptr;
    // The slot is returned with its old content, which the caller must replace. In a full ring,
    // next is the oldest column and its data gives way: with width 3 and slots 0, 1, 2 filled, the
    // new column takes slot 0, and oldest and next both become 1.
    TMemoryColumn* column = store.next;
    store.newest = column;
    if (store.oldest == nullptr)
        store.oldest = column;
    else if (column == store.oldest)
        store.oldest = store.After(store.oldest);
    store.next = store.After(column);
    return column;
}

// Extends the ring at the old end. While there is room, oldest just steps back, wrapping from the
// first slot to the last. In a full ring the newest column gives way: with width 3 and slots 0, 1,
// 2 in order, oldest and next become 2 and newest becomes 1. The returned slot still holds its old
// content.
TMemoryColumn* CDispMemory::NextColumnBackward() {
    if (store.width == 0) return nullptr;
    if (store.oldest == nullptr) {
        // For the first column, next has to move past it; after that, next equal to oldest means a
        // full ring.
        store.oldest = store.newest = store.next;
        store.next = store.After(store.next);
        return store.oldest;
    }
    if (store.next == store.oldest) {
        store.oldest = store.Before(store.oldest);
        store.next = store.oldest;
        store.newest = store.Before(store.newest);
    } else {
        store.oldest = store.Before(store.oldest);
    }
    return store.oldest;
}

bool CDispMemory::DropNewestColumn() {
    // At least two columns stay: the last test is true when newest directly follows oldest.
    if (store.Empty() || store.newest == store.oldest || store.Before(store.newest) == store.oldest) return false;
    TMemoryColumn* dropped = store.newest;
    // The freed slot becomes next, so a later append fills it and the ring no longer counts as
    // full.
    store.next = dropped;
    store.newest = store.Before(dropped);
    ResetColumn(dropped);
    return true;
}

// ---- ranges -------------------------------------------------------------------

bool CDispMemory::ShownChannel(int slot) const {
    if (layout == nullptr || channels == nullptr) return false;
    for (uint16_t i = 0; i < layout->channelCount; ++i)
        if (channels[i].slot == slot) return true;
    return false;
}

// Decides whether a record's secondValue is used as the high value; where this is false, the first
// value stands for both ends.
bool CDispMemory::MinMax(const TChartChannel& channel) const {
    return channel.channel != nullptr && channel.channel->minMax != 0;
}

namespace {

// The range a value stands for: its own, the range end or start for status
// codes 2 and 3, else the channel's error value mode (0: the last valid one).
void RangeOf(const TDispChannel& r, float value, float secondValue, uint8_t status, float& lastLow, float& lastHigh,
             float& low, float& high) {
    // The low three bits select the case. Cases 0, 2 and 3 also store their result as the last
    // valid range, which error mode 0 repeats until the next such value; the error modes leave
    // that stored range untouched.
    switch (status & 7) {
        case 0:
            low = value;
            high = secondValue;
            lastLow = low;
            lastHigh = high;
            return;
        case 2:
            low = high = r.rangeEnd;
            lastLow = lastHigh = low;
            return;
        case 3:
            low = high = r.rangeStart;
            lastLow = lastHigh = low;
            return;
        default:
            break;
    }
    switch (r.errorMode) {
        case 0:
            low = lastLow;
            high = lastHigh;
            return;
        case 1:
            low = high = r.rangeStart;
            return;
        case 2:
            low = high = r.rangeEnd;
            return;
        case 3:
            // The value of the range that lies nearest to zero: 4 for 4 ... 20, -5 for -20 ... -5,
            // and 0 for -10 ... 10.
            low = high = r.rangeStart > 0.0f ? r.rangeStart : (r.rangeEnd < 0.0f ? r.rangeEnd : 0.0f);
            return;
        case 7:
            // errorValue held within the range: 120 with a range of 0 ... 100 gives 100.
            low = high =
                r.errorValue < r.rangeStart ? r.rangeStart : (r.errorValue > r.rangeEnd ? r.rangeEnd : r.errorValue);
            return;
        default:
            low = high = r.rangeEnd;
            return;
    }
}

}  // namespace

// Leaves the range of each shown channel in newLow and newHigh, from where the circular calls
// merge it into a column. Slots that are not shown keep their former entries, so the merging must
// go over the shown channels too.
void CDispMemory::TakeRecordRange(const TGroupEntry* values) {
    if (layout == nullptr || channels == nullptr || values == nullptr) return;
    for (uint16_t i = 0; i < layout->channelCount; ++i) {
        const TChartChannel& ch = channels[i];
        // The mask keeps the slot inside the eight-entry arrays.
        const int s = ch.slot & 7;
        const TGroupEntry& v = values[s];
        RangeOf(*ch.channel, v.value, MinMax(ch) ? v.secondValue : v.value, v.status, lastValidLow[s], lastValidHigh[s],
                newLow[s], newHigh[s]);
    }
}

// Folds a block of samples into one range per shown channel: the first sample sets both ends and
// later ones widen them, so 3, 5, 2 gives 2 ... 5. The samples are taken in order, so under error
// mode 0 a bad one repeats the last good one before it. A block with count 0 changes nothing.
void CDispMemory::TakeSamplesRange(const TFastSamples* samples) {
    if (layout == nullptr || channels == nullptr || samples == nullptr) return;
    const int count = std::min<int>(samples->count, vt::storage::kSamplesPerSecond);
    for (int k = 0; k < count; ++k)
        for (uint16_t i = 0; i < layout->channelCount; ++i) {
            const TChartChannel& ch = channels[i];
            const int s = ch.slot & 7;
            const auto& v = samples->sample[k][s];
            float low = 0.0f, high = 0.0f;
            RangeOf(*ch.channel, v.value, v.value, v.status, lastValidLow[s], lastValidHigh[s], low, high);
            if (k == 0) {
                newLow[s] = newHigh[s] = low;
            } else {
                if (low < newLow[s]) newLow[s] = low;
                if (low > newHigh[s]) newHigh[s] = low;
            }
        }
}

// ---- linear mode ----------------------------------------------------------------

void CDispMemory::SetTimes(TMemoryColumn* column, uint64_t time) {
    DecodeDateTimeSec(static_cast<int64_t>(time), column->date, column->timeOfDay);
}

// For shown channels without a second value high is set to low, so that later merging widens from
// that one value and not from whatever secondValue held.
void CDispMemory::CopyRecord(TMemoryColumn* column, const TGroupEntry* values) {
    for (int s = 0; s < 8; ++s) column->values[s] = {values[s].value, values[s].secondValue, values[s].status};
    if (layout == nullptr || channels == nullptr) return;
    for (uint16_t i = 0; i < layout->channelCount; ++i)
        if (!MinMax(channels[i])) {
            TColumnValue& v = column->values[channels[i].slot & 7];
            v.high = v.low;
        }
}

void CDispMemory::ComputeLinearPositions(TMemoryColumn* column) {
    // Slots that are not shown keep valid 0, which RecomputePositions treats as having no value.
    for (TColumnPosition& p : column->positions) p = {0, 0, 0, 0, 0};
    column->alarm = 0;
    if (layout == nullptr || channels == nullptr) return;
    for (uint16_t i = 0; i < layout->channelCount; ++i) {
        const TChartChannel& ch = channels[i];
        const int s = ch.slot & 7;
        const TColumnValue& v = column->values[s];
        // Bits 3 to 6 of the status raise the column's alarm flag, while the low three bits give
        // the state of the value: 0x0A sets the alarm and has state 2. The test stands before the
        // chart check, so the flag is set without a chart too.
        if ((v.status & 0x78) != 0) column->alarm = 1;
        if (itsCChart == nullptr) continue;
        TColumnPosition& p = column->positions[s];
        p.valid = (v.status & 7) != 7 ? 1 : 0;
        p.a = itsCChart->FloatToPixel(&ch, v.low, v.status);
        p.b = MinMax(ch) ? itsCChart->FloatToPixel(&ch, v.high, v.status) : -1;
    }
}

// Fills a slot from either ring call, so PrependRecord uses it as well. The order matters: the
// positions need the values, and the label needs the decoded time of day.
void CDispMemory::AppendLinear(uint64_t time, uint8_t summerTime, const TGroupEntry* values, TMemoryColumn* column) {
    ResetColumn(column);
    column->lastTime = time;
    SetTimes(column, time);
    column->summerTime = summerTime;
    for (int s = 0; s < 8; ++s) column->values[s] = {values[s].value, values[s].secondValue, values[s].status};
    // The two trailing blanks bring the pattern to 21 characters, the length of a fast record's
    // text with its ':' and tenth.
    FormatDateTimeSec(column->dateTimeText, sizeof column->dateTimeText, "YYYY.MM.DD HH:NN:SS  ",
                      static_cast<int64_t>(time));
    ComputeLinearPositions(column);
    MarkTimeLabel(column);
}

void CDispMemory::AppendRecord(uint64_t time, uint8_t summerTime, const TGroupEntry* values) {
    if (values == nullptr) return;
    if (circular != 0) {
        // A single record is both the first value, merged into the newest column, and the last,
        // which opens a new one.
        AppendCircular(time, summerTime, values, values, false);
        return;
    }
    // A store of width 0 gives no column, and the record is dropped.
    if (TMemoryColumn* column = NextColumnForward()) AppendLinear(time, summerTime, values, column);
}

void CDispMemory::PrependRecord(uint64_t time, uint8_t summerTime, const TGroupEntry* values) {
    if (values == nullptr) return;
    if (circular != 0) {
        PrependCircular(time, summerTime, values);
        return;
    }
    if (TMemoryColumn* column = NextColumnBackward()) AppendLinear(time, summerTime, values, column);
}

namespace {

void SampleEntries(const TFastSamples& samples, int k, TGroupEntry (&out)[8]) {
    for (int s = 0; s < 8; ++s) {
        const auto& v = samples.sample[k][s];
        out[s] = {v.value, v.secondValue, v.status};
    }
}

}  // namespace

void CDispMemory::AppendFastRecord(uint64_t time, uint8_t summerTime, const TFastSamples* samples) {
    // Sample k belongs to tenth firstIndex + k, so a block that would run past its second is
    // refused as a whole: firstIndex 7 with count 4 gives 11.
    if (samples == nullptr || samples->count + samples->firstIndex > vt::storage::kSamplesPerSecond) return;
    const int count = samples->count;
    if (circular != 0) {
        if (count == 0) return;
        // This has to come before AppendCircular, which with fast set merges newLow and newHigh as
        // they stand.
        TakeSamplesRange(samples);
        TGroupEntry first[8], last[8];
        // The first sample opens the column of an empty store, the last one the column that
        // follows a finished one.
        SampleEntries(*samples, 0, first);
        SampleEntries(*samples, count - 1, last);
        AppendCircular(time, summerTime, first, last, true);
        return;
    }
    TDate date{};
    TTime timeOfDay{};
    // The samples of a block share one second, so date and text are built once and just the tenth
    // differs.
    DecodeDateTimeSec(static_cast<int64_t>(time), date, timeOfDay);
    char text[24];
    FormatDateTimeSec(text, sizeof text, "YYYY.MM.DD HH:NN:SS", static_cast<int64_t>(time));
    for (int k = 0; k < count; ++k) {
        TMemoryColumn* column = NextColumnForward();
        if (column == nullptr) return;
        ResetColumn(column);
        column->lastTime = time;
        column->date = date;
        column->timeOfDay = timeOfDay;
        column->summerTime = summerTime;
        // firstIndex 3 and k = 2 give tenth 5 and a text ending in ":5".
        column->tenth = static_cast<uint8_t>(samples->firstIndex + k);
        TGroupEntry values[8];
        SampleEntries(*samples, k, values);
        for (int s = 0; s < 8; ++s) column->values[s] = {values[s].value, values[s].secondValue, values[s].status};
        if (layout != nullptr && channels != nullptr)
            for (uint16_t i = 0; i < layout->channelCount; ++i) {
                // Just the first value of a fast sample is used for shown channels, so both ends
                // of the column's range are equal.
                TColumnValue& v = column->values[channels[i].slot & 7];
                v.high = v.low;
            }
        // "YYYY.MM.DD HH:NN:SS" then ':' and the tenth (0 ... 9).
        std::memcpy(column->dateTimeText, text, 19);
        column->dateTimeText[19] = ':';
        column->dateTimeText[20] = static_cast<char>('0' + column->tenth % 10);
        column->dateTimeText[21] = '\0';
        ComputeLinearPositions(column);
        MarkTimeLabel(column);
    }
}

void CDispMemory::MarkTimeLabel(TMemoryColumn* column) {
    // Counts the columns since the last label, at whichever end they are added. InitColumns starts
    // the count at 120, so the first column is labelled, then the 121st, the 241st and so on.
    // After a turn of the paging direction the count belongs to the wrong end until
    // RecountLabelDistance has run.
    ++store.labelDistance;
    if (store.labelDistance >= TColumnStore::kLabelInterval) {
        store.labelDistance = 0;
        column->timeMark = 1;
        char pattern[24] = "HH:NN:SS";
        if (format != nullptr) NarrowPattern(pattern, sizeof pattern, format->longTimePattern);
        FormatTimeStructW(column->timeLabel, std::size(column->timeLabel), pattern, column->timeOfDay);
    } else {
        column->timeMark = 0;
        column->timeLabel[0] = u'\0';
    }
}

// Serves a Start that keeps the loaded columns: the pixels are computed again from the stored
// values by the linked chart. Circular columns need no handling here, because RunStart reloads
// them.
void CDispMemory::RecomputePositions() {
    if (circular != 0 || store.Empty() || layout == nullptr || channels == nullptr || itsCChart == nullptr) return;
    // The end test stands after the body, because the oldest column has to be processed too, even
    // when it is the single one.
    for (TMemoryColumn* column = store.newest;; column = store.Before(column)) {
        for (uint16_t i = 0; i < layout->channelCount; ++i) {
            const TChartChannel& ch = channels[i];
            const int s = ch.slot & 7;
            TColumnValue& v = column->values[s];
            TColumnPosition& p = column->positions[s];
            if (p.valid != 0) {
                p.a = itsCChart->FloatToPixel(&ch, v.low, v.status);
                p.b = MinMax(ch) ? itsCChart->FloatToPixel(&ch, v.high, v.status) : -1;
            } else {
                // A slot without valid positions loses its values for good, as do the slots not
                // shown below. Showing another channel therefore needs a reload, which
                // channelsChanged brings about in RunStart.
                p.a = p.b = p.c = p.d = -1;
                v = TColumnValue();
            }
        }
        for (int s = 0; s < 8; ++s)
            if (!ShownChannel(s)) {
                column->values[s] = TColumnValue();
                column->positions[s] = TColumnPosition();
            }
        if (column == store.oldest) break;
    }
}

// Sets the count for the end where paging goes on, so that the label spacing continues there. If
// the oldest column and its neighbour have no label but the one after them has, the count is 2 and
// the next prepended column counts as the third. direction must already hold the new value.
void CDispMemory::RecountLabelDistance() {
    store.labelDistance = 0;
    if (store.Empty()) return;
    uint16_t count = 0;
    if (direction == 0) {
        for (TMemoryColumn* c = store.oldest; c->timeMark == 0 && c != store.newest;) {
            c = store.After(c);
            if (c != store.newest) ++count;
        }
    } else {
        for (TMemoryColumn* c = store.newest; c->timeMark == 0 && c != store.oldest;) {
            c = store.Before(c);
            if (c != store.oldest) ++count;
        }
    }
    store.labelDistance = count;
}

// ---- circular mode ----------------------------------------------------------------

void CDispMemory::PointsAt(TMemoryColumn* column, uint16_t position) {
    // Without a chart or its tables the stored points stay as they are.
    if (itsCChart == nullptr || layout == nullptr || channels == nullptr) return;
    for (uint16_t i = 0; i < layout->channelCount; ++i) {
        const TChartChannel& ch = channels[i];
        const int s = ch.slot & 7;
        const TColumnValue& v = column->values[s];
        TColumnPosition& p = column->positions[s];
        p.valid = (v.status & 7) != 7 ? 1 : 0;
        itsCChart->ValueToPoint(&ch, v.low, v.status, &p.a, &p.c, position);
        itsCChart->ValueToPoint(&ch, v.high, v.status, &p.b, &p.d, position);
    }
}

// A copy of the column a run of skipped columns is filled from, covering
// start ... last.
void CDispMemory::FillColumn(TMemoryColumn* column, const TMemoryColumn& from, uint64_t start, uint64_t last,
                             uint8_t summerTime) {
    // The assignment brings along the source's index, so the slot's own is put back. The
    // remainders are cleared because the last column of a run carries the rest of the time.
    const uint16_t index = column->index;
    *column = from;
    column->index = index;
    column->startTime = start;
    column->lastTime = last;
    column->summerTime = summerTime;
    column->tenth = 0;
    column->forwardRemainder = column->backwardRemainder = 0.0f;
    SetTimes(column, last);
}

// A column of the one record at time.
void CDispMemory::OpenColumn(TMemoryColumn* column, uint64_t time, uint8_t summerTime, const TGroupEntry* values) {
    // The ring hands out slots with old content, hence the reset. Start and end begin equal;
    // merging later records moves them apart.
    ResetColumn(column);
    column->startTime = column->lastTime = time;
    SetTimes(column, time);
    column->summerTime = summerTime;
    CopyRecord(column, values);
}

// A pause in the recording: longer than both storage rates + 1 (the
// unsigned sum makes the rate -1 of index 0 a limit of 0).
bool CDispMemory::IsGap(uint64_t difference) const {
    // With rates of 10 s and 1 s the limits are 11 and 2: a difference of 12 is a pause, 11 is
    // not.
    const uint32_t normal = static_cast<uint32_t>(StorageRate(group != nullptr ? group->rate : 0)) + 1u;
    const uint32_t alarm = static_cast<uint32_t>(StorageRate(group != nullptr ? group->alarmRate : 0)) + 1u;
    return difference > normal && difference > alarm;
}

uint16_t CDispMemory::CircularPosition(const TMemoryColumn* column) const {
    // Counts the steps from the oldest column, which lies at 360: the fifth column gets 356, and
    // from the 360th on the result stays 1. The store must not be empty.
    int k = 0;
    for (const TMemoryColumn* c = store.oldest; c != column && k < TColumnStore::kColumns;
         c = store.After(const_cast<TMemoryColumn*>(c)))
        ++k;
    return static_cast<uint16_t>(std::max(kFullCircle - k, 1));
}

// Merges the record at t into the newest column, then opens n columns after it: none while the
// time since that column's start is below d, one across a pause or a clock set back, else one per
// whole duration. At the one-hour span d is 2.5 s: with a start at 100, records at 101 and 102 are
// merged, and 103 gives n = 1 with 0.5 s left over. At 105 the span is 2 + 0.5 = 2.5, and the next
// column opens.
void CDispMemory::AppendCircular(uint64_t t, uint8_t z, const TGroupEntry* firstValues, const TGroupEntry* lastValues,
                                 bool fast) {
    const double d = ColumnDuration();
    const bool linked = itsCChart != nullptr && layout != nullptr && channels != nullptr;
    if (store.Empty()) {
        TMemoryColumn* c = NextColumnForward();
        if (c == nullptr) return;
        OpenColumn(c, t, z, firstValues);
        if (fast && linked)
            for (uint16_t i = 0; i < layout->channelCount; ++i) {
                const int s = channels[i].slot & 7;
                // Widens the first sample's values to the range of the whole block.
                c->values[s].low = std::min(c->values[s].low, newLow[s]);
                c->values[s].high = std::max(c->values[s].high, newHigh[s]);
            }
        PointsAt(c, kFullCircle);
        return;
    }
    TMemoryColumn* n0 = store.newest;
    // When the repeated hour begins, the clock falls back by 3600 s. Moving the start back as far
    // keeps the difference right: a start of 9000 becomes 5400, and a record at 5410 lies 10 s
    // after it.
    if (n0->summerTime == 0 && z == 1) n0->startTime -= kHour;
    uint64_t n = 0;
    double r = 0.0;
    // The times are unsigned, so an earlier t must be split off before the subtraction below,
    // which would wrap around.
    if (t < n0->startTime) {
        // The clock went back: one new column, as across a pause.
        n = 1;
    } else {
        const double span = static_cast<double>(t - n0->startTime) + n0->forwardRemainder;
        if (span < d) {
            n = 0;
        } else if (t >= n0->lastTime && IsGap(t - n0->lastTime)) {
            // Across a pause the next column follows directly, without copies to fill the time.
            // The test of t against lastTime keeps the unsigned difference from wrapping, as
            // lastTime is not moved with the start above.
            n = 1;
        } else {
            n = static_cast<uint64_t>(std::floor(span / d));
            r = span - static_cast<double>(n) * d;
        }
    }
    // For a fast block, newLow and newHigh already hold the range of its samples and must not be
    // overwritten.
    if (!fast) TakeRecordRange(firstValues);
    // Read before the ring moves, since NextColumnForward may shift oldest, from which the
    // position is counted.
    int p = CircularPosition(n0);
    // Done even when new columns follow, so a record at a boundary counts in the finished column
    // as well as in the one it opens.
    n0->lastTime = t;
    SetTimes(n0, t);
    if (linked) {
        for (uint16_t i = 0; i < layout->channelCount; ++i) {
            const int s = channels[i].slot & 7;
            if (newLow[s] < n0->values[s].low) n0->values[s].low = newLow[s];
            if (newHigh[s] > n0->values[s].high) n0->values[s].high = newHigh[s];
        }
        PointsAt(n0, static_cast<uint16_t>(p));
    }
    float stepSeconds = 0.0f;
    if (n > 1) {
        // Divides the time among the columns. Start 100, t = 110 and d = 2.5 give n = 4 and 2.5 s
        // each: the newest column ends at 102, the copies cover 102 ... 105, 105 ... 107 and 107
        // ... 110, and the last column opens at 110. Fractions are cut after multiplying, so the
        // cuts do not add up.
        stepSeconds = static_cast<float>(static_cast<double>(t - n0->startTime) / static_cast<double>(n));
        n0->lastTime = n0->startTime + static_cast<uint64_t>(stepSeconds);
    }
    // A copy is needed because a run as long as the ring reuses this slot while the loop still
    // reads from it.
    const TMemoryColumn saved = *n0;
    for (uint64_t i = 0; i < n; ++i) {
        --p;
        // Positions run down to 2; the step to 1 calls the chart's OnTimeMark and goes on at 1 +
        // 60 = 61.
        if (p < 2 && (fast || historyMode == 0)) {
            if (itsCChart != nullptr) itsCChart->OnTimeMark();
            p += kTimeMarkShift;
        }
        TMemoryColumn* c = NextColumnForward();
        if (c == nullptr) return;
        if (i + 1 < n) {
            FillColumn(c, saved, saved.startTime + static_cast<uint64_t>(static_cast<double>(i + 1) * stepSeconds),
                       saved.startTime + static_cast<uint64_t>(static_cast<double>(i + 2) * stepSeconds), z);
        } else {
            OpenColumn(c, t, z, lastValues);
            // The time beyond the whole durations counts towards the next column; without it
            // columns would last longer than d on average.
            c->forwardRemainder = static_cast<float>(r);
        }
        PointsAt(c, static_cast<uint16_t>(p));
    }
}

// Works like AppendCircular from the oldest column backwards, measuring the time from that
// column's end to t. No points are computed here; OnScrollValues calls the chart's OnColumnsLoaded
// after the last record.
void CDispMemory::PrependCircular(uint64_t t, uint8_t z, const TGroupEntry* values) {
    const double d = ColumnDuration();
    if (store.Empty()) {
        if (TMemoryColumn* c = NextColumnBackward()) OpenColumn(c, t, z, values);
        return;
    }
    TMemoryColumn* o = store.oldest;
    if (o->summerTime == 0 && z == 1) o->lastTime += kHour;
    uint64_t n = 0;
    double r = 0.0;
    if (t > o->lastTime) {
        // The clock went back: one new column, as across a pause.
        n = 1;
    } else {
        // With d = 2.5, an end at 200 and a record at 197 the span is 3 s, which gives n = 1 and a
        // remainder of 0.5 s.
        const double span = static_cast<double>(o->lastTime - t) + o->backwardRemainder;
        if (span < d) {
            n = 0;
        } else if (t <= o->startTime && IsGap(o->startTime - t)) {
            // The pause is measured from the column's start, its edge on the older side.
            n = 1;
        } else {
            n = static_cast<uint64_t>(std::floor(span / d));
            r = span - static_cast<double>(n) * d;
        }
    }
    TakeRecordRange(values);
    // The column now reaches back to t; with n above 1 it is shortened again below.
    o->startTime = t;
    if (itsCChart != nullptr && layout != nullptr && channels != nullptr)
        for (uint16_t i = 0; i < layout->channelCount; ++i) {
            const int s = channels[i].slot & 7;
            if (newLow[s] < o->values[s].low) o->values[s].low = newLow[s];
            if (newHigh[s] > o->values[s].high) o->values[s].high = newHigh[s];
        }
    float stepSeconds = 0.0f;
    if (n > 1 && o->lastTime >= t) {
        // An end at 200, t = 190 and n = 4 give 2.5 s per column: the oldest column now starts at
        // 198, the copies cover 195 ... 198, 193 ... 195 and 190 ... 193, and the last column
        // opens at 190.
        stepSeconds = static_cast<float>(static_cast<double>(o->lastTime - t) / static_cast<double>(n));
        o->startTime = o->lastTime - static_cast<uint64_t>(stepSeconds);
    }
    // A long run can wrap onto this slot, so the loop reads from a copy.
    const TMemoryColumn saved = *o;
    for (uint64_t i = 0; i < n; ++i) {
        // In a full ring each of these calls gives up the newest column, so the shown window moves
        // back in time.
        TMemoryColumn* c = NextColumnBackward();
        if (c == nullptr) return;
        if (i + 1 < n) {
            FillColumn(c, saved, saved.lastTime - static_cast<uint64_t>(static_cast<double>(i + 2) * stepSeconds),
                       saved.lastTime - static_cast<uint64_t>(static_cast<double>(i + 1) * stepSeconds), z);
        } else {
            OpenColumn(c, t, z, values);
            // Kept in what is now the oldest column, where the next older record adds it to its
            // time difference.
            c->backwardRemainder = static_cast<float>(r);
        }
    }
}
