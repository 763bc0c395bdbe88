#pragma once
// The measurement for tests: takes the events sent to it. Its operations
// join as the interface declares them.

#include "firmware/core/IMeasurement.hpp"
#include "support/RecordingReceiver.hpp"

class FakeMeasurement : public IMeasurement, public RecordingReceiver {};
