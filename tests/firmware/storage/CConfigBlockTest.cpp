// The configuration snapshot: its bytes from a fixed setup, numbering,
// comparison with the stored copy, stored snapshots and channel questions.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "StorageTestSupport.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "firmware/parameters/ValueRecord.hpp"
#include "firmware/storage/CConfigBlock.hpp"
#include "firmware/storage/SetupRecordValues.hpp"
#include "firmware/storage/StorageConfigImageFill.hpp"
#include "firmware/storage/detail/BigEndian.hpp"
#include "firmware/storage/detail/StorageCrc.hpp"

namespace vt::storage {
namespace {

using detail::LoadU16;

// A fixed setup with a distinct value in every field the image reads.
class TestSetup : public IStorageSetupValues {
public:
    // The result depends only on the name and index, so two fills of the image read the same
    // values and the golden file stays comparable. A name that matches no branch and no pen yields
    // 0.
    uint32_t GetNumber(const char* name, uint16_t i) const override {
        const std::string n = name;
        if (n == "A_SIGRNG") return i + 1u;
        if (n == "A_MODE") return i % 7u;
        if (n == "A_KOMMA" || n == "D_KOMMA" || n == "M_KOMMA") return i % 4u;
        if (n == "A_INTEGR" || n == "M_INTEGR") return i % 2u;
        if (n == "D_SIGNAL") return i % 8u;
        // Together with M_RESULT and M_MODE this walks through the math kinds. Channels 0 to 4
        // have result 0 and differ by mode; channels 5, 6 and 7 have results 1, 2 and 3. Channel 7
        // has function 0 and so counts as off despite its result.
        if (n == "M_FKT") return i == 7 ? 0u : 1u;
        if (n == "M_RESULT") return i < 5 ? 0u : i - 4u;
        if (n == "M_MODE") return i;
        if (n == "GW_TYPE") return i % 8u;
        if (n == "ANALYSE1") return 1;
        if (n == "ANALYSE2") return 2;
        if (n == "ANALYSE3") return 17;
        if (n == "ANALYSE4") return 20;
        // Two sorts of pen names share one path. An eight-character name starting with GRP_S asks
        // for a pen's mode, and its sixth character '1' to '8' becomes slot 0 to 7. A name from
        // the PenSlot table asks for the pen's source. Here i is the group, not a channel.
        const int slot = n.size() == 8 && n.compare(0, 5, "GRP_S") == 0 ? n[5] - '1' : PenSlot(n);
        if (slot < 0) return 0;
        const bool mode = n.compare(0, 5, "GRP_S") == 0;
        return Pen(i, slot, mode);
    }
    float GetFloat(const char* name, uint16_t i) const override {
        const std::string n = name;
        // Low ends are zero or negative and high ends lie far above them, so exchanged limits
        // show. Channel 3 gets -3 and 103, the pair checked in its analog record.
        if (n == "A_ZOOM_L") return -static_cast<float>(i);
        if (n == "A_ZOOM_H") return 100.0f + i;
        if (n == "M_ZOOM_L") return -0.5f * i;
        return 1000.0f + i;  // M_ZOOM_H
    }
    // Texts are built from the name and the index, so a value taken from the wrong parameter shows
    // in the record: A_DIM at index 5 gives ADIM05. U_NAME is a long text with two letters outside
    // ASCII instead, which exercises the cut and the byte order.
    void GetText(const char* name, uint16_t i, char16_t* target, size_t capacity) const override {
        const std::string n = name;
        std::u16string text;
        if (n == "U_NAME") {
            text = u"Plant \u00D8\u0141 with a long name beyond its field";
        } else {
            for (char c : n) {
                if (c != '_') text += static_cast<char16_t>(c);
            }
            // Two digits are enough for indexes 0 to 99, which covers the 100 records of type 23.
            // Index 100 would give ':' as its first character.
            text += static_cast<char16_t>(u'0' + i / 10);
            text += static_cast<char16_t>(u'0' + i % 10);
        }
        size_t k = 0;
        // Copies at most capacity - 1 units and then terminates. The capacity must be at least 1,
        // because the terminator is written in any case.
        for (; k + 1 < capacity && k < text.size(); ++k) target[k] = text[k];
        target[k] = 0;
    }

private:
    // The position in the table is the slot number. The -1 for an unknown name is what makes
    // GetNumber answer 0.
    static int PenSlot(const std::string& n) {
        static const char* pens[8] = {"GRPBLUE",  "GRPBLACK", "GRPRED",  "GRPGREEN",
                                      "GRPVIOLT", "GRPORANG", "GRPCYAN", "GRPBRWN"};
        for (int k = 0; k < 8; ++k) {
            if (n == pens[k]) return k;
        }
        return -1;
    }
    // Group 0: duplicates, every channel class, out-of-range source, mode 9.
    // Group 1: slots 1 and 3 show one channel in mode 2. Others: plain pens.
    static uint32_t Pen(uint16_t g, int k, bool mode) {
        // Sources count channels from 1, the snapshot from 0: source 41 becomes channel 40 and
        // source 55 becomes channel 54. Source 63 is past the last of the 62 channels (40 analog,
        // 14 digital, 8 math).
        static const uint32_t source0[8] = {1, 5, 1, 41, 55, 0, 63, 2};
        static const uint32_t mode0[8] = {1, 2, 2, 1, 11, 1, 1, 9};
        static const uint32_t source1[8] = {3, 7, 8, 7, 9, 10, 11, 12};
        static const uint32_t mode1[8] = {4, 2, 3, 2, 1, 0, 5, 10};
        if (g == 0) return mode ? mode0[k] : source0[k];
        if (g == 1) return mode ? mode1[k] : source1[k];
        // Group 2 starts at source 17 and group 6 ends at 56. The last two slots of group 7 reach
        // 63 and 64, and groups 8 and 9 lie wholly beyond the 62 channels.
        return mode ? 1u : g * 8u + static_cast<uint32_t>(k) + 1u;
    }
};

// The snapshot holds this identity in reduced form: the sixth character of the id and the last
// part of the version turn into x, the suffix is dropped, and 0x0102 is stored high byte first.
const TDeviceIdentity kOptions{"QTX003A", "00.01.06_BETA", "12345678901", 0x0102};

// The caller owns the image. Where a test passes TestImage().get() directly, the temporary lives
// until the end of that full expression, so it outlasts the call itself. Null options build an
// image without identity data.
std::unique_ptr<TStorageConfigImage> TestImage(const TDeviceIdentity* options = &kOptions) {
    auto image = std::make_unique<TStorageConfigImage>();
    FillStorageConfigImage(TestSetup{}, options, *image);
    return image;
}

// The data family's stored snapshots.
class FakeFamily : public IConfigFamily {
public:
    // The length is the buffer's capacity on entry and the stored size on return. A result of 0
    // with length 0 means nothing is stored; 0 with a larger length means the block does not fit.
    // The number is set only on success.
    int GetActualConfig(uint8_t* target, uint32_t& length, uint16_t& number) override {
        if (current.empty()) {
            length = 0;
            return 0;
        }
        if (current.size() > length) {
            length = static_cast<uint32_t>(current.size());
            return 0;
        }
        std::memcpy(target, current.data(), current.size());
        length = static_cast<uint32_t>(current.size());
        number = currentNumber;
        return 1;
    }
    // Does not look at the incoming length: the target must hold kBufferSize bytes. An unknown
    // number leaves the target and the length untouched.
    bool GetConfigByNumber(uint8_t* target, uint32_t& length, uint16_t number) override {
        auto it = byNumber.find(number);
        if (it == byNumber.end()) return false;
        // The copy is capped at the buffer size while the length reports the full stored size, so
        // a caller can recognize an oversized block.
        std::memcpy(target, it->second.data(), std::min(it->second.size(), CConfigBlock::kBufferSize));
        length = static_cast<uint32_t>(it->second.size());
        return true;
    }
    // An empty vector stands for "nothing stored".
    std::vector<uint8_t> current;
    uint16_t currentNumber = 0;
    std::map<uint16_t, std::vector<uint8_t>> byNumber;
};

// Takes a copy of the finished block, so it can serve as the stored one while the same object
// builds the next.
std::vector<uint8_t> Written(const CConfigBlock& c) {
    return std::vector<uint8_t>(c.GetWriteBuffer(), c.GetWriteBuffer() + c.GetTotalLength());
}

TEST(StorageSnapshot, FixedSetupGivesTheReviewedSnapshot) {
    auto config = std::make_unique<CConfigBlock>();
    config->SetNumber(42);
    // The length is the sum of the parts: 6 bytes of head, 126 + 40*82 + 14*86 + 8*109 + 10*65 +
    // 100*51 + 19 = 11,251 bytes of records, then 2 bytes each for CRC, total length and end mark,
    // which makes 11,263.
    ASSERT_EQ(config->BuildConfigBlock(TestImage().get(), 0), 11263);
    const uint8_t* s = config->GetWriteBuffer();
    test::ExpectGolden("snapshot_test_setup.hex", s, 11263);

    EXPECT_EQ(LoadU16(s), 0xFE01);
    EXPECT_EQ(LoadU16(s + 2), 42);
    // 0x2BFF is 11,263. The total length stands in the head and again before the end mark, and
    // both must agree.
    EXPECT_EQ(LoadU16(s + 4), 0x2BFF);
    EXPECT_EQ(LoadU16(s + 11259), 0x2BFF);
    EXPECT_EQ(LoadU16(s + 11261), 0xFE09);
    // CRC over bytes 0 to 11,256 with the total length still 0.
    std::vector<uint8_t> copy(s, s + 11257);
    // The number in bytes 2 and 3 stays in the copy, so the CRC covers it: the same setup under
    // another number has another CRC.
    copy[4] = copy[5] = 0;
    EXPECT_EQ(LoadU16(s + 11257), detail::StorageCrc16(copy.data(), copy.size(), 0xFFFF));

    // Each record starts with a type byte and its length as a big-endian word that counts this
    // header too. Offsets follow from the lengths: 132 + 40*82 = 3412, where type 18 begins.
    struct Records {
        size_t offset;
        int count;
        uint8_t type;
        uint16_t length;
    } layout[] = {{6, 1, 16, 126},    {132, 40, 17, 82},   {3412, 14, 18, 86}, {4616, 8, 19, 109},
                  {5488, 10, 20, 65}, {6138, 100, 23, 51}, {11238, 1, 22, 19}};
    for (const auto& r : layout) {
        for (int i = 0; i < r.count; ++i) {
            const uint8_t* rec = s + r.offset + static_cast<size_t>(i) * r.length;
            ASSERT_EQ(rec[0], r.type) << r.offset << " #" << i;
            ASSERT_EQ(LoadU16(rec + 1), r.length) << r.offset << " #" << i;
            // Only the repeated records carry an index after the length. In the two single ones
            // the data starts at byte 3.
            if (r.count > 1) {
                ASSERT_EQ(LoadU16(rec + 3), i) << r.offset << " #" << i;
            }
        }
    }

    // Device record.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s + 6 + 3)), "QTX00xA");
    // These bytes spell "00.01.xx" and are filled with zeros up to the serial number at offset 26.
    EXPECT_EQ(std::vector<uint8_t>(s + 6 + 11, s + 6 + 26),
              test::ParseHex("30 30 2e 30 31 2e 78 78 00 00 00 00 00 00 00"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s + 6 + 26)), "12345678901");
    // Unit 7 of the name is the second letter outside ASCII. Its code 0x0141 has two different
    // bytes, so a wrong byte order shows.
    EXPECT_EQ(LoadU16(s + 6 + 39 + 14), 0x0141);  // UTF-16 big-endian
    EXPECT_EQ(LoadU16(s + 6 + 39 + 60), 0);       // cut to 30 units and terminated
    // The words 0x28, 0x0e, 0x08, 0x0a and 0x64 are the record counts of the layout above: 40, 14,
    // 8, 10 and 100. The identity's 0x0102 follows near the end.
    EXPECT_EQ(std::vector<uint8_t>(s + 6 + 101, s + 6 + 126),
              test::ParseHex("00 28 00 0e 00 08 00 0c 00 00 00 0a 00 08 00 64  1e 10 0d 06 14 06  01 02 00"));

