// Timeout events and their pool. A timeout is an event (id -2) with its own
// 16-bit timeout id, a delay and a due time; its memory comes from a pool
// that grows in blocks and never gives blocks back while the program runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/rtcontainers.hpp"
#include "framework/rtreactive.hpp"

class IRtMemoryAllocator {
public:
    virtual ~IRtMemoryAllocator() = default;
    virtual void* Allocate(std::size_t size) = 0;
    virtual void Release(void* pointer, std::size_t size) = 0;
};

// Pool of objects of type T chained through their first word while free.
// A size other than 0 or sizeof(T) goes to the general heap.
template <typename T, int Tag>
class RtSelfLinkedMemoryAllocator final : public IRtMemoryAllocator {
public:
    RtSelfLinkedMemoryAllocator() = default;
    ~RtSelfLinkedMemoryAllocator() override;

    void* Allocate(std::size_t size) override;
    void Release(void* pointer, std::size_t size) override;

    void SetBlockSize(int32_t slots);
    int32_t GetBlockSize();
    // Slots handed out and not yet released.
    int32_t GetLiveCount();
    // Frees every block; only at program end, when no slot is in use.
    void FreeBlocks();

private:
    struct Slot {
        Slot* next;
    };
    struct Block {
        Block* next;
    };
    static constexpr std::size_t kSlotSize =
        (sizeof(T) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

    Slot* freeList_ = nullptr;
    int32_t blockSize_ = 0;
    RtProtected guard_;
    Block* blocks_ = nullptr;
    int32_t live_ = 0;
};

class RtTimeout final : public RtEvent {
public:
    RtTimeout();
    RtTimeout(RtReactive* destination, uint32_t delayMs);
    ~RtTimeout() override;

    // Memory from the timeout pool; null (and no object) before the timer
    // manager has given the pool its block size, or when the heap is exhausted.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* pointer, std::size_t size) noexcept;

    bool IsTypeOf(int16_t id) const override { return id == kRtTimeoutEventId; }
    // Marks the timeout cancelled and clears its destination.
    void Cancel() override;
    bool IsCancelled() const override { return cancelled_ != 0; }
    uint32_t GetDelay() const override { return delay_; }
    void SetDelay(uint32_t delayMs) override { delay_ = delayMs; }
    uint32_t GetDueTime() const override { return dueTime_; }
    void SetDueTime(uint32_t dueTimeMs) override { dueTime_ = dueTimeMs; }

    uint16_t GetTimeoutId() const { return timeoutId_; }
    void SetTimeoutId(uint16_t timeoutId) { timeoutId_ = timeoutId; }
    // The timer heap's insertion number: of two timeouts due at once, the one
    // inserted first comes first.
    uint32_t GetSequence() const { return sequence_; }
    void SetSequence(uint32_t sequence) { sequence_ = sequence; }

    using Pool = RtSelfLinkedMemoryAllocator<RtTimeout, 0>;
    static Pool& GetPool();

private:
    uint8_t cancelled_ = 0;
    uint32_t delay_;
    uint32_t dueTime_ = 0;
    uint16_t timeoutId_ = 0;
    uint32_t sequence_ = 0;
};
