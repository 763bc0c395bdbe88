// The setup commands against doubles of the setup, the configuration data,
// the options, the user management and the internal medium.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/core/COptions.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/ServiceCodes.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/FactorySetup.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "platform/SettingsFile.hpp"
#include "support/FakeCommSysMgr.hpp"
#include "support/FakeFileSystem.hpp"
#include "support/FakeMainSysMgr.hpp"
#include "support/FakeOptions.hpp"
#include "support/FakeSetup.hpp"
#include "support/FakeUserManagement.hpp"
#include "tests/firmware/comm/ImageConfigData.hpp"

namespace {

namespace fs = std::filesystem;

// A folder of its own under the temporary folder, removed at the end.
struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "setupcmd-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path); }
};

class SetupCommands : public ::testing::Test {
protected:
    void SetUp() override {
        interpreter.SetInterfaceIndex(0);
        interpreter.SetSettingsFolder(folder.path.string() + "/");
        interpreter.StoreItsIMainSysMgr(&main);
        interpreter.StoreItsICommSysMgr(&comm);
        interpreter.AddItsISetup(&setup);
        interpreter.StoreItsIOptions(&options);
        interpreter.StoreItsIConfigData(&config);
        interpreter.AddItsIFileSystem(&internal);
        comm.SetPVar(block->data());
        main.setupBlock = block->data();
        setup.values["A_CHNAME;0"] = "Boiler";
    }
    std::string Ask(const std::string& request) {
        char answer[AnswerWriter::kBufferSize];
        const std::uint16_t n = interpreter.Dispatch(request.data(), request.size(), answer, sizeof answer);
        return std::string(answer, n);
    }
    void Protect(const char* stamp) {
        interpreter.StoreItsIUserManagement(&users);
        users.active = true;
        users.administratorExists = true;
        users.loginStamp = stamp;
    }
    std::string Identity() const { return options.descriptionLine; }
    void WriteCodes(const char* service1, const char* service2) {
        std::ofstream ini(folder.path / "VarentideM.ini");
        ini << "[Socket]\nPort=8000\n[Codes]\nService1=" << service1 << "\nService2=" << service2 << "\n";
    }

    TempFolder folder;
    vt::params::ModuleFormat format;
    CCmdInterpreter interpreter{&format};
    FakeMainSysMgr main;
    FakeCommSysMgr comm;
    FakeSetup setup;
    FakeOptions options;
    FakeUserManagement users;
    ImageConfigData config;
    FakeFileSystem internal;
    std::unique_ptr<std::array<std::uint8_t, 56576>> block = std::make_unique<std::array<std::uint8_t, 56576>>();
};

TEST_F(SetupCommands, WritesNeedAnAcceptedEditSession) {
    EXPECT_EQ(Ask("WA_CHNAME;0;Tank"), "E");
    setup.remoteEditAnswer = "D";
    EXPECT_EQ(Ask("CO0"), "D");
    EXPECT_EQ(Ask("WA_CHNAME;0;Tank"), "E");
    EXPECT_EQ(setup.values["A_CHNAME;0"], "Boiler");
    EXPECT_EQ(setup.calls.Count("Set(A_CHNAME;0;Tank)"), 0u);

    setup.remoteEditAnswer = "0";
    EXPECT_EQ(Ask("CO1"), "0");
    EXPECT_EQ(setup.calls.Count("BeginRemoteEdit(0,1)"), 1u);
    EXPECT_EQ(Ask("WA_CHNAME;0;Tank;2"), "0");  // the value keeps its ";"
    EXPECT_EQ(setup.values["A_CHNAME;0"], "Tank;2");
    EXPECT_EQ(Ask("WA_CHNAME;7;Tank"), "3");
    setup.writeStatus = 'B';
    EXPECT_EQ(Ask("WLANGUAGE;0;99"), "B");
    EXPECT_EQ(Ask("WA_CHNAME;0"), "E");

    EXPECT_EQ(Ask("CC"), "0");
    EXPECT_EQ(setup.calls.Count("ApplySetup"), 1u);
    EXPECT_EQ(Ask("WA_CHNAME;0;Tank"), "E");  // the session is closed
    EXPECT_EQ(Ask("CC"), "9");
    EXPECT_EQ(setup.calls.Count("ApplySetup"), 1u);
}

TEST_F(SetupCommands, ReadsByNameAndRefusesBadFields) {
    const struct {
        const char* request;
        const char* answer;
    } cases[] = {
        {"RA_CHNAME;0", "0Boiler"},
        {"RA_CHNAME;1", "3"},
        {"RA_CHNAME", "9"},
        {"RA_CHNAME;0;1", "9"},
        {"R", "9"},
        {"CO", "9"},
        {"CO0;1", "9"},
        {"COx", "9"},
        {"CO-1", "9"},
        {"CO99999999", "9"},
        {"ALR1", "9"},
        {"ALW", "9"},
        {"ALW0;1", "9"},
        {"ALW-8", "9"},
        {"ALW264", "9"},
        {"ALWx", "9"},
        {"KPR", "9"},
        {"KPR1", "9"},
        {"KPR1;0739;1", "9"},
        {"KPRx;0739", "9"},
        {"DEFAULT", "9"},
        {"DEFAULT0587;1", "9"},
    };
    for (const auto& c : cases) EXPECT_EQ(Ask(c.request), c.answer) << c.request;
    EXPECT_EQ(config.calls.Count("SaveSetup(1)"), 0u);
    EXPECT_EQ(main.ReceivedCount(), 0u);
    EXPECT_EQ(internal.commandFileWrites, 0);

    interpreter.RemoveItsISetup(&setup);
    for (const char* request : {"RA_CHNAME;0", "CO0", "CC"}) EXPECT_EQ(Ask(request), "9") << request;
    EXPECT_EQ(Ask("WA_CHNAME;0;x"), "E");
}

