// The service links of the parameter model: the firmware objects that the
// handler functions reach. Each owner registers its object when it is
// created and registers null before it is destroyed, so no handler reaches a
// deleted object; registering again replaces the pointer. While a link is
// null every handler takes its fallback (line hidden, empty value, no action).
//
// The links are part of the model's mutable state: setters and getters take
// the setup lock; a handler (which runs under it) may hold a pointer for the
// length of its call.
#pragma once

#include <cstdint>

class IClock;
class ICommunication;
class IFileSystem;
class IGraphicSysMgr;
class IMeasurement;
class IMemory;
class IOptions;
class IUserManagement;
class CUMMenu;
class CEditMathEditors;

namespace vt::params {

inline constexpr std::uint8_t kParamMedia = 3;  // file systems: 0 internal memory, 1 SD card, 2 USB stick

// Registration, one setter per link.
void SetOptionsObject(IOptions* options);
void SetClockObject(IClock* clock);
void SetHandlerMeasurement(IMeasurement* measurement);
void SetCommunicationObject(ICommunication* communication);
void SetGraphicSysMgrObject(IGraphicSysMgr* graphic);
// The main control manager's setup block in force (the applied record).
void SetActiveSetupRecord(std::uint8_t* setup);
// The file system of a medium (index 0..2); other indexes are ignored.
void ParamMediaTable(std::uint8_t medium, IFileSystem* fileSystem);
void ParamStorageObject(IMemory* memory);
void SetUserManagementObject(IUserManagement* users);
void SetUserManagementMenu(CUMMenu* menu);
void SetMathEditorObject(CEditMathEditors* editor);

// The registered objects, null while none is.
IOptions* OptionsObject();
IClock* ClockObject();
IMeasurement* HandlerMeasurement();
ICommunication* CommunicationObject();
IGraphicSysMgr* GraphicSysMgrObject();
std::uint8_t* ActiveSetupRecord();
IFileSystem* MediaObject(std::uint8_t medium);
IMemory* StorageObject();
IUserManagement* UserManagementObject();
CUMMenu* UserManagementMenu();
CEditMathEditors* MathEditorObject();

}  // namespace vt::params
