/*
 * Checks CalcCrc16 against known values, over split data and for empty ranges.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "firmware/core/Crc16.hpp"

TEST(Crc16, KnownVectorsFromAllOnes) {
    const std::uint8_t a = 0x41;
    EXPECT_EQ(CalcCrc16(&a, 1, 0xFFFF), 0xB915);
    const char* check = "123456789";
    EXPECT_EQ(CalcCrc16(check, 9, 0xFFFF), 0x29B1);
    // From a zero register the same polynomial gives the XMODEM check value.
    EXPECT_EQ(CalcCrc16(check, 9, 0x0000), 0x31C3);
}

TEST(Crc16, ContinuesOverSplitRanges) {
    std::uint8_t data[300];
    for (unsigned i = 0; i < sizeof data; ++i) {
        data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    const std::uint16_t whole = CalcCrc16(data, sizeof data, 0xFFFF);
    // The result of the first part is the start value of the second, so a checksum can be built
    // piece by piece. Splits at 1 and 299 leave a single byte on one side.
    for (std::uint32_t split : {1u, 17u, 256u, 299u}) {
        const std::uint16_t first = CalcCrc16(data, split, 0xFFFF);
        EXPECT_EQ(CalcCrc16(data + split, sizeof data - split, first), whole) << "split " << split;
    }
}

TEST(Crc16, EmptyRangeGivesStartValue) {
    // With length 0 the data is not read, so a null pointer is allowed.
    EXPECT_EQ(CalcCrc16(nullptr, 0, 0xFFFF), 0xFFFF);
    EXPECT_EQ(CalcCrc16("x", 0, 0x1234), 0x1234);
}