TEST_F(SetupCommands, ProtectedSessionIsAppliedOnlyWithTheLoginStamp) {
    Protect("00DEADBEEF");
    ASSERT_EQ(Ask("CO0"), "0");
    const struct {
        const char* request;
        const char* answer;
    } refused[] = {{"CC", "9"}, {"CC00DEADBEEF;1", "9"}, {"CC00DEADBEEE", "D"}, {"CC00deadbeef", "D"}};
    for (const auto& c : refused) EXPECT_EQ(Ask(c.request), c.answer) << c.request;
    EXPECT_EQ(setup.calls.Count("ApplySetup"), 0u);
    EXPECT_EQ(Ask("CC00DEADBEEF"), "0");
    EXPECT_EQ(setup.calls.Count("ApplySetup"), 1u);

    // Without a stamp (nobody logged in from PC software) no stamp matches.
    users.loginStamp.clear();
    ASSERT_EQ(Ask("CO0"), "0");
    EXPECT_EQ(Ask("CC;"), "9");
    EXPECT_EQ(Ask("CC0"), "D");
}

TEST_F(SetupCommands, IdentityAnswersByReleaseCodeServiceCodesAndEditState) {
    for (const char* request : {"V", "V1", "Vabc", "V0739"}) EXPECT_EQ(Ask(request), "0" + Identity()) << request;

    format.releaseCode = 4711;
    const struct {
        const char* request;
        bool answered;
    } cases[] = {
        {"V", false},     {"V1", false},    {"V4711", true},  {"V04711", true},  {"V739", true},
        {"V00739", true}, {"V0587", true},  {"V0962", false}, {"V66275", false}, {"V-739", false},
        {"Vabc", false},  {"V739x", false}, {"V 739", false}, {"V;739", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Ask(c.request), c.answered ? "0" + Identity() : "9") << c.request;

    Protect("0000000001");
    const char expected[] = {'0', '2', 'R', 'S'};
    for (std::uint16_t state = 0; state < 4; ++state) {
        setup.menuState = state;
        EXPECT_EQ(Ask("Vabc"), expected[state] + Identity()) << state;
    }
    interpreter.RemoveItsISetup(&setup);
    EXPECT_EQ(Ask("V"), "2" + Identity());
    interpreter.StoreItsIOptions(nullptr);
    EXPECT_EQ(Ask("V739"), "9");
}

TEST_F(SetupCommands, ServiceCodesComeFromTheSettings) {
    WriteCodes("1234", "0042");
    const struct {
        const char* request;
        const char* answer;
    } cases[] = {{"DEFAULT0739", "9"}, {"DEFAULT0587", "9"}, {"DEFAULT1234", "0"}, {"DEFAULT42", "0"}};
    internal.commandFileResult = true;
    for (const auto& c : cases) EXPECT_EQ(Ask(c.request), c.answer) << c.request;

    // The shell rewrites the file at its end with keys of its own; the codes stay.
    platform::SettingsFile settings(folder.path / "VarentideM.ini");
    ASSERT_TRUE(settings.WriteInteger("Socket", "Port", 8100));
    ASSERT_TRUE(settings.WriteBool("Socket", "Enabled", true));
    const vt::core::ServiceCodes codes = vt::core::LoadServiceCodes(folder.path);
    EXPECT_EQ(codes.service1, "1234");
    EXPECT_EQ(codes.service2, "0042");
    EXPECT_EQ(codes.highService, "0962");
    EXPECT_EQ(Ask("DEFAULT1234"), "0");

    const vt::core::ServiceCodes defaults = vt::core::LoadServiceCodes(folder.path / "missing");
    EXPECT_EQ(defaults.service1, "0739");
    EXPECT_EQ(defaults.service2, "0587");
    EXPECT_EQ(defaults.highService, "0962");
}

TEST_F(SetupCommands, FactorySetupAndCommandFileNeedAServiceCode) {
    EXPECT_EQ(Ask("KPR1;1234"), "9");
    EXPECT_EQ(Ask("KPR1;66123"), "9");  // 587 only when read as a 16-bit number
    EXPECT_EQ(Ask("KPR1;-739"), "9");
    EXPECT_EQ(config.calls.Count("SaveSetup(1)"), 0u);

    EXPECT_EQ(Ask("KPR1;0739"), "0");
    std::vector<std::uint8_t> expected(block->size());
    {
        const vt::params::SetupLock lock = vt::params::LockSetup();
        std::vector<std::uint8_t> changed(vt::params::SetupModule().changedSize);
        vt::params::ValueRecord factory(
            vt::params::SetupModule(),
            std::span<std::byte>(reinterpret_cast<std::byte*>(expected.data()), vt::params::SetupModule().recordSize),
            changed);
        vt::params::LoadFactorySetup(factory, vt::params::kEnglish, true);
    }
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block->begin()));
    EXPECT_EQ(config.calls.Count("SaveSetup(1)"), 1u);
    ASSERT_NE(main.Last<evSetupChanged>(), nullptr);

    EXPECT_EQ(Ask("DEFAULT66123"), "9");
    EXPECT_EQ(Ask("DEFAULT0587"), "9");  // the medium could not write the file
    internal.commandFileResult = true;
    EXPECT_EQ(Ask("DEFAULT587"), "0");
    EXPECT_EQ(internal.commandFileWrites, 2);
    interpreter.RemoveItsIFileSystem(&internal);
    EXPECT_EQ(Ask("DEFAULT587"), "9");
}

