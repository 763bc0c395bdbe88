#pragma once
// The event-list screen for tests: the first receiver of event-log entries
// while it lives.

#include "firmware/core/Posting.hpp"
#include "support/RecordingReceiver.hpp"

class FakeEventList : public RecordingReceiver {
public:
    FakeEventList() { RegisterEventList(this); }
    ~FakeEventList() override {
        if (GetRegisteredEventList() == this) RegisterEventList(nullptr);
    }
};
