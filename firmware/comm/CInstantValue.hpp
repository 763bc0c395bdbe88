#pragma once
// The instant-value service: the current values of the channels as short
// text lines for PC software. The communication manager rebuilds its items
// and groups from the setup on every start and restart; while measurement
// runs it refreshes every item from the measurement, at a period that grows
// while nobody asks for values and comes back to a second with the next
// query.
//
// Its events (and with them every refresh) run on the framework main thread,
// a rebuild on the thread of the manager's Init, the queries on the thread
// that handles service frames. One mutex guards the items, the groups, the
// period and the idle count: queries build their lines under it, a rebuild
// replaces the lists under it, and a refresh asks the measurement with no
// lock held and writes the values back only when no rebuild came between.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "firmware/core/IInstantValue.hpp"

class CCommSysMgr;
class RtThread;
namespace vt::params {
struct ModuleFormat;
}

class CInstantValue : public IInstantValue {
public:
    enum State : std::uint32_t { kNoState = 0, kIdle, kRefreshing };
    static constexpr std::uint32_t kBasePeriodMs = 1000;
    static constexpr std::uint16_t kRefreshTimeoutId = 1;

    // The device's format record (display language, decimal sign); null: English and '.'.
    explicit CInstantValue(const vt::params::ModuleFormat* format, RtThread* thread = nullptr);
    ~CInstantValue() override;
    CInstantValue(const CInstantValue&) = delete;
    CInstantValue& operator=(const CInstantValue&) = delete;

    void AddItem(std::uint16_t index, std::uint16_t number, std::uint32_t kind, const char16_t* name,
                 const char16_t* unit, std::uint8_t decimals, const char* stem, std::uint32_t selector,
                 const char16_t* reserved, float rangeStart, float rangeEnd, std::uint32_t function,
                 const char16_t* lowText, const char16_t* highText) override;
    void AddGroup(std::uint16_t group, const char16_t* name, const std::uint16_t (&channels)[8]) override;
    std::uint16_t GetGroupCount() override;
    char* GetGroupCountText(char* buffer, std::size_t size) override;
    bool GetGroupLine(std::uint16_t group, char* buffer, std::size_t size) override;
    bool GetGroup(std::uint16_t group, TInstantValueGroup& out) override;
    bool GetItem(std::uint16_t index, CInstantValueItem& out) override;
    char* GetItemCountText(char* buffer, std::size_t size) override;
    std::uint16_t GetItemCount() override;
    bool GetItemLine(std::uint16_t index, char* buffer, std::size_t size) override;
    bool GetValueLineById(const char* id, char* buffer, std::size_t size) override;
    bool GetValueText(std::uint16_t index, char* buffer, std::size_t size, std::uint16_t* status, bool texts) override;
    void ResetItems(std::uint16_t capacity, const std::uint32_t (&analyses)[4]) override;

    // Reactive part: Idle, Refreshing.
    bool StartBehaviour() override;
    void EnterDefaultState() override;
    int DispatchEvent(std::int16_t eventId) override;

    // One refresh: the period steps on, then every item is read from the
    // measurement. Runs on the framework main thread (public for benchmarks).
    void Refresh();

    std::uint32_t GetPeriod() const;
    std::uint32_t GetIdleCount() const;
    std::uint32_t GetState() const { return state.load(std::memory_order_acquire); }

private:
    void StepPeriod();
    // Under the lock: the period back to a second, the timer restarted.
    void ResetPeriodLocked();
    void StartTimer();
    void CancelTimer();
    bool IsOwnTimeout(std::int16_t eventId) const;

    // Line building, under the lock.
    void ValueText(const CInstantValueItem& item, bool texts, char* buffer, std::size_t size) const;
    void ValueLine(const CInstantValueItem& item, char* buffer, std::size_t size) const;
    void ItemLine(const CInstantValueItem& item, char* buffer, std::size_t size) const;
    std::uint32_t IntervalCode(std::uint32_t selector) const;

    mutable std::mutex mutex;
    std::vector<CInstantValueItem> items;  // capacity fixed by ResetItems
    std::uint16_t capacity = 0;
    TInstantValueGroup groups[10] = {};
    std::uint16_t groupCount = 0;
    std::uint32_t analyses[4] = {};
    std::uint32_t idleCount = 0;
    std::uint32_t period = kBasePeriodMs;
    std::uint32_t generation = 0;  // counts rebuilds: a refresh writes back only into its own
    // The format's display language and decimal sign, taken at each rebuild
    // (the main control manager restarts the managers when they change).
    std::uint8_t language = 0;
    char decimalSign = '.';
    const vt::params::ModuleFormat* format;

    // What a refresh asks the measurement, and its answers: touched only by
    // the refresh, on the framework main thread.
    struct Reading {
        std::uint32_t kind;
        std::uint16_t index;
        std::uint32_t selector;
        double value;
        std::uint16_t status;
    };
    std::vector<Reading> readings;

    std::atomic<std::uint32_t> state{kNoState};
};
