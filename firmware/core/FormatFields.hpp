// The format block's fields that threads outside the setup lock read.
//
// The main control manager writes the menus' format block under the setup
// lock (SetFormatGlobals, which holds the GUI lock before it). The
// measurement's cycle, the clock and the manager's own event texts read the
// language, the log language and the decimal separator without that lock:
// the menus hold it while they ask the measurement for things, so the cycle
// must never wait for it. These fields are therefore stored and loaded as
// relaxed atomics, one byte each: a reader sees the old or the new setting,
// never a torn one. Everything else in the block (the patterns, the codes)
// is read under the setup lock, or, the patterns by the screens, under the
// GUI lock.
#pragma once

#include <atomic>

namespace vt::format {

template <class T>
T Load(const T& field) {
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

template <class T>
void Store(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

}  // namespace vt::format
