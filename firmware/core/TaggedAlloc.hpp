#pragma once
// Allocation of the firmware's long-lived heap objects (managers, logs,
// channels, windows, buffers) with a tag that names the owner, as
// "CMeasurement::cAnalogCh[i]", and a running total of the bytes allocated.
// Events use the plain allocation instead.

#include <cstdint>
#include <new>
#include <utility>

// Allocates size bytes for one object, zero-filled, and adds size to the
// running total. Null when the memory is exhausted (callers test it before they
// construct). The tag and the flag are not kept. Memory for an object of type T
// built in place is released by deleting the object.
void* TaggedNew(std::uint32_t size, const char* tag, std::uint8_t flag);

// Allocates an array of size bytes, zero-filled, and adds size to the running
// total; released with delete[]. Null when the memory is exhausted.
unsigned char* CountedNew(std::uint32_t size);

// Tests watch which tagged objects are made, and in which order: the watcher
// gets each tag before its object is built (null: nobody watches, the
// default). Process-wide; set it while no other thread allocates.
using TaggedNewWatcher = void (*)(const char* tag);
void SetTaggedNewWatcher(TaggedNewWatcher watcher);

// Running total of the bytes allocated by the two functions above; it only
// grows (modulo 2^32). Any thread.
std::uint32_t GetAllocatedBytes();

// TaggedNew for an object of type T, constructed with args; null when the
// memory is exhausted. A constructor that throws gives its memory back.
template <class T, class... Args>
T* TaggedNewObject(const char* tag, std::uint8_t flag, Args&&... args) {
    void* memory = TaggedNew(static_cast<std::uint32_t>(sizeof(T)), tag, flag);
    if (memory == nullptr) return nullptr;
    try {
        return ::new (memory) T(std::forward<Args>(args)...);
    } catch (...) {
        ::operator delete(memory);
        throw;
    }
}
