#pragma once
// The display driver: keeps contrast and brightness in its persistent block
// (the simulated display does not change with them), answers the version and
// owns the GUI task, which it creates and starts at once so that the request
// to start the toolkit goes out while the managers are still being created.

#include <cstdint>
#include <memory>

#include "firmware/screens/IDisplay_Fkts.hpp"

class CGuiTask;
class CSRAMMgr;

class CDisplayDriver : public IDisplay_Fkts {
public:
    static constexpr const char* kVersion = "01.00.00";

    // store: the persistent store (null: the process's). startTaskThread
    // false starts only the task's state machine: its owner then dispatches
    // the task's queue (tests).
    CDisplayDriver(std::uint32_t width, std::uint32_t height, std::uint8_t ownerFlag, CSRAMMgr* store = nullptr,
                   bool startTaskThread = true);
    ~CDisplayDriver() override;
    CDisplayDriver(const CDisplayDriver&) = delete;
    CDisplayDriver& operator=(const CDisplayDriver&) = delete;

    std::uint8_t GetBrightness() override { return pVar->brightness; }
    std::uint8_t GetContrast() override { return pVar->contrast; }
    bool IsReady() override { return true; }
    void GetVersion(char* buffer) override;
    void SetBrightness(std::uint8_t value) override { pVar->brightness = value; }
    void SetContrast(std::uint8_t value) override { pVar->contrast = value; }

    CGuiTask* GetItsCGuiTask() const { return itsCGuiTask; }

private:
    void AllocateBlock(CSRAMMgr* store);

    std::unique_ptr<std::uint8_t[]> heapBlock;  // when the store has no room
    CGuiTask* cGuiTask = nullptr;
    CGuiTask* itsCGuiTask = nullptr;
};
