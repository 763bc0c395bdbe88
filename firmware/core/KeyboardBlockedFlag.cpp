/*
 * Keeps the flag in one atomic byte; relaxed access never tears but orders no other data.
 */
#include "firmware/core/KeyboardBlockedFlag.hpp"

#include <atomic>

namespace {
std::atomic<std::uint8_t> keyboardBlocked{0};
}

std::uint8_t GetKeyboardBlockedFlag() { return keyboardBlocked.load(std::memory_order_relaxed); }
void SetKeyboardBlockedFlag(std::uint8_t blocked) { keyboardBlocked.store(blocked, std::memory_order_relaxed); }
