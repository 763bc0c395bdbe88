/*
 * Holds a list of channel values and turns them into short text lines. A rebuild must call
 * ResetItems first, then AddItem, then AddGroup, because the capacity and the analysis settings
 * are needed by the items, and a group stores positions in the finished item list. The start event
 * does a first refresh and arms a timer, and the stop event cancels it and reports back to the
 * manager. Refresh copies its requests out, asks the measurement and writes the answers back,
 * while queries only format what the last refresh left. The count and value queries also bring a
 * stretched period back to its base.
 */
#include "firmware/comm/CInstantValue.hpp"

#include <cstdio>
#include <cstring>
#include <new>

#include "firmware/comm/CCommSysMgr.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/core/IMeasurement.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/core/StrLib.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "framework/RtTimeout.hpp"
#include "framework/rtthread.hpp"

namespace {

// Pairs of idle count and new period in milliseconds. With no query in between, the 61st refresh
// finds the count at 60 and goes to 10 s, the 121st goes to a minute and the 241st to ten minutes.
constexpr std::uint32_t kPeriodSteps[][2] = {{60, 10000}, {120, 60000}, {240, 600000}};
constexpr std::uint16_t kTextNoValue = 44;    // "- - - -"
constexpr std::uint16_t kTextOverrange = 45;  // "^^^^^^^"
constexpr std::uint16_t kTextUnderrange = 46;
constexpr std::uint16_t kTextFault = 47;

// UTF-16 to 8-bit (low byte of each unit), at most size - 1 characters, terminated.
void Narrow(const char16_t* text, char* out, std::size_t size) {
    // A null text gives an empty string, but size must be at least 1 because the terminator is
    // written in any case. Only the low byte survives: U+00E4 becomes E4, and U+20AC becomes AC.
    std::size_t n = 0;
    for (; text != nullptr && text[n] != 0 && n + 1 < size; ++n) out[n] = static_cast<char>(text[n] & 0xFF);
    out[n] = '\0';
}

void Narrow(std::u16string_view text, char* out, std::size_t size) {
    // The view may lack a terminator, so its length is tested before the unit is read. A zero
    // inside the view still ends the copy.
    std::size_t n = 0;
    for (; n < text.size() && text[n] != 0 && n + 1 < size; ++n) out[n] = static_cast<char>(text[n] & 0xFF);
    out[n] = '\0';
}

// A number with the given decimals; `sign` replaces the decimal point.
void PrintNumber(double value, unsigned decimals, char sign, char* out, std::size_t size) {
    // The value 12.5 with two decimals and a comma as sign gives "12,50". With no decimals there
    // is no point to find, and the text stays as printed.
    std::snprintf(out, size, "%.*f", static_cast<int>(decimals), value);
    if (sign == '.') return;
    if (char* point = std::strchr(out, '.')) *point = sign;
}

char StatusDigit(std::uint16_t status) {
    // The low three bits select the digit, and the order is not numeric: 3 gives '4', while 4, 5
    // and 6 share '3'. The cases must stay in step with those in ValueText.
    switch (status & 0x07) {
        case 0:
        case 7:
            return '0';
        case 1:
            return '1';
        case 2:
            return '2';
        case 3:
            return '4';
        default:
            return '3';
    }
}

char LimitDigit(std::uint16_t status) {
    // Looks at bits 3 to 6 only. Exactly 8 gives '2' and exactly 16 gives '3', but both together
    // (24) or a higher bit fall to '1'.
    switch (status & 0x78) {
        case 0:
            return '0';
        case 8:
            return '2';
        case 16:
            return '3';
        default:
            return '1';
    }
}

// A kind above 3 is neither analog nor state: AddItem gives it the letter '?', ValueText leaves
// its text empty and ValueLine adds no limit digit.
bool IsAnalogKind(std::uint32_t kind) { return kind == 0 || kind == 2; }
bool IsStateKind(std::uint32_t kind) { return kind == 1 || kind == 3; }

}  // namespace

CInstantValue::CInstantValue(const vt::params::ModuleFormat* format, RtThread* thread)
    : RtReactive(thread), format(format) {
    // The pointer is kept, read again at each rebuild and handed to the items, so the record must
    // outlive this object.
    if (format != nullptr) {
        language = vt::params::DisplayLanguage(format->language);
        decimalSign = format->decimalSeparator;
    }
    // Virtual calls in a constructor stop at this class, so an override in a derived class would
    // not be reached from here.
    StartBehaviour();
}

