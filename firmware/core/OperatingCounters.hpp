// The clock's operating-time counters: u32 words in its persistent block.
//
// The main control manager adds a second to them on its own thread while the
// setup's counter resets (any thread that holds the setup lock) clear one
// and the menus read them. Every access is a relaxed atomic on the word
// (naturally aligned in the block), so a reset and a tick never lose each
// other's write: a reset that comes after a tick leaves 0, a tick after a
// reset counts from 0.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vt::core {

inline std::atomic_ref<std::uint32_t> CounterWord(const std::uint8_t* counters, std::size_t word) {
    // The block holds the words at 4-byte steps from a 4-byte aligned start.
    auto* at = reinterpret_cast<std::uint32_t*>(const_cast<std::uint8_t*>(counters) + 4 * word);
    return std::atomic_ref<std::uint32_t>(*at);
}

inline std::uint32_t LoadCounter(const std::uint8_t* counters, std::size_t word) {
    return counters != nullptr ? CounterWord(counters, word).load(std::memory_order_relaxed) : 0;
}

inline void AddSecond(std::uint8_t* counters, std::size_t word) {
    if (counters != nullptr) CounterWord(counters, word).fetch_add(1, std::memory_order_relaxed);
}

inline void ResetCounter(std::uint8_t* counters, std::size_t word) {
    if (counters != nullptr) CounterWord(counters, word).store(0, std::memory_order_relaxed);
}

}  // namespace vt::core