// Saves the setup and notes how many events the main control manager had
// received by then.
class OrderedConfigData : public ImageConfigData {
public:
    FakeMainSysMgr* main = nullptr;
    std::size_t eventsBeforeSave = 99;
    std::uint16_t savedLanguage = 0xFFFF;
    bool SaveSetup(const std::uint8_t* setup, std::uint8_t showProgress) override {
        eventsBeforeSave = main->ReceivedCount();
        std::vector<std::uint8_t> changed(vt::params::SetupModule().changedSize);
        const vt::params::ValueRecord record(
            vt::params::SetupModule(),
            std::span<std::byte>(reinterpret_cast<std::byte*>(const_cast<std::uint8_t*>(setup)),
                                 vt::params::SetupModule().recordSize),
            changed);
        savedLanguage = static_cast<std::uint16_t>(vt::params::ReadValue(record, "LANGUAGE"));
        return FakeConfigData::SaveSetup(setup, showProgress);
    }
};

TEST_F(SetupCommands, LanguageIsStoredSavedAndAppliedByTheRestart) {
    COptions device;
    OrderedConfigData saving;
    saving.main = &main;
    device.StoreItsIMainSysMgr(&main);
    device.StoreItsIConfigData(&saving);
    interpreter.StoreItsIOptions(&device);
    {
        const vt::params::SetupLock lock = vt::params::LockSetup();
        std::vector<std::uint8_t> changed(vt::params::SetupModule().changedSize);
        vt::params::ValueRecord setupRecord(
            vt::params::SetupModule(),
            std::span<std::byte>(reinterpret_cast<std::byte*>(block->data()), vt::params::SetupModule().recordSize),
            changed);
        setupRecord.LoadDefaults();
        vt::params::PresetValue(setupRecord, "LANGUAGE", 0, 8);
        format.SetLanguageFromValue(static_cast<std::uint16_t>(vt::params::ReadValue(setupRecord, "LANGUAGE")));
    }
    EXPECT_EQ(Ask("ALR"), "08");
    EXPECT_EQ(Ask("ALW9"), "9");
    EXPECT_EQ(saving.calls.Count("SaveSetup(0)"), 0u);
    EXPECT_EQ(main.ReceivedCount(), 0u);

    EXPECT_EQ(Ask("ALW0"), "0");
    EXPECT_EQ(saving.calls.Count("SaveSetup(0)"), 1u);
    EXPECT_EQ(saving.eventsBeforeSave, 0u);
    EXPECT_EQ(saving.savedLanguage, 0u);
    ASSERT_NE(main.Last<evSetupChanged>(), nullptr);
    // The restart fills the format block from the applied setup.
    format.SetLanguageFromValue(saving.savedLanguage);
    EXPECT_EQ(Ask("ALR"), "00");
}

// ---- the setup image ---------------------------------------------------------

std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 % 251);
    bytes[3] = ';';
    bytes[4] = 0;
    return bytes;
}

std::string Portion(char status, char seq, const std::vector<std::uint8_t>& bytes, std::size_t from,
                    std::size_t count) {
    return std::string{status, seq} + std::string(bytes.begin() + from, bytes.begin() + from + count);
}

std::string WriteRequest(const char* name, int seq, const std::vector<std::uint8_t>& bytes, std::size_t from,
                         std::size_t count, std::size_t declared) {
    return std::string(name) + std::to_string(seq) + ";" + std::to_string(declared) + ";" +
           std::string(bytes.begin() + from, bytes.begin() + from + count);
}

TEST_F(SetupCommands, ImageIsReadInPortions) {
    config.image = Pattern(450);
    EXPECT_EQ(Ask("SRF"), Portion('1', '0', config.image, 0, 200));
    EXPECT_EQ(Ask("SRN1"), Portion('1', '1', config.image, 200, 200));
    EXPECT_EQ(Ask("SRN1"), Portion('1', '1', config.image, 200, 200));  // repeated
    EXPECT_EQ(Ask("SRN2"), Portion('0', '2', config.image, 400, 50));
    EXPECT_EQ(Ask("SRN2"), Portion('0', '2', config.image, 400, 50));
    EXPECT_EQ(Ask("SRN3"), "9");  // after the end

    config.image = Pattern(2000);
    EXPECT_EQ(Ask("SRF"), Portion('1', '0', config.image, 0, 200));
    EXPECT_EQ(Ask("SRN1;1000"), Portion('1', '1', config.image, 200, 750));
    EXPECT_EQ(Ask("SRN2;100"), Portion('1', '2', config.image, 950, 100));
    for (const char* request : {"SRN", "SRN3;1;2", "SRNx", "SRN3;x", "SRN-3", "SRN3;-1", "SRN99999999"})
        EXPECT_EQ(Ask(request), "9") << request;
    EXPECT_EQ(Ask("SRN3"), Portion('1', '3', config.image, 1050, 200));

    config.image = Pattern(150);  // fits the first portion
    EXPECT_EQ(Ask("SRF"), Portion('0', '0', config.image, 0, 150));
    EXPECT_EQ(Ask("SRN1"), "9");

    config.buildWorks = false;
    EXPECT_EQ(Ask("SRF"), "8");
    EXPECT_EQ(Ask("SRN0"), "9");
    EXPECT_EQ(Ask("SRN1"), "9");
}

