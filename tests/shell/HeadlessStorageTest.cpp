// A headless run with the real main control manager, measurement and
// storage: the start steps of the storage manager, the files of a first
// start, the measured data in "Internal/rec_data/", and a setup change that
// stops and restarts the managers and starts a data file of the next
// configuration. The communication manager is a fake that asks for the
// setup change. Framework time runs fast: a test thread ticks the
// framework's timer every millisecond.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "firmware/core/Events.hpp"
#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/WorkingFolder.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "firmware/parameters/ValueRecord.hpp"
#include "firmware/standins/StandInParts.hpp"
#include "framework/osport.hpp"
#include "framework/rtframework.hpp"
#include "shell/HeadlessRunner.hpp"
#include "support/FakeCommSysMgr.hpp"
#include "tests/shell/FastTimer.hpp"

namespace {

using shelltest::FastTicker;

// Sets a setup value of a record of the setup module's size.
void SetValue(std::uint8_t* setup, const char* name, std::uint16_t instance, std::uint32_t value) {
    const vt::params::ModuleDesc& module = vt::params::SetupModule();
    std::vector<std::uint8_t> changed(module.changedSize);
    vt::params::ValueRecord record(module, std::span<std::byte>(reinterpret_cast<std::byte*>(setup), module.recordSize),
                                   changed);
    record.Preset(*module.FindByName(name), instance, value);
}

// Once the measurement runs the first time, changes the analysis setting in
// the applied setup (part of the storage configuration) and reports the
// setup change, as the menus do.
class SetupChangingComm : public FakeCommSysMgr {
protected:
    void OnReceived(const RtEvent& event) override {
        FakeCommSysMgr::OnReceived(event);
        if (!event.IsTypeOf(evMeasurementRunning::kId) || changed.exchange(true)) return;
        IMainSysMgr* main = GetItsIMainSysMgr();
        {
            auto lock = vt::params::LockSetup();
            SetValue(main->GetSetupBlock(), "ANALYSE1", 0, 3);
        }
        auto* change = new evSetupChanged();
        if (!static_cast<RtReactive*>(main)->GenerateDefaultEvent(change)) delete change;
    }
    std::atomic<bool> changed{false};
};

// Group 1 records analog input 1 ten times a second.
class StorageParts : public standins::StandInParts {
public:
    StorageParts() {
        SetSetupEdit([](std::uint8_t* setup) {
            SetValue(setup, "A_SIGNAL", 0, 1);
            SetValue(setup, "A_SIGRNG", 0, 1);
            SetValue(setup, "GRPBLUE", 0, 1);
            SetValue(setup, "GRP_S1MD", 0, 1);
            SetValue(setup, "GRP_STD", 0, 1);
        });
    }
    ICommSysMgr* NewCommSysMgr(std::uint8_t, std::uint8_t) override { return new SetupChangingComm; }
};

std::string Slurp(std::FILE* file) {
    std::rewind(file);
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) text += buffer;
    return text;
}

// The framework comes up once per process: this program runs one headless run.
TEST(HeadlessStorage, AFirstStartRecordsAndASetupChangeStartsTheNextConfiguration) {
    const auto dir = std::filesystem::temp_directory_path() / ("vt-headless-storage-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    FindWorkingDirectory();  // the flash image too lives in the run's folder

    FastTicker ticker(shelltest::Factory());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    StorageParts parts;
    const int result = shell::RunHeadless(400, parts, out, err);
    ticker.Stop();
    const std::string lines = Slurp(out);
    std::fclose(out);
    std::fclose(err);

    EXPECT_EQ(result, 0) << lines;
    EXPECT_FALSE(parts.MadeOwnRealTimeClock()) << "the storage manager supplies the real-time clock";
    const std::size_t step1 = lines.find("Starting cStorageSysMgr (Step 1)");
    const std::size_t step2 = lines.find("Starting cStorageSysMgr (Step 2)");
    const std::size_t started = lines.find("System started");
    ASSERT_NE(step1, std::string::npos) << lines;
    ASSERT_NE(step2, std::string::npos) << lines;
    ASSERT_NE(started, std::string::npos) << lines;
    EXPECT_LT(step1, step2);
    EXPECT_LT(step2, started);

    EXPECT_EQ(std::filesystem::file_size(dir / "Internal" / "configdata.dat"), 53496u);
    EXPECT_EQ(std::filesystem::file_size(dir / "Internal" / "userdata.dat"), 9716u);
    // The data files of configurations 0 and 1, each holding blocks behind
    // its snapshot.
    std::vector<std::string> dataFiles;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "Internal" / "rec_data")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("rec_data ", 0) == 0) dataFiles.push_back(name);
    }
    std::sort(dataFiles.begin(), dataFiles.end());
    ASSERT_EQ(dataFiles.size(), 2u) << lines;
    EXPECT_NE(dataFiles[0].find(" 0000 "), std::string::npos) << dataFiles[0];
    EXPECT_NE(dataFiles[1].find(" 0001 "), std::string::npos) << dataFiles[1];
    for (const std::string& name : dataFiles)
        EXPECT_GT(std::filesystem::file_size(dir / "Internal" / "rec_data" / name), 11364u) << name;

    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
}

}  // namespace
