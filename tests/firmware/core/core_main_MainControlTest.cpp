// The main control manager with recording fakes of every part: construction,
// persistent block, firmware identity, autorepair and the start-up sequence.

#include "firmware/core/MainControlFixture.hpp"

namespace {

// ---- First start and the boot log --------------------------------------------------------

TEST_F(MainControlTest, FirstStartWritesTheBootLogInOrder) {
    // The tests call Run() with no manager, again after Destroy(), and also on top of an explicit
    // Construct(). In each case the start has completed when it returns true, so logs and records
    // can be read without a further wait.
    ASSERT_TRUE(Run());
    // Each line begins with a running number of four hexadecimal digits, so 0009 is followed by
    // 000A. The five lines from the construction carry ---- where the later ones carry the time.
    // Storage starts in two steps, one before graphic and communication and one after them.
    const std::vector<std::string> expected = {
        "0000;----;cMainControlSysMgr created",
        "0001;----;cGraphicSysMgr created",
        "0002;----;cStorageSysMgr created",
        "0003;----;cCommSysMgr created",
        "0004;----;cMeasurementSysMgr created",
        "0005;2025.01.21 12:00:00;Starting cStorageSysMgr (Step 1)",
        "0006;2025.01.21 12:00:00;Starting cGraphicSysMgr",
        "0007;2025.01.21 12:00:00;Starting cCommSysMgr",
        "0008;2025.01.21 12:00:00;Starting cStorageSysMgr (Step 2)",
        "0009;2025.01.21 12:00:00;Starting cMeasurementSysMgr",
        "000A;2025.01.21 12:00:00;Waiting for cMeasurement",
        "000B;2025.01.21 12:00:00;System started",
    };
    EXPECT_EQ(Lines(manager->GetBootLog()), expected);
    // A new block has start mode 0, the same value a run without an orderly close leaves behind.
    // The very first start is therefore reported as a restart and the clock gets PowerOn(0).
    EXPECT_EQ(Entries(), (std::vector<Entry>{{"System restart", 6, ""}}));
    EXPECT_EQ(messages.ReceivedCount(), 0u);
    EXPECT_EQ(manager->GetActiveLeaf(), CMainControlSysMgr::kIdle);
    EXPECT_EQ(startDelays.load(), 1);
    EXPECT_EQ(parts.clock->calls.Calls(), (std::vector<std::string>{"SetDateTimeNow", "PowerOn(0)"}));
    EXPECT_EQ(parts.calls.Count("ReportCardFaults"), 1u);
    EXPECT_EQ(parts.calls.Count("HandOverProgressDialog"), 1u);

    // What the managers were sent, in order.
    EXPECT_EQ(
        parts.graphic->ReceivedIds(),
        (std::vector<std::int16_t>{evGraphicStart::kId, evGraphicStartUpNextStep::kId, evGraphicStartUpNextStep::kId,
                                   evGraphicStartUpNextStep::kId, evSystemStarted::kId}));
    EXPECT_EQ(parts.storage->ReceivedIds(),
              (std::vector<std::int16_t>{evStorageInit2::kId, evStartMediaRecognition::kId, evStorageStart::kId}));
    EXPECT_EQ(parts.comm->ReceivedIds(), (std::vector<std::int16_t>{evCommStart::kId, evMeasurementRunning::kId}));
    EXPECT_EQ(parts.measurement->ReceivedIds(), (std::vector<std::int16_t>{evMeasurementStart::kId}));
    // Settings and setup record of every manager.
    EXPECT_EQ(parts.graphic->cyclePeriod, 1000);
    EXPECT_EQ(parts.storage->cyclePeriod, 500);
    EXPECT_EQ(parts.measurement->secondSetting, 20);
    EXPECT_EQ(parts.comm->GetPVar(), manager->GetSetupData());
    EXPECT_EQ(manager->GetItsIGraphicSysMgr(), parts.graphic);
    EXPECT_EQ(parts.storage->GetItsIMainSysMgr(), manager);
    EXPECT_EQ(manager->GetItsIConfigData(), &parts.configData);
}

// A construction that fails at the memory image leaves no registration that
// would point at the object that never came to be.
TEST_F(MainControlTest, AFailedConstructionLeavesNoRegistration) {
    // 400 bytes cannot hold the image, so the constructor throws. The two calls at the end have no
    // result to compare: the test passes if they find nothing registered and return.
    std::vector<std::uint8_t> tooSmall(400, 0);
    EXPECT_THROW(TaggedNewObject<TestManager>("test", 0, 0, &parts, ImageOf(tooSmall)), std::invalid_argument);
    EXPECT_EQ(GetRegisteredFlags(), 0u);
    EXPECT_EQ(GetStartCounter(), 0);
    FireNotification();  // would call the manager that is gone
    SetShutdownPending();
}

// Other tests read and change this block by byte offset, so they depend on this layout: flag word
// at 0, start counter at 8, identity at 9, version at 17, format request at 32, start mode at 40.
// Moving a field also changes how a block kept from an earlier run is read.
TEST_F(MainControlTest, TheBlockIsPinnedByteByByte) {
    Construct();
    const std::vector<std::uint8_t> header = {0x44, 0x49, 0x4C, 0x43, 0x00, 0x00, 0x31, 0x00, 0x44, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + kBlockHeader, bytes.begin() + kBlockData), header);
    // The manager works in the image itself and not in a copy. That is why tests can prepare the
    // next start by writing to the block between Destroy() and the next construction.
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(manager->GetBlock()), Block());
    EXPECT_EQ(Block()[8], 1);  // counted, not yet started
    EXPECT_EQ(GetStartCounter(), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(Block() + 9), "QTX003A");
    EXPECT_STREQ(reinterpret_cast<const char*>(Block() + 17), "00.01.06_BETA");
    EXPECT_FALSE(manager->IsFirmwareUpdated() || manager->IsForeignFirmware());

    ASSERT_TRUE(Run());
    EXPECT_EQ(Block()[8], 0);  // the start completed
    Block()[44] = 0;           // debug mode off
    Destroy();                 // orderly close: FireNotification
    // The manager is gone here, so the fields are copied out of the raw bytes instead of being
    // read through GetBlock().
    std::uint32_t flags = 0, mode = 0;
    std::memcpy(&flags, Block() + 0, 4);
    std::memcpy(&mode, Block() + 40, 4);
    EXPECT_EQ(flags, 0x80000001u);  // ended through FireNotification, Shutdown ran
    EXPECT_EQ(mode, 1u);
    EXPECT_EQ(shutdownDelays.load(), 1);
}

