#pragma once
// The communication manager for tests: ready on start, stopped after
// evCommStop; records every call.

#include "firmware/core/Events.hpp"
#include "firmware/core/ICommSysMgr.hpp"
#include "support/FakeSysMgr.hpp"

class FakeCommSysMgr : public FakeSubsystemSysMgr<ICommSysMgr, evCommReadyForStart, evCommStop, evCommStopped> {
public:
    int Setup() {
        calls.Record("Setup");
        return 1;
    }
};
