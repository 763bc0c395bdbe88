// The mutable state of the parameter model: each module's value record,
// changed bytes and format block, in static storage, and the setup lock.
//
// Menus (framework main thread), the service interpreter and the main
// control manager all reach these records; every access holds the setup
// lock, which also guards the usage buffer (text id 999: a reader copies it
// before releasing the lock), the main control manager's applied setup
// record, the change-scan flags, the card configuration, the service links,
// the remembered temperature unit and any working copy of a record that its
// owner keeps beside them. Lock order: GUI lock, setup lock, then the own
// lock of a linked subsystem (which never calls into the model while it
// holds that lock).
#pragma once

#include <cstdint>
#include <mutex>
#include <span>

#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "firmware/parameters/ValueRecord.hpp"
#include "platform/LockOrder.hpp"

struct TUserTable;

namespace vt::params {

// One recursive mutex: handlers run under it and may call back into the model.
// It counts its levels for the lock-order check (it comes after the GUI lock).
class SetupMutexType {
public:
    void lock() {
        mutex.lock();
        platform::NoteLockAfterGuiTaken();
    }
    bool try_lock() {
        if (!mutex.try_lock()) return false;
        platform::NoteLockAfterGuiTaken();
        return true;
    }
    void unlock() {
        platform::NoteLockAfterGuiReleased();
        mutex.unlock();
    }

private:
    std::recursive_mutex mutex;
};
SetupMutexType& SetupMutex();
using SetupLock = std::unique_lock<SetupMutexType>;
inline SetupLock LockSetup() { return SetupLock(SetupMutex()); }

// The live state of one module. The record of the context menu is empty.
struct ModuleState {
    ValueRecord record;
    ModuleFormat format;
};

// The state of a module of Modules(); null for a module the model does not hold.
// Callers hold the setup lock while they use it.
ModuleState* StateOf(const ModuleDesc& module);

// The user-management module's value record seen as the user table (the
// staging table) and its changed bytes. Callers hold the setup lock.
TUserTable& StagingUserTable();
std::span<std::uint8_t> StagingChangedBytes();

// The shared "selected channel" filter of the menus: -1 for none; the menu
// resets it before it enters a node.
std::int32_t SelectedChannelFilter();
void SetSelectedChannelFilter(std::int32_t channel);

// Flags of the system settings for the setup controller, which reads and
// clears them when it takes a setup over: the device clock was set from the
// setup (the menu then reports "Date/time changed!"), an analysis or counter
// was reset ("Reset counter values!").
bool IsDateTimeChanged();
void SetDateTimeChanged(bool changed);
bool IsAnalysisResetDone();
void SetAnalysisResetDone(bool done);

}  // namespace vt::params
