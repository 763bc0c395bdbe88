#pragma once
// Common base of the five system-manager interfaces: the restart result, the
// two settings each manager is given, and the applied setup record of the
// main control manager, through which every manager reads the setup.

#include <cstdint>

class ISysMgr {
public:
    ISysMgr(std::uint16_t second, std::uint16_t cycleMs, void* setupRecord)
        : cyclePeriod(cycleMs), secondSetting(second), pVar(setupRecord) {}
    virtual ~ISysMgr() = default;

    // False when the restart result is -1 (a failed stop and restart), else
    // clears it and answers true; the managers other than the main control
    // manager only clear it.
    virtual bool CheckRestartResult() = 0;
    virtual void Init(std::uint8_t argument) = 0;
    virtual void OnRestartCount(std::uint16_t startCounter) = 0;
    virtual void InitRelations() = 0;
    virtual void SystemStarted() = 0;
    virtual void Shutdown() {}
    virtual void StartWaiting() = 0;
    virtual void ClearWaiting() = 0;

    void* GetPVar() const { return pVar; }
    void SetPVar(void* setupRecord) { pVar = setupRecord; }

    std::int32_t restartResult = 0;  // -1 after a failed stop and restart
    std::uint16_t cyclePeriod;       // milliseconds
    std::uint16_t secondSetting;

private:
    void* pVar;  // the applied setup record, null until SetPVar
};
