#pragma once
// The bounded writer through which every command handler writes its answer.
// An answer never passes kAnswerLimit bytes, so the answer and reply-frame
// buffers of the callers can be sized once from this limit; a handler that
// would write more sees Overflowed() and decides its own refusal.

#include <cstddef>
#include <cstdint>
#include <cstring>

class AnswerWriter {
public:
    // A 750-byte portion of stored data, a file or the setup image with its
    // status and sequence characters is the longest answer of any command.
    static constexpr std::size_t kAnswerLimit = 752;
    // The answer size that "APSIZE" announces to PC software.
    static constexpr std::size_t kAnnouncedSize = 750;
    // ";" and at most ten digits of the answer time.
    static constexpr std::size_t kSuffixRoom = 11;
    // The answer, the suffix and the terminating zero.
    static constexpr std::size_t kBufferSize = kAnswerLimit + kSuffixRoom + 1;

    AnswerWriter() { Clear(); }

    void Clear() {
        length = 0;
        overflowed = false;
        std::memset(buffer, 0, sizeof buffer);
    }
    // Starts the answer again with a single status character (the failure
    // answer a handler writes first and replaces on success).
    void Status(char status) {
        Clear();
        Put(status);
    }
    void Put(char c) {
        if (length >= kAnswerLimit) {
            overflowed = true;
            return;
        }
        buffer[length++] = c;
    }
    void Put(const char* text) {
        while (*text != '\0') Put(*text++);
    }
    void PutBytes(const void* data, std::size_t count) {
        const auto* bytes = static_cast<const char*>(data);
        for (std::size_t i = 0; i < count; ++i) Put(bytes[i]);
    }
    void PutUnsigned(std::uint32_t value) {
        char digits[11];
        Put(Decimal(value, digits));
    }
    // Sends only the first `count` bytes of what was written.
    void Truncate(std::size_t count) {
        if (count < length) {
            std::memset(buffer + count, 0, length - count);
            length = count;
        }
    }
    // The answer-time suffix: ";" and the milliseconds, in its own room.
    void AppendElapsed(std::uint32_t milliseconds) {
        char digits[11];
        buffer[length++] = ';';
        for (const char* p = Decimal(milliseconds, digits); *p != '\0'; ++p) buffer[length++] = *p;
        buffer[length] = '\0';
    }

    std::size_t Length() const { return length; }
    bool Overflowed() const { return overflowed; }
    const char* Data() const { return buffer; }

private:
    // The decimal digits of a value, written to the end of `digits` (11
    // bytes); returns where they begin.
    static const char* Decimal(std::uint32_t value, char* digits) {
        char* p = digits + 10;
        *p = '\0';
        do {
            *--p = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        return p;
    }

    char buffer[kBufferSize];
    std::size_t length = 0;
    bool overflowed = false;
};