    // Analog records: mode 0 and 1 exchanged; counters integrate in their unit.
    auto analog = [&](int i) { return s + 132 + 82 * i; };
    // A_MODE is i % 7 and A_INTEGR is i % 2. Channels 6 and 12 are even yet have the integral byte
    // set, because modes 6 and 5 (12 % 7) set it by themselves. Those modes also take their unit
    // from the ADIMZ text instead of AIDIM.
    struct AnalogCase {
        int channel;
        uint8_t snapshotMode;
        uint8_t integral;
        const char16_t* integralUnit;
    } analogCases[] = {{0, 1, 0, u"AIDIM00"}, {1, 0, 1, u"AIDIM01"}, {4, 4, 0, u"AIDIM04"},
                       {5, 5, 1, u"ADIMZ05"}, {6, 6, 1, u"ADIMZ06"}, {12, 5, 1, u"ADIMZ12"}};
    for (const auto& c : analogCases) {
        const uint8_t* rec = analog(c.channel);
        EXPECT_EQ(rec[5], c.channel + 1) << c.channel;
        EXPECT_EQ(rec[6], c.snapshotMode) << c.channel;
        EXPECT_EQ(rec[65], c.integral) << c.channel;
        // The unit field holds six characters and a terminator, so "AIDIM04" reads back as
        // "AIDIM0". The expected text is cut the same way.
        std::u16string unit;
        for (int k = 0; k < 7 && LoadU16(rec + 66 + 2 * k) != 0; ++k)
            unit += static_cast<char16_t>(LoadU16(rec + 66 + 2 * k));
        EXPECT_EQ(unit, std::u16string(c.integralUnit).substr(0, 6)) << c.channel;  // 7 units, terminated
    }
    EXPECT_EQ(detail::LoadF32(analog(3) + 57), -3.0f);
    EXPECT_EQ(detail::LoadF32(analog(3) + 61), 103.0f);

