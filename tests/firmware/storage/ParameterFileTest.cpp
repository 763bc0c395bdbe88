// The parameter-file codec: sizes of the system's files, the reader's rules
// and its bounds against damaged or hostile files.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "firmware/core/Crc16.hpp"
#include "firmware/core/Scramble.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "firmware/parameters/ValueRecord.hpp"
#include "firmware/storage/CConfigData.hpp"
#include "support/FakeOptions.hpp"
#include "support/TestParamModule.hpp"

namespace {

using namespace vt::params;
using vt::storage::CConfigData;

// Names of the records of a file's records area, walked by the layout alone.
std::vector<std::string> RecordNames(const std::uint8_t* p, std::uint32_t length, std::uint16_t nameLength) {
    // Each record is a zero-terminated name field of nameLength + 1 bytes, a type byte and a
    // low-byte-first count, then the values. With nameLength 8 the type sits at offset 9, the
    // count at 10 and 11, and the values start at 12.
    std::vector<std::string> names;
    std::uint32_t at = 0;
    while (at + nameLength + 4 <= length) {
        names.emplace_back(reinterpret_cast<const char*>(p + at));
        const std::uint8_t type = p[at + nameLength + 1];
        const std::uint16_t count = static_cast<std::uint16_t>(p[at + nameLength + 2] | p[at + nameLength + 3] << 8);
        std::uint32_t size = nameLength + 4u;
        std::uint32_t element = CConfigData::GetTypeSize(type);
        // Text types have no fixed element size, so their head carries two more bytes with the
        // size of one slot. The values then start two bytes later.
        if (type == kText || type == kFormula) {
            element = static_cast<std::uint32_t>(p[at + size] | p[at + size + 1] << 8);
            size += 2;
        }
        at += size + count * element;
    }
    // The walk must land exactly on the end. A wrong type size or count anywhere would leave the
    // position short of it or past it.
    EXPECT_EQ(at, length);
    return names;
}

// The storage must be declared before the record, because members are built in declaration order
// and the record is constructed on *storage. The large storage lives on the heap, which keeps it
// off the test's stack.
struct SetupStorage {
    std::unique_ptr<ModuleStorage<56576, 6551>> storage = std::make_unique<ModuleStorage<56576, 6551>>();
    ValueRecord record{SetupModule(), *storage};
    SetupStorage() { record.LoadDefaults(); }
};
struct UserStorage {
    ModuleStorage<9160, 590> storage;
    ValueRecord record{UserManagementModule(), storage};
    // Fills the record with the user module's own defaults, which the size and record counts for
    // the user files depend on.
    UserStorage() { LoadUserManagementDefaults(record); }
};

// The codec is given the addresses of format and options, so both are declared before it and
// outlive it. The 65536-byte buffer matches the largest limit passed to the build calls.
struct ParameterFiles : ::testing::Test {
    FakeOptions options;
    ModuleFormat format;
    CConfigData codec{&format, &options};
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(65536);
};

TEST_F(ParameterFiles, DefaultFilesHaveTheirSizesAndRecords) {
    SetupStorage setup;
    UserStorage users;
    const std::set<std::string> commands = {"IP", "SUBNET", "GATEWAY", "SER_NO", "UNIT_TAG"};
    struct Case {
        const char* file;
        ValueRecord* record;
        bool header;
        std::uint32_t length;
        std::size_t records;
    };
    // A plain file adds 6 bytes to its records (length and CRC), a header file 258 (256 of header
    // and the CRC). So the 53496 bytes of configdata.dat hold 53490 bytes of records, and the
    // 53260 of QTX00xA.rpd hold 53002.
    const Case cases[] = {
        {"configdata.dat", &setup.record, false, 53496, 452},
        {"QTX00xA.rpd", &setup.record, true, 53260, 435},
        {"userdata.dat", &users.record, false, 9716, 36},
        {"QTX00xA.ids", &users.record, true, 9733, 27},
    };
    for (const Case& c : cases) {
        const std::uint32_t limit = c.record == &users.record ? 16384 : 65536;
        const std::uint32_t length = c.header ? codec.BuildHeaderFile(*c.record, buffer.data(), limit)
                                              : codec.BuildPlainFile(*c.record, buffer.data(), limit);
        // Stops the test on a mismatch, since the length is used below to index the buffer; a
        // length of 0 would make length - 2 wrap around.
        ASSERT_EQ(length, c.length) << c.file;
        // The CRC is the last two bytes, low byte first, and covers everything before it, the
        // length field included. It is checked before descrambling because it was taken over the
        // scrambled bytes.
        const std::uint32_t crc = buffer[length - 2] | buffer[length - 1] << 8;
        EXPECT_EQ(crc, CalcCrc16(buffer.data(), length - 2, 0xFFFF)) << c.file;
        const std::uint32_t start = c.header ? 256 : 4;
        // Only the records area of the user files is scrambled, so the frame in front and the CRC
        // behind stay out of the range. For userdata.dat that is 9716 - 4 - 2 = 9710 bytes,
        // descrambled in place.
        if (c.record == &users.record) DescrambleData(&buffer[start], &buffer[start], length - start - 2);
        const std::uint16_t nameLength = c.record == &users.record ? 11 : 8;
        if (c.header) {
            // The header's length field follows a two-byte marker and the byte-order byte, hence
            // offset 3. The 100-byte description starts at 7, and after another two-byte marker
            // the name length is at 109.
            EXPECT_EQ(std::uint32_t(buffer[3] | buffer[4] << 8 | buffer[5] << 16 | buffer[6] << 24), length);
            EXPECT_EQ(buffer[109], nameLength);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&buffer[7])), options.descriptionLine);
        } else {
            EXPECT_EQ(std::uint32_t(buffer[0] | buffer[1] << 8 | buffer[2] << 16 | buffer[3] << 24), length);
        }
        const std::vector<std::string> names = RecordNames(&buffer[start], length - start - 2, nameLength);
        EXPECT_EQ(names.size(), c.records) << c.file;
        if (c.record == &setup.record) {
            std::size_t found = 0;
            for (const std::string& name : names) found += commands.count(name);
            // The plain file must hold all five of these parameters and the header file none of
            // them.
            EXPECT_EQ(found, c.header ? 0u : commands.size()) << c.file;
        }
    }
    // Over its limit a file is not built.
    EXPECT_EQ(codec.BuildPlainFile(setup.record, buffer.data(), 53495), 0u);
}

