// The mutable state of the parameter model: each module's value record,
// changed bytes and format block, in static storage, and the setup lock.
//
// Menus (framework main thread), the service interpreter and the main
// control manager all reach these records; every access holds the setup
// lock, which also guards the usage buffer (text id 999) and any working
// copy of a record that its owner keeps beside them.
#pragma once

#include <mutex>

#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "firmware/parameters/ValueRecord.hpp"

namespace vt::params {

// One recursive mutex: handlers run under it and may call back into the model.
std::recursive_mutex& SetupMutex();
using SetupLock = std::unique_lock<std::recursive_mutex>;
inline SetupLock LockSetup() { return SetupLock(SetupMutex()); }

// The live state of one module. The record of the context menu is empty.
struct ModuleState {
  ValueRecord record;
  ModuleFormat format;
};

// The state of a module of Modules(); null for a module the model does not hold.
// Callers hold the setup lock while they use it.
ModuleState* StateOf(const ModuleDesc& module);

}  // namespace vt::params
