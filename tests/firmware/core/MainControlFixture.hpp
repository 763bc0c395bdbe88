/*
 * Runs the main control manager against fakes: TestParts builds the parts it asks for and notes
 * many of the requests in `calls`. MainControlTest owns the memory image, the fakes and the
 * manager; Construct builds the manager, Run starts it and waits for the end of the start-up, and
 * Destroy ends it. The manager works on a thread of its own, so flags a test may switch meanwhile
 * are atomic and tests wait with WaitFor. Since `bytes` outlives the manager, Destroy followed by
 * Run is a restart on the same memory.
 */
#pragma once
// The main control manager with recording fakes of every part, built on a
// memory image of the test's own; framework time stands still unless a test
// ticks the timer manager.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "firmware/core/CMainControlSysMgr.hpp"
#include "firmware/core/COptions.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/ILog.hpp"
#include "firmware/core/IMeasurement.hpp"
#include "firmware/core/ISupervisor.hpp"
#include "firmware/core/IUserManagement.hpp"
#include "firmware/core/MemoryImage.hpp"
#include "firmware/core/NeighbourServices.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeCommSysMgr.hpp"
#include "support/FakeConfigData.hpp"
#include "support/FakeEventList.hpp"
#include "support/FakeGraphicSysMgr.hpp"
#include "support/FakeGuiTexts.hpp"
#include "support/FakeIOCards.hpp"
#include "support/FakeMeasurement.hpp"
#include "support/FakeMeasurementSysMgr.hpp"
#include "support/FakeMessageList.hpp"
#include "support/FakeStorageSysMgr.hpp"
#include "support/FakeUserManagement.hpp"
#include "support/RecordingReceiver.hpp"

inline constexpr std::size_t kMemorySize = 2 * 1024 * 1024;
inline constexpr std::size_t kBlockHeader = 436;  // TVarMainControlSysMgr on a first start
inline constexpr std::size_t kBlockData = kBlockHeader + 12;
// The same instant that TestParts::ReadRealTimeClock delivers as separate numbers; change both
// together, or the fake clock and the hardware time disagree.
inline constexpr double kWallClock = 45678.5;  // 2025.01.21 12:00:00

inline std::atomic<int> startDelays{0};
inline std::atomic<int> shutdownDelays{0};

// Given to the manager as a plain function pointer, which can carry no state, so the counts are
// globals. A value other than kStartStepDelayMs counts as a shutdown delay, and the delay is
// returned unchanged.
inline std::uint32_t CountDelay(std::uint32_t ms) {
    (ms == CMainControlSysMgr::kStartStepDelayMs ? startDelays : shutdownDelays)++;
    return ms;
}

// A fake clock that the posting functions stamp with while it lives.
class RegisteredClock : public FakeClock {
public:
    RegisteredClock() { RegisterClock(this); }
    ~RegisteredClock() override {
        // Another clock may have been registered since; without this check its registration would
        // be withdrawn by the end of an older one.
        if (GetRegisteredClock() == this) RegisterClock(nullptr);
    }
};

// Splits the graphic part's start in two: with `quiet` set, StartBehaviour is recorded but sends
// no ready event, and the test chooses the moment of the answer with AnswerNow.
class QuietGraphic : public FakeGraphicSysMgr {
public:
    std::atomic<bool> quiet{false};
    bool StartBehaviour() override {
        calls.Record("StartBehaviour");
        if (!quiet) AnswerMain<evGraphicReadyForStart>();
        return true;
    }
    void AnswerNow() { AnswerMain<evGraphicReadyForStart>(); }
};

// A supervisor that only counts itself and notes the thread that deleted it.
class FakeSupervisor : public ISupervisor, public RecordingReceiver {
public:
    static inline std::atomic<int> alive{0};
    static inline std::atomic<std::thread::id> deletedOn{};
    FakeSupervisor() { ++alive; }
    ~FakeSupervisor() override {
        // Stored before the count goes down, so a thread that waits for `alive` to fall and then
        // reads `deletedOn` gets the id of this deletion. Both are static and are not reset by
        // SetUp.
        deletedOn.store(std::this_thread::get_id());
        --alive;
    }
    void WriteLog(const char*, const char*, std::uint8_t) override {}
    std::uint64_t GetCycleTime(std::uint16_t) override { return 0; }
    void GetCycleTimeRange(std::uint16_t, std::uint16_t*, std::uint16_t*) override {}
    const char* GetTaskName(std::uint16_t) override { return ""; }
    void ResetCycleTimes(std::uint16_t) override {}
    void StartCycle(std::uint16_t) override {}
    void EndCycle(std::uint16_t) override {}
};

