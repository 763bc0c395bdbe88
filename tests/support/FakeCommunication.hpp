#pragma once
// The communication links for tests: the command interpreters that the test
// hands in, by index.

#include <cstdint>

#include "firmware/core/ICommunication.hpp"
#include "support/RecordingReceiver.hpp"

class FakeCommunication : public ICommunication, public RecordingReceiver {
public:
    CCmdInterpreter* interpreters[3] = {};
    std::uint8_t GetEthernetCode() override { return 1; }
    CCmdInterpreter* GetCCmdInterpreter(std::uint8_t index) override {
        return index < 3 ? interpreters[index] : nullptr;
    }
};
