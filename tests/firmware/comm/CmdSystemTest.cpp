// Diagnostics and system actions over the service interpreter: the device
// time, debug mode and the supervisor's figures, the link speed hint, the
// snapshot and the power-down request.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/core/CBootLog.hpp"
#include "firmware/core/CErrorLog.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/ISupervisor.hpp"
#include "firmware/core/I_SPI.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeCommSysMgr.hpp"
#include "support/FakeGraphicSysMgr.hpp"
#include "support/FakeMainSysMgr.hpp"
#include "support/RecordingSupervisor.hpp"
#include "support/SRAMImage.hpp"
#include "tests/firmware/comm/InterpreterCases.hpp"

namespace {

using commtest::Case;

// Builds the clock's value in days: the date gives the whole part and the time of day the
// fraction, so 06:00 adds 0.25.
double At(std::uint16_t y, std::uint16_t mo, std::uint16_t d, std::uint16_t h, std::uint16_t mi, std::uint16_t s) {
    double day = 0.0;
    double fraction = 0.0;
    TryEncodeDateDays(y, mo, d, day);
    TryEncodeTimeDays(h, mi, s, 0, fraction);
    return day + fraction;
}

// The real-time clock device with a fixed date and time.
class FixedRtc : public I_SPI {
public:
    // Answers a moment that differs from the test clock in every field, so mixing up the two
    // clocks shows in the answer.
    std::uint16_t GetDateTime(std::uint16_t date[3], std::uint16_t time[3]) override {
        const std::uint16_t d[3] = {2025, 12, 31};
        const std::uint16_t t[3] = {23, 59, 58};
        std::copy(d, d + 3, date);
        std::copy(t, t + 3, time);
        return 0;
    }
    bool StartClock() override { return true; }
    std::uint16_t SetDateTime(const std::uint16_t[3], const std::uint16_t[3]) override { return 0; }
};

class SystemTest : public ::testing::Test {
protected:
    // The real-time clock device and the graphic manager are left out on purpose; the tests that
    // need them first check the answer without them.
    void SetUp() override {
        interpreter.itsIClock.Store(&clock);
        interpreter.itsIMainSysMgr.Store(&main);
        interpreter.itsICommSysMgr.Store(&comm);
        clock.now = At(2026, 3, 4, 5, 6, 7);
    }
    std::string Ask(const std::string& request) { return commtest::Ask(interpreter, request); }
    void Expect(const std::vector<Case>& cases) { commtest::ExpectAnswers(interpreter, cases); }