    // Math kinds 2, 1, 3, 4, 5, 6, 7 and 0 (off).
    const uint8_t kinds[8] = {2, 1, 3, 4, 5, 6, 7, 0};
    // Channels 0 to 4 map modes 0 to 4 to kinds 2, 1, 3, 4, 5; channels 5 and 6 get kinds 6 and 7
    // from their results; channel 7 is off.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s[4616 + 109 * i + 5], kinds[i]) << i;

    // Group slot channels.
    auto slots = [&](int g) {
        std::vector<uint16_t> out;
        for (int k = 0; k < 8; ++k) out.push_back(LoadU16(s + 5488 + 65 * g + 47 + 2 * k));
        return out;
    };
    // Sources 1, 5, 41 and 55 become 0, 4, 40 and 54. The rest is 0xFFFF: slot 2 repeats channel
    // 0, slot 5 has no source, slot 6 is out of range and slot 7 has mode 9.
    EXPECT_EQ(slots(0), (std::vector<uint16_t>{0, 4, 0xFFFF, 40, 54, 0xFFFF, 0xFFFF, 0xFFFF}));
    // Modes 1 to 4 keep their channel. Slot 3 repeats slot 1's channel, and slots 5, 6 and 7 have
    // modes 0, 5 and 10, so these four hold 0xFFFF although their sources are valid.
    EXPECT_EQ(slots(1), (std::vector<uint16_t>{2, 6, 7, 0xFFFF, 8, 0xFFFF, 0xFFFF, 0xFFFF}));