CInstantValue::~CInstantValue() {
    // The timer names this object as its target, so it has to go before the object does.
    CancelTimer();
    std::lock_guard lock(mutex);
    items.clear();
}

// ---- Building ----------------------------------------------------------------------

void CInstantValue::ResetItems(std::uint16_t newCapacity, const std::uint32_t (&newAnalyses)[4]) {
    // Declared before the lock, this vector is destroyed after the mutex is released. The new
    // storage is therefore allocated, and the old items are freed, without holding up a query.
    std::vector<CInstantValueItem> fresh;
    fresh.reserve(newCapacity);
    std::lock_guard lock(mutex);
    items.swap(fresh);
    capacity = newCapacity;
    for (int n = 0; n < 4; ++n) analyses[n] = newAnalyses[n];
    groupCount = 0;
    for (auto& group : groups) group = TInstantValueGroup{};
    idleCount = 0;
    period = kBasePeriodMs;
    // A refresh that has already copied its requests sees the changed number and drops its
    // answers, which belong to the old list.
    ++generation;
    if (format != nullptr) {
        language = vt::params::DisplayLanguage(format->language);
        decimalSign = format->decimalSeparator;
    }
}

std::uint32_t CInstantValue::IntervalCode(std::uint32_t selector) const {
    // Selectors 1 to 4 map to codes 0 to 3, while 5 to 8 take their code from the matching
    // analysis setting. The caller must hold the mutex, since the settings are read here and the
    // mutex cannot be locked twice.
    if (selector >= 1 && selector <= 4) return selector - 1;
    if (selector == 9) return 11;
    if (selector < 5 || selector > 8) return 0;
    // Selector 6 gives n = 2 and reads analyses[1]. If that setting is 1, the code is 13, so this
    // one setting yields a different code for each of the four analyses.
    const std::uint32_t n = selector - 4;
    const std::uint32_t setting = analyses[n - 1];
    if (setting == 0) return 9;
    if (setting == 1) return 11 + n;
    if (setting >= 2 && setting <= 16) return 5;
    switch (setting) {
        case 17:
            return 6;
        case 18:
            return 10;
        case 19:
            return 7;
        case 20:
            return 8;
        default:
            return 5;
    }
}

void CInstantValue::AddItem(std::uint16_t index, std::uint16_t number, std::uint32_t kind, const char16_t* name,
                            const char16_t* unit, std::uint8_t decimals, const char* stem, std::uint32_t selector,
                            const char16_t* reserved, float rangeStart, float rangeEnd, std::uint32_t function,
                            const char16_t* lowText, const char16_t* highText) {
    std::lock_guard lock(mutex);
    if (items.size() >= capacity) return;  // the builder counted fewer: dropped
    CInstantValueItem item;
    item.index = index;
    item.number = number;
    item.kind = kind;
    item.function = function;
    item.duration = 0;
    // These flags choose what fills lowText and highText: the printed range for letter 'A', the
    // caller's texts for letter 'D'. For the other letters neither pair is written.
    bool givenTexts = false;
    bool rangeTexts = false;
    if (IsAnalogKind(kind)) {
        item.typeLetter = selector >= 5 && selector <= 9 ? 'M' : 'A';
        rangeTexts = item.typeLetter == 'A';
    } else if (IsStateKind(kind)) {
        if (function == 3) {
            item.typeLetter = 'M';
        } else if (function == 4 || (function == 5 && selector >= 5)) {
            item.typeLetter = 'B';
            // ValueText later prints such a value as hours, minutes and seconds when texts are
            // asked for.
            item.duration = 1;
        } else {
            item.typeLetter = 'D';
            givenTexts = true;
        }
    } else {
        item.typeLetter = '?';
    }
    Narrow(name, item.name, sizeof item.name);
    Narrow(unit, item.unit, sizeof item.unit);
    // An empty field becomes a blank, so two semicolons never meet at this place in the item line.
    if (item.unit[0] == '\0') StrCopy(item.unit, sizeof item.unit, " ");
    // At most four characters of the stem are used: stem "ABCDE" with index 12 gives "ABCD12".
    std::snprintf(item.id, sizeof item.id, "%.4s%u", stem != nullptr ? stem : "", static_cast<unsigned>(index));
    Narrow(reserved, item.reserved, sizeof item.reserved);
    if (item.reserved[0] == '\0') StrCopy(item.reserved, sizeof item.reserved, " ");
    item.decimals = decimals;
    item.selector = selector;
    item.intervalCode = IntervalCode(selector);
    if (rangeTexts) {
        // The range is printed with a point whatever the device's decimal sign is; only current
        // values follow that sign.
        PrintNumber(rangeStart, decimals, '.', item.lowText, sizeof item.lowText);
        PrintNumber(rangeEnd, decimals, '.', item.highText, sizeof item.highText);
    } else if (givenTexts) {
        Narrow(lowText, item.lowText, sizeof item.lowText);
        Narrow(highText, item.highText, sizeof item.highText);
    }
    item.value = 0.0;
    // Until the first refresh the item reads as a fault: low bits 4 give the digit '3' and the
    // fault text.
    item.status = 4;
    item.format = format;
    item.owner = this;
    item.clock = GetItsIClock();
    item.measurement = GetItsIMeasurement();
    items.push_back(item);
}