TEST_F(ParameterFiles, AFileOfTheValuesInHandAppliesWithoutChange) {
    SetupStorage setup;
    CMenuFkts fkts(&format, &setup.record, 8);
    // Some values changed through the setters, texts among them.
    fkts.SetText(fkts.FindParameter("UNIT_TAG"), 0, u"Line 7", 22);
    fkts.SetListValue(fkts.FindParameter("ABWFRM01"), 0, 3);
    // Clears the marks the setters left, so that any mark found after the apply was set by the
    // apply itself.
    setup.record.ClearChanged();
    // A copy is needed because the apply writes into the same record it is compared with.
    const std::vector<std::byte> before(setup.record.Bytes().begin(), setup.record.Bytes().end());
    for (bool header : {false, true}) {
        const std::uint32_t length = header ? codec.BuildHeaderFile(setup.record, buffer.data(), 65536)
                                            : codec.BuildPlainFile(setup.record, buffer.data(), 65536);
        ASSERT_TRUE(header ? codec.ApplyHeaderFile(setup.record, buffer.data(), length, 65536)
                           : codec.ApplyPlainFile(setup.record, buffer.data(), length, 65536));
        EXPECT_TRUE(std::equal(before.begin(), before.end(), setup.record.Bytes().begin()));
        // Writing a value equal to the stored one must not mark it as changed, so none of the 6551
        // flags may be 1.
        EXPECT_EQ(std::count(setup.storage->changed, setup.storage->changed + 6551, 1), 0);
    }
    // Into the defaults, the file carries exactly the stored parameters' values.
    const std::uint32_t length = codec.BuildPlainFile(setup.record, buffer.data(), 65536);
    SetupStorage fresh;
    ASSERT_TRUE(codec.ApplyPlainFile(fresh.record, buffer.data(), length, 65536));
    for (std::uint16_t index : SetupModule().byName) {
        const Record& r = SetupModule().records[index];
        // Parameters that are not stored are absent from the file. The fresh record keeps its
        // defaults for them, so comparing them would prove nothing about the codec.
        if (!CConfigData::IsParameterStored(r, 0)) continue;
        for (std::uint32_t i = 0; i < r.instances; ++i) {
            const auto a = setup.record.Read(r, i);
            const auto b = fresh.record.Read(r, i);
            if (r.type == kNumber) {  // the fill bytes are not in the file
                // Five bytes are compared: the four of the float and the one with the decimals.
                EXPECT_EQ(std::memcmp(a.data(), b.data(), 5), 0) << r.Name() << " " << i;
            } else {
                EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin())) << r.Name() << " " << i;
            }
        }
    }
    // The fresh record held the default until the file brought in the 3 set above, so here the
    // apply has to set the mark.
    EXPECT_EQ(fresh.record.Changed(*SetupModule().FindByName("ABWFRM01"), 0), 1);
}