// ---- Two runs ---------------------------------------------------------------------------

struct SecondRunCase {
    const char* name;
    // Signed and wider than the 32-bit field, so that -1 cannot be mistaken for a mode that is
    // stored in the block.
    std::int64_t preparedMode;  // -1: what the orderly close left
    std::vector<std::string> clockCalls;
    std::vector<Entry> entries;
    std::size_t messages;
};

class SecondRunTest : public MainControlTest, public ::testing::WithParamInterface<SecondRunCase> {};

// The first run and its orderly close leave a valid block with start mode 1. Overwriting the mode
// then stands for another way of ending, and the second run has to derive its clock call, event
// entries and messages from that number alone.
TEST_P(SecondRunTest, ReportsHowThePreviousRunEnded) {
    const SecondRunCase& c = GetParam();
    ASSERT_TRUE(Run());
    Destroy();
    if (c.preparedMode >= 0) {
        const auto mode = static_cast<std::uint32_t>(c.preparedMode);
        std::memcpy(Block() + 40, &mode, 4);
    }
    events.ClearReceived();
    ASSERT_TRUE(Run());
    // The whole list is compared, so a case without a PowerOn call also proves that none was made.
    std::vector<std::string> setting = {"SetDateTimeNow"};
    setting.insert(setting.end(), c.clockCalls.begin(), c.clockCalls.end());
    EXPECT_EQ(parts.clock->calls.Calls(), setting);
    EXPECT_EQ(Entries(), c.entries);
    EXPECT_EQ(messages.ReceivedCount(), c.messages);
    // The mode must be back at 0 once the start is through. If this run then ends without an
    // orderly close, the next one finds 0 and reports a restart instead of repeating the old
    // reason.
    std::uint32_t mode = 99;
    std::memcpy(&mode, Block() + 40, 4);
    EXPECT_EQ(mode, 0u);  // consumed at start step 4
}