// Builds fakes for every part and keeps what the manager asked of them.
class TestParts : public IMainControlParts {
public:
    CallRecorder calls;
    // One recorder is handed to the graphic, storage, comm and measurement fakes, each with its
    // own `name`, so that a single list can show the order across the parts.
    CallRecorder shutdownOrder;
    std::uint8_t digits[16] = {};
    std::uint16_t applicationCode = 1;
    // Atomic because a test may switch these while the manager's thread reads them. Plain fields
    // such as quietGraphic, silentMeasurement and clockNow are read when the part is built, so set
    // them before the start.
    std::atomic<bool> alarmFlag{false};
    std::atomic<bool> inputActive{false};
    std::atomic<std::uint8_t> activity{0};
    TUserSettings lastUserSettings{};
    TSummerTimeSettings lastSummerTime{};
    FakeMeasurement measurementObject;
    FakeIOCards ioCards;
    FakeUserManagement* users = nullptr;
    FakeConfigData configData;
    bool quietGraphic = false;
    bool silentMeasurement = false;
    double clockNow = kWallClock;
    // Called on the manager's thread in every second tick, once the tick has
    // counted the second (set it before the ticks run).
    std::function<void()> onSecondCounted;

    // The parts of the running manager (owned by it).
    RegisteredClock* clock = nullptr;
    // Filled by the New... call for the part and good only while that manager lives. A restart
    // puts new objects here, so read the pointer again after Run.
    QuietGraphic* graphic = nullptr;
    FakeStorageSysMgr* storage = nullptr;
    FakeCommSysMgr* comm = nullptr;
    FakeMeasurementSysMgr* measurement = nullptr;

    IOptions* NewOptions(const std::uint8_t*, std::uint8_t) override { return new COptions; }
    IUserManagement* NewUserManagement(const std::uint8_t*, std::uint8_t) override {
        users = new FakeUserManagement;
        return users;
    }
    ISupervisor* NewSupervisor() override {
        calls.Record("NewSupervisor");
        return new FakeSupervisor;
    }
    // Without an options object a digit reads as 0 even if it is set, and positions from 16 on
    // give 0 instead of reading past the array.
    std::uint8_t HardwareDigit(IOptions* options, std::uint8_t position) override {
        return options != nullptr && position < 16 ? digits[position] : 0;
    }
    std::uint16_t ApplicationCode(IOptions*) override { return applicationCode; }
    void UpdateCardConfiguration(IOptions*) override { calls.Record("UpdateCardConfiguration"); }
    // Channel 0 and a mode already set are left alone: channel 3 with mode 0 gets 1, channel 3
    // with mode 4 keeps 4.
    void CheckSlotMode(std::uint8_t*, std::uint16_t channel, std::uint16_t* mode) override {
        if (channel != 0 && *mode == 0) *mode = 1;  // an empty mode becomes the instantaneous display
    }
    void LoadIdentity(IOptions*, const char16_t* name) override { calls.Record("LoadIdentity(" + Narrow(name) + ")"); }
    void SetUnitName(IOptions*, const char16_t* name) override { calls.Record("SetUnitName(" + Narrow(name) + ")"); }
    void SetSummerTimeRules(IClock*, const TSummerTimeSettings& settings) override {
        calls.Record("SetSummerTimeRules");
        lastSummerTime = settings;
    }
    void UpdateSummerTimeInstants(IClock*, double) override { calls.Record("UpdateSummerTimeInstants"); }
    void SetKeyboardLed(IKeyboard*, std::uint8_t on) override { calls.Record("Led(" + std::to_string(on) + ")"); }
    void ApplyUserSettings(IUserManagement* u, const TUserSettings& settings) override {
        lastUserSettings = settings;
        // The cast holds because NewUserManagement makes this object; the graphic casts below rely
        // on NewGraphicSysMgr in the same way. A new kind of fake there must keep these base
        // classes.
        if (u != nullptr) static_cast<FakeUserManagement*>(u)->ApplySettings(&settings);
    }
    void RevalidateUsers(IUserManagement* u) override {
        if (u != nullptr) static_cast<FakeUserManagement*>(u)->RevalidateUsers();
    }
    void* GetUserTable(IUserManagement* u) override {
        return u != nullptr ? static_cast<FakeUserManagement*>(u)->GetUserTable() : nullptr;
    }
    void GraphicOnSecond(IGraphicSysMgr* g) override {
        // Runs before AutoLogoutTick and even without a graphic part, so the callback sees the
        // state before this second's logout tick.
        if (onSecondCounted) onSecondCounted();
        if (g != nullptr) static_cast<QuietGraphic*>(g)->AutoLogoutTick();
    }
    std::uint8_t GraphicActivityFlag(IGraphicSysMgr*) override { return activity; }
    void MarkSetupChanged(IGraphicSysMgr* g) override {
        if (g != nullptr) static_cast<QuietGraphic*>(g)->MarkSetupChanged();
    }
    void UpdateDebugMode(IGraphicSysMgr* g) override {
        if (g != nullptr) static_cast<QuietGraphic*>(g)->LinkExtMediumSupervisor();
    }
    void SetDisplayBrightness(IMeasurement*, std::uint8_t percent) override {
        calls.Record("Brightness(" + std::to_string(percent) + ")");
        ioCards.displayOn = percent != 0 ? 1 : 0;  // the cards remember it
    }
    bool AnyMeasurementFlag(IMeasurement*) override { return alarmFlag; }
    bool DigitalInputActive(IMeasurement*, std::uint8_t input) override {
        // One flag answers for all inputs; which input was asked for shows only in the record, as
        // in "Input(3)".
        calls.Record("Input(" + std::to_string(input) + ")");
        return inputActive;
    }
    void SaveCounters(IConfigData*, const std::uint8_t*) override { calls.Record("SaveCounters"); }
    void StartSupervisor(ISupervisor*, IClock*, IStorageSysMgr*) override { calls.Record("StartSupervisor"); }

