/*
 * Sends a table's requests in order to one interpreter and compares the replies, so state left by
 * one row can affect the next.
 */
#pragma once
// Tables of request and answer for the service interpreter's command tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/comm/CCmdInterpreter.hpp"

namespace commtest {

struct Case {
    std::string request;
    std::string answer;
};

inline std::string Ask(CCmdInterpreter& interpreter, const std::string& request) {
    char answer[AnswerWriter::kBufferSize];
    const std::uint16_t length = interpreter.Dispatch(request.data(), request.size(), answer, sizeof answer);
    // Built by length, so zero bytes inside an answer survive and no terminator is needed.
    return std::string(answer, length);
}

inline void ExpectAnswers(CCmdInterpreter& interpreter, const std::vector<Case>& cases) {
    // A mismatch doesn't stop the loop; the streamed request identifies the failing row.
    for (const Case& c : cases) EXPECT_EQ(Ask(interpreter, c.request), c.answer) << c.request;
}

}  // namespace commtest