void CInstantValue::AddGroup(std::uint16_t group, const char16_t* name, const std::uint16_t (&channels)[8]) {
    std::lock_guard lock(mutex);
    // Groups beyond the size of the array are dropped without notice.
    if (groupCount >= std::size(groups)) return;
    TInstantValueGroup& g = groups[groupCount];
    g = TInstantValueGroup{};
    g.number = group;
    Narrow(name, g.name, sizeof g.name);
    for (std::uint16_t channel : channels) {
        // Zero marks an unused slot and repeated channels count once, so {3, 3, 0, 5} leaves the
        // channels 3 and 5.
        if (channel == 0) continue;
        bool taken = false;
        for (std::uint16_t i = 0; i < g.channelCount; ++i) taken = taken || g.channels[i] == channel;
        if (taken) continue;
        g.channels[g.channelCount++] = channel;
        // Several items can carry the same channel number. The positions of all of them are
        // collected until the group is full, which is why the items must be added first.
        for (std::size_t i = 0; i < items.size() && g.itemCount < TInstantValueGroup::kItems; ++i)
            if (items[i].number == channel) g.items[g.itemCount++] = static_cast<std::uint16_t>(i);
    }
    ++groupCount;
}

// ---- Queries -------------------------------------------------------------------------

void CInstantValue::ResetPeriodLocked() {
    // The timer is not restarted directly: StartTimer reads the period through GetPeriod, which
    // would lock the mutex already held here. The event moves that work to DispatchEvent. At the
    // base period no event is posted, so frequent queries do not fill the queue.
    if (period != kBasePeriodMs) {
        period = kBasePeriodMs;
        auto* event = new (std::nothrow) evResetTimer();
        // An event that was not accepted still belongs to this method.
        if (event != nullptr && !GenerateDefaultEvent(event)) delete event;
    }
    idleCount = 0;
}

std::uint16_t CInstantValue::GetGroupCount() {
    std::lock_guard lock(mutex);
    // Asking for a count shows interest in the values and resets the period. GetGroup, GetItem and
    // the two line queries for groups and items do not.
    ResetPeriodLocked();
    return groupCount;
}

char* CInstantValue::GetGroupCountText(char* buffer, std::size_t size) {
    // Takes no lock of its own, because GetGroupCount locks the same mutex.
    std::snprintf(buffer, size, "%u", static_cast<unsigned>(GetGroupCount()));
    return buffer;
}

std::uint16_t CInstantValue::GetItemCount() {
    std::lock_guard lock(mutex);
    ResetPeriodLocked();
    return static_cast<std::uint16_t>(items.size());
}

char* CInstantValue::GetItemCountText(char* buffer, std::size_t size) {
    std::snprintf(buffer, size, "%u", static_cast<unsigned>(GetItemCount()));
    return buffer;
}

bool CInstantValue::GetGroupLine(std::uint16_t group, char* buffer, std::size_t size) {
    std::lock_guard lock(mutex);
    if (group >= groupCount) {
        std::snprintf(buffer, size, "9");
        return false;
    }
    const TInstantValueGroup& g = groups[group];
    // Group 1 named "Boiler" with the channels 3 and 5 gives "01;Boiler;2;3;5;". The leading 0 is
    // the status, where an unknown group gets "9".
    int used = std::snprintf(buffer, size, "0%u;%s;%u;", static_cast<unsigned>(g.number), g.name,
                             static_cast<unsigned>(g.channelCount));
    // snprintf returns the length the full text would need, so used can pass size once the text is
    // cut. The test before each append keeps the write position inside the buffer.
    for (std::uint16_t i = 0; i < g.channelCount && used >= 0 && static_cast<std::size_t>(used) < size; ++i)
        used += std::snprintf(buffer + used, size - static_cast<std::size_t>(used), "%u;",
                              static_cast<unsigned>(g.channels[i]));
    return true;
}

