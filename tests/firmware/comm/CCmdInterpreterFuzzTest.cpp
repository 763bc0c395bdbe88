// Random requests through Dispatch, with fakes behind the associations and
// the trace switched on, run under the address and undefined-behaviour
// sanitizers: each request lies in a heap block of exactly its size, so a
// read past it stops the test; every answer must be bounded, terminated and
// begin with a status character. The setup commands run against working
// fakes, so their transfers and edit sessions really move.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/ISupervisor.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "support/FakeCommSysMgr.hpp"
#include "support/FakeFileSystem.hpp"
#include "support/FakeGraphicSysMgr.hpp"
#include "support/FakeMainSysMgr.hpp"
#include "support/FakeMeasurement.hpp"
#include "support/FakeOptions.hpp"
#include "support/FakeSetup.hpp"
#include "support/FakeUserManagement.hpp"
#include "support/RecordingSupervisor.hpp"
#include "support/SRAMImage.hpp"
#include "tests/firmware/comm/ImageConfigData.hpp"

namespace {

std::string RandomRequest(std::mt19937& random) {
    static const char kAlphabet[] = "0123456789;;;ABCDEFKLMNOPRSTVWXabc\t\"\xFF";
    std::string request;
    if (random() % 4 != 0) {
        const auto* table = CCmdInterpreter::Table();
        request = table[random() % CCmdInterpreter::kCommandCount].name;
        if (!request.empty() && request.back() == '\t') request.pop_back();
    }
    const std::size_t extra = random() % 8 == 0 ? random() % 5000 : random() % 40;
    for (std::size_t i = 0; i < extra; ++i) {
        request +=
            random() % 50 == 0 ? static_cast<char>(random() % 256) : kAlphabet[random() % (sizeof kAlphabet - 1)];
    }
    return request;
}

TEST(InterpreterFuzz, RandomRequestsGiveBoundedAnswers) {
    FakeMainSysMgr main;
    FakeCommSysMgr comm;
    FakeGraphicSysMgr graphic;
    RecordingSupervisor supervisor;
    FakeSetup setup;
    setup.values["A_CHNAME;0"] = "Boiler";
    FakeOptions options;
    FakeUserManagement users;
    users.loginStamp = "00000000AB";
    ImageConfigData config;
    config.image.assign(1000, ';');
    FakeFileSystem internal;
    internal.commandFileResult = true;
    alignas(8) static std::uint8_t block[56576] = {};
    comm.SetPVar(block);
    vt::params::ModuleFormat format;
    format.releaseCode = 12;
    CCmdInterpreter interpreter(&format);
    interpreter.SetSettingsFolder("/nonexistent-folder/");
    interpreter.StoreItsIMainSysMgr(&main);
    interpreter.StoreItsICommSysMgr(&comm);
    interpreter.StoreItsIGraphicSysMgr(&graphic);
    interpreter.AddItsISetup(&setup);
    interpreter.StoreItsIOptions(&options);
    interpreter.StoreItsIUserManagement(&users);
    interpreter.StoreItsIConfigData(&config);
    interpreter.AddItsIFileSystem(&internal);
    // The card commands in calibration mode; the memory diagnostics on a
    // store of the test's own.
    FakeMeasurement measurement;
    measurement.calibrating = 1;
    measurement.replyLength = 3;
    interpreter.StoreItsIMeasurement(&measurement);
    std::vector<std::uint8_t> sram(8192);
    CSRAMMgr store(std::make_unique<SRAMImage>(sram));
    interpreter.SetSRAMStore(&store);
    PublishSupervisor(&supervisor);

    std::mt19937 random(20261214);
    for (int round = 0; round < 4000; ++round) {
        const std::string request = RandomRequest(random);
        auto exact = std::make_unique<char[]>(request.size() == 0 ? 1 : request.size());
        std::memcpy(exact.get(), request.data(), request.size());
        auto answer = std::make_unique<char[]>(AnswerWriter::kBufferSize);
        const std::uint16_t length =
            interpreter.Dispatch(exact.get(), request.size(), answer.get(), AnswerWriter::kBufferSize);
        ASSERT_GE(length, 1u) << request;
        ASSERT_LE(length, AnswerWriter::kAnswerLimit + AnswerWriter::kSuffixRoom) << request;
        ASSERT_EQ(answer[length], '\0');
        ASSERT_TRUE(std::strchr("0123456789ABDERS?", answer[0]) != nullptr) << request;
        // Users and codes change between rounds, so both setup states are met.
        users.active = round % 3 == 0;
        users.administratorExists = round % 5 != 0;
    }
    PublishSupervisor(nullptr);
    const auto lines = supervisor.Lines();
    ASSERT_EQ(lines.size(), 4000u);
    for (const auto& line : lines) ASSERT_LE(line.first.size(), 29u);
}

}  // namespace
