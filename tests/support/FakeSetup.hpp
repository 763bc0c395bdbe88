#pragma once
// A setup for the service commands' tests: parameters by name kept as texts
// ("NAME;instance" → value), the statuses of the other operations set by the
// test, every call recorded.

#include <map>
#include <string>

#include "firmware/core/ISetup.hpp"
#include "support/CallRecorder.hpp"

class FakeSetup : public ISetup {
public:
    CallRecorder calls;
    std::map<std::string, std::string> values;  // "NAME;instance" → value text
    std::uint16_t menuState = 0;
    const char* remoteEditAnswer = "0";
    const char* applyAnswer = "0";
    // When set, every write answers it and stores nothing.
    char writeStatus = '\0';

    std::uint16_t GetMenuState() override {
        calls.Record("GetMenuState");
        return menuState;
    }
    void BeginEdit() override { calls.Record("BeginEdit"); }
    const char* BeginRemoteEdit(std::uint16_t interfaceNumber, bool flag) override {
        calls.Record("BeginRemoteEdit(" + std::to_string(interfaceNumber) + "," + (flag ? "1" : "0") + ")");
        return remoteEditAnswer;
    }
    void ResetPendingChange() override { calls.Record("ResetPendingChange"); }
    // The device's menu edits the working copy while set.
    bool editedOnDevice = false;
    bool IsEditedOnDevice() override { return editedOnDevice; }
    const char* ApplySetup() override {
        calls.Record("ApplySetup");
        return applyAnswer;
    }
    char GetParameterText(const char* name, const char* instance, std::string& text) override {
        calls.Record(std::string("Get(") + name + ";" + instance + ")");
        const auto found = values.find(std::string(name) + ";" + instance);
        text = found != values.end() ? found->second : std::string();
        return found != values.end() ? '0' : '3';
    }
    char SetParameterText(const char* name, const char* instance, const char* value) override {
        calls.Record(std::string("Set(") + name + ";" + instance + ";" + value + ")");
        if (writeStatus != '\0') return writeStatus;
        const auto found = values.find(std::string(name) + ";" + instance);
        if (found == values.end()) return '3';
        found->second = value;
        return '0';
    }
};