bool CInstantValue::GetGroup(std::uint16_t group, TInstantValueGroup& out) {
    std::lock_guard lock(mutex);
    if (group >= groupCount) return false;
    out = groups[group];
    return true;
}

bool CInstantValue::GetItem(std::uint16_t index, CInstantValueItem& out) {
    std::lock_guard lock(mutex);
    if (index >= items.size()) return false;
    out = items[index];
    return true;
}

void CInstantValue::ItemLine(const CInstantValueItem& item, char* buffer, std::size_t size) const {
    // An example line is "0A;T1;C;1;M0AB7;0; ;0.0;100.0;3;" for the id "AB7" and the number 3. The
    // "M0" is added here and is not part of the stored id.
    std::snprintf(buffer, size, "0%c;%s;%s;%u;M0%s;%u;%s;%s;%s;%u;", item.typeLetter, item.name, item.unit,
                  static_cast<unsigned>(item.decimals), item.id, static_cast<unsigned>(item.intervalCode),
                  item.reserved, item.lowText, item.highText, static_cast<unsigned>(item.number));
}

bool CInstantValue::GetItemLine(std::uint16_t index, char* buffer, std::size_t size) {
    std::lock_guard lock(mutex);
    if (index >= items.size()) {
        std::snprintf(buffer, size, "9");
        return false;
    }
    ItemLine(items[index], buffer, size);
    return true;
}

void CInstantValue::ValueText(const CInstantValueItem& item, bool texts, char* buffer, std::size_t size) const {
    if (size == 0) return;
    buffer[0] = '\0';
    if (IsStateKind(item.kind)) {
        // With these selectors the value is a state held as a double, hence the threshold at 0.5.
        // For other selectors it is a number or a duration.
        if (item.selector >= 1 && item.selector <= 4) {
            const bool high = item.value > 0.5;
            if (texts)
                StrCopy(buffer, size, high ? item.highText : item.lowText);
            else
                StrCopy(buffer, size, high ? "1" : "0");
        } else if (texts && item.duration != 0) {
            FormatDurationHMS(buffer, size, item.value);
        } else {
            PrintNumber(item.value, item.decimals, decimalSign, buffer, size);
        }
        return;
    }
    // The buffer was emptied above, so an unknown kind gives an empty text.
    if (!IsAnalogKind(item.kind)) return;
    const auto text = [&](std::uint16_t id) {
        Narrow(vt::params::GuiText(static_cast<vt::params::Language>(language), id), buffer, size);
    };
    switch (item.status & 0x07) {
        case 0:
            PrintNumber(item.value, item.decimals, decimalSign, buffer, size);
            break;
        case 1:
            text(kTextNoValue);
            break;
        case 2:
            text(kTextOverrange);
            break;
        case 3:
            text(kTextUnderrange);
            break;
        case 7:
            // The measured value is ignored here, and StatusDigit reports '0' for this status too.
            StrCopy(buffer, size, "0");
            break;
        default:
            text(kTextFault);
            break;
    }
}

void CInstantValue::ValueLine(const CInstantValueItem& item, char* buffer, std::size_t size) const {
    // The status digit, the limit digit and the terminator need three bytes.
    if (size < 3) {
        if (size > 0) buffer[0] = '\0';
        return;
    }
    buffer[0] = StatusDigit(item.status);
    // Room is kept for the limit digit and the terminator.
    ValueText(item, false, buffer + 1, size - 2);
    // An analog 12.5 with one decimal and status 0 gives "012.50": status digit, number, limit
    // digit. With status 8 the line ends in 2 instead. A state with selector 1 to 4 has no last
    // digit, so the reader must know the item's kind to split the line.
    const bool withLimit = IsAnalogKind(item.kind) || (IsStateKind(item.kind) && item.selector >= 5);
    if (!withLimit) return;
    const std::size_t end = std::strlen(buffer);
    buffer[end] = LimitDigit(item.status);
    buffer[end + 1] = '\0';
}

bool CInstantValue::GetValueLineById(const char* id, char* buffer, std::size_t size) {
    std::lock_guard lock(mutex);
    for (const CInstantValueItem& item : items) {
        // Compares with the stored id, without the "M0" of the item line. A null id matches
        // nothing, and only a hit resets the period.
        if (id == nullptr || std::strcmp(item.id, id) != 0) continue;
        ResetPeriodLocked();
        ValueLine(item, buffer, size);
        return true;
    }
    std::snprintf(buffer, size, "9");
    return false;
}