TEST_F(SetupCommands, ImageWrittenInPortionsIsLoaded) {
    const std::vector<std::uint8_t> image = Pattern(450);
    EXPECT_EQ(Ask(WriteRequest("SWN", 1, image, 0, 10, 10)), "9");  // no transfer yet
    EXPECT_EQ(Ask(WriteRequest("SWL", 1, image, 0, 10, 10)), "9");

    EXPECT_EQ(Ask(WriteRequest("SWF", 0, image, 0, 200, 200)), "0");
    EXPECT_EQ(setup.calls.Count("ResetPendingChange"), 1u);
    // A portion that declares more than it carries, or a bad field, moves nothing.
    for (const std::string& bad :
         {WriteRequest("SWN", 1, image, 200, 150, 151), WriteRequest("SWN", 1, image, 200, 150, 751),
          std::string("SWN1;x;abc"), std::string("SWN1;-1;abc"), std::string("SWNx;3;abc"), std::string("SWN1;3")})
        EXPECT_EQ(Ask(bad), "9") << bad.substr(0, 12);
    EXPECT_EQ(Ask(WriteRequest("SWN", 1, std::vector<std::uint8_t>(200, 'x'), 0, 200, 200)), "0");
    EXPECT_EQ(Ask(WriteRequest("SWN", 1, image, 200, 200, 200)), "0");  // replaces the last portion
    EXPECT_EQ(Ask(WriteRequest("SWL", 2, image, 400, 50, 50)), "0");
    EXPECT_EQ(config.loaded, image);
    EXPECT_EQ(Ask(WriteRequest("SWL", 2, image, 400, 50, 50)), "0");  // the repeat answers the load
    EXPECT_EQ(config.loads, 1);

    config.loadAccepts = false;
    EXPECT_EQ(Ask(WriteRequest("SWF", 0, image, 0, 200, 200)), "0");
    EXPECT_EQ(Ask(WriteRequest("SWL", 1, image, 200, 250, 250)), "8");
    EXPECT_EQ(Ask(WriteRequest("SWL", 1, image, 200, 250, 250)), "8");
    EXPECT_EQ(config.loads, 2);

    // A refused first portion keeps the transfer that was going on.
    EXPECT_EQ(Ask(WriteRequest("SWF", 0, image, 0, 100, 100)), "0");
    EXPECT_EQ(Ask(WriteRequest("SWF", 5, image, 0, 10, 20)), "9");
    EXPECT_EQ(Ask(WriteRequest("SWL", 1, image, 100, 100, 100)), "8");
    EXPECT_EQ(config.loaded, std::vector<std::uint8_t>(image.begin(), image.begin() + 200));
}

TEST_F(SetupCommands, ImageReadBackLoadsUnchanged) {
    config.image = Pattern(1234);
    std::vector<std::uint8_t> read;
    std::string answer = Ask("SRF");
    for (int seq = 1; !answer.empty() && answer[0] != '9'; ++seq) {
        read.insert(read.end(), answer.begin() + 2, answer.end());
        if (answer[0] == '0') break;
        answer = Ask("SRN" + std::to_string(seq % 10) + ";300");
    }
    ASSERT_EQ(read, config.image);
    ASSERT_EQ(Ask(WriteRequest("SWF", 0, read, 0, 200, 200)), "0");
    std::size_t sent = 200;
    for (int seq = 1; read.size() - sent > 300; ++seq, sent += 300)
        ASSERT_EQ(Ask(WriteRequest("SWN", seq % 10, read, sent, 300, 300)), "0");
    EXPECT_EQ(Ask(WriteRequest("SWL", 9, read, sent, read.size() - sent, read.size() - sent)), "0");
    EXPECT_EQ(config.loaded, config.image);
}

TEST_F(SetupCommands, ImageFillingTheWholeBufferIsRefused) {
    config.buffer.resize(300);
    const std::vector<std::uint8_t> image = Pattern(400);
    ASSERT_EQ(Ask(WriteRequest("SWF", 0, image, 0, 200, 200)), "0");
    EXPECT_EQ(Ask(WriteRequest("SWL", 1, image, 200, 101, 101)), "9");  // more than the room
    EXPECT_EQ(Ask(WriteRequest("SWL", 1, image, 200, 100, 100)), "9");  // no room left
    EXPECT_EQ(config.loads, 0);
    EXPECT_EQ(Ask(WriteRequest("SWN", 2, image, 0, 10, 10)), "9");  // the transfer ended
}

