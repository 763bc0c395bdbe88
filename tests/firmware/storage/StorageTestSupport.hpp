#pragma once
// Helpers of the storage tests: hex fixtures and golden files.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vt::storage::test {

// Hex bytes; '#' starts a comment to the end of the line; blanks and '|' are
// separators.
inline std::vector<uint8_t> ParseHex(const std::string& text) {
    std::vector<uint8_t> bytes;
    int high = -1;
    bool comment = false;
    for (char c : text) {
        if (c == '\n') comment = false;
        if (comment) continue;
        if (c == '#') {
            comment = true;
            continue;
        }
        int v = -1;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(static_cast<uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return bytes;
}

inline std::string ToHex(const uint8_t* bytes, size_t n, size_t perLine = 16) {
    std::ostringstream out;
    static const char* digits = "0123456789abcdef";
    for (size_t i = 0; i < n; ++i) {
        out << digits[bytes[i] >> 4] << digits[bytes[i] & 15] << ((i + 1) % perLine == 0 || i + 1 == n ? "\n" : " ");
    }
    return out.str();
}

inline std::string GoldenPath(const std::string& name) {
    const char* root = std::getenv("VT_SOURCE_DIR");
    return std::string(root != nullptr ? root : ".") + "/tests/firmware/storage/golden/" + name;
}

// Compares bytes with an annotated hex golden file; on a mismatch the actual
// bytes are written beside it (name + ".actual") for inspection.
inline void ExpectGolden(const std::string& name, const uint8_t* bytes, size_t n) {
    std::ifstream in(GoldenPath(name));
    ASSERT_TRUE(in.good()) << "missing golden file " << GoldenPath(name);
    std::stringstream text;
    text << in.rdbuf();
    const std::vector<uint8_t> expected = ParseHex(text.str());
    const std::vector<uint8_t> actual(bytes, bytes + n);
    if (expected != actual) {
        std::ofstream(GoldenPath(name) + ".actual") << ToHex(bytes, n);
    }
    ASSERT_EQ(expected.size(), actual.size()) << name;
    for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(expected[i], actual[i]) << name << ": first difference at byte " << i;
    }
}

}  // namespace vt::storage::test