bool CInstantValue::GetValueText(std::uint16_t index, char* buffer, std::size_t size, std::uint16_t* status,
                                 bool texts) {
    std::lock_guard lock(mutex);
    // On a bad index the buffer and the status are left as they were.
    if (index >= items.size()) return false;
    ResetPeriodLocked();
    ValueText(items[index], texts, buffer, size);
    if (status != nullptr) *status = items[index].status;
    return true;
}

std::uint32_t CInstantValue::GetPeriod() const {
    std::lock_guard lock(mutex);
    return period;
}

std::uint32_t CInstantValue::GetIdleCount() const {
    std::lock_guard lock(mutex);
    return idleCount;
}

// ---- Refresh -------------------------------------------------------------------------

void CInstantValue::StepPeriod() {
    std::lock_guard lock(mutex);
    // Equality is enough, because the count grows by one per refresh or falls back to zero, so it
    // meets each threshold.
    for (const auto& step : kPeriodSteps)
        if (idleCount == step[0]) period = step[1];
    ++idleCount;
}

void CInstantValue::Refresh() {
    // Runs before the timer is armed again, so a new period counts from this refresh on, even when
    // no measurement is linked.
    StepPeriod();
    IMeasurement* measurement = GetItsIMeasurement();
    if (measurement == nullptr) return;
    std::uint32_t readFrom = 0;
    {
        std::lock_guard lock(mutex);
        readFrom = generation;
        readings.resize(items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            readings[i] = {items[i].kind, items[i].index, items[i].selector, 0.0, 0};
    }
    // The measurement is asked without the mutex, so slow answers do not block the queries or a
    // rebuild.
    for (Reading& r : readings) measurement->GetActValue(r.kind, r.index, r.selector, &r.value, &r.status);
    IClock* clock = GetItsIClock();
    const double now = clock != nullptr ? clock->GetNow() : 0.0;
    std::lock_guard lock(mutex);
    if (generation != readFrom || readings.size() != items.size()) return;  // a rebuild came between: it wins
    // Answers are matched by position, which holds only while the list is the one the requests
    // came from. The items share one time stamp.
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i].value = readings[i].value;
        items[i].status = readings[i].status;
        items[i].time = now;
    }
}

// ---- State chart ---------------------------------------------------------------------

bool CInstantValue::StartBehaviour() { return RtReactive::StartBehaviour(); }

void CInstantValue::EnterDefaultState() { state.store(kIdle, std::memory_order_release); }

void CInstantValue::StartTimer() {
    // Must be called without the mutex, which GetPeriod takes. Without a thread nothing is
    // scheduled.
    if (RtThread* thread = GetThread()) thread->ScheduleTimeout(GetPeriod(), kRefreshTimeoutId, this);
}

void CInstantValue::CancelTimer() {
    if (RtThread* thread = GetThread()) thread->CancelTimeout(kRefreshTimeoutId, this);
}

bool CInstantValue::IsOwnTimeout(std::int16_t eventId) const {
    // Timeouts arrive under one common event id, so the current event itself must be asked for its
    // timeout id.
    if (eventId != kRtTimeoutEventId) return false;
    const auto* timeout = dynamic_cast<const RtTimeout*>(GetCurrentEvent());
    return timeout != nullptr && timeout->GetTimeoutId() == kRefreshTimeoutId;
}

int CInstantValue::DispatchEvent(std::int16_t eventId) {
    switch (GetState()) {
        case kIdle:
            if (eventId != evStartInstantValue::kId) return 0;
            // The first values are read at once and not only after the first period.
            Refresh();
            StartTimer();
            state.store(kRefreshing, std::memory_order_release);
            return 1;
        case kRefreshing:
            if (eventId == evResetTimer::kId) {
                // The old timeout may still have minutes to run, so it is cancelled and a new one
                // takes the period just reset.
                CancelTimer();
                StartTimer();
                return 1;
            }
            if (IsOwnTimeout(eventId)) {
                // Once the orderly shutdown has run, the refreshing ends here.
                if (!IsShutdownPending()) return 1;
                CancelTimer();
                Refresh();
                StartTimer();
                return 1;
            }
            if (eventId == evStopInstantValue::kId) {
                CancelTimer();
                state.store(kIdle, std::memory_order_release);
                // The manager is told only after the state is idle, and an event it does not
                // accept is deleted here.
                if (CCommSysMgr* manager = GetItsCCommSysMgr()) {
                    auto* event = new (std::nothrow) evIVValuesStopped();
                    if (event != nullptr && !static_cast<RtReactive*>(manager)->GenerateDefaultEvent(event))
                        delete event;
                }
                return 1;
            }
            return 0;
        default:
            return 0;
    }
}
