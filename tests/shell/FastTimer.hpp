// Fast framework time for the shell tests that run a whole firmware: the
// framework's timer is ticked by a test thread every millisecond, so the
// parts' timeouts keep coming while the test waits for the firmware.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "framework/osport.hpp"

namespace shelltest {

// The framework's timer, ticked by the test; it leaves the factory when the
// framework shuts down.
class FastTimerFactory final : public OsFactory {
public:
    class FastTimer final : public RtOSTimer {
    public:
        FastTimer(FastTimerFactory& owner, RtTimerCallback callback, void* parameter)
            : owner(owner), callback(callback), parameter(parameter) {}
        ~FastTimer() override {
            std::lock_guard guard(owner.lock);
            owner.timer = nullptr;
        }
        void* GetOsHandle() override { return this; }
        void Fire() { callback(parameter); }

    private:
        FastTimerFactory& owner;
        RtTimerCallback callback;
        void* parameter;
    };

    RtOSTimer* CreateTimer(uint32_t, RtTimerCallback callback, void* parameter) override {
        std::lock_guard guard(lock);
        timer = new FastTimer(*this, callback, parameter);
        return timer;
    }
    void Tick() {
        std::lock_guard guard(lock);
        if (timer != nullptr) timer->Fire();
    }

private:
    std::mutex lock;
    FastTimer* timer = nullptr;
};

// The process's factory, which FastTimerMain.cpp hands to the framework
// before the tests run.
FastTimerFactory& Factory();

// A thread that ticks the factory every millisecond from its making until
// Stop (or its end); framework time stands still while `ticking` is false.
class FastTicker {
public:
    explicit FastTicker(FastTimerFactory& factory)
        : thread([this, &factory] {
              while (!done) {
                  if (ticking) factory.Tick();
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~FastTicker() { Stop(); }
    FastTicker(const FastTicker&) = delete;
    FastTicker& operator=(const FastTicker&) = delete;

    void Stop() {
        done = true;
        if (thread.joinable()) thread.join();
    }

    std::atomic<bool> ticking{true};

private:
    std::atomic<bool> done{false};
    std::thread thread;
};

}  // namespace shelltest
