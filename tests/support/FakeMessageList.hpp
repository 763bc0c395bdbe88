#pragma once
// The device's message list for tests: registered for display messages while
// it lives; keeps every evAddDisplayMsg it receives.

#include <vector>

#include "firmware/core/IMessages.hpp"
#include "firmware/core/Posting.hpp"
#include "support/RecordingReceiver.hpp"

class FakeMessageList : public IMessages, public RecordingReceiver {
public:
    FakeMessageList() { RegisterMessageList(this); }
    ~FakeMessageList() override {
        if (GetRegisteredMessageList() == this) RegisterMessageList(nullptr);
    }
    void RemoveAll(bool clearStored) override { removeAllCalls.push_back(clearStored); }
    std::vector<bool> removeAllCalls;
};
