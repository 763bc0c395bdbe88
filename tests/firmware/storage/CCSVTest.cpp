// The CSV exporter of an external medium: headers from a configuration
// snapshot, rows from data blocks (group, fast group, event and analysis
// records), the field forms, the walk over whole blocks, and the copy job in
// CSV mode writing the SD card's CSV files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "FileSystemFixture.hpp"
#include "RingFixture.hpp"
#include "StorageTestSupport.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/storage/CCSV.hpp"
#include "firmware/storage/CConfigBlock.hpp"
#include "firmware/storage/detail/BigEndian.hpp"
#include "support/FakeLog.hpp"

namespace fstest {
namespace {

using vt::storage::CConfigBlock;
using vt::storage::CCSV;
using vt::storage::TStorageConfigImage;
using vt::storage::TStorageSettings;
using vt::storage::test::Ring;

// Copies `text` into a fixed UTF-16 field and cuts it to `size - 1` characters, so the terminating
// zero still fits: a field of 4 given "Alarm" holds "Ala" and the zero. `size` must be at least 1,
// since `size - 1` is unsigned. Characters behind the terminator keep what they held before.
void Set(char16_t* field, std::size_t size, const char16_t* text) {
    std::u16string value(text);
    value.resize(std::min(value.size(), size - 1));
    std::memcpy(field, value.c_str(), (value.size() + 1) * sizeof(char16_t));
}
// `std::size` takes the element count from the array type, so `field` has to be a real array
// member; a pointer would not compile. The macro stays one expression, which lets several calls
// stand in one statement joined by commas.
#define SET(field, text) Set(field, std::size(field), text)

// Analog 0 (one decimal), 1 (minimum + maximum), 2 (counter), 3 (off);
// digital 40 (state), 41 (operating time, or the function given); math 54
// (state), 55 (value); group 1 shows 0, 1, 2, 3, 40, 54, 55, 41.
std::vector<std::uint8_t> Snapshot(std::uint16_t number, std::uint32_t function41 = 4) {
    // Static, so the image keeps its content from one call to the next. Each call writes the same
    // fields again, `function41` included, so a call with function 3 leaves nothing behind for a
    // later call with 4.
    static TStorageConfigImage image;
    const std::uint16_t dims[8] = {40, 14, 8, 100, 4, 10, 8, 0};
    // The first three sizes fix the channel numbering used below: 40 analog inputs are channels
    // 0-39, 14 digital ones are 40-53, and 8 math channels start at 40 + 14 = 54. Changing them
    // would shift the channels that the slot list and the expected CSV texts rely on.
    std::memcpy(image.device.dimensions, dims, sizeof dims);
    image.device.application = 1;
    auto& a = image.analog;
    for (int i = 0; i < 40; ++i) a[i].channel = static_cast<std::uint16_t>(i);
    // One decimal here and two for channel 1 make the expected texts tell the channels apart: a
    // sample of 10 in T1 prints as "10,0", a sample of 20 in P as "20,00".
    a[0].signalRange = 1, a[0].storageMode = 0, a[0].decimals = 1;
    SET(a[0].name, u"T1"), SET(a[0].unit, u"\u00b0C");
    a[1].signalRange = 1, a[1].storageMode = 4, a[1].decimals = 2;
    SET(a[1].name, u"P"), SET(a[1].unit, u"bar");
    a[2].signalRange = 1, a[2].storageMode = 5;
    SET(a[2].name, u"Cnt"), SET(a[2].unit, u"m3");
    a[3].signalRange = 0, a[3].storageMode = 0;
    SET(a[3].name, u"Off");
    auto& d = image.digital;
    d[0].function = 1, SET(d[0].name, u"Door"), SET(d[0].lowText, u"closed"), SET(d[0].highText, u"open");
    // Function 4 gives channel 41 a pair of operating times in the analysis file, function 3 a
    // pair of quantities. In neither case does the group file get a column for it.
    d[1].function = function41, SET(d[1].name, u"Pump"), SET(d[1].unit, u"h");
    auto& m = image.math;
    m[0].mathKind = 6, SET(m[0].name, u"Alarm"), SET(m[0].lowText, u"off"), SET(m[0].highText, u"on");
    m[1].mathKind = 1, SET(m[1].name, u"Sum"), SET(m[1].unit, u"k\u03a9");
    // The slot order is the order of the columns in the CSV file and of the values in a group
    // record. Payload builders in this file must follow it exactly, because a record carries no
    // channel numbers for its values.
    const std::uint16_t slots[8] = {0, 1, 2, 3, 40, 54, 55, 41};
    std::memcpy(image.group[0].slotChannel, slots, sizeof slots);
    static CConfigBlock block;
    block.SetNumber(number);
    const std::uint16_t length = block.BuildConfigBlock(&image, 0);
    // The write buffer belongs to the static block and is filled anew by the next call, so the
    // bytes are copied out. The copy is what lets a test hold two different snapshots at once.
    return std::vector<std::uint8_t>(block.GetWriteBuffer(), block.GetWriteBuffer() + length);
}

// How often `what` stands in `text`.
std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // The search goes on one character behind the start of the last match, so overlapping matches
    // count too: "aa" stands twice in "aaa". `what` should not be empty, as an empty text matches
    // at each position.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The ring's blocks back to back, up to the newest block's trailer.
std::vector<std::uint8_t> AllBlocks(const Ring& ring) {
    // The write position lies behind the newest record, and the trailer follows it, so its size is
    // added to make the last block whole. Since the copy starts at the beginning of the area, the
    // ring must be large enough for the test's data not to wrap.
    const std::size_t end = ring.Offset(ring.block->GetWritePosition()) + vt::storage::kTrailerSize;
    return std::vector<std::uint8_t>(ring.area.begin(), ring.area.begin() + static_cast<std::ptrdiff_t>(end));
}

// A group record, an event with and one without a user, an analysis record
// and an event of time 0 (which starts a block of its own).
std::vector<std::uint8_t> Blocks(std::uint64_t t) {
    Ring ring;
    auto& b = *ring.block;
    // A record is built by `BeginRecord`, then the Put calls in slot order, then the Add call that
    // stores it with its time and tag. Slots 2 (counter) and 41 (operating time) have no value in
    // a group record, so nothing is put for them; an extra Put would shift the values behind it.
    b.BeginRecord();
    b.PutValue(0, 12.5f);
    // One status covers both values of the pair. With 0x22 the exporter prints "^^^^^^^" in the
    // minimum and in the maximum column instead of 1 and 2, while status 0x08 further down still
    // prints its number 7.
    b.PutMinMax(0x22, 1.0f, 2.0f);
    b.PutValue(0, 99.0f);  // channel 3 is off: read, not shown
    // The first bit belongs to channel 40 and the second to channel 54. They select the high or
    // low text of the channel, so 1 becomes "open" and 0 becomes "off".
    b.PutBit(1);
    b.PutBit(0);
    b.PutValue(0x08, 7.0f);
    EXPECT_GE(b.AddDataRecord(t, 0, vt::storage::kTagGroup, 0), 0);
    // User id and user name are appended to the message, which gives "Power on: Smith (u1)". The
    // next event passes null for both and must give the bare text, without a colon or brackets.
    EXPECT_GE(b.AddEventRecord(0, 1, t + 1, nullptr, u"Power on", "u1", "Smith"), 0);
    EXPECT_GE(b.AddEventRecord(0, 1, t + 2, nullptr, u"Power on", nullptr, nullptr), 0);
    b.BeginRecord();
    // The arguments run minimum, its time, maximum, its time, average, while the CSV columns start
    // with the average: 2,0 then 1,0 then 3,0. The minimum's time of 0 is deliberate and has to
    // come out as a row of dashes in one single column.
    b.PutAnalogAnalysis(0, 1.0f, 0, 3.0f, t, 2.0f, 0, false, 0, 0, 0);
    // 3725 s is 1 h 2 min 5 s. Depending on the duration form it appears as "0001:02:05" or as
    // 3725 / 3600 = "1,0347" hours, and 7200 s as "0002:00:00" or "2,0000". If channel 41 has
    // function 3, the same numbers are quantities and print as 3725 and 7200.
    b.PutDigitalAnalysis(41, 3725.0, 7200.0, 0);
    // The record covers the minute before `t`. These two times fill the start and end columns,
    // 07:59:00 and 08:00:00 for the usual `t0`; the record's own time `t + 3` does not appear in
    // the row.
    EXPECT_GE(b.AddAnalysisRecord(vt::storage::kTagAnalysis, t + 3, 0, t - 60, t, 0, 0, nullptr), 0);
    // An event of time 0 must not reach the CSV file: the expected event file ends after the two
    // "Power on" rows. The block it starts also makes the returned bytes hold more than one block.
    EXPECT_GE(b.AddEventRecord(0, 1, 0, nullptr, u"Never", nullptr, nullptr), 0);
    return AllBlocks(ring);
}

// A fast group record of group 1 from sample 0: slots 0, 1, 3 and 55 carry
// ten samples each, 40 and 54 a bit mask.
std::vector<std::uint8_t> FastBlock(std::uint64_t t) {
    std::vector<std::uint8_t> payload;
    // Appends ten samples of one slot, each a status byte 0 and a big-endian float, so 50 bytes
    // per slot. The values rise by one from `base`, which lets a test read the sample number off
    // the printed value.
    const auto samples = [&](float base) {
        for (int s = 0; s < 10; ++s) {
            payload.push_back(0);
            std::uint8_t v[4];
            vt::storage::detail::StoreF32(v, base + static_cast<float>(s));
            payload.insert(payload.end(), v, v + 4);
        }
    };
    // Three slots in order: channel 0 from 10, channel 1 from 20 and channel 3 from 30. Channel 3
    // is switched off, yet its 50 bytes must be there, or the masks behind them would be read from
    // the wrong place. The counter in slot 2 has no samples.
    samples(10), samples(20), samples(30);
    // The mask goes high byte first, so the two bytes form 0x0201. Bit number equals sample
    // number: bit 0 and bit 9 are set, the first and last of the ten lines.
    payload.push_back(0x02), payload.push_back(0x01);  // door open at samples 0 and 9
    payload.push_back(0), payload.push_back(0);
    samples(40);
    Ring ring;
    // The last argument is the first sample the record carries, 0 here. The payload is 4 x 50
    // bytes of samples and 2 x 2 bytes of masks, 204 bytes in total.
    EXPECT_GE(ring.block->AddRecord(t, 0, vt::storage::kTagFastGroup, payload.data(), payload.size(), 0), 0);
    return AllBlocks(ring);
}

// Every channel class: analog 0-6 in storage modes 0-6 (0 with its integral),
// 7 switched off; digital 40-45 of functions 1-6; math 54-61 of kinds 1-8
// (54 with its integral). Group 1 shows the analog channels, 2 the digital
// ones, 3 the math ones, 4 is a fast group (analog mode 4, math kind 5, a
// digital and a math state), 5-10 show one channel each.
std::vector<std::uint8_t> EveryClassSnapshot() {
    static TStorageConfigImage image;
    const std::uint16_t dims[8] = {40, 14, 8, 100, 4, 10, 8, 0};
    std::memcpy(image.device.dimensions, dims, sizeof dims);
    image.device.application = 1;
    const char16_t* analog[8][2] = {{u"A0", u"V"}, {u"A1", u"mA"}, {u"A2", u"bar"}, {u"A3", u"Pa"},
                                    {u"A4", u"K"}, {u"A5", u"m3"}, {u"A6", u"l"},   {u"Off", u"x"}};
    // The index doubles as the storage mode, so channel n has mode n for 0-6. Decimals cycle 0, 1,
    // 2, which spreads the number formats over the modes. Channels from 7 on are off, and those
    // from 8 on also stay without a name because the text table has eight rows.
    for (int i = 0; i < 40; ++i) {
        auto& a = image.analog[i];
        a.channel = static_cast<std::uint16_t>(i);
        a.signalRange = i < 7 ? 1 : 0;
        a.storageMode = i < 7 ? static_cast<std::uint32_t>(i) : 0;
        a.decimals = static_cast<std::uint16_t>(i % 3);
        if (i < 8) SET(a.name, analog[i][0]), SET(a.unit, analog[i][1]);
    }
    image.analog[0].integralFlag = 1;
    SET(image.analog[0].integralUnit, u"Vs");
    const char16_t* digital[6][4] = {{u"D1", u"", u"lo", u"hi"},     {u"D2", u"", u"no", u"yes"},
                                     {u"D3", u"pcs", u"", u""},      {u"D4", u"h", u"", u""},
                                     {u"D5", u"h", u"stop", u"run"}, {u"D6", u"pcs", u"", u""}};
    // Index 0-5 becomes function 1-6 on channels 40-45; the other eight digital channels get
    // function 0. Functions 1, 2 and 5 are given low and high texts, as they carry a state in the
    // group records built below.
    for (int i = 0; i < 14; ++i) {
        auto& d = image.digital[i];
        d.function = i < 6 ? static_cast<std::uint32_t>(i + 1) : 0;
        d.decimals = static_cast<std::uint16_t>(i == 5 ? 1 : 0);
        if (i < 6) {
            SET(d.name, digital[i][0]);
            SET(d.unit, digital[i][1]);
            SET(d.lowText, digital[i][2]);
            SET(d.highText, digital[i][3]);
        }
    }
    const char16_t* math[8][2] = {{u"M1", u"kW"}, {u"M2", u"kW"}, {u"M3", u"kW"}, {u"M4", u"kW"},
                                  {u"M5", u"%"},  {u"M6", u""},   {u"M7", u"n"},  {u"M8", u"s"}};
    // Channel 54 + i has math kind i + 1, so channel 58 is kind 5 and channel 59 is kind 6, the
    // one with state texts. The kinds must stay in this order, because the slot table and the
    // payloads count on it.
    for (int i = 0; i < 8; ++i) {
        auto& m = image.math[i];
        m.channel = static_cast<std::uint16_t>(54 + i);
        m.mathKind = static_cast<std::uint8_t>(i + 1);
        m.decimals = static_cast<std::uint16_t>(i == 4 ? 2 : 1);
        SET(m.name, math[i][0]), SET(m.unit, math[i][1]);
    }
    SET(image.math[5].lowText, u"off"), SET(image.math[5].highText, u"on");
    image.math[0].integralFlag = 1;
    SET(image.math[0].integralUnit, u"kWh");
    constexpr std::uint16_t n = vt::storage::kNoChannel;
    // One row per group, with `kNoChannel` filling unused slots. The fourth row mixes analog
    // channel 4, math channel 58, digital channel 40 and math channel 59, and its slot order sets
    // the payload order for the fast group records too.
    const std::uint16_t slots[10][8] = {{0, 1, 2, 3, 4, 5, 6, 7},         {40, 41, 42, 43, 44, 45, n, n},
                                        {54, 55, 56, 57, 58, 59, 60, 61}, {4, 58, 40, 59, n, n, n, n},
                                        {0, n, n, n, n, n, n, n},         {6, n, n, n, n, n, n, n},
                                        {44, n, n, n, n, n, n, n},        {54, n, n, n, n, n, n, n},
                                        {1, n, n, n, n, n, n, n},         {57, n, n, n, n, n, n, n}};
    for (int g = 0; g < 10; ++g) std::memcpy(image.group[g].slotChannel, slots[g], sizeof slots[g]);
    static CConfigBlock block;
    // The number must match the one passed to `SetActualConfig` by the golden file test, which is
    // also 9. The other snapshots use 4, which is the number in the names of the data files
    // written by hand.
    block.SetNumber(9);
    const std::uint16_t length = block.BuildConfigBlock(&image, 0);
    return std::vector<std::uint8_t>(block.GetWriteBuffer(), block.GetWriteBuffer() + length);
}

// Record payloads as the exporter reads them.
struct Payload {
    // Appends one stored value: the status byte, then the float with its high byte first, 5 bytes
    // in total. Returning the payload itself lets a record be written as one chain in slot order.
    Payload& Value(std::uint8_t status, float value) {
        bytes.push_back(status);
        std::uint8_t v[4];
        vt::storage::detail::StoreF32(v, value);
        bytes.insert(bytes.end(), v, v + 4);
        return *this;
    }
    // A pair has one status in front and not one per value, so it takes 1 + 4 + 4 = 9 bytes. That
    // is why the maximum is appended by hand and not through a second `Value` call.
    Payload& MinMax(std::uint8_t status, float minimum, float maximum) {
        Value(status, minimum);
        std::uint8_t v[4];
        vt::storage::detail::StoreF32(v, maximum);
        bytes.insert(bytes.end(), v, v + 4);
        return *this;
    }
    Payload& Byte(std::uint8_t b) {
        bytes.push_back(b);
        return *this;
    }
    // High byte first: 0x0201 is stored as 02 01 and marks samples 0 and 9.
    Payload& Mask(std::uint16_t mask) { return Byte(static_cast<std::uint8_t>(mask >> 8)).Byte(mask & 0xFF); }
    // Writes the samples from `from` to 9, so a start of 7 gives three of them. With base 1 these
    // are 2.75, 3.0 and 3.25. Sample 8 has status 2, which puts a value that is not status 0 in
    // the full and in the shortened record alike.
    Payload& Samples(std::uint8_t from, float base) {
        for (std::uint8_t s = from; s < 10; ++s) Value(s == 8 ? 2 : 0, base + 0.25f * s);
        return *this;
    }
    std::vector<std::uint8_t> bytes;
};

// Group and fast group rows of every group, a row of block status 1, events
// and one record of each analysis table, in one ring of blocks.
std::vector<std::uint8_t> EveryClassBlocks(std::uint64_t t) {
    Ring ring;
    auto& b = *ring.block;
    // Stores a ready payload under the given tag. The `extra` byte is needed by fast group records
    // for their first sample and stays 0 for the rest.
    const auto add = [&](std::uint64_t at, std::uint8_t status, std::uint8_t tag, const Payload& p,
                         std::uint8_t extra = 0) {
        EXPECT_GE(b.AddRecord(at, status, tag, p.bytes.data(), p.bytes.size(), extra), 0);
    };
    using vt::storage::kTagGroup;
    for (std::uint8_t k = 0; k < 2; ++k) {
        // The first pass gives 10.5 and the second 21. Together with the states that flip with `k`
        // and the statuses that differ between the passes, the two rows of a group cannot be
        // mistaken for each other.
        const float v = 10.5f * (k + 1);
        // Seven entries for eight slots: channels 0 to 4, then 6 and 7. Channel 5 is the counter
        // and stores nothing in a group record, and the 99 at the end belongs to the channel that
        // is off, so it is read past without a column.
        add(t + k, 0, kTagGroup,
            Payload()
                .Value(0, v)
                .Value(k == 0 ? 1 : 0, -v)
                .Value(3, v)
                .Value(0x08, 1234.5f)
                .MinMax(k == 0 ? 0 : 4, -1.25f, 2.5f)
                .Value(0, 9.0f)
                .Value(0, 99.0f));
        // Three state bytes for six digital channels. They belong to 40, 41 and 44, the ones with
        // functions 1, 2 and 5; the channels between them have no bytes in the record.
        add(t + k, 0, kTagGroup + 1, Payload().Byte(k).Byte(1 - k).Byte(1));
        add(t + k, 0, kTagGroup + 2,
            Payload().Value(0, v).Value(0, v + 1).Value(2, 0).Value(0, 0.05f).MinMax(0, 1, 2).Byte(k));
        add(t + k, 0, kTagGroup + 3, Payload().MinMax(0, -v, v).MinMax(0, 33.333f, 66.666f).Byte(1).Byte(k));
        // Groups 5-10 have the index 4-9 and one channel each, so each takes a single entry. Index
        // 6 is the group of digital channel 44 and needs a state byte; a 5-byte value there would
        // not fit the group's layout.
        for (std::uint8_t g = 4; g < 10; ++g) {
            Payload p;
            if (g == 6)
                p.Byte(k);
            else
                p.Value(0, v * g);
            add(t + k, 0, static_cast<std::uint8_t>(kTagGroup + g), p);
        }
    }
    // Fast group 4 from sample 0 and from sample 7.
    for (std::uint8_t from : {0, 7})
        add(t + 5 + from, 0, vt::storage::kTagFastGroup + 3,
            Payload().Samples(from, 1).Samples(from, 50).Mask(0x0201).Mask(0x00F0), from);
    // A row of a block in status 1 (a block of its own).
    add(t + 20, 1, kTagGroup + 4, Payload().Value(0, 1.5f));
    EXPECT_GE(b.AddEventRecord(0, 1, t + 30, nullptr, u"Power on", "u1", "Smith"), 0);
    EXPECT_GE(b.AddEventRecord(0, 2, t + 31, u"A", u"Limit \u00fcber", nullptr, nullptr), 0);
    // One record for each of the four analysis tables, told apart by the tag. The covered time
    // grows from one hour to four, so a row written to the wrong table's file would show at once.
    for (std::uint8_t table = 0; table < 4; ++table) {
        b.BeginRecord();
        // Channel 1 gets a minimum time of 0, for the dashes, and channel 0 passes true with two
        // integral values, in line with its integral flag in the snapshot. The values depend on
        // the channel number so that swapped columns change the golden file.
        for (std::uint8_t c = 0; c < 7; ++c)
            b.PutAnalogAnalysis(c, -1.5f * c - 1, c == 1 ? 0 : t - 30, 2.5f * c, t - 10, 0.5f * c, c == 2 ? 1 : 0,
                                c == 0, 3600.5, 7201.25, 0);
        // Channels 42-45 have functions 3 to 6; 40 and 41 carry plain states and get no entry. The
        // total of 90061.5 s is 25 h 1 min 1.5 s, so it runs past one day and has a fraction.
        // Channel 42 gets 3725 + 42 = 3767.
        for (std::uint8_t c = 42; c < 46; ++c) b.PutDigitalAnalysis(c, 3725.0 + c, 90061.5, 0);
        for (std::uint8_t c = 54; c < 59; ++c)
            b.PutAnalogAnalysis(c, 1.0f, t - 20, 4.0f, t - 5, 2.0f, 0, c == 54, 12.5, 125.0, 0);
        // Math channels 60 and 61 (kinds 7 and 8) are stored as a pair of values like the digital
        // ones, without minimum and maximum. Channel 59 is a state and is left out. The pair 59.9
        // and 86400 lies just below a minute and exactly at a day.
        b.PutDigitalAnalysis(60, 17, 170, 0);
        b.PutDigitalAnalysis(61, 59.9, 86400, 0);
        EXPECT_GE(b.AddAnalysisRecord(static_cast<std::uint8_t>(vt::storage::kTagAnalysis + table), t + 40 + table, 0,
                                      t - 3600 * (table + 1), t, 0, 0, nullptr),
                  0);
    }
    return AllBlocks(ring);
}

// Shared setup for the CSV tests. `Root(0)` is the folder of the internal medium and `Root(1)`
// that of the SD card. Tests either drive the card's exporter directly with blocks from the
// builders above, or put data on the internal medium, run a copy job and read back the card's
// files.
class CsvExportTest : public FileSystemTest {
protected:
    // The CSV files of the SD card by name prefix ("rec_events", "rec_group01" ...).
    std::map<std::string, std::string> CsvFiles() const {
        std::map<std::string, std::string> files;
        for (const auto& name : ListFolder(Root(1) + "rec_data")) {
            // The length is tested first, as `size() - 4` would wrap around for a shorter name.
            if (name.size() < 4 || name.substr(name.size() - 4) != ".csv") continue;
            const auto bytes = ReadFile(Root(1) + "rec_data/" + name);
            // The key is the name up to its first blank, which drops the number and time behind
            // it. Two files of the same prefix share a key and the one listed last wins, so a test
            // that expects several files per group has to read the folder itself.
            files[name.substr(0, name.find(' '))] = std::string(bytes.begin(), bytes.end());
        }
        return files;
    }
    // `layout` 1 gives date and time their own columns and 0 puts them in one. `duration` selects
    // the form of operating times, for instance 1 for decimal hours and 3 for
    // hours:minutes:seconds. A `quote` of 1 puts quotes around numbers whose decimal comma equals
    // the separator.
    TStorageSettings Settings(char separator, std::uint8_t quote, std::uint32_t layout, std::uint32_t duration) {
        TStorageSettings s;
        s.memoryFormat = 1;
        s.separator = separator;
        s.quote = quote;
        s.csvDateTime = layout;
        s.formatOptions = duration;
        return s;
    }
    // The card set to CSV mode (";", the test's layout) and one copy job from the internal medium's start.
    CFileSystem* CopyAllToTheCardAsCsv(CFileSystem* internal) {
        internal->GetDataFile()->ResetCopyPosition(1);
        CFileSystem* sd = MakeSDReady();
        // The settings are applied before the start event is sent, since the job takes its mode
        // and field forms from them. `memoryMode` is set on top because `Settings` leaves it at
        // its default.
        TStorageSettings settings = Settings(';', 0, 1, 0);
        settings.memoryMode = 1;
        sd->ApplyStorageSettings(settings);
        Send(sd, new evStartCopyToExtMedium(1, 0));
        return sd;
    }
    // The card's exporter with these settings and the test snapshot taken.
    CCSV* Exporter(CFileSystem* sd, const TStorageSettings& settings) {
        CCSV* csv = sd->GetItsCCSV();
        // Settings go in ahead of the snapshot, because the header lines depend on both: the
        // separator and the date layout change the title lines that are made for the configured
        // channels. A result of 1 means that the snapshot was accepted.
        csv->SetStorageSettings(settings);
        EXPECT_EQ(csv->SetConfiguration(snapshot.data(), static_cast<std::uint32_t>(snapshot.size())), 1);
        return csv;
    }
    const std::uint64_t t0 = Seconds(2026, 3, 1, 8, 0, 0);
    // Each test object owns its copy of snapshot 4. Later `Snapshot` calls with another function
    // for channel 41 change the shared static image but not these bytes.
    const std::vector<std::uint8_t> snapshot = Snapshot(4);
};

TEST_F(CsvExportTest, HeadersAndRowsOfEveryRecordKind) {
    CFileSystem* sd = MakeSDReady();
    ASSERT_NE(sd->GetItsCCSV(), nullptr);
    EXPECT_EQ(sd->GetItsCCSV()->GetFileSystem(), sd);
    CCSV* csv = Exporter(sd, Settings(';', 0, 1, 3));
    const auto blocks = Blocks(t0);
    // The result is the number of bytes used. Getting the full size back shows that the walk
    // reached the end of the last block and did not stop early at one it refused.
    EXPECT_EQ(csv->ConvertBlocks(blocks.data(), static_cast<std::uint32_t>(blocks.size())), blocks.size());
    csv->FlushAll();
    const auto files = CsvFiles();
    // An assertion and not an expectation, because `at` below throws for a missing key. The three
    // files are those of group 1, the events and the first analysis table.
    ASSERT_EQ(files.size(), 3u);
    // The group title and mode texts are the lists' language-1 (Czech)
    // entries, written byte by byte: characters beyond U+00FF become '?'.
    EXPECT_EQ(files.at("rec_group01"),
              "Skupina 1\r\n"
              "Date;Time;Status;T1;P;P;Cnt;Door;Alarm;Sum\r\n"
              ";;;Okam?it\xe1 hodnota;Minim\xe1ln\xed hodnota;Maxim\xe1ln\xed hodnota;Po?\xedtadlo;;;Pr?m?r\r\n"
              ";;;\xb0"
              "C;bar;bar;m3;;;k?\r\n"
              "01.03.2026;08:00:00;OK;12,5;^^^^^^^;^^^^^^^;;\"open\";\"off\";7\r\n");
    // Messages stand in quotes even though the quote flag is 0 here; that flag concerns numbers.
    // The two rows are also the proof that the event of time 0 was left out.
    EXPECT_EQ(files.at("rec_events"),
              "Date;Time;Status;Message\r\n"
              "01.03.2026;08:00:01;OK;\"Power on: Smith (u1)\"\r\n"
              "01.03.2026;08:00:02;OK;\"Power on\"\r\n");
    // Five columns stand before the channels, so the mode and unit lines start with five
    // separators. Units appear under values and stay empty under the time columns. The literal is
    // split behind `\xb0` because the following C is a hex digit and would otherwise become part
    // of the escape.
    EXPECT_EQ(files.at("rec_analysis01"),
              "Start date;Start zeit;End date;End zeit;Status;T1;T1;T1;T1;T1;P;P;P;P;P;Cnt;Cnt;Cnt;Cnt;Cnt;"
              "Pump;Pump;Sum;Sum;Sum;Sum;Sum\r\n"
              ";;;;;Average;Minimum;Min-Time;Maximum;Max-Time;Average;Minimum;Min-Time;Maximum;Max-Time;"
              "Average;Minimum;Min-Time;Maximum;Max-Time;Operating zeit;Total operating zeit;"
              "Average;Minimum;Min-Time;Maximum;Max-Time\r\n"
              ";;;;;\xb0"
              "C;\xb0"
              "C;;\xb0"
              "C;;bar;bar;;bar;;m3;m3;;m3;;h;h;k?;k?;;k?;\r\n"
              "01.03.2026;07:59:00;01.03.2026;08:00:00;OK;2,0;1,0;- - - - - - - -;3,0;01.03.2026 08:00:00;"
              "0001:02:05;0002:00:00\r\n");
    Drop(sd);
}

TEST_F(CsvExportTest, FieldFormsAsATable) {
    // The decimal sign is a comma, so with "," as separator and the flag set, 12,5 has to be
    // quoted to stay one field. Durations such as 0001:02:05 contain no comma and stay bare, while
    // the decimal hours of form 1 need quotes again.
    const struct {
        char separator;
        std::uint8_t quote;
        std::uint32_t layout, duration;
        const char* groupRow;
        const char* analysisTail;
    } rows[] = {
        {';', 0, 1, 3, "01.03.2026;08:00:00;OK;12,5", "0001:02:05;0002:00:00"},
        {',', 1, 1, 3, "01.03.2026,08:00:00,OK,\"12,5\"", "0001:02:05,0002:00:00"},
        {',', 1, 0, 1, "01.03.2026 08:00:00,OK,\"12,5\"", "\"1,0347\",\"2,0000\""},
    };
    for (const auto& row : rows) {
        CFileSystem* sd = MakeSDReady();
        CCSV* csv = Exporter(sd, Settings(row.separator, row.quote, row.layout, row.duration));
        const auto blocks = Blocks(t0);
        csv->ConvertBlocks(blocks.data(), static_cast<std::uint32_t>(blocks.size()));
        csv->FlushAll();
        const auto files = CsvFiles();
        const std::string group = files.at("rec_group01");
        // The line break in front ties the text to the start of a row, and the one appended to the
        // analysis text below ties that to the end of a row. A match in the middle of a longer
        // field cannot pass.
        EXPECT_NE(group.find(std::string("\r\n") + row.groupRow), std::string::npos) << group;
        const std::string analysis = files.at("rec_analysis01");
        EXPECT_NE(analysis.find(std::string(row.analysisTail) + "\r\n"), std::string::npos) << analysis;
        // With date and time in one column, "Date/zeit,Status,Message" and its line break are 26
        // characters, the length compared here. In the group file two columns are left before the
        // first channel, hence two separators before the mode texts where the separate layout has
        // three.
        if (row.layout == 0) {
            EXPECT_EQ(files.at("rec_events").substr(0, 26), "Date/zeit,Status,Message\r\n");
            EXPECT_NE(group.find("\r\n,,Okam?it"), std::string::npos) << "one separator first";
        }
        Drop(sd);
        // The folder is removed so that the next row of the table starts on an empty card. Files
        // left over from the last settings would otherwise be found again under the same prefixes.
        std::filesystem::remove_all(Root(1) + "rec_data");
    }
}

// The exporter's edge cases, each as the count of a text in one CSV file.
TEST_F(CsvExportTest, EdgeCasesAsATable) {
    enum Data { kMixed, kFast };
    // Each row names its settings, the kind of data, and a text with its exact count. The count is
    // compared for equality, so 1 also fails if a line is written twice. Separators and line
    // breaks inside the texts pin the field to its neighbours.
    const struct {
        const char* what;
        char separator;
        std::uint8_t quote;
        std::uint32_t layout, duration, function41;
        Data data;
        const char* file;
        const char* text;
        std::size_t count;
    } cases[] = {
        {"decimal sign and separator alike: quoted", ',', 1, 1, 0, 4, kMixed, "rec_group01", ",OK,\"12,5\",", 1},
        {"another separator: not quoted", ';', 0, 1, 0, 4, kMixed, "rec_group01", ";OK;12,5;", 1},
        {"status 0x22: its text, never quoted", ',', 1, 1, 0, 4, kMixed, "rec_group01", ",^^^^^^^,^^^^^^^,", 1},
        {"status 0x08: the number", ',', 1, 1, 0, 4, kMixed, "rec_group01", ",\"7\"\r\n", 1},
        {"minimum time 0: one column", ';', 0, 1, 0, 4, kMixed, "rec_analysis01", ";1,0;- - - - - - - -;3,0;", 1},
        {"FMT_OPT 3 with the quote flag", ',', 1, 1, 3, 4, kMixed, "rec_analysis01", ",0001:02:05,0002:00:00\r\n", 1},
        {"FMT_OPT 1 with the quote flag", ',', 1, 1, 1, 4, kMixed, "rec_analysis01", ",\"1,0347\",\"2,0000\"\r\n", 1},
        {"fast record from sample 0: ten lines of one time", ';', 0, 1, 0, 4, kFast, "rec_group01",
         "\r\n01.03.2026;08:00:00;OK;", 10},
        {"event with a user", ';', 0, 1, 0, 4, kMixed, "rec_events", ";OK;\"Power on: Smith (u1)\"\r\n", 1},
        {"event without user strings", ';', 0, 1, 0, 4, kMixed, "rec_events", ";OK;\"Power on\"\r\n", 1},
        {"CSV_DT 0: combined group title", ';', 0, 0, 0, 4, kMixed, "rec_group01", "\r\nDate/zeit;Status;T1;", 1},
        {"CSV_DT 0: one separator before the mode texts", ';', 0, 0, 0, 4, kMixed, "rec_group01", "\r\n;;Okam", 1},
        {"CSV_DT 0: one separator before the units", ';', 0, 0, 0, 4, kMixed, "rec_group01", "\r\n;;\xb0", 1},
        {"digital function 3: no group column", ';', 0, 1, 0, 3, kMixed, "rec_group01",
         "Date;Time;Status;T1;P;P;Cnt;Door;Alarm;Sum\r\n", 1},
        {"digital function 3: two analysis columns", ';', 0, 1, 0, 3, kMixed, "rec_analysis01",
         ";Max-Time;Quantity;Total quantity;Average;", 1},
        {"digital function 3: its quantities", ';', 0, 1, 0, 3, kMixed, "rec_analysis01", ";3725;7200\r\n", 1},
    };
    for (const auto& c : cases) {
        CFileSystem* sd = MakeSDReady();
        CCSV* csv = sd->GetItsCCSV();
        TStorageSettings settings = Settings(c.separator, c.quote, c.layout, c.duration);
        csv->SetStorageSettings(settings);
        // Built for each case because the function of channel 41 decides about its columns. The
        // blocks stay the same: they hold two numbers for that channel, and the snapshot alone
        // makes them times or quantities.
        const auto config = Snapshot(4, c.function41);
        ASSERT_EQ(csv->SetConfiguration(config.data(), static_cast<std::uint32_t>(config.size())), 1);
        const auto blocks = c.data == kFast ? FastBlock(t0) : Blocks(t0);
        EXPECT_EQ(csv->ConvertBlocks(blocks.data(), static_cast<std::uint32_t>(blocks.size())), blocks.size());
        csv->FlushAll();
        const auto files = CsvFiles();
        // Stops the test with the case's name before `at` could throw for a file that was not
        // written.
        ASSERT_EQ(files.count(c.file), 1u) << c.what;
        EXPECT_EQ(Occurrences(files.at(c.file), c.text), c.count) << c.what << "\n" << files.at(c.file);
        Drop(sd);
        std::filesystem::remove_all(Root(1) + "rec_data");
    }
}

TEST_F(CsvExportTest, OnlyWholeBlocksAreConvertedAndBadOnesStopTheWalk) {
    CFileSystem* sd = MakeSDReady();
    CCSV* csv = Exporter(sd, Settings(';', 0, 1, 0));
    const auto block = Blocks(t0);
    const auto n = static_cast<std::uint32_t>(block.size());
    // The same bytes twice. With 50 bytes of the second copy on offer, its first block is cut, so
    // the walk must stop exactly at `n` and leave the rest to the caller, who can offer it again
    // with more data behind it.
    std::vector<std::uint8_t> two = block;
    two.insert(two.end(), block.begin(), block.end());
    EXPECT_EQ(csv->ConvertBlocks(two.data(), n + 50), n) << "the second block is not complete";
    // Seven bytes are too few for a block, so nothing is used.
    EXPECT_EQ(csv->ConvertBlocks(two.data(), 7), 0u);
    std::vector<std::uint8_t> bad = block;
    // The used length is the 16-bit number at offset 4 of a block. With 0 the walk could not
    // advance, and the other two are refused as well. The first block is hit, so the result is 0
    // although a good block follows; going on behind a damaged block belongs to the copy job, not
    // to this call.
    for (std::uint16_t used : {0, 40, 4097}) {
        vt::storage::detail::StoreU16(bad.data() + 4, used);
        EXPECT_EQ(csv->ConvertBlocks(bad.data(), n), 0u) << used;
    }
    EXPECT_EQ(csv->ConvertBlocks(nullptr, 100), 0u);
    // A snapshot without its device record first is refused.
    auto broken = snapshot;
    broken[6] = 17;
    EXPECT_EQ(csv->SetConfiguration(broken.data(), static_cast<std::uint32_t>(broken.size())), 0);
    // The bytes are good but the length ends after 40, so the snapshot is cut and must be refused
    // too.
    EXPECT_EQ(csv->SetConfiguration(snapshot.data(), 40), 0);
    Drop(sd);
}

// Random bytes and damaged blocks (used lengths of 0 and past the data,
// records that run past their block): the walk ends, never uses more than it
// was given and reads nothing outside (the sanitizers watch).
TEST_F(CsvExportTest, RandomAndDamagedBlocksEndTheWalkSafely) {
    CFileSystem* sd = MakeSDReady();
    CCSV* csv = Exporter(sd, Settings(';', 1, 0, 3));
    // A fixed seed, and `mt19937` is defined by the standard to give the same sequence everywhere,
    // so a failing round can be run again. Adding a draw anywhere in the loop changes the data of
    // the rounds behind it.
    std::mt19937 random(20260301);
    const auto block = Blocks(t0);
    for (int round = 0; round < 400; ++round) {
        std::vector<std::uint8_t> bytes;
        // Even rounds use pure random bytes of 0 to 8999, odd rounds a valid image with some
        // damage. The first kind tests the entry to a block, the second gets deep into the
        // records.
        if (round % 2 == 0) {
            bytes.resize(random() % 9000);
            for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
            // Marker and used length take the first 6 bytes, so shorter inputs are left as they
            // are. The length is drawn from 0 to 4199 and can therefore be 0, plausible, or
            // greater than the data.
            if (bytes.size() >= 6) {
                // Often a block start, so the records are walked too.
                vt::storage::detail::StoreU16(bytes.data(), vt::storage::kBlockMarker);
                vt::storage::detail::StoreU16(bytes.data() + 4, static_cast<std::uint16_t>(random() % 4200));
            }
        } else {
            bytes = block;
            // `round` is odd here, so `round % 8` is 1, 3, 5 or 7 and 2, 4, 6 or 8 bytes are
            // overwritten, perhaps the same one twice. Offsets start at 6 to keep the first
            // block's marker and length, or the walk would mostly end before its first record.
            for (int k = 0; k < 1 + round % 8; ++k)
                bytes[6 + random() % (bytes.size() - 6)] = static_cast<std::uint8_t>(random());
            // Rounds 1, 7, 13 and so on get a used length of 0, the case in which a walk without a
            // check would stand still for ever.
            if (round % 6 == 1) vt::storage::detail::StoreU16(bytes.data() + 4, 0);
            // Cuts 0 to 39 bytes off the end, so the last block's used length can point past the
            // data.
            bytes.resize(bytes.size() - random() % 40);
        }
        const auto length = static_cast<std::uint32_t>(bytes.size());
        // A copy of exactly the given length, so a read behind it is caught.
        auto exact = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(length, 1));
        std::memcpy(exact.get(), bytes.data(), length);
        EXPECT_LE(csv->ConvertBlocks(exact.get(), length), length) << round;
    }
    csv->FlushAll();
    // A snapshot without its start marker leaves the exporter's headers as they were.
    auto unmarked = snapshot;
    unmarked[0] = 0;
    EXPECT_EQ(csv->SetConfiguration(unmarked.data(), static_cast<std::uint32_t>(unmarked.size())), 0);
    // Good data after the damage must be used up completely. This shows that neither the damaged
    // rounds nor the refused snapshot left the exporter in a state it cannot work from.
    const auto again = Blocks(t0 + 3600);
    EXPECT_EQ(csv->ConvertBlocks(again.data(), static_cast<std::uint32_t>(again.size())), again.size());
    csv->FlushAll();
    Drop(sd);
}

TEST_F(CsvExportTest, AFastGroupRecordGivesTenLinesOfOneTime) {
    CFileSystem* sd = MakeSDReady();
    CCSV* csv = Exporter(sd, Settings(';', 0, 1, 0));
    const auto block = FastBlock(t0);
    csv->ConvertBlocks(block.data(), static_cast<std::uint32_t>(block.size()));
    csv->FlushAll();
    const std::string group = CsvFiles().at("rec_group01");
    std::vector<std::string> lines;
    for (std::size_t at = 0, next; (next = group.find("\r\n", at)) != std::string::npos; at = next + 2)
        lines.push_back(group.substr(at, next - at));
    ASSERT_EQ(lines.size(), 14u);
    // P has a minimum and a maximum column and one sample: it stands under both.
    EXPECT_EQ(lines[4], "01.03.2026;08:00:00;OK;10,0;20,00;20,00;;\"open\";\"off\";40");
    EXPECT_EQ(lines[5], "01.03.2026;08:00:00;OK;11,0;21,00;21,00;;\"closed\";\"off\";41");
    EXPECT_EQ(lines[13], "01.03.2026;08:00:00;OK;19,0;29,00;29,00;;\"open\";\"off\";49");
    Drop(sd);
}

// Prepared internal data files of every channel class exported by the copy
// job, in four settings that together take separate and combined date/time
// columns, the quote flag on and off and the duration forms 0-3. Each setting
// has one golden file: the medium's CSV files in name order, each behind a
// line "=== name". VT_UPDATE_GOLDEN=1 writes the golden files anew.
TEST_F(CsvExportTest, EveryChannelClassMatchesItsGoldenFiles) {
    const struct {
        const char* golden;
        char separator;
        std::uint8_t quote;
        std::uint32_t layout, duration;
    } settings[] = {
        {"csv_semicolon_separate_fmt0.golden", ';', 0, 1, 0},
        {"csv_comma_quoted_combined_fmt1.golden", ',', 1, 0, 1},
        {"csv_semicolon_combined_fmt2.golden", ';', 0, 0, 2},
        {"csv_comma_quoted_separate_fmt3.golden", ',', 1, 1, 3},
    };
    const auto config = EveryClassSnapshot();
    for (const auto& setting : settings) {
        CFileSystem* internal = MakeInternalReady();
        CFileSystem* sd = MakeSDReady();
        TStorageSettings storage = Settings(setting.separator, setting.quote, setting.layout, setting.duration);
        storage.memoryMode = 1;
        sd->ApplyStorageSettings(storage);
        CFileType* data = internal->GetDataFile();
        // The data file needs its configuration before blocks are added, as the export takes
        // names, units and slots from it. The number 9 is the one built into the snapshot.
        ASSERT_EQ(data->SetActualConfig(9, config.data(), static_cast<std::uint32_t>(config.size())), 1);
        const auto first = EveryClassBlocks(t0);
        ASSERT_EQ(data->AddDataToFile(first.data(), static_cast<std::uint32_t>(first.size()), 0), AddResult::kWritten);
        // The same records one day later, so the export has to handle two sets of rows per file.
        const auto second = EveryClassBlocks(t0 + 86400);
        ASSERT_EQ(data->AddDataToFile(second.data(), static_cast<std::uint32_t>(second.size()), 1),
                  AddResult::kWritten);
        data->ResetCopyPosition(1);
        Send(sd, new evStartCopyToExtMedium(1, 0));

        std::vector<std::string> names = ListFolder(Root(1) + "rec_data");
        // The order of a folder listing is not fixed, and the golden text depends on it, so the
        // names are sorted first.
        std::sort(names.begin(), names.end());
        std::string actual;
        for (const auto& name : names) {
            const auto bytes = ReadFile(Root(1) + "rec_data/" + name);
            actual += "=== " + name + "\n" + std::string(bytes.begin(), bytes.end());
        }
        // Ten group files, four analysis files and one event file make 15.
        EXPECT_EQ(names.size(), 15u) << setting.golden;
        const std::string path = vt::storage::test::GoldenPath(setting.golden);
        // In update mode the golden file is written and not compared, so such a run proves nothing
        // about the export itself. The new files have to be looked through before they are kept.
        if (std::getenv("VT_UPDATE_GOLDEN") != nullptr) {
            std::ofstream(path, std::ios::binary) << actual;
        } else {
            const auto expected = ReadFile(path);
            ASSERT_FALSE(expected.empty()) << "missing golden file " << path;
            const std::string wanted(expected.begin(), expected.end());
            // The real output is saved next to the golden file only when they differ. The
            // four-iterator `mismatch` below stops at the end of the shorter text, so if one is
            // the beginning of the other, the reported byte is the shorter one's length.
            if (wanted != actual) std::ofstream(path + ".actual", std::ios::binary) << actual;
            const auto at = std::mismatch(wanted.begin(), wanted.end(), actual.begin(), actual.end());
            EXPECT_TRUE(wanted == actual) << setting.golden << ": first difference at byte "
                                          << (at.first - wanted.begin()) << ", actual bytes in " << path << ".actual";
        }
        Drop(sd);
        Drop(internal);
        // Both media are emptied, so the next setting neither copies old data files nor appends to
        // old CSV files.
        std::filesystem::remove_all(Root(0));
        std::filesystem::remove_all(Root(1));
    }
}

// A closed internal file of more than one 500,000-byte read: the block cut at
// the read's end is kept and converted with the next read, so every group
// record of the file comes out once and whole, in order.
TEST_F(CsvExportTest, ARecordCutByTheReadBoundaryIsExportedOnceAndWhole) {
    Ring ring(700000);
    auto& b = *ring.block;
    std::uint32_t records = 0;
    // 540,000 bytes pass the 500,000-byte read and stay inside the ring of 700,000, so it does not
    // wrap. Each record holds five floats, at least 20 bytes, so there are fewer than 27,000
    // records. At one per second from 08:00 they stay on the same date, which the row filter below
    // relies on.
    while (ring.Offset(b.GetWritePosition()) < 540000) {
        b.BeginRecord();
        // The first channel carries the record's own number, which makes a missing, doubled or
        // misplaced row visible. A float holds whole numbers of this size exactly.
        b.PutValue(0, static_cast<float>(records));
        b.PutMinMax(0, 1.0f, 2.0f);
        b.PutValue(0, 0.0f);
        b.PutBit(1);
        b.PutBit(0);
        b.PutValue(0, 7.0f);
        ASSERT_GE(b.AddDataRecord(t0 + records, 0, vt::storage::kTagGroup, 0), 0);
        ++records;
    }
    const auto blocks = AllBlocks(ring);
    // The block that holds the first read's last byte runs on behind it.
    const std::size_t boundary = CFileSystem::kCopyChunk;
    std::size_t at = 0;
    // Steps from block to block by the used lengths and stops at the start of the block that would
    // reach past the boundary.
    while (at + vt::storage::detail::LoadU16(blocks.data() + at + 4) <= boundary)
        at += vt::storage::detail::LoadU16(blocks.data() + at + 4);
    // Equality would mean that the read ends exactly between two blocks. Nothing would be cut
    // then, and the test would pass without testing its case. The next check makes sure that there
    // is data for a second read.
    ASSERT_LT(at, boundary);
    ASSERT_GT(blocks.size(), boundary);
    std::vector<std::uint8_t> file = snapshot;
    file.insert(file.end(), blocks.begin(), blocks.end());
    // A data file is the snapshot followed by the blocks. It is written before the medium is made
    // ready, so that the medium finds it at its start. The 0004 in the name is the snapshot's
    // number.
    WriteFile(Root(0) + "rec_data/rec_data 00000000000 0004 2026-03-01 08-00-00.dat", file);

    CFileSystem* internal = MakeInternalReady();
    ASSERT_EQ(internal->GetDataFile()->GetFileCount(), 1u);
    TFileEntry entry{};
    ASSERT_TRUE(internal->GetDataFile()->GetEntry(0, entry));
    // The full size shows that the file was taken over uncut; the test needs the bytes behind the
    // first read.
    ASSERT_EQ(entry.size, file.size());
    CFileSystem* sd = CopyAllToTheCardAsCsv(internal);

    // The rows can spread over more than one file of the group, so the folder is read here instead
    // of through `CsvFiles`, which keeps one file per prefix. Sorting the names puts the files in
    // order for the comparison at the end.
    std::vector<std::string> names;
    for (const auto& name : ListFolder(Root(1) + "rec_data"))
        if (name.rfind("rec_group01", 0) == 0) names.push_back(name);
    std::sort(names.begin(), names.end());
    ASSERT_FALSE(names.empty());
    std::vector<std::string> values;
    for (const auto& name : names) {
        const auto bytes = ReadFile(Root(1) + "rec_data/" + name);
        const std::string text(bytes.begin(), bytes.end());
        for (std::size_t from = 0, end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2) {
            const std::string line = text.substr(from, end - from);
            if (line.rfind("01.03.2026;", 0) != 0) continue;  // the headers
            std::size_t field = 0;
            // Skips date, time and status: three separators on, `field` stands at the first
            // channel's value. In "01.03.2026;08:00:00;OK;0,0;..." that yields "0,0".
            for (int k = 0; k < 3; ++k) field = line.find(';', field) + 1;
            values.push_back(line.substr(field, line.find(';', field) - field));
            // The last column is the constant 7, so a row that was cut or put together from two
            // halves does not end this way.
            EXPECT_EQ(line.substr(line.size() - 2), ";7") << "a whole row: " << line;
        }
    }
    ASSERT_EQ(values.size(), records);
    for (std::uint32_t k = 0; k < records; ++k) ASSERT_EQ(values[k], std::to_string(k) + ",0") << k;
    Drop(sd);
    Drop(internal);
}

// A damaged block in the middle of a data file (its marker, or its marker
// and its used length): the export passes over it, converts every other
// block, and the error log names the file for each block passed over. The
// damaged file is read from the medium (an older file) and from the cache
// (the current file).
TEST_F(CsvExportTest, ADamagedBlockIsPassedOverAndEveryOtherBlockExported) {
    for (const bool damagedIsCurrent : {false, true}) {
        SCOPED_TRACE(damagedIsCurrent ? "current file" : "older file");
        const auto fileOf = [&](std::uint64_t t, std::uint32_t first, std::uint32_t records) {
            Ring ring(65536);
            for (std::uint32_t k = first; k < first + records; ++k) {
                // Set before each record, so each one gets a block of its own. Damage to one block
                // then costs exactly one value, and the missing values name the blocks passed
                // over.
                ring.block->SetForceNewBlock(true);
                ring.block->BeginRecord();
                ring.block->PutValue(0, static_cast<float>(k));
                ring.block->PutMinMax(0, 1.0f, 2.0f);
                ring.block->PutValue(0, 0.0f);
                ring.block->PutBit(1);
                ring.block->PutBit(0);
                ring.block->PutValue(0, 7.0f);
                EXPECT_GE(ring.block->AddDataRecord(t + k, 0, vt::storage::kTagGroup, 0), 0);
            }
            std::vector<std::uint8_t> file = snapshot;
            const auto blocks = AllBlocks(ring);
            file.insert(file.end(), blocks.begin(), blocks.end());
            return file;
        };
        std::vector<std::uint8_t> damaged = fileOf(t0, 0, 5);
        std::vector<std::size_t> starts;
        // The starts are found through the used lengths, so this has to run before the damage
        // below spoils one of them.
        for (std::size_t at = snapshot.size(); at < damaged.size();
             at += vt::storage::detail::LoadU16(damaged.data() + at + 4))
            starts.push_back(at);
        ASSERT_EQ(starts.size(), 5u);
        // Only the marker is damaged here and the length stays right. In the block with index 3
        // the length is wrong as well, so it cannot lead to the next block; value 4 must still
        // come out, which shows that the export finds its way back to a good block.
        damaged[starts[1] + 1] = 0;  // FE 04 becomes FE 00
        vt::storage::detail::StoreU16(damaged.data() + starts[3], 0xFE00);
        vt::storage::detail::StoreU16(damaged.data() + starts[3] + 4, 0x1234);  // a length past the file
        // The later time in the name makes a file the current one. The damaged file is 09-00-00 in
        // one pass and 08-00-00 in the other, and the intact file takes the remaining name.
        const std::string damagedName = damagedIsCurrent ? "rec_data 00000000000 0004 2026-03-01 09-00-00.dat"
                                                         : "rec_data 00000000000 0004 2026-03-01 08-00-00.dat";
        const std::string otherName = damagedIsCurrent ? "rec_data 00000000000 0004 2026-03-01 08-00-00.dat"
                                                       : "rec_data 00000000000 0004 2026-03-01 09-00-00.dat";
        WriteFile(Root(0) + "rec_data/" + damagedName, damaged);
        // The intact file holds the single value 10, which cannot be confused with 0 to 4. An hour
        // before or after `t0` keeps its row on the same date.
        WriteFile(Root(0) + "rec_data/" + otherName, fileOf(damagedIsCurrent ? t0 - 3600 : t0 + 3600, 10, 1));

        // Registers itself for the length of one pass and takes itself out at the end, so the
        // global error log never points to a destroyed object. It is created before the media, so
        // reports made while they start are caught too.
        struct RegisteredLog : FakeLog {
            RegisteredLog() { RegisterErrorLog(this); }
            ~RegisteredLog() override { RegisterErrorLog(nullptr); }
        } errorLog;
        CFileSystem* internal = MakeInternalReady();
        ASSERT_EQ(internal->GetDataFile()->GetFileCount(), 2u);
        CFileSystem* sd = CopyAllToTheCardAsCsv(internal);

        std::vector<std::string> values;
        for (const auto& [name, text] : CsvFiles()) {
            if (name != "rec_group01") continue;
            for (std::size_t from = 0, end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2) {
                const std::string line = text.substr(from, end - from);
                if (line.rfind("01.03.2026;", 0) != 0) continue;  // the headers
                std::size_t field = 0;
                for (int k = 0; k < 3; ++k) field = line.find(';', field) + 1;
                values.push_back(line.substr(field, line.find(';', field) - field));
            }
        }
        // Sorted as text, so "10,0" stands before "2,0". Values 1 and 3 are absent: they were in
        // the two damaged blocks.
        std::sort(values.begin(), values.end());
        EXPECT_EQ(values, (std::vector<std::string>{"0,0", "10,0", "2,0", "4,0"}));
        // The first 40 characters of the name reach up to the hour ("... 2026-03-01 08-"), which
        // is enough to tell the two files apart.
        const std::vector<std::string> skipped{"Damaged block skipped in file", damagedName.substr(0, 40)};
        const auto logged = errorLog.calls.Calls();
        std::size_t reports = 0;
        // The log's calls form one flat list in which the file name follows its message, so each
        // hit is checked against the next entry. The bound `i + 1` keeps that access inside the
        // list.
        for (std::size_t i = 0; i + 1 < logged.size(); ++i) {
            if (logged[i] != skipped[0]) continue;
            EXPECT_EQ(logged[i + 1].substr(0, 40), skipped[1]);
            ++reports;
        }
        EXPECT_EQ(reports, 2u) << "one report for each block passed over";
        EXPECT_EQ(sd->GetSkippedFiles(), 0u) << "no file is passed over";
        Drop(sd);
        Drop(internal);
        std::filesystem::remove_all(Root(0) + "rec_data");
        std::filesystem::remove_all(Root(1) + "rec_data");
    }
}

// The copy job in CSV mode turns the internal data files into the card's CSV
// files once; a second job adds only what is new.
TEST_F(CsvExportTest, TheCopyJobWritesCsvFilesInCsvMode) {
    CFileSystem* internal = MakeInternalReady();
    CFileSystem* sd = MakeSDReady();
    TStorageSettings settings = Settings(';', 0, 1, 3);
    settings.memoryMode = 1;
    sd->ApplyStorageSettings(settings);
    internal->ApplyStorageSettings(TStorageSettings{});
    EXPECT_EQ(sd->GetRotation(), 1u) << "MEM_MODE 1: the card's oldest files make room";
    EXPECT_EQ(internal->GetRotation(), 1u) << "the internal medium always rotates";
    CFileType* data = internal->GetDataFile();
    ASSERT_EQ(data->SetActualConfig(4, snapshot.data(), static_cast<std::uint32_t>(snapshot.size())), 1);
    const auto block = Blocks(t0);
    ASSERT_EQ(data->AddDataToFile(block.data(), static_cast<std::uint32_t>(block.size()), 0), AddResult::kWritten);
    // The second image is a temporary that lives until the call is done. The first block's size
    // can be used for it because both hold the same records and differ in their times alone.
    ASSERT_EQ(data->AddDataToFile(Blocks(t0 + 100).data(), static_cast<std::uint32_t>(block.size()), 1),
              AddResult::kWritten);
    data->ResetCopyPosition(1);
    Send(sd, new evStartCopyToExtMedium(1, 0));
    EXPECT_EQ(sd->GetHandling(), CFileSystem::kMediumPresent);
    auto files = CsvFiles();
    // One such event per image, so two images give two. The value 12,5 likewise stands once in
    // each group record.
    EXPECT_EQ(Occurrences(files.at("rec_events"), "Power on: Smith"), 2u);
    EXPECT_EQ(Occurrences(files.at("rec_group01"), "12,5"), 2u);
    EXPECT_TRUE(ListFolder(Root(1) + "rec_data").size() == 3u) << "no binary copies";

    ASSERT_EQ(data->AddDataToFile(Blocks(t0 + 200).data(), static_cast<std::uint32_t>(block.size()), 0),
              AddResult::kWritten);
    // Sent without resetting the copy position, so the job goes on behind the data of the first
    // one. The counts must rise from 2 to 3; a job starting from the beginning again would give 5.
    Send(sd, new evStartCopyToExtMedium(1, 0));
    files = CsvFiles();
    EXPECT_EQ(Occurrences(files.at("rec_events"), "Power on: Smith"), 3u);
    EXPECT_EQ(Occurrences(files.at("rec_group01"), "12,5"), 3u);
    Drop(sd);
    Drop(internal);
}

}  // namespace
}  // namespace fstest
