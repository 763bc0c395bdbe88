#pragma once
// Bounded writer shared by the text, printing and date libraries: every
// producing function writes through it, so a full destination truncates and
// the result is always terminated (a capacity of 0 writes nothing).

#include <cstddef>
#include <cstdint>

namespace vt_text {

// Capacity used by the unbounded names, whose callers size the buffer for the
// longest result.
inline constexpr std::size_t kUnbounded = SIZE_MAX / 4;

template <class C>
class TextSink {
public:
    TextSink(C* dest, std::size_t capacity)
        : dest_(dest), limit_(capacity ? capacity - 1 : 0), hasRoom_(capacity != 0) {}

    void Put(C c) {
        if (pos_ < limit_) {
            dest_[pos_++] = c;
        } else {
            truncated_ = true;
        }
    }
    void Put(C c, std::size_t count) {
        std::size_t room = limit_ - pos_;
        if (count > room) {
            truncated_ = true;
            count = room;
        }
        for (std::size_t i = 0; i < count; ++i) {
            dest_[pos_++] = c;
        }
    }
    template <class S>
    void PutText(const S* text, std::size_t count) {
        std::size_t room = limit_ - pos_;
        if (count > room) {
            truncated_ = true;
            count = room;
        }
        for (std::size_t i = 0; i < count; ++i) {
            dest_[pos_++] = static_cast<C>(text[i]);
        }
    }
    // Decimal digits of value, at least minDigits of them.
    void PutUnsigned(std::uint64_t value, unsigned minDigits = 1) {
        char digits[24];
        unsigned n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (n < minDigits && n < sizeof digits) {
            digits[n++] = '0';
        }
        while (n > 0) {
            Put(static_cast<C>(digits[--n]));
        }
    }
    void PutSigned(std::int64_t value) {
        std::uint64_t magnitude = static_cast<std::uint64_t>(value);
        if (value < 0) {
            Put(static_cast<C>('-'));
            magnitude = 0 - magnitude;
        }
        PutUnsigned(magnitude);
    }

    // Writes the terminator; returns the number of characters before it.
    std::size_t Finish() {
        if (hasRoom_) {
            dest_[pos_] = 0;
        }
        return pos_;
    }

    std::size_t Length() const { return pos_; }
    bool Truncated() const { return truncated_; }

private:
    C* dest_;
    std::size_t limit_;
    std::size_t pos_ = 0;
    bool hasRoom_;
    bool truncated_ = false;
};

}  // namespace vt_text
