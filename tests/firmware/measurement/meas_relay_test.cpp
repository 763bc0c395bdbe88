// The relays: contact modes, collective relays, several users in a cycle,
// relay numbers out of range, the memory-full warning and the persistent block.

#include <gtest/gtest.h>

#include "MeasLimitFakes.hpp"
#include "MeasPostings.hpp"
#include "firmware/core/NeighbourServices.hpp"
#include "firmware/measurement/CRelais.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "support/FakeFileSystem.hpp"
#include "support/FakeGuiTexts.hpp"

using namespace meastest;

namespace {

// The relays come last among the members and so are destroyed first, while the storage, format and
// fakes they point to still exist. The text table is global, so the destructor withdraws it before
// the texts go.
class RelayTest : public ::testing::Test {
protected:
    RelayTest() {
        SetGuiTextTable(&texts);
        relais = std::make_unique<CRelais>(&format);
        Link();
    }
    ~RelayTest() override { SetGuiTextTable(nullptr); }
    // The three file systems are equal fakes, told apart only by the order in which they are
    // added. The memory warning looks at the second one, the SD card.
    void Link() {
        relais->SetItsI_HAL_IOCards(&cards);
        relais->AddItsIFileSystem(&internal);
        relais->AddItsIFileSystem(&sd);
        relais->AddItsIFileSystem(&usb);
    }
    // The old object goes before the storage restarts, as it holds a pointer into its block. The
    // new object must find that block again and starts without links or relay settings.
    void Restart() {
        relais.reset();
        storage.Restart();
        relais = std::make_unique<CRelais>(&format);
        Link();
    }
    // One cycle: every user's requests in order, then the update.
    void Cycle(std::initializer_list<std::pair<int, int>> requests) {
        relais->ClearRelays();
        for (auto [r, on] : requests) relais->SwitchRelay(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(on));
        relais->UpdateRelays();
    }