    // Analysis record.
    EXPECT_EQ(std::vector<uint8_t>(s + 11238, s + 11257),
              test::ParseHex("16 00 13 00 01 00 02 00 11 00 14 00 00 00 00 00 00 00 00"));
}

// The version used here does have dots, but at positions 1 and 3 instead of 2 and 5 as in
// kOptions. It passes through whole, with no part replaced by x.
TEST(StorageSnapshot, FirmwareVersionWithoutDotsIsStoredUnchanged) {
    const TDeviceIdentity options{"QTX003A", "1.2.3-rc", "1", 7};
    auto config = std::make_unique<CConfigBlock>();
    config->BuildConfigBlock(TestImage(&options).get(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(config->GetWriteBuffer() + 6 + 11)), "1.2.3-rc");

    auto none = std::make_unique<CConfigBlock>();
    none->BuildConfigBlock(TestImage(nullptr).get(), 0);
    // This is the low byte of the application word, which is 0x02 with kOptions, so a leftover
    // value would show.
    EXPECT_EQ(none->GetWriteBuffer()[6 + 124], 0) << "no options: application 0";
}

TEST(StorageSnapshot, RunningNumberIncrementsAndWraps) {
    auto config = std::make_unique<CConfigBlock>();
    auto image = TestImage();
    // Pairs of the number set and the number expected after an incrementing build. The range is 0
    // to 9999, so 9999 is followed by 0 and not by 10000.
    const uint16_t cases[][2] = {{0, 1}, {41, 42}, {9998, 9999}, {9999, 0}};
    for (const auto& c : cases) {
        config->SetNumber(c[0]);
        config->BuildConfigBlock(image.get(), 1);
        EXPECT_EQ(config->GetNumber(), c[1]);
        EXPECT_EQ(LoadU16(config->GetWriteBuffer() + 2), c[1]);
        config->BuildConfigBlock(image.get(), 0);
        EXPECT_EQ(config->GetNumber(), c[1]) << "a build without increment keeps the number";
    }
}

TEST(StorageSnapshot, InitFromStoredBlockContinuesTheStoredNumber) {
    FakeFamily family;
    auto config = std::make_unique<CConfigBlock>();
    EXPECT_EQ(config->GetNumber(), 0xFFFF);
    EXPECT_EQ(config->GetLoadedNumber(), -1);
    config->SetFileType(&family);
    // With nothing stored, the number moves from its initial 0xFFFF to 0, so the first
    // incrementing build gets number 1.
    config->InitFromStoredBlock();
    EXPECT_EQ(config->GetNumber(), 0);
    EXPECT_EQ(config->GetStoredLength(), 0);

    // The filler is no valid block: read as a number, its bytes would give 0x1111. The expected
    // 731 therefore has to come from the family's answer.
    family.current.assign(11263, 0x11);
    family.currentNumber = 731;
    config->InitFromStoredBlock();
    EXPECT_EQ(config->GetNumber(), 731);
    EXPECT_EQ(config->GetLoadedNumber(), 731);
    EXPECT_EQ(config->GetStoredLength(), 11263);

    family.current.assign(CConfigBlock::kBufferSize + 1, 0x11);  // too long: absent
    config->InitFromStoredBlock();
    EXPECT_EQ(config->GetNumber(), 0);
    EXPECT_EQ(config->GetStoredLength(), 0);
}

TEST(StorageSnapshot, DiffersFromStored) {
    FakeFamily family;
    auto config = std::make_unique<CConfigBlock>();
    config->SetFileType(&family);
    config->SetNumber(5);
    auto image = TestImage();
    config->BuildConfigBlock(image.get(), 0);
    // With nothing stored there is nothing to differ from, so the answer is false.
    EXPECT_FALSE(config->DiffersFromStored(config->GetWriteBuffer())) << "nothing stored";

    family.current = Written(*config);
    family.currentNumber = 5;
    config->BuildConfigBlock(image.get(), 0);
    EXPECT_EQ(Written(*config), family.current) << "rebuilds are byte-identical";
    EXPECT_FALSE(config->DiffersFromStored(config->GetWriteBuffer()));
    EXPECT_EQ(config->GetStoredLength(), 11263);

    // GW_TYPE gave this last limit 99 % 8 = 3. Its record lies near the end of the block, so the
    // comparison has to reach beyond the early records.
    image->limit[99].type = 7;
    config->BuildConfigBlock(image.get(), 0);
    EXPECT_TRUE(config->DiffersFromStored(config->GetWriteBuffer()));

    // The number is part of the comparison.
    config->BuildConfigBlock(TestImage().get(), 1);
    // The image is fresh again and equals the stored one; only the number went from 5 to 6, and
    // the CRC with it.
    EXPECT_TRUE(config->DiffersFromStored(config->GetWriteBuffer()));

    // A stored prefix of the new snapshot is not the same configuration.
    config->SetNumber(5);
    config->BuildConfigBlock(TestImage().get(), 0);
    // The 1000 bytes left match the new block exactly. A comparison over the stored length alone
    // would call the two equal.
    family.current.resize(1000);
    EXPECT_TRUE(config->DiffersFromStored(config->GetWriteBuffer()));

    // Present but unusable: the damaged head must be replaced, so it differs.
    family.current.assign(CConfigBlock::kBufferSize + 2, 0);
    EXPECT_TRUE(config->DiffersFromStored(config->GetWriteBuffer())) << "too long";
    // Four bytes are less than the 6-byte head. This case and the oversized one count as
    // different, whereas an empty store does not.
    family.current.assign(4, 0);
    EXPECT_TRUE(config->DiffersFromStored(config->GetWriteBuffer())) << "shorter than a head";
    family.current.clear();
    EXPECT_FALSE(config->DiffersFromStored(config->GetWriteBuffer())) << "absent";
}

TEST(StorageSnapshot, GroupChannelListsOfStoredSnapshots) {
    FakeFamily family;
    auto config = std::make_unique<CConfigBlock>();
    config->SetFileType(&family);
    config->SetNumber(3);
    config->BuildConfigBlock(TestImage().get(), 0);
    family.byNumber[3] = Written(*config);

    uint16_t list[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_FALSE(config->FindGroupChannelList(3, 0, list, 8)) << "this system writes no type-21 records";
    // A failed search leaves the caller's list as it was, but the snapshot has still been loaded,
    // which the loaded number shows.
    EXPECT_EQ(list[0], 9);
    EXPECT_EQ(config->GetLoadedNumber(), 3);
    EXPECT_FALSE(config->FindGroupChannelList(4, 0, list, 8)) << "no snapshot with that number";

    // A snapshot from elsewhere: records 21 for groups 1 and 2.
    std::vector<uint8_t> other = test::ParseHex(
        "fe 01 00 04 00 00  15 00 09 00 01 00 05 00 00  15 00 0b 00 02 00 07 00 08 00 00"
        "  00 00 00 00 fe 09");
    // The second record is 0x0b = 11 bytes long: 3 of header, 2 for group 2, then channels 7 and 8
    // and a closing 0. The block's lengths and CRC are 0, so the search must not depend on them.
    family.byNumber[4] = other;
    EXPECT_TRUE(config->FindGroupChannelList(4, 2, list, 8));
    EXPECT_EQ(std::vector<uint16_t>(list, list + 3), (std::vector<uint16_t>{7, 8, 0}));
    // A caller's list shorter than the stored one is filled and terminated.
    uint16_t shortList[2] = {9, 9};
    // Capacity 2 leaves room for one channel, 7, and the terminator; channel 8 is dropped.
    EXPECT_TRUE(config->FindGroupChannelList(4, 2, shortList, 2));
    EXPECT_EQ(shortList[0], 7);
    EXPECT_EQ(shortList[1], 0);

    // A type-21 record without its group field is no list of group 0; the
    // search goes on to the record that is.
    family.byNumber[5] = test::ParseHex("fe 01 00 05 00 00  15 00 03  15 00 09 00 00 00 04 00 00  00 00 00 00 fe 09");
    EXPECT_TRUE(config->FindGroupChannelList(5, 0, list, 8));
    // The first record is just its 3-byte header. Stepping on by that length reaches the 9-byte
    // record of group 0 with channel 4.
    EXPECT_EQ(list[0], 4);
}

TEST(StorageSnapshot, ChannelQuestionsPerChannelClass) {
    auto config = std::make_unique<CConfigBlock>();
    config->SetImage(TestImage().get());
    // Channels 0 to 39 are analog, 40 to 53 digital and 54 to 61 math. The storage mode here is
    // the setup's own value, without the exchange of 0 and 1 made in the snapshot; 0xFF means the
    // channel has none.
    struct Case {
        int16_t channel;
        uint32_t storageMode;
        bool integral, analogCounter, digitalCounter, digitalState, mathValue, mathCounter, mathState;
    } cases[] = {
        // analog: mode = i % 7, integral i % 2 unless a counter
        {0, 0, false, false, false, false, false, false, false},
        {1, 1, true, false, false, false, false, false, false},
        {5, 5, true, true, false, false, false, false, false},
        {12, 5, true, true, false, false, false, false, false},
        {13, 6, true, false, false, false, false, false, false},
        // digital: function = index % 8
        {40, 0xFF, false, false, false, false, false, false, false},
        {41, 0xFF, false, false, false, true, false, false, false},
        {42, 0xFF, false, false, false, true, false, false, false},
        {43, 0xFF, false, false, true, false, false, false, false},
        {45, 0xFF, false, false, true, true, false, false, false},
        {46, 0xFF, false, false, true, false, false, false, false},
        {47, 0xFF, false, false, false, false, false, false, false},
        // math: kinds 2, 1, 3, 4, 5, 6, 7, 0; integral index % 2
        {54, 0, false, false, false, false, true, false, false},
        {55, 1, true, false, false, false, true, false, false},
        {58, 4, false, false, false, false, true, false, false},
        {59, 0xFF, true, false, false, false, false, false, true},
        {60, 0xFF, false, false, false, false, false, true, false},
        {61, 0xFF, true, false, false, false, false, false, false},
        // outside every range
        {-1, 0xFF, false, false, false, false, false, false, false},
        {62, 0xFF, false, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(config->GetStorageMode(c.channel), c.storageMode) << c.channel;
        EXPECT_EQ(config->HasIntegral(c.channel), c.integral) << c.channel;
        EXPECT_EQ(config->IsAnalogCounter(c.channel), c.analogCounter) << c.channel;
        EXPECT_EQ(config->IsDigitalCounter(c.channel), c.digitalCounter) << c.channel;
        EXPECT_EQ(config->IsDigitalState(c.channel), c.digitalState) << c.channel;
        EXPECT_EQ(config->IsMathValue(c.channel), c.mathValue) << c.channel;
        EXPECT_EQ(config->IsMathCounter(c.channel), c.mathCounter) << c.channel;
        EXPECT_EQ(config->IsMathState(c.channel), c.mathState) << c.channel;
    }
    EXPECT_EQ(config->GetSignalRange(7), 8u);
    // Slot 4 of group 0 has source 55 counted from 1, hence channel 54.
    EXPECT_EQ(config->GetChannelOfSlot(0, 4), 54);
}

TEST(StorageSnapshot, MathKindTable) {
    // Function 1 is the only one here that gives a kind. Result 0 then chooses by mode, with mode
    // 5 giving none, while results 1, 2 and 3 give 6, 7 and 8; the stray mode 9 beside result 1
    // does not matter.
    struct Case {
        uint32_t function, result, mode;
        uint8_t kind;
    } cases[] = {{0, 0, 0, 0}, {2, 0, 0, 0}, {1, 0, 0, 2}, {1, 0, 1, 1}, {1, 0, 2, 3}, {1, 0, 3, 4},
                 {1, 0, 4, 5}, {1, 0, 5, 0}, {1, 1, 9, 6}, {1, 2, 0, 7}, {1, 3, 0, 8}, {1, 4, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(MathKind(c.function, c.result, c.mode), c.kind) << c.function << c.result << c.mode;
}

}  // namespace
}  // namespace vt::storage

namespace vt::storage {
namespace {

struct DefaultSetup {
    // Must be declared before the record, which is bound to it: members are constructed in this
    // order and destroyed in reverse, so the record does not outlive its storage.
    std::unique_ptr<vt::params::ModuleStorage<56576, 6551>> storage =
        std::make_unique<vt::params::ModuleStorage<56576, 6551>>();
    vt::params::ValueRecord record{vt::params::SetupModule(), *storage};
    DefaultSetup() { record.LoadDefaults(); }
};

TEST(StorageSnapshot, DefaultSetupGivesTheReviewedSnapshot) {
    DefaultSetup setup;
    auto image = std::make_unique<TStorageConfigImage>();
    FillStorageConfigImage(SetupRecordValues(setup.record), &kOptions, *image);
    auto config = std::make_unique<CConfigBlock>();
    config->SetNumber(1);
    // The length equals that of the test setup's snapshot, because record counts and sizes do not
    // depend on the values.
    ASSERT_EQ(config->BuildConfigBlock(image.get(), 0), 11263);
    const uint8_t* s = config->GetWriteBuffer();
    test::ExpectGolden("snapshot_default_setup.hex", s, 11263);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s + 6 + 3)), "QTX00xA");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s + 6 + 11)), "00.01.xx");
}