// Records written by hand, in either byte order.
struct RecordWriter {
    // Collects the bytes in writing order. The byte order in big affects U16 and U32 only; U8 and
    // Raw put bytes down as they are.
    std::vector<std::uint8_t> bytes;
    bool big = false;
    std::uint16_t nameLength = 8;

    void U8(std::uint8_t v) { bytes.push_back(v); }
    void U16(std::uint16_t v) {
        U8(static_cast<std::uint8_t>(big ? v >> 8 : v));
        U8(static_cast<std::uint8_t>(big ? v : v >> 8));
    }
    void U32(std::uint32_t v) {
        // Picks the byte by shift: for 0x01020304 the little order writes 04 03 02 01, and the big
        // order, with 3 - k, writes 01 02 03 04.
        for (int k = 0; k < 4; ++k) U8(static_cast<std::uint8_t>(v >> (8 * (big ? 3 - k : k))));
    }
    void Raw(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    // Writes a record's head. The default element of -1 leaves the slot size out, as fixed-size
    // types need, while 0 or more writes it, so that a damaged size of 0 can be produced too.
    void Head(const char* name, std::uint8_t type, std::uint16_t count, int element = -1) {
        std::vector<std::uint8_t> field(nameLength + 1u, 0);
        // At most nameLength characters are copied into a zeroed field one byte longer, so the
        // name is always terminated and padded with zeros.
        std::memcpy(field.data(), name, std::min<std::size_t>(std::strlen(name), nameLength));
        Raw(field.data(), field.size());
        U8(type);
        U16(count);
        if (element >= 0) U16(static_cast<std::uint16_t>(element));
    }
};

// Frames records as a plain file. One BIG record takes 12 bytes of head and 4 of value, so the
// length field says 16 + 6 = 22. The CRC is computed before its own two bytes are appended, so it
// covers the length and the records.
std::vector<std::uint8_t> PlainFile(const std::vector<std::uint8_t>& records) {
    RecordWriter file;
    file.U32(static_cast<std::uint32_t>(records.size() + 6));
    file.Raw(records.data(), records.size());
    file.U16(CalcCrc16(file.bytes.data(), static_cast<std::uint32_t>(file.bytes.size()), 0xFFFF));
    return file.bytes;
}

// Frames records behind a 256-byte header in the chosen byte order, which also applies to the
// length, the size table and the CRC. The records passed in must already be written in that same
// order.
std::vector<std::uint8_t> HeaderFile(const std::vector<std::uint8_t>& records, bool big, std::uint8_t nameLength,
                                     const char* ident = "QTX003A 4 00.01.06_BETA") {
    RecordWriter file;
    file.big = big;
    file.U16(0xFFFF);
    file.U8(big ? 1 : 0);
    file.U32(static_cast<std::uint32_t>(records.size() + 258));
    char text[100]{};
    // Copies at most 99 characters into a zeroed array of 100, so the text keeps its terminating
    // zero.
    std::strncpy(text, ident, 99);
    file.Raw(text, 100);
    file.U16(0xFFFE);
    file.U8(nameLength);
    file.U8(0);
    // The table of 64 type sizes fills bytes 111 to 238. The resize below pads with zeros up to
    // 256, where the records begin.
    for (int k = 0; k < 64; ++k) file.U16(CConfigData::GetTypeSize(static_cast<std::uint16_t>(k)));
    file.bytes.resize(256, 0);
    file.Raw(records.data(), records.size());
    file.U16(CalcCrc16(file.bytes.data(), static_cast<std::uint32_t>(file.bytes.size()), 0xFFFF));
    return file.bytes;
}

// A module with one parameter of each kind the reader treats apart.
struct ReaderRules : ParameterFiles {
    // The tables come first because values points to the record Finish returns, and fkts is built
    // on that record once all parameters have been added.
    TestParamModule tables;
    ValueRecord* values = nullptr;
    std::unique_ptr<CMenuFkts> fkts;