// The load ends the transfer: whatever digit follows, no portion lands in the
// buffer again (a portion repeated after the load once wrote past its end),
// and only the load itself may be repeated.
TEST_F(SetupCommands, NoPortionIsTakenAfterTheLoad) {
    config.buffer.resize(300);
    const std::vector<std::uint8_t> image = Pattern(250);
    const std::vector<std::uint8_t> other(200, 'x');
    for (const bool accepts : {true, false}) {
        config.loadAccepts = accepts;
        const std::string load = accepts ? "0" : "8";
        ASSERT_EQ(Ask(WriteRequest("SWF", 0, image, 0, 200, 200)), "0");
        ASSERT_EQ(Ask(WriteRequest("SWL", 1, image, 200, 50, 50)), load);
        for (const std::string& after :
             {WriteRequest("SWN", 1, other, 0, 200, 200), WriteRequest("SWN", 2, other, 0, 200, 200),
              std::string("SRN1"), std::string("SRN2"), WriteRequest("SWL", 2, other, 0, 200, 200)})
            EXPECT_EQ(Ask(after), "9") << after.substr(0, 8);
        EXPECT_EQ(Ask(WriteRequest("SWL", 1, other, 0, 50, 50)), load) << "the load's repeat";
        EXPECT_EQ(config.loaded, image);
    }
    EXPECT_EQ(config.loads, 2);
    EXPECT_EQ(Ask(WriteRequest("SWF", 0, other, 0, 200, 200)), "0") << "a new transfer";
}

// While the device's setup menu edits the working copy, an image write is
// refused before anything is taken, and its "SWL" loads nothing.
TEST_F(SetupCommands, AnImageWriteWaitsForTheDevicesSetupMenu) {
    const std::vector<std::uint8_t> image = Pattern(450);
    setup.editedOnDevice = true;
    EXPECT_EQ(Ask(WriteRequest("SWF", 0, image, 0, 200, 200)), "9");
    setup.editedOnDevice = false;
    ASSERT_EQ(Ask(WriteRequest("SWF", 0, image, 0, 200, 200)), "0");
    setup.editedOnDevice = true;
    EXPECT_EQ(Ask(WriteRequest("SWN", 1, image, 200, 200, 200)), "9");
    EXPECT_EQ(Ask(WriteRequest("SWL", 1, image, 200, 250, 250)), "9");
    EXPECT_EQ(config.loads, 0);
    EXPECT_EQ(setup.calls.Count("ResetPendingChange"), 1u);
    // Closed again, the transfer goes on where it stood.
    setup.editedOnDevice = false;
    EXPECT_EQ(Ask(WriteRequest("SWN", 1, image, 200, 200, 200)), "0");
    EXPECT_EQ(Ask(WriteRequest("SWL", 2, image, 400, 50, 50)), "0");
    EXPECT_EQ(config.loaded, image);
}

// A new write ends the repeat of its client's load, whether its "SWF" is
// taken or refused: a refused write's "SWL" with the load's digit is no
// repeat, loads nothing and answers "9".
TEST_F(SetupCommands, ANewWriteEndsTheRepeatOfTheLoadEvenWhenRefused) {
    const std::vector<std::uint8_t> image = Pattern(450);
    const struct {
        const char* name;
        bool menuOpen;
        std::string first;
    } refusals[] = {
        {"the device's setup menu is open", true, WriteRequest("SWF", 0, image, 0, 200, 200)},
        {"the portion carries less than it declares", false, WriteRequest("SWF", 0, image, 0, 200, 201)},
    };
    for (const auto& refused : refusals) {
        SCOPED_TRACE(refused.name);
        ASSERT_EQ(Ask(WriteRequest("SWF", 0, image, 0, 200, 200)), "0");
        ASSERT_EQ(Ask(WriteRequest("SWN", 1, image, 200, 200, 200)), "0");
        ASSERT_EQ(Ask(WriteRequest("SWL", 2, image, 400, 50, 50)), "0");
        const int loads = config.loads;
        setup.editedOnDevice = refused.menuOpen;
        EXPECT_EQ(Ask(refused.first), "9");
        EXPECT_EQ(Ask(WriteRequest("SWN", 1, image, 200, 200, 200)), "9");
        EXPECT_EQ(Ask(WriteRequest("SWL", 2, image, 400, 50, 50)), "9") << "no repeat of the earlier load";
        setup.editedOnDevice = false;
        EXPECT_EQ(Ask(WriteRequest("SWL", 2, image, 400, 50, 50)), "9");
        EXPECT_EQ(config.loads, loads);
    }
}

// --- several clients of the one interpreter (socket connections, console) ---

// The tick that the hold limit counts: moved by the tests.
std::uint32_t gTick = 0;
std::uint32_t TestTick() { return gTick; }

