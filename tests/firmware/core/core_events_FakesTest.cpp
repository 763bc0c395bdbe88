// The recording fakes of the neighbouring subsystems answer as those
// subsystems do, and the interfaces' generated links work between them.

#include <gtest/gtest.h>

#include "firmware/core/Events.hpp"
#include "firmware/core/ISysMgr.hpp"
#include "firmware/core/Posting.hpp"
#include "support/FakeCommSysMgr.hpp"
#include "support/FakeConfigData.hpp"
#include "support/FakeEventList.hpp"
#include "support/FakeFileSystem.hpp"
#include "support/FakeFrontPanel.hpp"
#include "support/FakeGraphicSysMgr.hpp"
#include "support/FakeGuiTexts.hpp"
#include "support/FakeIOCards.hpp"
#include "support/FakeMainSysMgr.hpp"
#include "support/FakeMemory.hpp"
#include "support/FakeMessageList.hpp"
#include "support/FakeStorageSysMgr.hpp"
#include "support/FakeUserManagement.hpp"

namespace {

// Each manager is linked to the main one first, because its answers are events sent to main. The
// test then compares the whole sequence main has received.
TEST(CoreEventsFakes, ManagersAnswerTheStartAndStopProtocol) {
    FakeMainSysMgr main;
    FakeStorageSysMgr storage;
    FakeGraphicSysMgr graphic;
    FakeCommSysMgr comm;
    storage.LinkItsIMainSysMgr(&main);
    graphic.LinkItsIMainSysMgr(&main);
    comm.LinkItsIMainSysMgr(&main);
    EXPECT_EQ(main.GetItsIStorageSysMgr(), &storage);  // linked both ways
    EXPECT_EQ(main.GetItsIGraphicSysMgr(), &graphic);
    EXPECT_EQ(main.GetItsICommSysMgr(), &comm);

    // Storage starts in two steps: StartBehaviour brings the ready-for-init2 answer, and
    // evStorageInit2 brings ready-for-start. The graphic and communication managers need
    // StartBehaviour only.
    storage.StartBehaviour();
    storage.GenerateDefaultEvent(new evStorageInit2());
    graphic.StartBehaviour();
    comm.StartBehaviour();
    storage.GenerateDefaultEvent(new evStorageStop());
    graphic.GenerateDefaultEvent(new evGraphicStop());
    comm.GenerateDefaultEvent(new evCommStop());
    // Comparing vectors checks the order too: the four start answers, then the three stop answers
    // in the order the stops were sent.
    const std::vector<int16_t> expected = {
        evStorageReadyForInit2::kId, evStorageReadyForStart::kId, evGraphicReadyForStart::kId, evCommReadyForStart::kId,
        evStorageStopped::kId,       evGraphicStopped::kId,       evCommStopped::kId};
    EXPECT_EQ(main.ReceivedIds(), expected);
    // The answer depends on the argument: 1 for 10, but 0 for 2.
    EXPECT_EQ(graphic.ClearDisplayedData(10), 1);
    EXPECT_EQ(graphic.ClearDisplayedData(2), 0);
}

TEST(CoreEventsFakes, SystemManagersStartWithTheDefaultSettings) {
    FakeGraphicSysMgr graphic;
    // Reading through the base reference shows that the defaults belong to ISysMgr.
    ISysMgr& sys = graphic;
    EXPECT_EQ(sys.cyclePeriod, 1000);
    EXPECT_EQ(sys.secondSetting, 10);
    EXPECT_EQ(sys.restartResult, 0);
    EXPECT_EQ(sys.GetPVar(), nullptr);
    int setup = 0;
    // The pointer itself is kept, as the comparison of addresses shows.
    sys.SetPVar(&setup);
    EXPECT_EQ(sys.GetPVar(), &setup);
}

TEST(CoreEventsFakes, DestroyingAManagerClearsTheMainControlManagersLink) {
    FakeMainSysMgr main;
    {
        // The inner block ends storage while main is still alive. Its destruction must reset
        // main's link, or main would keep a pointer to a dead object.
        FakeStorageSysMgr storage;
        // Linking from main's side sets the back link in storage as well.
        main.LinkItsIStorageSysMgr(&storage);
        EXPECT_EQ(storage.GetItsIMainSysMgr(), &main);
    }
    EXPECT_EQ(main.GetItsIStorageSysMgr(), nullptr);
}

TEST(CoreEventsFakes, ReceiversRegisterWhileTheyLive) {
    {
        // No Register call is needed here: the fakes enter their slots when they are built and
        // leave them when the block ends, as the three null checks below show.
        FakeMessageList messages;
        FakeEventList events;
        FakeMemory memory;
        PostDisplayMessage(1.0, 3, 1, 0, u"Hello", -1, 0, u"M304");
        // One event reaches both the event list and the memory, so each of them counts 1.
        PostEvent(1.0, 0, 2, u"Event", nullptr, nullptr, 0, nullptr, 0);
        // Must stop the test on null, since the next line reads through the pointer.
        ASSERT_NE(messages.Last<evAddDisplayMsg>(), nullptr);
        EXPECT_EQ(Narrow(messages.Last<evAddDisplayMsg>()->msg.text), "Hello");
        EXPECT_EQ(events.ReceivedCount(), 1u);
        EXPECT_EQ(memory.ReceivedCount(), 1u);
        EXPECT_EQ(memory.DeleteData(5), 1);
        EXPECT_EQ(memory.DeleteData(6), 0);
    }
    EXPECT_EQ(GetRegisteredMessageList(), nullptr);
    EXPECT_EQ(GetRegisteredEventList(), nullptr);
    EXPECT_EQ(GetRegisteredMemory(), nullptr);
}

TEST(CoreEventsFakes, UserManagementNamesTheDefaultUser) {
    // Lives outside the block, so it still records the event posted after the user management is
    // gone.
    FakeEventList events;
    {
        FakeUserManagement users;
        users.currentUserId = u"op1";
        users.currentUserName = u"Operator";
        TUserSettings settings{1, 0, 0, 0};
        // Makes the current user the default for events, so the next PostEvent, which passes null
        // user texts, carries the name "Operator".
        users.ApplySettings(&settings);
        PostEvent(1.0, 0, 3, u"x", nullptr, nullptr, 0, nullptr, 0);
        EXPECT_EQ(std::string(events.Last<evAddEvent>()->entry.userName), "Operator");
    }
    PostEvent(1.0, 0, 3, u"x", nullptr, nullptr, 0, nullptr, 0);  // the texts are gone with it
    EXPECT_EQ(events.Last<evAddEvent>()->entry.userName[0], 0);
}

TEST(CoreEventsFakes, TextsPanelCardsAndMedia) {
    FakeGuiTexts texts;
    EXPECT_EQ(Narrow(texts.GetGuiText(2, 107)), "System restart");
    EXPECT_EQ(Narrow(texts.GetGuiText(0, 48)), "Leitungsbruch!");
    EXPECT_EQ(Narrow(texts.GetGuiText(1, 48)), "Open circuit!");
    // An unknown first argument and, below, an unknown text number both give an empty text, not a
    // null pointer.
    EXPECT_EQ(Narrow(texts.GetGuiText(5, 48)), "");
    EXPECT_EQ(Narrow(texts.GetGuiText(2, 9999)), "");

    FakeFrontPanel panel;
    EXPECT_EQ(panel.GetAnalogPosition(3), 1000);
    panel.analogPosition[3] = 250;
    // Puts the position that was changed to 250 back to its starting value of 1000.
    panel.StopInputSimulation();
    EXPECT_EQ(panel.GetAnalogPosition(3), 1000);
    std::string file = "QTX003A.rpd";
    // The dialog answers false until a choice is prepared. After PrepareChoice(true, ...) it
    // answers true and replaces the text in file.
    EXPECT_FALSE(panel.ChooseFile("Parameter file (*.rpd)|*.rpd", file));
    panel.PrepareChoice(true, "Internal/setup.rpd");
    EXPECT_TRUE(panel.ChooseFile("Parameter file (*.rpd)|*.rpd", file));
    EXPECT_EQ(file, "Internal/setup.rpd");
    panel.SetRelayLed(40, 1);  // out of range: ignored
    EXPECT_EQ(panel.GetRelayLed(40), 0);

    FakeIOCards cards;
    cards.cardKind[0] = 1;
    // Forty characters are stored, but GetCardText1 hands out only 25.
    cards.text1[0] = std::string(40, 'v');
    char text[64];
    EXPECT_EQ(cards.GetCardKind(0), 1u);
    EXPECT_TRUE(cards.GetCardText1(0, text));
    EXPECT_EQ(std::string(text).size(), 25u);
    // On failure the buffer is still emptied; otherwise it would keep the 25 characters of the
    // call before.
    EXPECT_FALSE(cards.GetCardText2(7, text));
    EXPECT_EQ(text[0], 0);

    FakeFileSystem sd;
    EXPECT_EQ(sd.GetUsedPercent(), -1);
    FakeConfigData config;
    config.SaveCounters(nullptr);
    // A null argument is recorded as "null" in the call text.
    EXPECT_EQ(config.calls.Count("SaveCounters(null)"), 1u);
}

}  // namespace
