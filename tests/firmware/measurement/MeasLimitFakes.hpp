#pragma once
// Fakes for the limit, relay, output and digital channel tests: a channel
// whose values the test sets, relays, and a persistent store over a vector
// (the cards and memory are those of MeasFakeHardware.hpp).

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "MeasFakeHardware.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/IChannel.hpp"
#include "firmware/core/IRelais.hpp"
#include "firmware/core/I_HAL_IOCards.hpp"
#include "firmware/core/I_HAL_SRAM_Mgr.hpp"

namespace meastest {

// A channel with a current value, counters of the four analyses and the
// quantity of the last cycle; status bits set by the limits are kept per kind.
class ValueChannel final : public IChannel {
public:
    double value = 0.0;
    std::uint16_t status = 0;  // status word of the current value (quality in the high byte)
    std::array<double, 4> counter{};
    std::array<std::uint16_t, 11> kindStatus{};  // bits set through SetStatusBits
    double quantity = 0.0;

    void Set(double v, std::uint16_t s = 0) {
        value = v;
        status = s;
    }
    void ClearStatusBits(std::uint32_t kind, std::uint16_t mask) override {
        if (kind < kindStatus.size()) kindStatus[kind] &= static_cast<std::uint16_t>(~mask);
    }
    void GetValue(double* v, std::uint16_t* s) override {
        *v = value;
        *s = status;
    }
    std::uint16_t GetKindStatus(std::uint32_t kind) override { return kind < kindStatus.size() ? kindStatus[kind] : 0; }
    std::uint8_t IsResetPending() override { return 0; }
    void GetStorageValues(double* a, double* b, std::uint16_t* s) override {
        *a = value;
        *b = 0.0;
        *s = status;
    }
    void GetTenthValue(std::uint8_t, float* v, std::uint16_t* s) override {
        *v = static_cast<float>(value);
        *s = status;
    }
    void GetKindValue(std::uint32_t kind, double* v, std::uint16_t* s) override {
        *s = 0;
        if (kind == 1) {
            *v = value;
            *s = status;
        } else if (kind >= 5 && kind <= 8) {
            *v = counter[kind - 5];
            *s = kindStatus[kind];
        } else if (kind == 10) {
            *v = quantity;
        } else {
            *v = 0.0;
        }
    }
    void ResetInterval() override {}
    void SetValue(double v, std::uint16_t s) override { Set(v, s); }
    void SetStatusBits(std::uint32_t kind, std::uint16_t mask) override {
        if (kind < kindStatus.size()) kindStatus[kind] |= mask;
    }
    void SetResetPending(std::uint8_t) override {}
    void RestoreKindValue(std::uint32_t, double, std::uint8_t) override {}
};

// Relays that keep the last request of each relay in a cycle.
class RecordingRelais final : public IRelais {
public:
    std::array<int, 12> request{};  // -1: not asked in this cycle
    RecordingRelais() { request.fill(-1); }
    void UpdateRelays() override {}
    std::uint8_t GetRelay(std::uint8_t r) override { return r < 12 && request[r] == 1 ? 1 : 0; }
    std::uint32_t GetRelayMode(std::uint8_t r) override { return r < 12 ? 0 : 2; }
    void SwitchRelay(std::uint8_t r, std::uint8_t on) override {
        if (r < 12) request[r] = on;
    }
    void SetupRelay(std::uint8_t, const std::uint32_t*, std::uint8_t) override {}
    void ClearRelays() override { request.fill(-1); }
};

// A store over a vector that a test can drop and build again (a restart).
class StoreOverVector {
public:
    StoreOverVector() { Restart(); }
    ~StoreOverVector() { SetSRAMMgr(nullptr); }
    void Restart() {
        SetSRAMMgr(nullptr);
        store.reset();
        store = std::make_unique<CSRAMMgr>(std::make_unique<VectorMemory>(bytes));
        SetSRAMMgr(store.get());
    }
    CSRAMMgr& Get() { return *store; }

private:
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(256 * 1024);
    std::unique_ptr<CSRAMMgr> store;
};

}  // namespace meastest
