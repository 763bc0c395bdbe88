/*
 * Serves timeouts from a pool of fixed-size slots instead of the general heap. The class operators
 * new and delete go to Allocate and Release, which pop and push a free list under the pool's
 * guard. A block is added when that list is empty, and blocks are given back only by FreeBlocks.
 * Cancelling drops the destination, which also silences the notice the destructor may send.
 */
#include "framework/RtTimeout.hpp"

#include <new>

#include "framework/rtframework.hpp"

// ---- Pool -----------------------------------------------------------------------------

template <typename T, int Tag>
RtSelfLinkedMemoryAllocator<T, Tag>::~RtSelfLinkedMemoryAllocator() {
    FreeBlocks();
}

template <typename T, int Tag>
void* RtSelfLinkedMemoryAllocator<T, Tag>::Allocate(std::size_t size) {
    // Another size, such as that of a larger derived class, goes to the heap. Release makes the
    // same test, so both must be given the same size; zero counts as a pool slot.
    if (size != 0 && size != sizeof(T)) {
        return ::operator new(size, std::nothrow);
    }
    RtResourceGuard guard(&guard_);
    if (freeList_ == nullptr && blockSize_ > 0) {
        // One block: a link to the previous block, then the slots, chained first to last.
        const std::size_t header = alignof(std::max_align_t);
        // The space before the slots is one full maximum alignment, which keeps the first slot
        // aligned.
        auto* raw = static_cast<unsigned char*>(
            ::operator new(header + kSlotSize * static_cast<std::size_t>(blockSize_), std::nothrow));
        if (raw != nullptr) {
            auto* block = reinterpret_cast<Block*>(raw);
            block->next = blocks_;
            blocks_ = block;
            Slot* next = nullptr;
            // Linking backwards leaves the first slot at the head: with three slots, 2 links to
            // null, 1 to 2, 0 to 1, and next ends at 0.
            for (int32_t i = blockSize_ - 1; i >= 0; --i) {
                auto* slot = reinterpret_cast<Slot*>(raw + header + kSlotSize * static_cast<std::size_t>(i));
                slot->next = next;
                next = slot;
            }
            freeList_ = next;
        }
    }
    Slot* slot = freeList_;
    if (slot != nullptr) {
        freeList_ = slot->next;
        ++live_;
    }
    // Null when the pool cannot grow; as RtTimeout's operator new is noexcept, the new expression
    // then yields null without running the constructor.
    return slot;
}

template <typename T, int Tag>
void RtSelfLinkedMemoryAllocator<T, Tag>::Release(void* pointer, std::size_t size) {
    if (pointer == nullptr) {
        return;
    }
    if (size != 0 && size != sizeof(T)) {
        ::operator delete(pointer);
        return;
    }
    RtResourceGuard guard(&guard_);
    auto* slot = static_cast<Slot*>(pointer);
    slot->next = freeList_;
    freeList_ = slot;
    --live_;
}

template <typename T, int Tag>
void RtSelfLinkedMemoryAllocator<T, Tag>::SetBlockSize(int32_t slots) {
    RtResourceGuard guard(&guard_);
    blockSize_ = slots > 0 ? slots : 0;
}

template <typename T, int Tag>
int32_t RtSelfLinkedMemoryAllocator<T, Tag>::GetBlockSize() {
    RtResourceGuard guard(&guard_);
    return blockSize_;
}

template <typename T, int Tag>
int32_t RtSelfLinkedMemoryAllocator<T, Tag>::GetLiveCount() {
    RtResourceGuard guard(&guard_);
    return live_;
}

template <typename T, int Tag>
void RtSelfLinkedMemoryAllocator<T, Tag>::FreeBlocks() {
    RtResourceGuard guard(&guard_);
    // Slots still in use go with their blocks, so no pooled object may outlive the pool.
    while (blocks_ != nullptr) {
        Block* next = blocks_->next;
        ::operator delete(blocks_);
        blocks_ = next;
    }
    freeList_ = nullptr;
}

template class RtSelfLinkedMemoryAllocator<RtTimeout, 0>;

RtTimeout::Pool& RtTimeout::GetPool() {
    // Never destroyed: timeouts may still be released while the program ends.
    static Pool* pool = new Pool;
    return *pool;
}

// ---- RtTimeout -----------------------------------------------------------------------------

RtTimeout::RtTimeout() : RtTimeout(nullptr, 0) {}

RtTimeout::RtTimeout(RtReactive* destination, uint32_t delayMs)
    : RtEvent(kRtTimeoutEventId, destination), delay_(delayMs) {}

RtTimeout::~RtTimeout() {
    // The destination is told only while the framework is not initialised; Cancel leaves none to
    // tell.
    if (!RtIsInitialised()) {
        if (RtReactive* destination = GetDestination()) {
            destination->OnTimeoutDestroyed(this);
        }
    }
    cancelled_ = 0;
    delay_ = 0;
    dueTime_ = 0;
    timeoutId_ = 0;
}

void* RtTimeout::operator new(std::size_t size) noexcept { return GetPool().Allocate(size); }

void RtTimeout::operator delete(void* pointer, std::size_t size) noexcept { GetPool().Release(pointer, size); }

void RtTimeout::Cancel() {
    cancelled_ = 1;
    SetDestination(nullptr);
}