    FakeClock clock;
    FakeMainSysMgr main;
    FakeCommSysMgr comm;
    CCmdInterpreter interpreter{nullptr};
};

TEST_F(SystemTest, ReadsAndSetsTheDeviceTime) {
    // The answer is a 0 followed by year, month, day, hour, minute and second in fourteen digits.
    // ATR itself takes no parameter.
    Expect({{"ATR", "020260304050607"}, {"ATR1", "9"}});
    Expect({{"ATW20241231235958", "0"}, {"ATR", "020241231235958"}});
    // Read after the valid setting, so the loop proves that a refused request leaves the clock at
    // exactly this value.
    const double kept = clock.now.load();
    for (const char* refused : {
             "ATW20241301000000",   // month 13
             "ATW20250230120000",   // 30 February
             "ATW00000101000000",   // year 0000
             "ATW19991231246000",   // hour 24
             "ATW2024123123595",    // 13 digits
             "ATW202412312359590",  // 15 digits
             "ATW2024123123595x",
             "ATW-0241231235958",
             "ATW",
         }) {
        EXPECT_EQ(Ask(refused), "1") << refused;
        EXPECT_EQ(clock.now.load(), kept) << refused;
    }
}

TEST_F(SystemTest, TimeCheckShowsBothClocks) {
    EXPECT_EQ(Ask("TIMECHECK"), "9");  // no real-time clock device
    FixedRtc rtc;
    interpreter.itsI_SPI.Store(&rtc);
    // Without a number both clocks are shown, the device time first. With a number the command
    // hands that number to the clock and answers 0 alone.
    Expect({
        {"TIMECHECK", "004.03.2026 05:06:07; 31.12.2025 23:59:58"},
        {"TIMECHECK5", "0"},
        {"TIMECHECKx", "9"},
        {"TIMECHECK-1", "9"},
        {"TIMECHECK1;2", "9"},
    });
    EXPECT_EQ(clock.calls.Count("SetTimeCheck(5)"), 1u);
    // Text read as the number 0 would leave this call behind, so the count shows that refused
    // input never got as far as the clock.
    EXPECT_EQ(clock.calls.Count("SetTimeCheck(0)"), 0u);
}

// The current device time decides, not the time in the request, which is the same harmless January
// noon in each row. On this last Sunday of March the hour from 2 to 3 is closed together with a
// minute on both sides: 1:58 and 3:02 pass, 1:59 and 3:01 do not.
TEST_F(SystemTest, NoTimeIsSetAroundTheChangeoverHour) {
    const struct {
        std::uint16_t hour, minute;
        const char* answer;
    } cases[] = {
        {1, 58, "0"}, {1, 59, "1"}, {2, 30, "1"}, {3, 1, "1"}, {3, 2, "0"},
    };
    for (const auto& c : cases) {
        // Set again for each row, because an accepted request moves the clock to the first of
        // January.
        clock.now = At(2026, 3, 29, c.hour, c.minute, 0);
        EXPECT_EQ(Ask("ATW20260101120000"), c.answer) << c.hour << ":" << c.minute;
    }
}

TEST_F(SystemTest, FixedAnswers) {
    // POOLINFO wants two or three numbers. With these pool 0 answers 2 and pool 3 answers 7, while
    // any other number of parameters tried here, or a letter, gives 9. ARAM ignores what follows
    // it.
    Expect({
        {"ARAM", "01"},
        {"ARAMx", "01"},
        {"SC", "9"},
        {"SCI", "9"},
        {"SCR1", "9"},
        {"POOLINFO0;1", "2"},
        {"POOLINFO0;1;2", "2"},
        {"POOLINFO3;1", "7"},
        {"POOLINFO0", "9"},
        {"POOLINFO", "9"},
        {"POOLINFO0;1;2;3", "9"},
        {"POOLINFOx;1", "9"},
        {"SPEED", "01"},
    });
}

// The answer is 00 when three things hold together: link type 2, interface type 1 and at least
// 19200 bit/s. The other rows each miss one of them.
TEST_F(SystemTest, SpeedHintOnlyForTheSlowSerialBus) {
    const struct {
        std::uint32_t link, type, baud;
        const char* answer;
    } cases[] = {
        {1, 1, 115200, "01"},  // Ethernet
        {2, 1, 19200, "00"},   // RS485 at 19200 bit/s or more
        {2, 1, 9600, "01"},
        {2, 0, 115200, "01"},  // RS232
    };
    for (const auto& c : cases) {
        interpreter.SetLinkType(c.link);
        TSerialLinkSettings settings;
        settings.interfaceType = c.type;
        settings.baudRate = c.baud;
        interpreter.SetSerialSettings(settings);
        EXPECT_EQ(Ask("SPEED"), c.answer) << c.link << " " << c.type << " " << c.baud;
    }
}

TEST_F(SystemTest, DebugModeAndTheSupervisorsFigures) {
    // No supervisor has been published at this point, so there are no figures to answer from.
    EXPECT_EQ(Ask("TASKTIMEC"), "9");  // outside debug mode
    // 65536 is one more than 16 bits can hold; cut to them it would turn into 0 and pass as a
    // valid mode. The refused requests must not send an event either.
    Expect({{"KLOG", "3"}, {"KLOG1;2", "3"}, {"KLOGx", "3"}, {"KLOG65536", "3"}});
    EXPECT_EQ(main.ReceivedCount(), 0u);
    EXPECT_EQ(Ask("KLOG1"), "0");
    const auto* request = main.Last<evSupervisor>();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->debugMode, 1);

    RecordingSupervisor supervisor;
    // The supervisor is reached through a global pointer, not through a link of the interpreter.
    // It knows a single task here, so index 0 is valid and index 1 answers 3.
    PublishSupervisor(&supervisor);
    Expect({
        {"TASKTIMEC", "01"},
        {"TASKTIMEN;0", "0" + std::string(supervisor.GetTaskName(0))},
        {"TASKTIMEN", "3"},
        {"TASKTIMEN;1", "3"},
        {"TASKTIMER;1", "3"},
        {"TASKTIMEI;1", "3"},
        {"TASKTIMEI", "0"},
        {"TASKTIMEI;0", "0"},
        {"TASKTIMEX", "3"},
        {"TASKTIME", "3"},
        {"TASKTIMEC;0;1", "3"},
    });
    const std::string figures = Ask("TASKTIMER;0");
    EXPECT_TRUE(figures.starts_with("0")) << figures;
    // Two semicolons mean three figures. Their values depend on the supervisor, so the form alone
    // is checked.
    EXPECT_EQ(std::count(figures.begin(), figures.end(), ';'), 2) << figures;
    // The supervisor ends with this test, while the global pointer would live on into the next
    // one.
    PublishSupervisor(nullptr);

    // An interpreter without neighbours has nobody to send the debug mode to and answers 9.
    // Dispatch returns the length of the answer, which the string is built from.
    CCmdInterpreter bare{nullptr};
    char answer[AnswerWriter::kBufferSize];
    EXPECT_EQ(std::string(answer, bare.Dispatch("KLOG1", 5, answer, sizeof answer)), "9");
}

