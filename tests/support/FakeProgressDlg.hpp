#pragma once
// The progress dialog for tests: keeps the events sent to it and counts the
// direct calls.

#include "firmware/core/IProgressDlg.hpp"
#include "support/RecordingReceiver.hpp"

class FakeProgressDlg : public IProgressDlg, public RecordingReceiver {
public:
    void Hide() override { ++hides; }
    void ClearSoftKeys() override { ++softKeyClears; }
    void Show() override { ++shows; }

    int hides = 0;
    int softKeyClears = 0;
    int shows = 0;
};
