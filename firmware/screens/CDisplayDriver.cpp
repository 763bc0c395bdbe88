/*
 * Starts the GUI task first and then binds contrast and brightness to a block of the persistent
 * store, or to heap memory when the store gives none. The header's getters and setters work
 * directly through pVar, so AllocateBlock has to leave it pointing at a block that lives as long
 * as the driver.
 */
#include "firmware/screens/CDisplayDriver.hpp"

#include <cstring>
#include <new>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/screens/CGuiTask.hpp"

CDisplayDriver::CDisplayDriver(std::uint32_t width, std::uint32_t height, std::uint8_t, CSRAMMgr* store,
                               bool startTaskThread) {
    cGuiTask = new (std::nothrow) CGuiTask(width, height);
    if (cGuiTask != nullptr) {
        itsCGuiTask = cGuiTask;
        cGuiTask->SetItsCDisplayDriver(this);
        if (startTaskThread)
            cGuiTask->StartBehaviour();
        else
            cGuiTask->RtReactive::StartBehaviour();
    }
    AllocateBlock(store);
}

CDisplayDriver::~CDisplayDriver() {
    if (itsCGuiTask != nullptr) {
        itsCGuiTask->SetItsCDisplayDriver(nullptr);
        delete itsCGuiTask;  // ends the task's thread first
    }
    itsCGuiTask = nullptr;
    cGuiTask = nullptr;
}

void CDisplayDriver::AllocateBlock(CSRAMMgr* store) {
    if (store == nullptr) store = GetSRAMMgr();
    std::uint8_t* data = nullptr;
    const std::int32_t found =
        store != nullptr ? store->AllocSRAMVar(TVarDisplayFkts::kKey, sizeof(TVarDisplayFkts), &data) : -1;
    if (found < 0 || data == nullptr) {
        heapBlock = AllocateHeapBlock(sizeof(TVarDisplayFkts), "TVarDisplayFkts");
        // Plain new throws on failure, so pVar is never left null after this point.
        if (!heapBlock) heapBlock.reset(new std::uint8_t[sizeof(TVarDisplayFkts)]);
        data = heapBlock.get();
    }
    pVar = reinterpret_cast<TVarDisplayFkts*>(data);
    // Only a store result of 0 keeps the values already in the block; a positive result or the
    // heap block starts with the defaults.
    if (found != 0 || data == heapBlock.get()) {
        pVar->contrast = TVarDisplayFkts::kDefaultContrast;
        pVar->brightness = TVarDisplayFkts::kDefaultBrightness;
    }
}

void CDisplayDriver::GetVersion(char* buffer) {
    if (buffer != nullptr) std::memcpy(buffer, kVersion, std::strlen(kVersion) + 1);
}