    ReaderRules() {
        tables.AddParam("ADDR", kIpAddress, 4);
        tables.AddParam("BIG", kU32, 4);
        // COUNT hangs below a node of 4 and so has four instances; the parameters outside the
        // group are read at instance 0 only.
        const std::int16_t group = tables.AddNode("GROUP", 4);
        tables.AddParam("COUNT", kU16, 2, group);
        tables.AddParam("DAY", kDate, 6);
        tables.AddParam("FLAG", kYesNo, 1);
        tables.AddParam("LONG", kFormula, 201);
        // Fourteen bytes are seven 16-bit units: the six characters of the mask and the
        // terminating zero.
        tables.AddParam("NAME", kText, 14, -1, "cccccc");
        tables.AddParam("NUM", kNumber, 8);
        values = &tables.Finish();
        fkts = std::make_unique<CMenuFkts>(&format, values, 8);
    }
    // The values every rule file below carries, in the writer's order.
    static void WriteValues(RecordWriter& w) {
        // Writes every parameter except the two texts, LONG and NAME. The address goes through Raw
        // because its four bytes keep their order in both kinds of file.
        w.Head("ADDR", kIpAddress, 1);
        w.Raw("\x0A\x01\x02\x03", 4);
        w.Head("BIG", kU32, 1);
        w.U32(0x01020304);
        w.Head("COUNT", kU16, 4);
        for (std::uint16_t v : {11, 12, 13, 14}) w.U16(v);
        w.Head("DAY", kDate, 1);
        for (std::uint16_t v : {2026, 12, 15}) w.U16(v);
        w.Head("FLAG", kYesNo, 1);
        w.U8(1);
        w.Head("NUM", kNumber, 1);
        const float f = 2.5f;
        std::uint32_t bits = 0;
        // The float is copied to an integer bit by bit, so that U32 can write it in the file's
        // byte order. The decimals follow as a single byte, making five bytes per value.
        std::memcpy(&bits, &f, 4);
        w.U32(bits);
        w.U8(2);
    }
    std::uint32_t Big() {
        std::uint32_t v = 0;
        fkts->GetValueU32(fkts->FindParameter("BIG"), 0, &v);
        return v;
    }
    std::uint16_t Count(std::uint16_t i) {
        std::uint16_t v = 0;
        fkts->GetValueU16(fkts->FindParameter("COUNT"), i, &v);
        return v;
    }
    std::uint8_t Flag() {
        // Starts at 9, which is no yes/no value, so a read that fails to deliver cannot pass for 0
        // or 1.
        std::uint8_t v = 9;
        fkts->GetValueU8(fkts->FindParameter("FLAG"), 0, &v);
        return v;
    }
    std::u16string Name() {
        char16_t text[31];
        fkts->FormatText(fkts->FindParameter("NAME"), 0, text);
        return text;
    }
    bool ApplyPlain(const RecordWriter& w) {
        // PlainFile always writes its frame low byte first, so the writer passed in must have big
        // left at false.
        std::vector<std::uint8_t> file = PlainFile(w.bytes);
        return codec.ApplyPlainFile(*values, file.data(), static_cast<std::uint32_t>(file.size()), 65536);
    }
};

TEST_F(ReaderRules, BothByteOrdersReadToTheSameValues) {
    for (bool big : {false, true}) {
        // Cleared for each byte order, or the second pass could succeed on the values left by the
        // first.
        std::fill(tables.values.begin(), tables.values.end(), std::byte{0});
        RecordWriter w;
        w.big = big;
        WriteValues(w);
        std::vector<std::uint8_t> file = HeaderFile(w.bytes, big, 8);
        ASSERT_TRUE(codec.ApplyHeaderFile(*values, file.data(), static_cast<std::uint32_t>(file.size()), 65536));
        std::uint8_t address[4]{};
        fkts->GetValueIP(fkts->FindParameter("ADDR"), 0, &address);
        EXPECT_EQ(address[0], 10);  // never swapped
        EXPECT_EQ(address[3], 3);
        EXPECT_EQ(Big(), 0x01020304u) << big;
        EXPECT_EQ(Count(0), 11);
        EXPECT_EQ(Count(3), 14);
        TValueDate day{};
        fkts->GetValueDate(fkts->FindParameter("DAY"), 0, &day);
        EXPECT_EQ(day.year, 2026);
        EXPECT_EQ(day.day, 15);
        TValueF32Dec num{};
        fkts->GetValueF32Dec(fkts->FindParameter("NUM"), 0, &num);
        EXPECT_EQ(num.value, 2.5f) << big;
        EXPECT_EQ(num.decimals, 2);  // a single byte is never swapped
        EXPECT_EQ(Flag(), 1);
    }
}

TEST_F(ReaderRules, RecordsTheModuleCannotTakeAreSkipped) {
    struct Case {
        const char* what;
        std::uint8_t flagByte;
        std::uint8_t flag;
    };
    // The order matters: the first case leaves the flag at 1, so the 0 expected for a byte of 2
    // shows that the value was written and not just left alone.
    for (const Case& c : {Case{"yes", 1, 1}, Case{"two reads as no", 2, 0}, Case{"no", 0, 0}}) {
        RecordWriter w;
        w.Head("FLAG", kYesNo, 1);
        w.U8(c.flagByte);
        ASSERT_TRUE(ApplyPlain(w)) << c.what;
        EXPECT_EQ(Flag(), c.flag) << c.what;
    }
    RecordWriter w;
    // An unknown record has to be stepped over by its type size times its count, here 4 * 2 = 8
    // bytes; otherwise the reader would take the next head from the wrong place.
    w.Head("NOSUCH", kU32, 2);  // unknown name
    w.U32(7);
    w.U32(8);
    w.Head("BIG", kU16, 1);  // known name, another type
    w.U16(9);
    // The first four values go to the four instances and the last three are stepped over, so
    // Count(3) ends up as 4.
    w.Head("COUNT", kU16, 7);  // three values more than instances
    for (std::uint16_t v : {1, 2, 3, 4, 5, 6, 7}) w.U16(v);
    w.Head("NAME", kText, 1, 34);  // a longer text slot than the mask's 6 characters
    // Seventeen units make the declared slot of 34 bytes: fifteen letters and two zeros. Only the
    // first six letters fit NAME, hence "ABCDEF" below.
    const char16_t text[17] = u"ABCDEFGHIJKLMNO";
    for (char16_t u : text) w.U16(u);
    // This last record proves that the reader was still in step after all the records it skipped
    // or shortened.
    w.Head("BIG", kU32, 1);
    w.U32(42);
    ASSERT_TRUE(ApplyPlain(w));
    EXPECT_EQ(Big(), 42u);
    EXPECT_EQ(Count(3), 4);
    EXPECT_EQ(Name(), u"ABCDEF");
}

TEST_F(ReaderRules, AFailingRecordStopsTheApplyAfterTheRecordsBeforeIt) {
    struct Case {
        const char* what;
        std::uint8_t type;
        int element;
        std::uint16_t count;
        std::size_t cut;  // bytes taken off the end of the failing record
    };
    // The first six cases declare slot sizes the reader must refuse. "cut values" promises 8 bytes
    // and has 7, and the last case claims 60000 * 2 = 120000 bytes in a far smaller file.
    const Case cases[] = {
        {"text size 0", kText, 0, 1, 0},         {"text size 1", kText, 1, 1, 0},
        {"text size 63", kText, 63, 1, 0},       {"text size 65535", kText, 65535, 1, 0},
        {"long text size 0", kFormula, 0, 1, 0}, {"long text size 202", kFormula, 202, 1, 0},
        {"cut values", kU32, -1, 2, 1},          {"count past the end", kU16, -1, 60000, 0},
    };
    for (const Case& c : cases) {
        std::fill(tables.values.begin(), tables.values.end(), std::byte{0});
        RecordWriter w;
        w.Head("BIG", kU32, 1);
        w.U32(5);
        // The formula cases also go under the name NAME, which is a text parameter. A bad slot
        // size must therefore fail the apply even where the type does not match the parameter.
        w.Head(c.type == kU16 ? "COUNT" : (c.type == kU32 ? "BIG" : "NAME"), c.type, c.count, c.element);
        const int element = c.element >= 0 ? c.element : c.type == kU32 ? 4 : 2;
        // Writes at most 64 bytes of values, so the huge sizes and counts are only claimed by the
        // head and never backed by data.
        for (int k = 0; k < std::min(element * c.count, 64); ++k) w.U8(0x31);
        w.bytes.resize(w.bytes.size() - c.cut);
        RecordWriter after;
        after.Head("FLAG", kYesNo, 1);
        after.U8(1);
        // The cut record must be the last one. With FLAG behind it, the missing byte would be
        // taken from FLAG's head and the values would no longer run past the end.
        if (c.type != kU32) w.Raw(after.bytes.data(), after.bytes.size());
        EXPECT_FALSE(ApplyPlain(w)) << c.what;
        // BIG keeps the 5 of the record before. In the cut case the failing record is for BIG as
        // well, so not even its first, complete value may be stored.
        EXPECT_EQ(Big(), 5u) << c.what;
        EXPECT_EQ(Flag(), 0) << c.what;
    }
    RecordWriter none;
    // An intact frame of 6 bytes without any record is refused as well.
    EXPECT_FALSE(ApplyPlain(none));
}

TEST_F(ParameterFiles, InvalidFramesAreRefused) {
    RecordWriter w;
    w.Head("BIG", kU32, 1);
    w.U32(5);
    const std::vector<std::uint8_t> plain = PlainFile(w.bytes);
    std::uint32_t length = 0;
    EXPECT_TRUE(CConfigData::CheckParameterFile(plain.data(), static_cast<std::uint32_t>(plain.size()), &length));
    EXPECT_EQ(length, plain.size());
    // Every shorter read of a valid file, from 0 bytes up to one byte less than the whole, must be
    // refused.
    for (std::uint32_t read = 0; read < plain.size(); ++read)
        EXPECT_FALSE(CConfigData::CheckParameterFile(plain.data(), read, &length)) << read;
    // 0, 3 and 5 are less than the 6 bytes of an empty frame, 65537 is one over the 65536 limit,
    // and the last value is the largest the field can hold.
    for (std::uint32_t declared : {0u, 3u, 5u, 65537u, 0xFFFFFFFFu}) {
        std::vector<std::uint8_t> file(std::max<std::size_t>(plain.size(), 8), 0);
        std::memcpy(file.data(), &declared, 4);
        EXPECT_FALSE(CConfigData::CheckParameterFile(file.data(), static_cast<std::uint32_t>(file.size()), &length))
            << declared;
    }
    // Six bytes over the 16384 used as the limit for user files. The length and CRC are made
    // correct, so the general check accepts the file while the user check must refuse it.
    std::vector<std::uint8_t> big(16390, 0);
    const std::uint32_t bigLength = 16390;
    std::memcpy(big.data(), &bigLength, 4);
    const std::uint16_t crc = CalcCrc16(big.data(), bigLength - 2, 0xFFFF);
    std::memcpy(&big[bigLength - 2], &crc, 2);
    EXPECT_TRUE(CConfigData::CheckParameterFile(big.data(), bigLength, &length));
    EXPECT_FALSE(CConfigData::CheckUserFile(big.data(), bigLength, &length));

    struct Case {
        const char* what;
        std::uint8_t nameLength;
        const char* ident;
        bool valid;
    };
    // The ident may differ after the family part, as QTX00ZZ does, but QTY is refused. The CRC is
    // right in every case, so the name length or the ident decides.
    const Case cases[] = {
        {"valid", 8, "QTX003A 4 00.01.06_BETA", true}, {"other revision", 8, "QTX00ZZ", true},
        {"name length 0", 0, "QTX003A", false},        {"name length 13", 13, "QTX003A", false},
        {"name length 255", 255, "QTX003A", false},    {"other family", 8, "QTY003A", false},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> file = HeaderFile(w.bytes, false, c.nameLength, c.ident);
        EXPECT_EQ(codec.CheckHeaderFile(file.data(), static_cast<std::uint32_t>(file.size()), 65536, nullptr), c.valid)
            << c.what;
        // One byte short of the declared length, a header file is refused whatever its header
        // says.
        EXPECT_FALSE(codec.CheckHeaderFile(file.data(), static_cast<std::uint32_t>(file.size() - 1), 65536, nullptr));
    }
    // The same header is accepted above by a codec that has options; without them the check must
    // fail.
    CConfigData withoutOptions(&format, nullptr);
    const std::vector<std::uint8_t> file = HeaderFile(w.bytes, false, 8);
    EXPECT_FALSE(withoutOptions.CheckHeaderFile(file.data(), static_cast<std::uint32_t>(file.size()), 65536, nullptr));
}

TEST_F(ParameterFiles, UserFilesAreScrambledUnderTheirCrc) {
    UserStorage users;
    const std::uint32_t length = codec.BuildPlainFile(users.record, buffer.data(), 16384);
    ASSERT_EQ(length, 9716u);
    // The body is what lies between the 4-byte length and the 2-byte CRC, which is the scrambled
    // part.
    std::vector<std::uint8_t> body(buffer.begin() + 4, buffer.begin() + length - 2);
    std::vector<std::uint8_t> twice(body.size());
    // Scrambling twice gives the original back, so the operation is its own inverse; the second
    // call also shows that it works in place.
    ScrambleData(twice.data(), body.data(), static_cast<std::uint32_t>(body.size()));
    ScrambleData(twice.data(), twice.data(), static_cast<std::uint32_t>(twice.size()));
    EXPECT_EQ(twice, body);
    std::uint32_t checked = 0;
    EXPECT_TRUE(CConfigData::CheckUserFile(buffer.data(), length, &checked));
    // Byte 100 lies in the scrambled body, so a single flipped bit must break the CRC. The same
    // XOR further down restores the file for the apply.
    buffer[100] ^= 0x01;
    EXPECT_FALSE(CConfigData::CheckUserFile(buffer.data(), length, &checked));
    buffer[100] ^= 0x01;
    UserStorage other;
    // Zeroed, because the defaults would already equal the values in the file and the comparison
    // would pass without any apply.
    std::memset(other.storage.values, 0, sizeof(other.storage.values));
    ASSERT_TRUE(codec.ApplyPlainFile(other.record, buffer.data(), length, 16384));
    for (std::uint16_t index : UserManagementModule().byName) {
        const Record& r = UserManagementModule().records[index];
        if (!CConfigData::IsParameterStored(r, 0)) continue;
        for (std::uint32_t i = 0; i < r.instances; ++i) {
            const auto a = users.record.Read(r, i);
            const auto b = other.record.Read(r, i);
            EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin())) << r.Name() << " " << i;
        }
    }
}

}  // namespace