// Only mode 1 counts as a power-off, with PowerOn(1) and no entry. Modes 0 and 2 and the unknown
// 99 all give PowerOn(0) and a restart entry. Mode 3 puts the deleted memory in front of that
// entry, and mode 4 replaces it, leaves out PowerOn and adds a display message.
INSTANTIATE_TEST_SUITE_P(
    StartModes, SecondRunTest,
    ::testing::Values(
        SecondRunCase{"Orderly", -1, {"PowerOn(1)"}, {}, 0},
        SecondRunCase{"Crashed", 0, {"PowerOn(0)"}, {{"System restart", 6, ""}}, 0},
        SecondRunCase{"Updated", 2, {"PowerOn(0)"}, {{"System restart", 6, ""}}, 0},
        SecondRunCase{
            "MemoryDeleted", 3, {"PowerOn(0)"}, {{"int. memory deleted", 6, ""}, {"System restart", 6, ""}}, 0},
        SecondRunCase{"Defragmented", 4, {}, {{"SRAM has been defragmented", 6, ""}}, 1},
        SecondRunCase{"UnknownMode", 99, {"PowerOn(0)"}, {{"System restart", 6, ""}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainControlTest, ModeFourShowsTheDefragmentationMessage) {
    ASSERT_TRUE(Run());
    Destroy();
    const std::uint32_t mode = 4;
    std::memcpy(Block() + 40, &mode, 4);
    ASSERT_TRUE(Run());
    // The parameterized test only counts messages; here the content of the one for mode 4 is
    // checked, including its class and how long it is shown.
    const auto* message = messages.Last<evAddDisplayMsg>();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(Narrow(message->msg.text), "SRAM has been defragmented");
    EXPECT_EQ(message->msg.msgClass, 3u);
    EXPECT_EQ(message->msg.seconds, 10u);
}

// ---- Firmware identity ------------------------------------------------------------------

struct IdentityCase {
    const char* identity;
    const char* version;
    bool updated;
    bool foreign;
};

class IdentityTest : public MainControlTest, public ::testing::WithParamInterface<IdentityCase> {};

// The first construction and its close produce a valid block, so the second one differs from an
// ordinary start only in the identity. After the comparison the manager stores its own identity
// and version in every case, so a difference is noticed once and not again at the next start.
TEST_P(IdentityTest, ComparesAndReplacesTheStoredIdentity) {
    const IdentityCase& c = GetParam();
    Construct();
    Destroy();
    // 23 bytes from offset 9 reach up to offset 31, which covers identity and version and spares
    // the format request at 32. The zeros also end the strings, since the copies below leave out
    // the terminator.
    std::memset(Block() + 9, 0, 23);
    std::memcpy(Block() + 9, c.identity, std::strlen(c.identity));
    std::memcpy(Block() + 17, c.version, std::strlen(c.version));
    Construct();
    EXPECT_EQ(manager->IsFirmwareUpdated() != 0, c.updated);
    EXPECT_EQ(manager->IsForeignFirmware() != 0, c.foreign);
    EXPECT_STREQ(reinterpret_cast<const char*>(Block() + 9), "QTX003A");
    EXPECT_STREQ(reinterpret_cast<const char*>(Block() + 17), "00.01.06_BETA");
}

// A different first letter makes the firmware foreign and not updated; the other differences in
// identity or version count as an update. An empty version, with or without an identity, gives
// neither, so a block without a stored version reports nothing.
INSTANTIATE_TEST_SUITE_P(Identities, IdentityTest,
                         ::testing::Values(IdentityCase{"QTX003A", "00.01.06_BETA", false, false},
                                           IdentityCase{"", "", false, false},
                                           IdentityCase{"QTX003B", "00.01.06_BETA", true, false},
                                           IdentityCase{"QTX004A", "00.01.06_BETA", true, false},
                                           IdentityCase{"RTX003A", "00.01.06_BETA", false, true},
                                           IdentityCase{"QTX003A", "00.01.06_BETB", true, false},
                                           IdentityCase{"QTX003A", "00.01.06", true, false},
                                           IdentityCase{"QTX003A", "", false, false}));

TEST_F(MainControlTest, AnUpdateIsReportedWithTheTimeItWasNoticed) {
    Construct();
    Destroy();
    Block()[22] = '7';  // "00.01.07_BETA"
    // Times are counted in days, so 0.25 is six hours. The shift shows that the entry carries the
    // clock's time at this start and not the one from the earlier construction.
    parts.clockNow = kWallClock + 0.25;
    events.ClearReceived();
    ASSERT_TRUE(Run());
    EXPECT_EQ(Entries(), (std::vector<Entry>{{"Firmware update: QTX003A 00.01.06_BETA", 5, ""}}));
    EXPECT_EQ(manager->GetUpdateTime(), kWallClock + 0.25);
    const auto* update = dynamic_cast<const evAddEvent*>(events.Received(0));
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->entry.time, static_cast<std::uint64_t>(DateTimeToSeconds(kWallClock + 0.25)));
}

// ---- Autorepair -------------------------------------------------------------------------

struct AutorepairCase {
    // The value before the construction counts the new start: a stored 9 is 10 by the time the
    // level is chosen.
    std::uint8_t stored;
    std::vector<Entry> entries;
    // Whether the repair also saves the setup, which it does for the two flash error levels.
    bool saved;
    std::string bootText;
};

class AutorepairTest : public MainControlTest, public ::testing::WithParamInterface<AutorepairCase> {};

// The start counter rises with each construction and returns to 0 when a start completes, so a
// high value means that many starts in a row got stuck. The repair is reported during the start,
// and the counter is cleared at its end like after any other start.
TEST_P(AutorepairTest, ReportsTheLevelTheCounterShows) {
    const AutorepairCase& c = GetParam();
    Construct();
    Destroy();
    Block()[8] = c.stored;
    events.ClearReceived();
    ASSERT_TRUE(Run());
    EXPECT_EQ(Entries(), c.entries);  // the orderly close before gives no "System restart"
    EXPECT_EQ(parts.configData.calls.Count("SaveSetup(0)"), c.saved ? 1u : 0u);
    const auto boot = BootTexts();
    ASSERT_GE(boot.size(), 2u);
    // The repair line stands directly before "System started". An empty text means that the case
    // expects no such line, and then the position is not checked.
    if (!c.bootText.empty()) {
        EXPECT_EQ(boot[boot.size() - 2], c.bootText);
    }
    EXPECT_EQ(boot.back(), "System started");
    EXPECT_EQ(manager->GetBlock()->startCounter, 0);
}

// A stored 8 is the last value without a repair. From 9 to 13 each further failed start moves on
// by one level, and 14 leads to the format in the next test.
INSTANTIATE_TEST_SUITE_P(
    Counters, AutorepairTest,
    ::testing::Values(
        AutorepairCase{8, {}, false, ""},
        AutorepairCase{9, {{"int. memory deleted (1) ", 5, ""}}, false, "Autorepair: rs_DataMemoryDeleted"},
        AutorepairCase{10, {{"Setup flash error (1) ", 5, "F302"}}, true, "Autorepair: rs_DeleteSetupFlash"},
        AutorepairCase{11, {{"Setup flash error (2) ", 5, "F302"}}, true, "Autorepair: rs_DeleteSetupSRAM"},
        AutorepairCase{12, {{"int. memory deleted (2) ", 5, ""}}, false, "Autorepair: rs_DeleteSRAMStorage"},
        AutorepairCase{13, {{"int. memory deleted (3) ", 5, ""}}, false, "Autorepair: rs_DeleteSRAMStorageSysMgr"}));

TEST_F(MainControlTest, TheFifteenthStartFormatsTheMemoryAndReportsNothing) {
    Construct();
    BootLogWrite("left from before");
    Destroy();
    Block()[8] = 14;
    // Closing the first manager may have counted a delay already, so the counter is cleared to
    // make the one below belong to the second construction.
    shutdownDelays = 0;
    Construct();
    EXPECT_EQ(manager->GetBlock()->startCounter, 0);
    // This reads through the registration and not through the manager. It would show the old 15 if
    // the registration still pointed at the block from before the format.
    EXPECT_EQ(GetStartCounter(), 0);      // read from the new block
    EXPECT_EQ(shutdownDelays.load(), 1);  // the format's shutdown, during the construction
    EXPECT_STREQ(manager->GetBlock()->identity, "QTX003A");
    events.ClearReceived();
    ASSERT_TRUE(Run());
    EXPECT_EQ(Entries(), (std::vector<Entry>{{"System restart", 6, ""}}));  // the new block has start mode 0
    // The log begins again with the construction line, so the text written before the format is
    // gone together with the old block.
    const auto boot = BootTexts();
    EXPECT_EQ(boot.front(), "cMainControlSysMgr created");
    EXPECT_EQ(std::count(boot.begin(), boot.end(), "left from before"), 0);
}

TEST_F(MainControlTest, AFormatRequestFormatsTheMemoryBeforeAnyOwner) {
    Construct();
    BootLogWrite("left from before");
    Destroy();
    Block()[32] = 1;
    ASSERT_TRUE(Run());
    EXPECT_EQ(manager->IsSRAMCleared(), 1);
    EXPECT_EQ(manager->GetBlock()->formatRequest, 0);
    EXPECT_EQ(manager->GetBlock()->startCounter, 0);
    // The last argument is 1 for each manager here and 0 in an ordinary construction. It tells the
    // parts that their memory was cleared, so they must not expect old contents.
    for (const char* created :
         {"NewGraphicSysMgr(3,1)", "NewStorageSysMgr(1)", "NewCommSysMgr(1)", "NewMeasurementSysMgr(1)"})
        EXPECT_EQ(parts.calls.Count(created), 1u) << created;
    const auto boot = BootTexts();
    EXPECT_EQ(std::count(boot.begin(), boot.end(), "left from before"), 0);
}

// ---- Chart ------------------------------------------------------------------------------

TEST_F(MainControlTest, ReadyEventsInTheWrongStateAreDropped) {
    // Keeps the graphic fake from answering, which holds the chart in its first waiting state
    // until AnswerNow().
    parts.quietGraphic = true;
    Construct();
    ASSERT_TRUE(manager->StartBehaviour());
    ASSERT_TRUE(WaitFor([this] { return manager->GetActiveLeaf() == CMainControlSysMgr::kStartingGraphic; }));
    for (RtEvent* stray : std::initializer_list<RtEvent*>{new evStorageReadyForInit2, new evCommReadyForStart,
                                                          new evMeasurementRunning, new evStorageReadyForStart})
        ASSERT_TRUE(manager->GenerateDefaultEvent(stray));
    parts.graphic->AnswerNow();  // queued behind the strays
    ASSERT_TRUE(WaitFor([this] { return manager->IsStarted(); }));
    const auto boot = BootTexts();
    // If a stray had been accepted, a step would be missing or appear twice. A count of one for
    // each shows that the chart waited for the right answer every time.
    for (const char* step : {"Starting cStorageSysMgr (Step 1)", "Starting cCommSysMgr",
                             "Starting cStorageSysMgr (Step 2)", "System started"})
        EXPECT_EQ(std::count(boot.begin(), boot.end(), step), 1) << step;
    EXPECT_EQ(parts.comm->calls.Count("StartBehaviour"), 1u);
}

TEST_F(MainControlTest, AManagerThatNeverAnswersLeavesTheStartWaiting) {
    parts.silentMeasurement = true;
    Construct();
    ASSERT_TRUE(manager->StartBehaviour());
    ASSERT_TRUE(WaitFor([this] { return manager->GetActiveLeaf() == CMainControlSysMgr::kStartingMeasurement; }));
    EXPECT_FALSE(manager->IsStarted());
    // Only a completed start clears the counter. Neither waiting nor the orderly close below does
    // so, and the autorepair levels rest on that.
    EXPECT_EQ(manager->GetBlock()->startCounter, 1);  // stays raised for the next construction
    Destroy();
    EXPECT_EQ(Block()[8], 1);
}

TEST_F(MainControlTest, AFailedRestartRunsTheWholeStartAgainWithTheSameParts) {
    ASSERT_TRUE(Run());
    ASSERT_TRUE(manager->GenerateDefaultEvent(new evForceRestartFailure));
    // "System started" is already the last line before the failure, so the size has to be checked
    // too: 12 lines from the first start and 7 from the second, which has no "created" lines, make
    // 19.
    ASSERT_TRUE(WaitFor([this] { return BootTexts().back() == "System started" && BootTexts().size() == 19; }));
    EXPECT_TRUE(manager->IsStarted());
    EXPECT_EQ(Texts(Lines(manager->GetErrorLog())), (std::vector<std::string>{"Restart error"}));
    // One creation each, although the start ran twice: the second start uses the existing objects,
    // and only StartBehaviour and InitRelations are called again.
    for (const char* created :
         {"NewClock", "NewGraphicSysMgr(3,0)", "NewStorageSysMgr(0)", "NewCommSysMgr(0)", "NewMeasurementSysMgr(0)"})
        EXPECT_EQ(parts.calls.Count(created), 1u) << created;
    // Every manager was started twice and answered twice.
    EXPECT_EQ(parts.storage->calls.Count("StartBehaviour"), 2u);
    EXPECT_EQ(parts.graphic->calls.Count("StartBehaviour"), 2u);
    EXPECT_EQ(parts.comm->calls.Count("StartBehaviour"), 2u);
    EXPECT_EQ(parts.measurement->calls.Count("StartBehaviour"), 2u);
    EXPECT_EQ(parts.measurement->calls.Count("Shutdown"), 1u);
    EXPECT_EQ(parts.graphic->calls.Count("InitRelations"), 2u);
    const auto boot = BootTexts();
    EXPECT_EQ(std::count(boot.begin(), boot.end(), "Starting cStorageSysMgr (Step 1)"), 2);
    EXPECT_EQ(std::count(boot.begin(), boot.end(), "cGraphicSysMgr created"), 1);
    EXPECT_EQ(shutdownDelays.load(), 1);
}

// Both the notification and the destructor can end a run. Whichever comes second has to find the
// work done, or the parts would be shut down twice.
TEST_F(MainControlTest, DestroyingAfterTheNotificationShutsDownOnce) {
    ASSERT_TRUE(Run());
    FireNotification();
    EXPECT_EQ(shutdownDelays.load(), 1);
    EXPECT_EQ(parts.storage->calls.Count("Shutdown"), 1u);
    Destroy();
    EXPECT_EQ(shutdownDelays.load(), 1);
}

// Code without a pointer to the manager reaches the logs through these slots. They must be emptied
// when the manager goes, or a later write would reach freed memory.
TEST_F(MainControlTest, TheLogsFillTheRegistrationSlotsWhileTheyLive) {
    Construct();
    EXPECT_EQ(GetRegisteredBootLog(), manager->GetBootLog());
    EXPECT_EQ(GetRegisteredErrorLog(), manager->GetErrorLog());
    Destroy();
    EXPECT_EQ(GetRegisteredBootLog(), nullptr);
    EXPECT_EQ(GetRegisteredErrorLog(), nullptr);
    EXPECT_EQ(GetStartCounter(), 0);  // no register points into the freed memory
}

}  // namespace
