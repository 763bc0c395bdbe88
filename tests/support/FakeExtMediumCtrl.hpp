#pragma once
// The external-medium controller for tests: keeps the events the file systems
// send it (evExtMediumRecognized, evExtMediumRemoved, evExtMediumJobDone ...).

#include "firmware/core/IExtMediumCtrl.hpp"
#include "support/RecordingReceiver.hpp"

class FakeExtMediumCtrl : public IExtMediumCtrl, public RecordingReceiver {};