    StoreOverVector storage;
    FakeGuiTexts texts;
    Postings posts;
    FakeCards cards;
    FakeFileSystem internal, sd, usb;
    // The relays keep a pointer to this block, so a test can change the language after they are
    // built.
    vt::params::ModuleFormat format = [] {
        vt::params::ModuleFormat f;
        f.language = vt::params::kGerman;  // display German, event texts English
        f.logLanguage = vt::params::kEnglish;
        return f;
    }();
    std::unique_ptr<CRelais> relais;
};

// Mode 1 is an opening contact: relay 1 is driven to 1 at rest and to 0 when requested. A null
// mode pointer leaves relay 2 a closing contact. In an ordinary relay the last request of the
// cycle counts; in a collective relay a single "on" is enough.
TEST_F(RelayTest, ResolvesRequestsByModeAndCollectiveFlag) {
    const std::uint32_t opening = 1;
    relais->SetupRelay(1, &opening, 0);
    relais->SetupRelay(2, nullptr, 1);    // collective, closing
    relais->SetupRelay(12, &opening, 1);  // ignored
    struct Row {
        const char* what;
        std::initializer_list<std::pair<int, int>> requests;
        int r0, r1, r2;
    };
    const Row rows[] = {
        {"no request", {}, 0, 1, 0},
        {"closing relay requested", {{0, 1}}, 1, 1, 0},
        {"opening relay requested opens", {{1, 1}}, 0, 0, 0},
        {"ordinary relay: the later off wins", {{0, 1}, {0, 0}}, 0, 1, 0},
        {"ordinary relay: the later on wins", {{0, 0}, {0, 1}}, 1, 1, 0},
        {"collective relay stays on after a later off", {{2, 1}, {2, 0}}, 0, 1, 1},
        {"collective relay off first, then on", {{2, 0}, {2, 1}}, 0, 1, 1},
        {"numbers above 11 are ignored", {{12, 1}, {200, 1}}, 0, 1, 0},
    };
    for (const Row& row : rows) {
        Cycle(row.requests);
        EXPECT_EQ(cards.relay[0], row.r0) << row.what;
        EXPECT_EQ(cards.relay[1], row.r1) << row.what;
        EXPECT_EQ(cards.relay[2], row.r2) << row.what;
        for (int r = 3; r < 12; ++r) EXPECT_EQ(cards.relay[r], 0) << row.what;  // every relay, every cycle
    }
    EXPECT_EQ(relais->GetRelayMode(1), 1u);
    EXPECT_EQ(relais->GetRelayMode(0), 0u);
    // Numbers above 11 answer mode 2, which is neither closing nor opening, and request 0.
    EXPECT_EQ(relais->GetRelayMode(12), 2u);
    EXPECT_EQ(relais->GetRelay(12), 0);
}

TEST_F(RelayTest, RequestsOfTheLastCycleArePersistent) {
    Cycle({{0, 1}, {11, 1}});
    const std::uint8_t* block = relais->GetVar();
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(block[11], 1);
    EXPECT_EQ(block[5], 0);
    std::uint8_t* found = nullptr;
    // Asking for the same key and size again returns the existing block, which shows that the
    // requests really lie in the persistent memory.
    EXPECT_EQ(storage.Get().AllocSRAMVar(CRelais::kVarKey, CRelais::kVarSize, &found), 0);
    EXPECT_EQ(found, block);
    Restart();
    EXPECT_EQ(relais->GetVar()[0], 1);
    EXPECT_EQ(relais->GetVar()[11], 1);
    // The block still tells what the last cycle before the restart requested, but it is not taken
    // over as a request of the new run.
    EXPECT_EQ(relais->GetRelay(0), 0);  // requests start empty
}

// The warning relay follows the fill level, while the message and the event entry come only once.
// A byte in the persistent block remembers that they were shown, so a restart does not repeat
// them.
TEST_F(RelayTest, MemoryWarningOnceForTheLifeOfTheBlock) {
    relais->SetMemoryWarningRelay(4);
    relais->SetMemoryWarningLevel(80);
    sd.usedPercent = 79;
    internal.usedPercent = 100;  // only the SD card counts
    Cycle({});
    EXPECT_EQ(cards.relay[4], 0);
    EXPECT_TRUE(posts.Messages().empty());

    sd.usedPercent = 85;
    Cycle({{4, 0}});  // a later user cannot release it: the warning is asked for before the update
    EXPECT_EQ(cards.relay[4], 1);
    ASSERT_EQ(posts.Messages().size(), 1u);
    EXPECT_EQ(Narrow(posts.Messages()[0]->text), "85% media full");
    EXPECT_EQ(posts.Messages()[0]->msgClass, 3u);
    EXPECT_EQ(posts.Messages()[0]->confirm, 0);
    EXPECT_EQ(posts.Messages()[0]->limit, -1);
    ASSERT_EQ(posts.Entries().size(), 1u);
    EXPECT_EQ(posts.Entries()[0]->eventClass, 7u);
    EXPECT_EQ(Narrow(posts.Entries()[0]->text), "85% media full");
    EXPECT_EQ(relais->GetVar()[CRelais::kVarWarningShown], 1);

    Cycle({});
    // Below the level the relay is released, but the shown byte stays set. The later rise to 90
    // therefore posts nothing, neither before nor after a restart.
    sd.usedPercent = 10;
    Cycle({});
    EXPECT_EQ(cards.relay[4], 0);
    sd.usedPercent = 90;
    Restart();
    relais->SetMemoryWarningLevel(80);
    Cycle({});
    EXPECT_EQ(posts.Messages().size(), 1u);  // shown once, also across a restart
}

// Only fill levels from the set level up to 100 count. A level of 0 turns the warning off, while
// -1 and 101 are no valid fill levels.
TEST_F(RelayTest, MemoryWarningNeedsAMountedMediumAndALevel) {
    relais->SetMemoryWarningRelay(3);
    sd.usedPercent = 100;
    Cycle({});  // level 0: off
    EXPECT_EQ(cards.relay[3], 0);
    relais->SetMemoryWarningLevel(50);
    sd.usedPercent = -1;  // not mounted
    Cycle({});
    EXPECT_EQ(cards.relay[3], 0);
    sd.usedPercent = 101;
    Cycle({});
    EXPECT_EQ(cards.relay[3], 0);
    EXPECT_TRUE(posts.Messages().empty());
    relais->SetMemoryWarningRelay(12);  // no such relay: the warning still shows
    // The level itself already triggers: 50 percent used at level 50.
    sd.usedPercent = 50;
    Cycle({});
    for (int r = 0; r < 12; ++r) EXPECT_EQ(cards.relay[r], 0);
    EXPECT_EQ(posts.Messages().size(), 1u);
}

TEST_F(RelayTest, WarningTextInTheEventTextLanguage) {
    format.logLanguage = vt::params::kGerman;
    relais->SetMemoryWarningLevel(1);
    sd.usedPercent = 7;
    Cycle({});
    ASSERT_EQ(posts.Messages().size(), 1u);
    EXPECT_EQ(Narrow(posts.Messages()[0]->text), "7% Medium voll");
}

// The fake relays start at -1, so -1 here means never switched. The request itself is still
// recorded.
TEST_F(RelayTest, WithoutCardsNothingIsSwitched) {
    relais->ClearLinks();
    Cycle({{0, 1}});
    EXPECT_EQ(cards.relay[0], -1);
    EXPECT_EQ(relais->GetRelay(0), 1);
}

}  // namespace