class TwoClients : public SetupCommands {
protected:
    void SetUp() override {
        SetupCommands::SetUp();
        gTick = 5000;
        interpreter.SetTickSource(&TestTick);
        interpreter.StoreItsIUserManagement(&users);
    }
    std::string AskAs(CCmdInterpreter::ClientId client, const std::string& request) {
        char answer[AnswerWriter::kBufferSize];
        const std::uint16_t n = interpreter.Dispatch(client, request.data(), request.size(), answer, sizeof answer);
        return std::string(answer, n);
    }
    // The image as `reader` reads it in portions of 300 bytes; `between`
    // runs after each portion.
    std::vector<std::uint8_t> ReadImage(CCmdInterpreter::ClientId reader, const std::function<void()>& between) {
        std::vector<std::uint8_t> read;
        std::string answer = AskAs(reader, "SRF");
        for (int seq = 1; answer.size() >= 2 && answer[0] != '9'; ++seq) {
            read.insert(read.end(), answer.begin() + 2, answer.end());
            if (answer[0] == '0') break;
            between();
            answer = AskAs(reader, "SRN" + std::to_string(seq % 10) + ";300");
        }
        return read;
    }
    static constexpr CCmdInterpreter::ClientId kA = 1, kB = 2;
    static constexpr CCmdInterpreter::ClientId kConsole = CCmdInterpreter::kLocalClient;
};

// Whatever another client sends meanwhile, a transfer reads the image it
// reads alone: the other's transfer commands answer "9" and move nothing.
TEST_F(TwoClients, ATransferIsTheClientsThatStartedIt) {
    config.image = Pattern(5000);
    const std::vector<std::string> others = {"SRF",
                                             "SRN1;300",
                                             "SRN2",
                                             WriteRequest("SWF", 0, config.image, 0, 10, 10),
                                             WriteRequest("SWN", 1, config.image, 0, 10, 10),
                                             WriteRequest("SWL", 2, config.image, 0, 10, 10)};
    for (const CCmdInterpreter::ClientId other : {kB, kConsole}) {
        std::size_t next = 0;
        const std::vector<std::uint8_t> read = ReadImage(kA, [&] {
            const std::string& request = others[next++ % others.size()];
            EXPECT_EQ(AskAs(other, request), "9") << other << ": " << request.substr(0, 8);
        });
        EXPECT_EQ(read, config.image) << other;
        EXPECT_GT(next, others.size());
    }
    EXPECT_EQ(config.loads, 0);
    EXPECT_EQ(setup.calls.Count("ResetPendingChange"), 0u);
    // Ended: another client may start one, and the last portion is no longer
    // the first client's to repeat.
    EXPECT_EQ(AskAs(kB, "SRF").substr(0, 2), "10");
    EXPECT_EQ(AskAs(kA, "SRN6;300"), "9");
    EXPECT_EQ(AskAs(kA, WriteRequest("SWF", 0, config.image, 0, 200, 200)), "9") << "B's transfer runs";
    interpreter.ClientClosed(kB);
    // A transfer being written is its writer's as well.
    ASSERT_EQ(AskAs(kA, WriteRequest("SWF", 0, config.image, 0, 200, 200)), "0");
    EXPECT_EQ(AskAs(kB, WriteRequest("SWN", 1, config.image, 0, 200, 200)), "9");
    EXPECT_EQ(AskAs(kB, WriteRequest("SWF", 0, config.image, 0, 200, 200)), "9");
    EXPECT_EQ(AskAs(kB, "SRF"), "9");
    ASSERT_EQ(AskAs(kA, WriteRequest("SWN", 1, config.image, 200, 200, 200)), "0");
    EXPECT_EQ(AskAs(kB, WriteRequest("SWL", 2, config.image, 400, 100, 100)), "9");
    ASSERT_EQ(AskAs(kA, WriteRequest("SWL", 2, config.image, 400, 100, 100)), "0");
    EXPECT_EQ(config.loaded, std::vector<std::uint8_t>(config.image.begin(), config.image.begin() + 500));
    EXPECT_EQ(AskAs(kB, WriteRequest("SWL", 2, config.image, 400, 100, 100)), "9") << "not B's load to repeat";
    EXPECT_EQ(config.loads, 1);
}

// The load of a written image ends the transfer, whatever it answered: the
// other clients start theirs at once, while the writer may repeat its "SWL"
// until one of them does.
TEST_F(TwoClients, ALoadedImageEndsTheTransferForTheOthers) {
    config.image = Pattern(700);
    const std::vector<std::uint8_t> image = Pattern(500);
    const auto write = [&](CCmdInterpreter::ClientId client) {
        EXPECT_EQ(AskAs(client, WriteRequest("SWF", 0, image, 0, 200, 200)), "0");
        EXPECT_EQ(AskAs(client, WriteRequest("SWN", 1, image, 200, 200, 200)), "0");
        return AskAs(client, WriteRequest("SWL", 2, image, 400, 100, 100));
    };
    const std::string lastPortion = WriteRequest("SWL", 2, image, 400, 100, 100);
    for (const bool accepts : {true, false}) {
        config.loadAccepts = accepts;
        const std::string loaded = accepts ? "0" : "8";
        const int loads = config.loads;
        ASSERT_EQ(write(kA), loaded);
        EXPECT_EQ(AskAs(kA, lastPortion), loaded) << "the repeat answers the load";
        EXPECT_EQ(AskAs(kB, lastPortion), "9") << "not B's load to repeat";
        EXPECT_EQ(AskAs(kB, "SRF").substr(0, 2), "10") << "A's transfer ended with its load";
        EXPECT_EQ(AskAs(kA, lastPortion), "9") << "B's transfer runs";
        EXPECT_EQ(AskAs(kB, "SRN1;300").substr(0, 2), "11");
        // B reads to the end; then A writes and B writes right after A's load.
        ReadImage(kB, [] {});
        ASSERT_EQ(write(kA), loaded);
        EXPECT_EQ(write(kB), loaded);
        EXPECT_EQ(ReadImage(kConsole, [] {}), config.image);
        EXPECT_EQ(config.loads, loads + 3) << "no repeat loads again";
    }
}