    IClock* NewClock(const std::uint8_t*, std::uint8_t) override {
        calls.Record("NewClock");
        clock = new RegisteredClock;
        clock->now = clockNow;
        return clock;
    }
    IGraphicSysMgr* NewGraphicSysMgr(std::uint32_t number, std::uint8_t cleared, std::uint8_t) override {
        calls.Record("NewGraphicSysMgr(" + std::to_string(number) + "," + std::to_string(cleared) + ")");
        graphic = new QuietGraphic;
        graphic->quiet = quietGraphic;
        graphic->shutdownOrder = &shutdownOrder;
        graphic->name = "graphic";
        return graphic;
    }
    IStorageSysMgr* NewStorageSysMgr(std::uint8_t cleared, std::uint8_t) override {
        calls.Record("NewStorageSysMgr(" + std::to_string(cleared) + ")");
        storage = new FakeStorageSysMgr;
        // The configuration data belong to TestParts and so survive a restart, unlike the storage
        // fake. SaveSetup below checks that the manager hands back this very object.
        storage->LinkItsIConfigData(&configData);
        storage->shutdownOrder = &shutdownOrder;
        storage->name = "storage";
        return storage;
    }
    ICommSysMgr* NewCommSysMgr(std::uint8_t cleared, std::uint8_t) override {
        calls.Record("NewCommSysMgr(" + std::to_string(cleared) + ")");
        comm = new FakeCommSysMgr;
        comm->shutdownOrder = &shutdownOrder;
        comm->name = "comm";
        return comm;
    }
    IMeasurementSysMgr* NewMeasurementSysMgr(std::uint8_t cleared, std::uint8_t) override {
        calls.Record("NewMeasurementSysMgr(" + std::to_string(cleared) + ")");
        measurement = new FakeMeasurementSysMgr;
        measurement->silent = silentMeasurement;
        measurement->shutdownOrder = &shutdownOrder;
        measurement->name = "measurement";
        measurement->LinkItsIMeasurement(&measurementObject);
        measurement->StoreItsIIOCards(&ioCards);
        return measurement;
    }
    bool ReadRealTimeClock(I_SPI*, std::uint16_t date[3], std::uint16_t time[3]) override {
        calls.Record("ReadRealTimeClock");
        date[0] = 2025, date[1] = 1, date[2] = 21;
        time[0] = 12, time[1] = 0, time[2] = 0;
        return true;
    }
    void StartClock(I_SPI*, IClock*) override { calls.Record("StartClock"); }
    void HandOverProgressDialog(IGraphicSysMgr*, IStorageSysMgr*) override { calls.Record("HandOverProgressDialog"); }
    void SaveSetup(IConfigData* data, const std::uint8_t* setup) override {
        EXPECT_EQ(data, &configData);
        configData.SaveSetup(setup, 0);
    }
    void ReportCardFaults(const MainControlPartSet&) override { calls.Record("ReportCardFaults"); }
};

// Fires the failed-restart path on the manager's thread, as the restart
// chart does when CheckRestartResult fails.
class evForceRestartFailure final : public RtEvent {
public:
    static constexpr std::int16_t kId = 30001;
    evForceRestartFailure() { SetId(kId); }
};

