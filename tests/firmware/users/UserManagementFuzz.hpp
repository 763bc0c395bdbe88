#pragma once
// Fuzz entry over the user management: the input gives a user table, a
// persistent block and a sequence of operations with their arguments.
// Whatever the bytes, every operation terminates, stays inside the table and
// the block, and leaves every text of the live table terminated.

#include <cstddef>
#include <cstdint>

// Bytes of the table and the block at the input's start; operations follow.
constexpr std::size_t kFuzzTableBytes = 9160;
constexpr std::size_t kFuzzBlockBytes = 1776;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