TEST(StorageSnapshot, StorageSettingsFromTheSetup) {
    struct Case {
        std::uint32_t separatorValue;
        char decimalSign;
        char separator;
        std::uint8_t quote;
    };
    // Value 0 selects the comma, 1 and 2 the semicolon. Quoting is on exactly where the separator
    // equals the decimal sign, since a number such as 1,5 would otherwise split into two fields.
    const Case cases[] = {{0, '.', ',', 0}, {0, ',', ',', 1}, {1, ',', ';', 0}, {2, ',', ';', 0}, {2, ';', ';', 1}};
    DefaultSetup setup;
    const vt::params::Record& separator = *vt::params::SetupModule().FindByName("SEPARATR");
    for (const Case& c : cases) {
        setup.record.Preset(separator, 0, c.separatorValue);
        const TStorageSettings settings =
            FillStorageSettings(SetupRecordValues(setup.record), "12345678901234", c.decimalSign);
        EXPECT_EQ(settings.separator, c.separator) << c.separatorValue << c.decimalSign;
        EXPECT_EQ(settings.quote, c.quote) << c.separatorValue << c.decimalSign;
        // The 14 characters passed in are cut to 12.
        EXPECT_EQ(std::string(settings.serialNumber), "123456789012");
        EXPECT_EQ(settings.zero, 0);
    }
    // A null serial number is accepted. The record still holds the last case's separator, which
    // does not matter for the fields compared here.
    const TStorageSettings settings = FillStorageSettings(SetupRecordValues(setup.record), nullptr, ',');
    EXPECT_EQ(settings.memoryMode, SetupRecordValues(setup.record).GetNumber("MEM_MODE", 0));
    EXPECT_EQ(settings.csvDateTime, SetupRecordValues(setup.record).GetNumber("CSV_DT", 0));
    EXPECT_EQ(SetupRecordValues(setup.record).GetNumber("NO_SUCH", 0), 0u);
}

}  // namespace
}  // namespace vt::storage