class TestManager : public CMainControlSysMgr {
public:
    using CMainControlSysMgr::CMainControlSysMgr;
    int DispatchEvent(std::int16_t eventId) override {
        // Taken here only once the manager has started; before that the event goes on to the base
        // class. The result is forced to -1 but still judged by CheckRestartResult, so the
        // manager's own check stays part of the path.
        if (eventId == evForceRestartFailure::kId && IsStarted()) {
            restartResult = -1;
            if (!CheckRestartResult()) RestartFromScratch();
            return 1;
        }
        return CMainControlSysMgr::DispatchEvent(eventId);
    }
};

// Polls every millisecond for up to 20 seconds. The condition runs on the caller's thread, so it
// may read only what can be read while the manager's thread works. It is tested before the
// deadline, so one that already holds returns without sleeping.
inline bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline std::vector<std::string> Lines(ILog* log) {
    std::vector<std::string> lines;
    char line[ILog::kLineCapacity];
    std::uint8_t more = 0;
    // If no first line can be read the list stays empty. `more` tells whether another line
    // follows; the buffer is reused, and each push_back copies it into a string of its own.
    if (!log->ReadFirstLine(0, line, &more)) return lines;
    lines.push_back(line);
    while (more != 0 && log->ReadNextLine(0, line, &more)) lines.push_back(line);
    return lines;
}

inline std::vector<std::string> Texts(const std::vector<std::string>& lines) {
    std::vector<std::string> texts;
    // Keeps what follows the last semicolon: "a;b;Start" gives "Start". Without a semicolon rfind
    // returns npos, adding 1 wraps to 0, and the whole line is kept.
    for (const auto& line : lines) texts.push_back(line.substr(line.rfind(';') + 1));
    return texts;
}

struct Entry {
    std::string text;
    std::uint32_t eventClass;
    std::string code;
    bool operator==(const Entry&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Entry& e) {
    return out << "{" << e.text << ", " << e.eventClass << ", " << e.code << "}";
}

// Hands an event to the manager's own queue, as another part would.
template <class Event, class... Args>
void Post(CMainControlSysMgr* manager, Args... args) {
    // A failing ASSERT_TRUE leaves only this function; the calling test runs on with the failure
    // recorded.
    ASSERT_TRUE(manager->GenerateDefaultEvent(new Event(args...)));
}

class MainControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The texts are in place before a manager can ask for them. The counters are globals and
        // would otherwise carry over from the previous test.
        SetGuiTextTable(&texts);
        startDelays = 0;
        shutdownDelays = 0;
    }
    void TearDown() override {
        // The manager goes first, because its thread may still look up texts until the deletion
        // has ended it.
        Destroy();
        SetGuiTextTable(nullptr);
    }

    TestManager* Construct() {
        // Overwrites `manager` without deleting it, so call Destroy first if there is one. The
        // image is passed as the last manager left it, not cleared.
        manager = TaggedNewObject<TestManager>("test", 0, 0, &parts, ImageOf(bytes), &CountDelay);
        return manager;
    }
    // Constructs and starts; true once the start-up completed.
    bool Run() {
        // A test may call Construct itself and adjust the manager before the start; that one is
        // then used. False means that it had not started within WaitFor's 20 seconds.
        if (manager == nullptr) Construct();
        EXPECT_TRUE(manager->StartBehaviour());
        return WaitFor([this] { return manager->IsStarted(); });
    }
    void Destroy() {
        // Deleting null does nothing, so TearDown can call this even if the test has already
        // destroyed its manager.
        delete manager;  // ends the manager's thread first
        manager = nullptr;
    }
    std::vector<Entry> Entries() const {
        std::vector<Entry> entries;
        // Events of other types are skipped by the cast; the remaining entries keep the order in
        // which they arrived.
        for (std::size_t i = 0; i < events.ReceivedCount(); ++i)
            if (const auto* e = dynamic_cast<const evAddEvent*>(events.Received(i)))
                entries.push_back({Narrow(e->entry.text), e->entry.eventClass, Narrow(e->entry.code)});
        return entries;
    }
    std::vector<std::string> BootTexts() { return Texts(Lines(manager->GetBootLog())); }
    // Holds only while the manager's block is the first behind the store's own two, as on an image
    // that was empty at the first start: header at 436, data at 448.
    std::uint8_t* Block() { return &bytes[kBlockData]; }

    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kMemorySize, 0);
    FakeGuiTexts texts;
    FakeEventList events;
    FakeMessageList messages;
    TestParts parts;
    TestManager* manager = nullptr;
};