TEST_F(SystemTest, SnapshotAndPowerDown) {
    EXPECT_EQ(Ask("SNAPSHOT"), "9");  // no graphic manager
    FakeGraphicSysMgr graphic;
    interpreter.itsIGraphicSysMgr.Store(&graphic);
    EXPECT_EQ(Ask("SNAPSHOT"), "0");
    // The graphic manager is still called but reports that nothing was written, and the answer
    // turns to 9. The count of two covers this call and the good one before.
    graphic.snapshotWrites = false;
    EXPECT_EQ(Ask("SNAPSHOT"), "9");
    EXPECT_EQ(graphic.calls.Count("SaveSnapshot(0)"), 2u);
    // The graphic manager ends with the test body, before the interpreter of the fixture, so the
    // link is taken back.
    interpreter.itsIGraphicSysMgr.Store(nullptr);

    EXPECT_EQ(Ask("POWERDOWN"), "0");
    // The request goes to the communication manager as a single event; the interpreter does not
    // switch anything off itself.
    EXPECT_EQ(comm.ReceivedIds(), std::vector<std::int16_t>{evPowerDown::kId});
}

TEST_F(SystemTest, ExtrasFlagOfTheGlobalBlock) {
    // The block is global, so a store left over from elsewhere would spoil the first two answers.
    ASSERT_EQ(GetGlobalSRAMVars(), nullptr);
    Expect({{"SHOWEXTRAS", "00"}, {"SHOWEXTRAS1", "9"}});
    std::vector<std::uint8_t> bytes(4096);
    // Creating the store makes the global block available. Before that the flag reads as 0 and
    // cannot be set; afterwards the same request answers 0 and the flag stays as set.
    auto store = std::make_unique<CSRAMMgr>(std::make_unique<SRAMImage>(bytes));
    Expect({
        {"SHOWEXTRAS", "00"},
        {"SHOWEXTRAS1", "0"},
        {"SHOWEXTRAS", "01"},
        {"SHOWEXTRASx", "9"},
        {"SHOWEXTRAS-1", "9"},
        {"SHOWEXTRAS0;1", "9"},
        {"SHOWEXTRAS", "01"},
        {"SHOWEXTRAS0", "0"},
        {"SHOWEXTRAS", "00"},
    });
}

TEST_F(SystemTest, LogsReadLineByLine) {
    // A store of the test's own, so no log of an earlier run shows.
    std::vector<std::uint8_t> bytes(64 * 1024);
    auto store = std::make_unique<CSRAMMgr>(std::make_unique<SRAMImage>(bytes));
    CBootLog boot(store.get());
    CErrorLog errors(store.get());
    main.bootLog = &boot;
    main.errorLog = &errors;
    // For both logs 0 asks for the first line and 1 for the next one. A log without lines answers
    // 2, which differs from the 9 for a number or text that is not accepted.
    Expect({{"BOOTLOG1", "2"},
            {"BOOTLOG0", "2"},
            {"BOOTLOG3", "9"},
            {"BOOTLOG", "9"},
            {"BOOTLOG0;1", "9"},
            {"BOOTLOGx", "9"},
            {"BOOTLOG-1", "9"}});

    boot.Write("only line");
    std::string answer = Ask("BOOTLOG0");
    // A leading 0 says that this is the last line, a 1 that more follow. Only the end of the
    // answer is compared with the text, as the log may put something in front of it.
    EXPECT_TRUE(answer.starts_with("0") && answer.ends_with("only line")) << answer;
    EXPECT_EQ(Ask("BOOTLOG1"), "2");

    // Three lines give the heads 1, 1 and 0 in the order of writing, and asking once more answers
    // 2.
    for (const char* text : {"first", "second", "third"}) errors.Write(text);
    answer = Ask("ERRLOG0");
    EXPECT_TRUE(answer.starts_with("1") && answer.ends_with("first")) << answer;
    answer = Ask("ERRLOG1");
    EXPECT_TRUE(answer.starts_with("1") && answer.ends_with("second")) << answer;
    answer = Ask("ERRLOG1");
    EXPECT_TRUE(answer.starts_with("0") && answer.ends_with("third")) << answer;
    EXPECT_EQ(Ask("ERRLOG1"), "2");
    // The two logs keep their own places.
    EXPECT_TRUE(Ask("BOOTLOG0").ends_with("only line"));

    // ERRLOG2 empties the log: a first line was there just before, and afterwards neither 1 nor 0
    // finds any.
    EXPECT_EQ(Ask("ERRLOG0").substr(0, 1), "1");
    EXPECT_EQ(Ask("ERRLOG2"), "0");
    EXPECT_EQ(Ask("ERRLOG1"), "2");
    EXPECT_EQ(Ask("ERRLOG0"), "2");
    // A log that is not there answers 9, unlike an empty one.
    main.bootLog = nullptr;
    EXPECT_EQ(Ask("BOOTLOG0"), "9");
}

}  // namespace
