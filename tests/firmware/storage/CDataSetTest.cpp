/*
 * Checks the byte forms of the two variable-length numbers in a record, the time delta and the
 * record length, through static CDataSet functions that need no ring. Tables pair values on both
 * sides of each size boundary with their exact bytes. Deltas are also decoded again, while lengths
 * are only written, once for each end of a record.
 */
#include <gtest/gtest.h>

#include <vector>

#include "StorageTestSupport.hpp"
#include "firmware/storage/CDataSet.hpp"

namespace vt::storage {
namespace {

using test::ParseHex;

struct DeltaCase {
    uint32_t value;
    const char* hex;
};

TEST(StorageDataSet, DeltaEncodingsAndDecodingsAgree) {
    const DeltaCase cases[] = {
        {0, "00"},
        {1, "01"},
        {127, "7f"},
        {128, "80 80"},
        {255, "80 ff"},
        {256, "81 00"},
        {16383, "bf ff"},
        {16384, "c0 00 00 40 00"},
        {31'622'400, "c0 01 e2 85 00"},
        {0xFFFFFFFF, "c0 ff ff ff ff"},
    };
    // Values up to 127 take one byte and up to 16383 two, with the top bits 10: 256 becomes 81 00.
    // Larger ones take c0 and four big-endian bytes.
    for (const auto& c : cases) {
        uint8_t out[8] = {};
        const size_t n = CDataSet::PutDelta(out, c.value);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), ParseHex(c.hex)) << c.value;
        EXPECT_EQ(n, CDataSet::DeltaSize(c.value)) << c.value;
        uint32_t decoded = 0;
        EXPECT_EQ(CDataSet::GetDelta(out, n, decoded), n) << c.value;
        EXPECT_EQ(decoded, c.value);
        // One byte short is refused rather than read past.
        EXPECT_EQ(CDataSet::GetDelta(out, n - 1, decoded), 0u) << c.value;
    }
}

TEST(StorageDataSet, DecodingIgnoresTheLowBitsOfTheLongForm) {
    const auto bytes = ParseHex("ff 00 00 01 00");
    uint32_t v = 0;
    // The top two bits of ff select the long form and its other six are ignored, so the value is
    // 256 from the four bytes behind it.
    EXPECT_EQ(CDataSet::GetDelta(bytes.data(), bytes.size(), v), 5u);
    EXPECT_EQ(v, 256u);
}

TEST(StorageDataSet, LengthFieldsMarkTheirFormInBothDirections) {
    struct Case {
        uint16_t length;
        const char* front;
        const char* back;
    } cases[] = {{3, "03", "03"}, {255, "ff", "ff"}, {256, "00 01 00", "01 00 00"}, {4000, "00 0f a0", "0f a0 00"}};
    for (const auto& c : cases) {
        uint8_t out[3];
        size_t n = CDataSet::PutLengthFront(out, c.length);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), ParseHex(c.front)) << c.length;
        n = CDataSet::PutLengthBack(out, c.length);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), ParseHex(c.back)) << c.length;
        EXPECT_EQ(CDataSet::LengthFieldSize(c.length), n);
    }
}

}  // namespace
}  // namespace vt::storage
