#pragma once
// Fuzz entry over battery-backed memory images: whatever the bytes, building
// the store terminates, stays inside the image and leaves either a consistent
// chain or a formatted memory.

#include <cstddef>
#include <cstdint>

// The image size the fuzz entry works on (the input fills it from byte 0).
constexpr std::size_t kFuzzImageSize = 16 * 1024;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
