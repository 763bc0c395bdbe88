// Small containers of the execution framework: arrays, a singly linked list,
// the event ring and the timeout heap. They hold pointers or plain values and
// have no lock of their own; their owners lock around them.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

class RtOSMutex;

// Common base of the container templates.
class RtAbstractContainer {
public:
    virtual ~RtAbstractContainer() = default;
};

// One shared element per element type that out-of-range accesses yield. It is
// value-initialised (a null pointer or 0); the framework never writes through it.
template <typename T>
T& RtZeroElement() {
    static T zero{};
    return zero;
}

// Fixed array with a high-water mark: `used` elements are valid.
template <typename T>
class RtStaticArray : public RtAbstractContainer {
public:
    RtStaticArray() = default;
    explicit RtStaticArray(int32_t size) : size_(size > 0 ? size : 0), data_(size_ > 0 ? new T[size_]{} : nullptr) {}
    RtStaticArray(const RtStaticArray&) = delete;
    RtStaticArray& operator=(const RtStaticArray&) = delete;
    ~RtStaticArray() override {
        delete[] data_;
        data_ = nullptr;
        used_ = 0;
        size_ = 0;
    }

    int32_t GetUsed() const { return used_; }
    int32_t GetSize() const { return size_; }

    // Element i, valid for 0 <= i < used; any other index gives the zero element.
    T& operator[](int32_t i) { return (i >= 0 && i < used_) ? data_[i] : RtZeroElement<T>(); }
    const T& operator[](int32_t i) const { return (i >= 0 && i < used_) ? data_[i] : RtZeroElement<T>(); }

    // Appends after the used elements; false when no allocated element is left.
    bool Append(const T& x) {
        if (used_ >= size_) {
            return false;
        }
        data_[used_++] = x;
        return true;
    }

    // New size = used * max(factor, 1) + 1; the used elements are kept.
    void Grow(int32_t factor) {
        const int32_t newSize = used_ * (factor > 1 ? factor : 1) + 1;
        T* bigger = new T[newSize]{};
        for (int32_t i = 0; i < used_; ++i) {
            bigger[i] = std::move(data_[i]);
        }
        delete[] data_;
        data_ = bigger;
        size_ = newSize;
    }

private:
    int32_t used_ = 0;
    int32_t size_ = 0;
    T* data_ = nullptr;
};

// The ring's slot array.
template <typename T>
class RtCollection : public RtStaticArray<T> {
public:
    using RtStaticArray<T>::RtStaticArray;
};

// Singly linked list of elements that it does not own, in insertion order.
template <typename T>
class RtList : public RtAbstractContainer {
public:
    struct Item {
        T element;
        Item* next;
    };

    RtList() = default;
    RtList(const RtList&) = delete;
    RtList& operator=(const RtList&) = delete;
    ~RtList() override { RemoveAll(); }

    int32_t GetCount() const { return count_; }
    Item* GetFirst() const { return first_; }
    Item* GetLast() const { return last_; }

    void Append(const T& x) {
        Item* item = new Item{x, nullptr};
        if (last_ != nullptr) {
            last_->next = item;
        } else {
            first_ = item;
        }
        last_ = item;
        ++count_;
    }

    Item* Find(const T& x) const {
        for (Item* item = first_; item != nullptr; item = item->next) {
            if (item->element == x) {
                return item;
            }
        }
        return nullptr;
    }

    // Removes the first item holding x; nothing when absent.
    void Remove(const T& x) {
        Item* previous = nullptr;
        for (Item* item = first_; item != nullptr; previous = item, item = item->next) {
            if (item->element == x) {
                (previous != nullptr ? previous->next : first_) = item->next;
                if (last_ == item) {
                    last_ = previous;
                }
                delete item;
                --count_;
                return;
            }
        }
    }

    void RemoveAll() {
        while (first_ != nullptr) {
            Item* next = first_->next;
            delete first_;
            first_ = next;
        }
        last_ = nullptr;
        count_ = 0;
    }

private:
    int32_t count_ = 0;
    Item* first_ = nullptr;
    Item* last_ = nullptr;
};

