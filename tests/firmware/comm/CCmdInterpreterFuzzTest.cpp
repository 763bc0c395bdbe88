// Random requests through Dispatch, with fakes behind the associations and
// the trace switched on, run under the address and undefined-behaviour
// sanitizers: each request lies in a heap block of exactly its size, so a
// read past it stops the test; every answer must be bounded, terminated and
// begin with a status character.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/core/ISupervisor.hpp"
#include "support/FakeCommSysMgr.hpp"
#include "support/FakeGraphicSysMgr.hpp"
#include "support/FakeMainSysMgr.hpp"
#include "support/RecordingSupervisor.hpp"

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
    CCmdInterpreter interpreter(nullptr);
    interpreter.StoreItsIMainSysMgr(&main);
    interpreter.StoreItsICommSysMgr(&comm);
    interpreter.StoreItsIGraphicSysMgr(&graphic);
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
        ASSERT_TRUE(std::strchr("0123456789", answer[0]) != nullptr) << request;
    }
    PublishSupervisor(nullptr);
    const auto lines = supervisor.Lines();
    ASSERT_EQ(lines.size(), 4000u);
    for (const auto& line : lines) ASSERT_LE(line.first.size(), 29u);
}

}  // namespace