// A setup image loads into the setup's working copy, where a remote edit
// collects its writes: it never lands in another client's edit, and another
// client's edit waits for a write that is under way. One client's own
// "CO", image write and "CC" go together.
TEST_F(TwoClients, AnImageWriteAndAnotherClientsEditExcludeEachOther) {
    config.image = Pattern(900);
    const std::vector<std::uint8_t>& image = config.image;
    const std::string first = WriteRequest("SWF", 0, image, 0, 300, 300);
    const std::string middle = WriteRequest("SWN", 1, image, 300, 300, 300);
    const std::string last = WriteRequest("SWL", 2, image, 600, 300, 300);

    // B's edit first: A reads the image, but its write is refused before
    // anything moves; B's write is what "CC" applies.
    ASSERT_EQ(AskAs(kB, "CO0"), "0");
    ASSERT_EQ(AskAs(kB, "WA_CHNAME;0;Pump"), "0");
    EXPECT_EQ(ReadImage(kA, [] {}), image);
    for (const std::string& request : {first, middle, last}) EXPECT_EQ(AskAs(kA, request), "9") << request.substr(0, 3);
    EXPECT_EQ(config.loads, 0);
    EXPECT_EQ(setup.calls.Count("ResetPendingChange"), 0u);
    EXPECT_EQ(AskAs(kB, "RA_CHNAME;0"), "0Pump");
    EXPECT_EQ(AskAs(kB, "CC"), "0");
    EXPECT_EQ(setup.calls.Count("ApplySetup"), 1u);
    EXPECT_EQ(setup.values["A_CHNAME;0"], "Pump");

    // A's write first: B's and the console's edit requests answer "D" until
    // A's "SWL" has loaded the image.
    const auto editRefused = [&](const char* when) {
        for (const CCmdInterpreter::ClientId other : {kB, kConsole})
            for (const char* request : {"CO0", "CO1", "WA_CHNAME;0;Other", "CC"})
                EXPECT_EQ(AskAs(other, request), "D") << when << ", " << other << ": " << request;
    };
    ASSERT_EQ(AskAs(kA, first), "0");
    editRefused("after SWF");
    ASSERT_EQ(AskAs(kA, middle), "0");
    editRefused("after SWN");
    ASSERT_EQ(AskAs(kA, last), "0");
    EXPECT_EQ(config.loaded, image);
    EXPECT_EQ(setup.calls.Count("BeginRemoteEdit(0,0)"), 1u);
    EXPECT_EQ(AskAs(kB, "CO0"), "0");
    EXPECT_EQ(AskAs(kB, "WA_CHNAME;0;Other"), "0");
    EXPECT_EQ(AskAs(kA, last), "0") << "A repeats its load while B edits";
    EXPECT_EQ(config.loads, 1);
    EXPECT_EQ(AskAs(kB, "CC"), "0");

    // An edit that rested for the hold limit when the write began is no
    // longer its client's; the write goes on.
    ASSERT_EQ(AskAs(kB, "CO0"), "0");
    gTick += CCmdInterpreter::kHoldLimitMs;
    ASSERT_EQ(AskAs(kA, first), "0");
    EXPECT_EQ(AskAs(kB, "WA_CHNAME;0;Late"), "D");
    ASSERT_EQ(AskAs(kA, middle), "0");
    ASSERT_EQ(AskAs(kA, last), "0");
    EXPECT_EQ(AskAs(kB, "WA_CHNAME;0;Late"), "E") << "B's edit ended";
    EXPECT_EQ(AskAs(kB, "CC"), "9");
    EXPECT_EQ(setup.values["A_CHNAME;0"], "Other");
    EXPECT_EQ(setup.calls.Count("ApplySetup"), 2u);

    // A write that rested for the hold limit lets another client edit; its
    // portions and its load wait until that edit has ended.
    ASSERT_EQ(AskAs(kA, first), "0");
    gTick += CCmdInterpreter::kHoldLimitMs;
    ASSERT_EQ(AskAs(kB, "CO0"), "0");
    EXPECT_EQ(AskAs(kA, middle), "9");
    EXPECT_EQ(AskAs(kA, last), "9");
    EXPECT_EQ(config.loads, 2);
    EXPECT_EQ(AskAs(kB, "WA_CHNAME;0;Valve"), "0");
    EXPECT_EQ(AskAs(kB, "CC"), "0");
    EXPECT_EQ(AskAs(kA, middle), "0");
    EXPECT_EQ(AskAs(kA, last), "0");
    EXPECT_EQ(config.loads, 3);

    // One client's own edit takes its own image.
    ASSERT_EQ(AskAs(kA, "CO0"), "0");
    EXPECT_EQ(AskAs(kA, "WA_CHNAME;0;Own"), "0");
    EXPECT_EQ(AskAs(kA, first), "0");
    EXPECT_EQ(AskAs(kA, middle), "0");
    EXPECT_EQ(AskAs(kA, last), "0");
    EXPECT_EQ(AskAs(kA, "CC"), "0");
    EXPECT_EQ(config.loads, 4);
    EXPECT_EQ(setup.calls.Count("ApplySetup"), 4u);
}

