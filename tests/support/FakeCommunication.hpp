#pragma once
// The communication links for tests: the command interpreters that the test
// hands in, by index.

#include <cstdint>
#include <cstring>

#include "firmware/core/ICommunication.hpp"
#include "support/RecordingReceiver.hpp"

class FakeCommunication : public ICommunication, public RecordingReceiver {
public:
    CCmdInterpreter* interpreters[3] = {};
    // The addresses GetIPConfig answers with (ip, mask, gateway), when set.
    bool hasIpConfig = false;
    std::uint8_t ipConfig[3][4] = {};
    std::uint8_t GetEthernetCode() override { return 1; }
    CCmdInterpreter* GetCCmdInterpreter(std::uint8_t index) override {
        return index < 3 ? interpreters[index] : nullptr;
    }
    bool GetIPConfig(std::uint8_t ip[4], std::uint8_t mask[4], std::uint8_t gateway[4]) override {
        if (!hasIpConfig) return false;
        std::memcpy(ip, ipConfig[0], 4);
        std::memcpy(mask, ipConfig[1], 4);
        std::memcpy(gateway, ipConfig[2], 4);
        return true;
    }
};
