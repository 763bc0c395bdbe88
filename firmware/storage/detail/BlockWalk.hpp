#pragma once
// How the blocks of a recorded file are told apart: the scan that lists a
// file and the readers that fetch its blocks use the same rule, so every
// block the scan counts is one a reader delivers. A block is complete when
// its header starts with FE 04, its used length lies between an empty
// block's and 4,096 bytes, it lies inside the file and its trailer repeats
// the length before FE 09. A damaged block is passed over: by its used
// length when its trailer confirms it and a complete block (or the file's
// end) follows, else up to the next FE 04 that starts a complete block.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace vt::storage::detail {

// Serves reads of a file from one window of it: a walk from the front to
// the end reads each byte of the file about once, however small its blocks.
class ReadWindow {
public:
    // Reads up to n bytes at `at`: the bytes read, or -1.
    using ReadRaw = std::function<std::int32_t(std::uint32_t at, std::uint8_t* bytes, std::uint32_t n)>;
    static constexpr std::uint32_t kWindowSize = 65536;

    ReadWindow(ReadRaw raw, std::uint32_t fileSize) : raw(std::move(raw)), fileSize(fileSize) {}

    // n bytes at `at`; false when they cannot all be read.
    bool Read(std::uint32_t at, std::uint8_t* bytes, std::uint32_t n);

private:
    ReadRaw raw;
    std::uint32_t fileSize;
    std::vector<std::uint8_t> window;
    std::uint32_t start = 0, held = 0;
};

class BlockWalk {
public:
    // Reads n bytes of the file at `at`; false when they cannot be read.
    using ReadAt = std::function<bool(std::uint32_t at, std::uint8_t* bytes, std::uint32_t n)>;

    BlockWalk(ReadAt read, std::uint32_t fileSize) : read(std::move(read)), fileSize(fileSize) {}

    // The used length of the complete block at `at` (its header read into
    // `header`, kHeaderSize bytes); 0 when none is there.
    std::uint32_t CompleteBlockAt(std::uint32_t at, std::uint8_t* header) const;
    // The used length of the block at `at` when its header starts with FE 04
    // and its used length ends it at the file's end, whatever its trailer
    // holds (header read into `header`); 0 otherwise.
    std::uint32_t BlockToTheEndAt(std::uint32_t at, std::uint8_t* header) const;
    // Where the walk goes on after a damaged block at `at`; 0 when no
    // complete block follows.
    std::uint32_t PassOver(std::uint32_t at) const;
    // The first FE 04 at or behind `at` that starts a complete block; 0 when
    // there is none.
    std::uint32_t FirstCompleteBlockFrom(std::uint32_t at) const;
    // Going back from a damaged block that ends before `end`: the end of the
    // last complete block that a walk from `from` (a block's start) meets
    // before `end`; 0 when there is none.
    std::uint32_t LastEndBefore(std::uint32_t from, std::uint32_t end) const;

private:
    bool TrailerFits(std::uint32_t at, std::uint32_t used) const;

    ReadAt read;
    std::uint32_t fileSize;
};

}  // namespace vt::storage::detail