// Forward iterator over an RtList; past the end the current element is the zero element.
template <typename T>
class RtIterator {
public:
    explicit RtIterator(const RtList<T>& list) : list_(&list), position_(list.GetFirst()) {}

    void Reset() { position_ = list_->GetFirst(); }
    void ResetToLast() { position_ = list_->GetLast(); }
    bool IsValid() const { return position_ != nullptr; }
    void Next() {
        if (position_ != nullptr) {
            position_ = position_->next;
        }
    }
    T& Current() { return position_ != nullptr ? position_->element : RtZeroElement<T>(); }

private:
    const RtList<T>* list_;
    typename RtList<T>::Item* position_;
};

// Ring buffer of elements; a growable ring doubles (plus one) instead of refusing.
template <typename T>
class RtQueue {
public:
    RtQueue(bool growable, int32_t size) : growable_(growable), slots_(size) {}

    bool IsEmpty() const { return head_ == tail_; }
    bool IsFull() const {
        if (growable_) {
            return false;
        }
        const int32_t size = slots_.GetSize();
        return (head_ == 0 && tail_ + 1 >= size) || tail_ + 1 == head_;
    }
    int32_t GetSize() const { return slots_.GetSize(); }
    int32_t GetHead() const { return head_; }
    int32_t GetTail() const { return tail_; }
    int32_t GetCount() const { return tail_ >= head_ ? tail_ - head_ : slots_.GetSize() - head_ + tail_; }

    bool Put(const T& x) {
        if (IsFull()) {
            return false;
        }
        if (slots_.GetSize() == 0) {
            slots_.Grow(2);
        }
        Store(x);
        Advance();
        return true;
    }

    // Takes the oldest element; the zero element (null) when empty.
    T Get() {
        if (IsEmpty()) {
            return T{};
        }
        T x = slots_[head_];
        if (++head_ == slots_.GetSize()) {
            head_ = 0;
        }
        return x;
    }

    // Calls fn(element) for each element, oldest first.
    template <typename Fn>
    void ForEach(Fn&& fn) {
        for (int32_t i = head_; i != tail_;) {
            fn(slots_[i]);
            if (++i == slots_.GetSize()) {
                i = 0;
            }
        }
    }

private:
    void Store(const T& x) {
        if (tail_ < slots_.GetUsed()) {
            slots_[tail_] = x;
        } else {
            slots_.Append(x);
        }
    }

    void Advance() {
        ++tail_;
        if (tail_ > head_ && tail_ == slots_.GetSize()) {
            if (head_ > 0) {
                tail_ = 0;
            } else {
                slots_.Grow(2);  // tail stays at the old size, now a valid slot
            }
        }
        if (tail_ == head_) {
            // The writer caught up with the reader after wrapping: grow and move
            // the wrapped part (indexes 0 .. head - 1) behind the older elements.
            tail_ = slots_.GetSize();
            slots_.Grow(2);
            for (int32_t i = 0; i < head_; ++i) {
                Store(slots_[i]);
                ++tail_;
            }
        }
    }

    bool growable_;
    int32_t head_ = 0;
    RtCollection<T> slots_;
    int32_t tail_ = 0;
};

// RtProtected: a framework mutex owned by its object; lock and unlock do
// nothing once it has been cleaned up (or when no mutex could be made).
class RtProtected {
public:
    RtProtected();
    explicit RtProtected(RtOSMutex* mutex);
    RtProtected(const RtProtected&) = delete;
    RtProtected& operator=(const RtProtected&) = delete;
    ~RtProtected();

    void Lock();
    void Unlock();
    void Cleanup();
    RtOSMutex* GetMutex() const { return mutex_; }

private:
    RtOSMutex* mutex_;
};

// Scope lock of an RtProtected, built on the stack around one operation.
template <typename P = RtProtected>
class RtResourceGuard {
public:
    explicit RtResourceGuard(P* object, int /*ignored*/ = 0) : object_(object) {
        if (object_ != nullptr) {
            object_->Lock();
        }
    }
    RtResourceGuard(const RtResourceGuard&) = delete;
    RtResourceGuard& operator=(const RtResourceGuard&) = delete;
    ~RtResourceGuard() {
        if (object_ != nullptr) {
            object_->Unlock();
        }
    }

private:
    P* object_;
};
