// What a headless run adds to watch the measurement: the printed group
// records (plain and fast), the printer linked only to a storage manager
// without a memory, and setup parameters written by name before the start.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "firmware/core/Events.hpp"
#include "firmware/measurement/SetupRecordAccess.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "shell/HeadlessRecords.hpp"
#include "shell/SetupSettings.hpp"
#include "support/FakeMemory.hpp"
#include "support/FakeStorageSysMgr.hpp"
#include "support/RecordingReceiver.hpp"

namespace {

constexpr std::uint64_t kTime = 3'918'000'000;  // 2024.02.25 05:20:00

TEST(HeadlessRecords, PlainAndFastRecordsBecomeLines) {
    shell::GroupRecordPrinter printer;
    TGroupRecord record{};
    record.entries[0] = {50.0f, 0.0f, 0};
    record.entries[1] = {1.5f, 7.25f, 0x81};
    ASSERT_TRUE(printer.GenerateDefaultEvent(new evAddData(kTime, 2, 0, record)));
    std::uint32_t words[241] = {};
    auto* bytes = reinterpret_cast<std::uint8_t*>(words);
    bytes[0] = 2;  // two samples, the first at tenth 0
    float value = -3.0f;
    std::memcpy(bytes + 4 + 12 * 8, &value, 4);  // sample 1, slot 0
    bytes[4 + 12 * 8 + 8] = 0x04;
    ASSERT_TRUE(printer.GenerateDefaultEvent(new evAddDataHS(kTime, 0, 9, words)));
    ASSERT_TRUE(printer.GenerateDefaultEvent(new evMeasurementRunning()));  // not a record: dropped

    const std::vector<std::string> lines = printer.TakeLines();
    ASSERT_EQ(lines.size(), 3u);
    const std::string rest = ";0/0x00;0/0x00;0/0x00;0/0x00;0/0x00;0/0x00";
    EXPECT_EQ(lines[0], "record: 2024.02.25 05:20:00;group 1;status 0x02;50/0x00;1.5|7.25/0x81" + rest);
    EXPECT_EQ(lines[1], "record: 2024.02.25 05:20:00.0;group 10;status 0x00;0/0x00;0/0x00" + rest);
    EXPECT_EQ(lines[2], "record: 2024.02.25 05:20:00.1;group 10;status 0x00;-3/0x04;0/0x00" + rest);
    EXPECT_TRUE(printer.TakeLines().empty());
    EXPECT_EQ(printer.DeleteData(5), 1);
    EXPECT_EQ(printer.DeleteData(6), 0);
}

TEST(HeadlessRecords, WithAMemoryEveryEventGoesOnAfterItIsPrinted) {
    shell::GroupRecordPrinter printer;
    RecordingReceiver memory;
    printer.SetForward(&memory);
    TGroupRecord record{};
    record.entries[0] = {50.0f, 0.0f, 0};
    ASSERT_TRUE(printer.GenerateDefaultEvent(new evAddData(kTime, 0, 0, record)));
    ASSERT_TRUE(printer.GenerateDefaultEvent(new evMeasurementRunning()));
    EXPECT_EQ(printer.TakeLines().size(), 1u);
    EXPECT_EQ(memory.ReceivedIds(), (std::vector<std::int16_t>{evAddData::kId, evMeasurementRunning::kId}));
    // A memory that refuses an event: the printer lets it go (ASan: not leaked).
    memory.SetRefuseEvents(true);
    EXPECT_TRUE(printer.GenerateDefaultEvent(new evAddData(kTime, 0, 0, record)));
    EXPECT_EQ(printer.TakeLines().size(), 1u);
    EXPECT_EQ(memory.ReceivedCount(), 2u);
}

TEST(HeadlessRecords, ThePrinterBecomesTheMemoryOnlyOfAStorageManagerWithout) {
    class Parts final : public IMainControlParts {
    public:
        int links = 0;
        void LinkParts(const MainControlPartSet&) override { ++links; }
    } inner;
    shell::GroupRecordPrinter printer;
    shell::RecordPrintingParts parts(inner, printer);
    FakeStorageSysMgr storage;
    MainControlPartSet set;
    set.storage = &storage;
    parts.LinkParts(set);
    EXPECT_EQ(inner.links, 1);
    EXPECT_EQ(storage.GetItsIMemory(), &printer);

    FakeStorageSysMgr withMemory;
    FakeMemory memory;
    withMemory.StoreItsIMemory(&memory);
    set.storage = &withMemory;
    parts.LinkParts(set);
    EXPECT_EQ(withMemory.GetItsIMemory(), &memory);
    withMemory.StoreItsIMemory(nullptr);
    storage.LinkItsIMemory(nullptr);
}

TEST(HeadlessSetup, SettingsAreWrittenByNameAndKind) {
    std::vector<std::uint8_t> record(vt::params::SetupModule().recordSize);
    std::string error;
    const std::vector<shell::SetupSetting> settings = {
        {"A_SIGNAL", 2, "1"},      {"A_SCAL_H", 2, "250.5"},     {"A_FILTER", 1, "-5"},
        {"A_CHNAME", 2, "Boiler"}, {"M_FORMEL", 8, "AI(1;1)*2"}, {"GRP_STD", 10, "3"},
    };
    ASSERT_TRUE(shell::ApplySetupSettings(record.data(), settings, error)) << error;
    const SetupRecordAccess setup(record.data());
    EXPECT_EQ(setup.Unsigned("A_SIGNAL", 1), 1u);
    EXPECT_EQ(setup.Unsigned("A_SIGNAL", 0), 0u);
    EXPECT_FLOAT_EQ(static_cast<float>(setup.Number("A_SCAL_H", 1)), 250.5f);
    EXPECT_EQ(setup.Signed("A_FILTER", 0), -5);
    char16_t name[17] = {};
    setup.CopyText("A_CHNAME", 1, name, std::size(name));
    EXPECT_EQ(std::u16string(name), u"Boiler");
    EXPECT_EQ(setup.Ansi("M_FORMEL", 7), "AI(1;1)*2");
    EXPECT_EQ(setup.Unsigned("GRP_STD", 9), 3u);

    const struct {
        shell::SetupSetting setting;
    } bad[] = {
        {{"NO_SUCH", 1, "1"}},    // no such parameter
        {{"A_SIGNAL", 41, "1"}},  // 40 analog channels
        {{"A_SIGNAL", 1, "on"}},  // a list takes its index
        {{"A_SCAL_H", 1, "1e999"}},
    };
    for (const auto& b : bad) {
        EXPECT_FALSE(shell::ApplySetupSettings(record.data(), {b.setting}, error)) << b.setting.name;
        EXPECT_NE(error.find("cannot set " + b.setting.name), std::string::npos) << error;
    }
    EXPECT_FALSE(shell::ApplySetupSettings(nullptr, settings, error));
}

}  // namespace
