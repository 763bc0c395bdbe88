#include "firmware/core/Notification.hpp"

#include <atomic>

namespace {

std::atomic<std::uint8_t> aliveFlag{1};
std::atomic<ShutdownFunction> shutdownFunction{nullptr};
std::atomic<void*> shutdownTarget{nullptr};
std::atomic<std::uint32_t*> flagWord{nullptr};
std::atomic<std::uint32_t*> startModeWord{nullptr};
std::atomic<std::uint8_t*> startCounter{nullptr};

}  // namespace

void SetShutdownPending() { aliveFlag.store(1); }

bool IsShutdownPending() { return aliveFlag.load(std::memory_order_relaxed) != 0; }

void RegisterShutdownTarget(ShutdownFunction shutdown, void* target) {
    shutdownTarget.store(shutdown != nullptr ? target : nullptr);
    shutdownFunction.store(shutdown);
}

// The flag word lives in the persistent block and is read by the storage on
// its own thread while the main control manager and the notification write
// it: every access goes through std::atomic_ref.
void RegisterFlagWord(std::uint32_t* word) {
    if (word != nullptr) {
        std::atomic_ref(*word).store(0);
    }
    flagWord.store(word);
}

std::uint32_t GetRegisteredFlags() {
    std::uint32_t* word = flagWord.load();
    return word != nullptr ? std::atomic_ref(*word).load() : 0;
}

void OrFlagWord(const std::uint32_t* mask) {
    std::uint32_t* word = flagWord.load();
    if (word != nullptr && mask != nullptr) {
        std::atomic_ref(*word).fetch_or(*mask);
    }
}

void RegisterStartModeWord(std::uint32_t* word) { startModeWord.store(word); }

void SetStartMode(std::uint32_t mode) {
    std::uint32_t* word = startModeWord.load();
    if (word != nullptr) {
        *word = mode;
    }
}

void RegisterStartCounter(std::uint8_t* counter) { startCounter.store(counter); }

std::uint8_t GetStartCounter() {
    const std::uint8_t* counter = startCounter.load();
    return counter != nullptr ? *counter : 0;
}

void FireNotification() {
    if (aliveFlag.exchange(0) == 0) {
        return;
    }
    // A start mode set by a reset just before the close (2, 3 or 4) must
    // survive to the next start, so 1 is written only over 0.
    std::uint32_t* mode = startModeWord.load();
    if (mode != nullptr && *mode == 0) {
        SetStartMode(kStartModeOrderly);
    }
    const std::uint32_t mask = kFlagNotified;
    OrFlagWord(&mask);
    const ShutdownFunction shutdown = shutdownFunction.load();
    if (shutdown != nullptr) {
        shutdown(shutdownTarget.load());
    }
}