namespace {

// Fixes the frame after a mutation so that the records themselves are read:
// the length field (when asked) and the CRC over what is left.
void Reframe(std::vector<std::uint8_t>& file, bool header, bool fixLength) {
    // A file shorter than its frame is left as it is; below two bytes, length - 2 would wrap
    // around.
    if (file.size() < (header ? 258u : 6u)) return;
    const auto length = static_cast<std::uint32_t>(file.size());
    // The length has to be written before the CRC is taken, since the CRC covers it.
    if (fixLength) std::memcpy(&file[header ? 3 : 0], &length, 4);
    const std::uint16_t crc = CalcCrc16(file.data(), length - 2, 0xFFFF);
    std::memcpy(&file[length - 2], &crc, 2);
}

TEST_F(ReaderRules, MutatedFilesNeverReadOutsideTheirBytes) {
    RecordWriter w;
    WriteValues(w);
    w.Head("LONG", kFormula, 1, 201);
    for (int k = 0; k < 201; ++k) w.U8(k < 200 ? 'a' : 0);
    w.Head("NAME", kText, 1, 14);
    for (int k = 0; k < 7; ++k) w.U16(k < 6 ? u'x' : 0);
    const std::vector<std::uint8_t> plain = PlainFile(w.bytes);
    const std::vector<std::uint8_t> header = HeaderFile(w.bytes, false, 8);
    // A fixed seed makes every run produce the same files, so a failing round can be repeated. The
    // seed must not be 0, because a xorshift generator never leaves that state.
    std::uint32_t state = 0x1234567u;
    const auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (int round = 0; round < 3000; ++round) {
        const bool withHeader = round % 2 == 1;
        std::vector<std::uint8_t> file = withHeader ? header : plain;
        switch (next() % 4) {
            case 0:  // cut anywhere
                // The new size runs from 0 to one less than the old one, so this case always
                // removes at least one byte.
                file.resize(next() % file.size());
                break;
            case 1:  // flip bytes of the records
                // The offsets stay within the records area: the 258 or 6 bytes of frame are taken
                // off the size before the remainder, so the header and the CRC are not hit.
                for (int k = 0; k < 4; ++k)
                    file[(withHeader ? 256 : 4) + next() % (file.size() - (withHeader ? 258 : 6))] ^=
                        static_cast<std::uint8_t>(next());
                break;
            case 2: {  // an element size or count made huge or tiny
                const std::uint16_t values[] = {0, 1, 63, 202, 65535};
                // The extra - 1 leaves room for both bytes, so the write ends at the last record
                // byte at the latest.
                const std::size_t at = (withHeader ? 256 : 4) + next() % (file.size() - (withHeader ? 258 : 6) - 1);
                std::memcpy(&file[at], &values[next() % 5], 2);
                break;
            }
            default:  // a header's name length
                // Plain files have no name length and pass through this case unchanged.
                if (withHeader) file[109] = static_cast<std::uint8_t>(std::array<int, 4>{0, 13, 255, 12}[next() % 4]);
                break;
        }
        // In about one round of four the old length stays in place. That matters only for cut
        // files, whose declared length is then larger than what is left; the other mutations keep
        // the size.
        Reframe(file, withHeader, next() % 4 != 0);
        // The file sits in a buffer of exactly its bytes: ASan sees any read past it.
        auto exact = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(file.size(), 1));
        std::memcpy(exact.get(), file.data(), file.size());
        const auto size = static_cast<std::uint32_t>(file.size());
        // The result is ignored, since a mutated file may be accepted or refused. What counts is
        // that no read leaves the buffer and that the stored values keep their rules.
        if (withHeader) {
            codec.ApplyHeaderFile(*values, exact.get(), size, 65536);
        } else {
            codec.ApplyPlainFile(*values, exact.get(), size, 65536);
        }
        // The values are not cleared between rounds, so these checks also cover what earlier files
        // left behind.
        std::uint8_t flag = 0;
        fkts->GetValueU8(fkts->FindParameter("FLAG"), 0, &flag);
        ASSERT_LE(flag, 1) << round;  // a yes/no value is stored as 0 or 1 only
        ASSERT_LE(Name().size(), 6u) << round;
    }
}

}  // namespace
