#pragma once
// The manager operations a stand-in has nothing to do for; every stand-in
// manager derives from its interface through this. A restart always succeeds.

#include <cstdint>

template <class Interface>
class StandInSysMgr : public Interface {
public:
    bool CheckRestartResult() override {
        this->restartResult = 0;
        return true;
    }
    void Init(std::uint8_t) override {}
    void OnRestartCount(std::uint16_t) override {}
    void InitRelations() override {}
    void SystemStarted() override {}
    void StartWaiting() override {}
    void ClearWaiting() override {}
};
