#pragma once
// Fields of the measurement's persistent block. The block is only 4-byte
// aligned, so fields are copied in and out; values that other threads read
// live in naturally aligned shadows (relaxed atomics) that write through to
// the block, so a reader sees one whole value of some cycle.

#include <atomic>
#include <cstdint>
#include <cstring>

namespace meas {

template <class T>
inline T LoadField(const std::uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <class T>
inline void StoreField(std::uint8_t* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

template <class T>
class Shadowed {
public:
    static_assert(std::atomic<T>::is_always_lock_free);

    // Binds to the block field and takes its stored value.
    void Bind(std::uint8_t* at) {
        at_ = at;
        value_.store(at != nullptr ? LoadField<T>(at) : T{}, std::memory_order_relaxed);
    }
    T Get() const { return value_.load(std::memory_order_relaxed); }
    void Set(T value) {
        value_.store(value, std::memory_order_relaxed);
        if (at_ != nullptr) StoreField<T>(at_, value);
    }

private:
    std::atomic<T> value_{};
    std::uint8_t* at_ = nullptr;
};

}  // namespace meas
