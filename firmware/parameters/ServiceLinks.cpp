/*
 * Keeps one pointer per firmware object that the parameter handlers use, in a single block guarded
 * by the setup lock. The public setters and getters pass their field to Set or Get, which take the
 * lock for just that one access. Handlers call the getters while already holding the lock, so
 * LockSetup must allow the same thread to enter again. The block owns nothing: replacing a pointer
 * or setting it to null deletes no object.
 */
#include "firmware/parameters/ServiceLinks.hpp"

#include "firmware/parameters/ModelState.hpp"

namespace vt::params {
namespace {

struct Links {
    IOptions* options = nullptr;
    IClock* clock = nullptr;
    IMeasurement* measurement = nullptr;
    ICommunication* communication = nullptr;
    IGraphicSysMgr* graphic = nullptr;
    std::uint8_t* activeSetup = nullptr;
    IFileSystem* media[kParamMedia] = {};
    IMemory* memory = nullptr;
    IUserManagement* users = nullptr;
    CUMMenu* userMenu = nullptr;
    CEditMathEditors* mathEditor = nullptr;
};

// The null defaults are constants, so the block is ready before any dynamic initialisation runs; a
// getter called that early returns null.
Links gLinks;

template <typename T>
void Set(T*& link, T* value) {
    auto lock = LockSetup();
    link = value;
}

template <typename T>
T* Get(T* const& link) {
    // The pointer is copied into the return value before the lock is released. The lock covers
    // only this read, not the caller's later use of the object.
    auto lock = LockSetup();
    return link;
}

}  // namespace

void SetOptionsObject(IOptions* options) { Set(gLinks.options, options); }
void SetClockObject(IClock* clock) { Set(gLinks.clock, clock); }
void SetHandlerMeasurement(IMeasurement* measurement) { Set(gLinks.measurement, measurement); }
void SetCommunicationObject(ICommunication* communication) { Set(gLinks.communication, communication); }
void SetGraphicSysMgrObject(IGraphicSysMgr* graphic) { Set(gLinks.graphic, graphic); }
void SetActiveSetupRecord(std::uint8_t* setup) { Set(gLinks.activeSetup, setup); }
void ParamMediaTable(std::uint8_t medium, IFileSystem* fileSystem) {
    // Keeps the index inside the array: media 0 to 2 are stored, 3 and above leave the table
    // unchanged. MediaObject applies the same bound and answers null.
    if (medium < kParamMedia) Set(gLinks.media[medium], fileSystem);
}
void ParamStorageObject(IMemory* memory) { Set(gLinks.memory, memory); }
void SetUserManagementObject(IUserManagement* users) { Set(gLinks.users, users); }
void SetUserManagementMenu(CUMMenu* menu) { Set(gLinks.userMenu, menu); }
void SetMathEditorObject(CEditMathEditors* editor) { Set(gLinks.mathEditor, editor); }

IOptions* OptionsObject() { return Get(gLinks.options); }
IClock* ClockObject() { return Get(gLinks.clock); }
IMeasurement* HandlerMeasurement() { return Get(gLinks.measurement); }
ICommunication* CommunicationObject() { return Get(gLinks.communication); }
IGraphicSysMgr* GraphicSysMgrObject() { return Get(gLinks.graphic); }
std::uint8_t* ActiveSetupRecord() { return Get(gLinks.activeSetup); }
IFileSystem* MediaObject(std::uint8_t medium) { return medium < kParamMedia ? Get(gLinks.media[medium]) : nullptr; }
IMemory* StorageObject() { return Get(gLinks.memory); }
IUserManagement* UserManagementObject() { return Get(gLinks.users); }
CUMMenu* UserManagementMenu() { return Get(gLinks.userMenu); }
CEditMathEditors* MathEditorObject() { return Get(gLinks.mathEditor); }

}  // namespace vt::params
