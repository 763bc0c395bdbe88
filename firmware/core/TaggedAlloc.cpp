/*
 * Both allocators return zeroed memory or null and add to one shared byte total only once the
 * memory is there. The watcher is called before the allocation is tried, so it also hears of
 * tagged requests that then fail.
 */
#include "firmware/core/TaggedAlloc.hpp"

#include <atomic>
#include <cstring>

namespace {
// Updated from every thread without a lock; it only grows.
std::atomic<std::uint32_t> allocatedBytes{0};
std::atomic<TaggedNewWatcher> watcher{nullptr};
}  // namespace

void SetTaggedNewWatcher(TaggedNewWatcher newWatcher) { watcher.store(newWatcher, std::memory_order_release); }

void* TaggedNew(std::uint32_t size, const char* tag, std::uint8_t /*flag*/) {
    if (TaggedNewWatcher watching = watcher.load(std::memory_order_acquire); watching != nullptr && tag != nullptr)
        watching(tag);
    // Plain operator new matches the operator delete with which TaggedNewObject gives the memory
    // back when a constructor throws.
    void* memory = ::operator new(size, std::nothrow);
    if (memory == nullptr) return nullptr;
    std::memset(memory, 0, size);
    allocatedBytes.fetch_add(size, std::memory_order_relaxed);
    return memory;
}

unsigned char* CountedNew(std::uint32_t size) {
    unsigned char* memory = new (std::nothrow) unsigned char[size]();
    if (memory == nullptr) return nullptr;
    allocatedBytes.fetch_add(size, std::memory_order_relaxed);
    return memory;
}

std::uint32_t GetAllocatedBytes() { return allocatedBytes.load(std::memory_order_relaxed); }
