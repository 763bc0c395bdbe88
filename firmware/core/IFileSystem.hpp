#pragma once
// Interface implemented by CFileSystem, the file system of one medium: file
// access on its medium (also the boot loader's file functions), its folders,
// space figures, readiness and lock. Operations in the interface's slot order;
// handles are those of IFileFunctions (-1 none).

#include <cstdint>

#include "firmware/core/IFileFunctions.hpp"
#include "firmware/core/InterfaceLinks.hpp"
#include "framework/rtreactive.hpp"

class IFileSystem : public virtual RtReactive {
public:
    using Handle = IFileFunctions::Handle;

    virtual ~IFileSystem() { CleanUpRelations(); }

    // The file operations are passed unchanged to the medium.
    virtual std::int32_t CloseFile(Handle handle) = 0;
    virtual bool DeleteFile(const char* name, const char* folder) = 0;
    virtual bool FileExists(const char* name, const char* folder) = 0;
    virtual std::uint32_t GetFileSize(const char* name, const char* folder) = 0;
    virtual Handle OpenFile(const char* name, const char* mode, const char* folder) = 0;
    virtual std::int32_t ReadFile(Handle handle, void* buffer, std::uint32_t count) = 0;
    virtual std::int32_t ReservedFileOpA() = 0;
    virtual std::uint32_t SeekFile(Handle handle, std::int32_t offset, std::uint32_t origin) = 0;
    virtual std::int32_t ReservedFileOpB(const char* name, std::uint32_t second, const char* folder) = 0;
    virtual std::uint32_t WriteFile(Handle handle, const void* buffer, std::uint32_t count) = 0;
    // The command file of the external-medium jobs.
    virtual bool WriteCommandFile() = 0;
    virtual const char* GetRecDataPath() = 0;
    virtual void NoOperation() = 0;
    virtual std::uint32_t GetMaxDataFiles() = 0;
    // Walks the data files once, oldest first (first starts the walk).
    virtual bool GetNextDataFileName(char* name, bool first, std::uint32_t* size) = 0;
    // While ready: the medium's total, free, used and reserved bytes.
    virtual bool GetSpace(std::uint32_t* total, std::uint32_t* freeBytes, std::uint32_t* used,
                          std::uint32_t* reserved) = 0;
    virtual bool UpdateSpace() = 0;
    virtual const char* GetMediumPath() = 0;
    // Used space of the ready medium in percent (0 to 100), -1 when it is not ready.
    virtual std::int32_t GetUsedPercent() = 0;
    virtual bool IsFull() = 0;
    virtual bool IsLocked() = 0;
    virtual void SetLocked(bool locked) = 0;
    virtual bool AppendLogText(const char* text) = 0;
    // 0 usable, 1 used, 2 free, 3 reserved bytes; 4 data files, 5 event files,
    // 6 analysis files [index], 7 the data family's configuration number, 8 CSV
    // group files [index], 9 CSV event files, 10 CSV analysis files [index].
    virtual std::uint32_t GetInfo(std::uint32_t kind, std::uint32_t index) = 0;
    virtual bool IsReady() = 0;
    virtual bool RpdFilePresent(bool set, bool value) = 0;
    // The named readout of a data file (a PC's download): open, cancel, start
    // with a listed file's name (its handle; -1 on failure and for the newest
    // file, which is read from the cache: IsReadoutActive tells) and the next
    // bytes (0 at the file's end, -1 when the read failed).
    virtual bool IsReadoutActive() = 0;
    virtual void CancelReadout() = 0;
    virtual std::int32_t StartReadout(const char* name) = 0;
    virtual std::int32_t ReadoutNext(void* buffer, std::uint32_t count, bool* more) = 0;
    // 0: first time of the oldest data file, 1: last time of the newest.
    virtual std::uint64_t GetStoredTimeRange(std::uint32_t which) = 0;
    // The write test of the external-medium jobs.
    virtual std::uint32_t TestWrite() = 0;
    virtual bool IdsFilePresent(bool set, bool value) = 0;
    virtual void AddUsedBytes(std::int64_t count) = 0;
    // Moves the named readout to a byte position of its file; false when no
    // readout is open or the position lies beyond the file's end.
    virtual bool SeekReadout(std::uint32_t /*position*/) { return false; }

    VT_LINKS_IFileSystem
};
