#pragma once
// The main control manager for tests of the subsystem managers: receives their
// ready and stopped events and records the ISysMgr operations.

#include "firmware/core/IMainSysMgr.hpp"
#include "support/FakeSysMgr.hpp"

class FakeMainSysMgr : public FakeSysMgr<IMainSysMgr> {
public:
    ILog* bootLog = nullptr;
    ILog* errorLog = nullptr;
    std::uint8_t* setupBlock = nullptr;  // what GetSetupBlock answers
    std::uint8_t* GetSetupBlock() override { return setupBlock; }
    ILog* GetBootLog() override { return bootLog; }
    ILog* GetErrorLog() override { return errorLog; }
};
