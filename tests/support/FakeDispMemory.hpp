#pragma once
// The memory history view for tests: keeps the stored values the memory
// passes on (evAddStoredValues, evAddStoredValuesHS) at the moment of the send.
// Link it with LinkMemory; tests that use it link vt_screens.

#include "firmware/screens/IDispMemory.hpp"
#include "support/RecordingReceiver.hpp"

class FakeDispMemory final : public IDispMemory, public RecordingReceiver {
public:
    FakeDispMemory() : RtReactive(nullptr) {}
    ~FakeDispMemory() override = default;
};