// The edit session is its opener's: another client's "CO", "W", "CC" and
// "SL" answer "D" and reach neither the setup nor user management.
TEST_F(TwoClients, TheEditSessionIsTheClientsThatOpenedIt) {
    ASSERT_EQ(AskAs(kA, "CO0"), "0");
    for (const CCmdInterpreter::ClientId other : {kB, kConsole})
        for (const char* request : {"CO0", "CO1", "WA_CHNAME;0;Other", "CC", "SLV", "SLIadm;pw", "SLPW11"})
            EXPECT_EQ(AskAs(other, request), "D") << other << ": " << request;
    EXPECT_EQ(AskAs(kB, "SL"), "9") << "no sub-command";
    EXPECT_EQ(setup.calls.Count("BeginRemoteEdit(0,0)"), 1u);
    EXPECT_EQ(setup.calls.Count("BeginRemoteEdit(0,1)"), 0u);
    EXPECT_EQ(users.calls.Count("RemoteLogin"), 0u);
    EXPECT_EQ(users.calls.Count("RemoteBeginUpload"), 0u);
    EXPECT_EQ(AskAs(kB, "RA_CHNAME;0"), "0Boiler") << "reading by name is no part of the session";
    EXPECT_EQ(AskAs(kA, "WA_CHNAME;0;Tank"), "0");
    EXPECT_EQ(AskAs(kA, "SLV"), "0");
    EXPECT_EQ(setup.values["A_CHNAME;0"], "Tank");
    EXPECT_EQ(AskAs(kA, "CC"), "0");
    EXPECT_EQ(setup.calls.Count("ApplySetup"), 1u);
    // Closed: free for the others.
    EXPECT_EQ(AskAs(kB, "SLV"), "0");
    EXPECT_EQ(AskAs(kB, "WA_CHNAME;0;Pump"), "E");
    EXPECT_EQ(AskAs(kB, "CO0"), "0");
    EXPECT_EQ(AskAs(kA, "WA_CHNAME;0;Tank"), "D");
    EXPECT_EQ(AskAs(kB, "CC"), "0");
    EXPECT_EQ(AskAs(kConsole, "CO0"), "0");
    EXPECT_EQ(AskAs(kA, "CO0"), "D");
}

// What a client leaves alone for the hold limit another may take (until
// then its own client goes on with it, a write 70 s after "CO0" included);
// what a client whose connection closed held is free at once.
TEST_F(TwoClients, HoldsEndAfterTheLimitOrWithTheirClient) {
    config.image = Pattern(5000);
    ASSERT_EQ(AskAs(kA, "CO0"), "0");
    ASSERT_EQ(AskAs(kA, "SRF").substr(0, 2), "10");
    gTick += CCmdInterpreter::kHoldLimitMs - 1;
    EXPECT_EQ(AskAs(kB, "CO0"), "D");
    EXPECT_EQ(AskAs(kB, "SRF"), "9");
    gTick += 10'000;  // 70 s alone: still the first client's
    EXPECT_EQ(AskAs(kA, "WA_CHNAME;0;Tank"), "0");
    EXPECT_EQ(AskAs(kA, "SRN1;300").substr(0, 2), "11");
    EXPECT_EQ(AskAs(kB, "CO0"), "D") << "the write started the time again";
    gTick += CCmdInterpreter::kHoldLimitMs;
    setup.remoteEditAnswer = "D";  // a refused "CO" leaves the resting session as it was
    EXPECT_EQ(AskAs(kB, "CO0"), "D");
    EXPECT_EQ(AskAs(kA, "WA_CHNAME;0;Tank"), "0");
    gTick += CCmdInterpreter::kHoldLimitMs;
    setup.remoteEditAnswer = "0";
    EXPECT_EQ(AskAs(kB, "CO0"), "0");
    EXPECT_EQ(AskAs(kB, "SRF").substr(0, 2), "10");
    EXPECT_EQ(AskAs(kA, "WA_CHNAME;0;Late"), "D");
    EXPECT_EQ(AskAs(kA, "CC"), "D");
    EXPECT_EQ(AskAs(kA, "SRN2;300"), "9");
    EXPECT_EQ(setup.values["A_CHNAME;0"], "Tank");

    interpreter.ClientClosed(kB);
    EXPECT_EQ(AskAs(kA, "CO0"), "0");
    EXPECT_EQ(AskAs(kA, "SRF").substr(0, 2), "10");
    EXPECT_EQ(AskAs(kA, "SRN1;300").substr(0, 2), "11");
    interpreter.ClientClosed(kB);  // nothing of B's left
    EXPECT_EQ(AskAs(kA, "SRN2;300").substr(0, 2), "12");
    interpreter.ClientClosed(kA);
    EXPECT_EQ(AskAs(kA, "WA_CHNAME;0;Tank"), "E");
    EXPECT_EQ(AskAs(kConsole, "SRN3;300"), "9");
    EXPECT_EQ(AskAs(kConsole, "SRF").substr(0, 2), "10");
    interpreter.ClientClosed(kConsole);  // the console never goes away
    EXPECT_EQ(AskAs(kConsole, "SRN1;300").substr(0, 2), "11");
}

}  // namespace
