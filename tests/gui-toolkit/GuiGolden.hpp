// Comparison of a BMP file image with a reviewed golden file in
// VT_GUI_GOLDEN_DIR; a mismatch writes the actual image beside it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<uint8_t> ReadGoldenFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void ExpectGolden(const std::string& name, const uint8_t* data, uint32_t size) {
    const std::string golden = std::string(VT_GUI_GOLDEN_DIR) + "/" + name;
    const std::vector<uint8_t> expected = ReadGoldenFile(golden);
    const std::vector<uint8_t> actual(data, data + size);
    if (expected != actual) {
        std::ofstream(golden + ".actual.bmp", std::ios::binary).write(reinterpret_cast<const char*>(data), size);
        ADD_FAILURE() << "image differs from " << golden << "; the actual one is written beside it";
    }
}
