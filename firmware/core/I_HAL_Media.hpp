#pragma once
// Hardware interface of one medium (internal memory, SD card, USB stick) as
// its file system reaches it, in the interface's slot order. The common part
// of the media (CMediaBaseFkts, with the storage) fills the slots marked
// "base"; the PC's medium (CMedia) fills the others. Folder arguments may be
// null or empty (the file is then the name alone). Used on the medium's file
// system thread and, for the internal memory, on the memory thread; no lock.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"

using TMediaHandle = int;
inline constexpr TMediaHandle kInvalidMediaHandle = -1;

// The state of one folder search.
struct TFindContext {
    std::uint32_t dosDateTime = 0;  // date in the high 16 bits, time in the low 16 bits
    std::uint32_t size = 0;         // low 32 bits of the entry's size
    std::uint32_t attributes = 0;   // DOS attribute word
    char name[260] = {};
    std::uint32_t attributeMask = 0;  // entries with one of these attributes are skipped
    void* handle = nullptr;           // the open search, null when none
};

// Entry record of FindFile: the pattern on input, the found name on output.
struct TFindEntry {
    char name[260];
    std::uint32_t size;
};

// The record ApplyIdentity takes: the identity word, the device identifier
// (at most 12 characters are used) and a second word that nobody keeps.
struct TMediumIdentity {
    std::uint32_t identityWord;
    const char* deviceId;
    std::uint32_t secondWord;
};

class I_HAL_Media {
public:
    // Clears both associations; the memory's link back to this medium first.
    virtual ~I_HAL_Media() { CleanUpRelations(); }

    virtual bool CreateFolder(const char* path) = 0;                    // 1
    virtual bool TickRecognitionDelay() = 0;                            // 2 base
    virtual std::uint8_t Exists(const char* path) = 0;                  // 3
    virtual void ClearRecognitionDelay() = 0;                           // 4 base
    virtual std::uint32_t CloseFile(TMediaHandle handle) = 0;           // 5
    virtual bool DeleteFile(const char* name, const char* folder) = 0;  // 6
    virtual bool IsFile(const char* name, const char* folder) = 0;      // 7
    virtual std::uint32_t FindFile(TFindContext* context, TFindEntry* entry, std::uint16_t mode,
                                   const char* folder) = 0;                       // 8
    virtual std::uint32_t GetFileSize(const char* name, const char* folder) = 0;  // 9
    // Mode texts as the recorder has them: no mode truncates an existing file
    // ("w" included), so a writer that replaces a file deletes it first.
    virtual TMediaHandle OpenFile(const char* name, const char* mode, const char* folder) = 0;             // 10
    virtual std::int32_t ReadFile(TMediaHandle handle, void* buffer, std::uint32_t count) = 0;             // 11
    virtual std::uint32_t ReservedPathOpA(const char* name, std::uint32_t value, const char* folder) = 0;  // 12
    virtual std::uint32_t SeekFile(TMediaHandle handle, std::int32_t offset, std::uint32_t origin) = 0;    // 13
    virtual std::uint32_t ReservedPathOpB(const char* name, std::uint32_t value, const char* folder) = 0;  // 14
    virtual std::uint32_t WriteFile(TMediaHandle handle, const void* buffer, std::uint32_t count) = 0;     // 15
    virtual std::int32_t GetConfigNumber() = 0;                                                            // 16 base
    virtual bool UpdateCapacity() = 0;                                                                     // 17 base
    virtual std::uint32_t GetUsableCapacity() = 0;                                                         // 18 base
    virtual std::int32_t GetSpareValue() = 0;                                                              // 19 base
    virtual std::uint32_t FindNextDataFile(char* name, std::uint8_t restart, std::uint32_t* size) = 0;     // 20
    virtual std::uint32_t GetMediumInfo(std::uint32_t* kind, std::uint32_t* capacity, std::uint32_t* third) = 0;  // 21
    virtual bool CheckMedium(std::uint32_t* capacity, std::uint32_t* freeBytes, std::uint32_t* used,
                             std::uint32_t* fourth) = 0;  // 22
    virtual std::uint32_t GetTotalBytes() = 0;            // 23 base
    virtual std::int32_t GetFillPercent() = 0;            // 24 base
    virtual bool InitMedium() = 0;                        // 25
    virtual bool IsMediumFull() = 0;                      // 26 base
    // 0 mounted, 1 no medium, 2 write-protected, 3 not usable.
    virtual std::uint32_t Mount() = 0;                                        // 27
    virtual bool IsSuspended() = 0;                                           // 28 base
    virtual bool IsWritable() = 0;                                            // 29 base
    virtual bool CheckRemoved() = 0;                                          // 30
    virtual bool LoadParameterFile(void* buffer, std::uint32_t size) = 0;     // 31
    virtual std::uint32_t ReservedMediumOp() = 0;                             // 32
    virtual void SetSuspended(bool suspended) = 0;                            // 33 base
    virtual bool WriteLogFile(const char* text, const char* secondText) = 0;  // 34
    virtual bool GetSpareFlagA() = 0;                                         // 35 base
    virtual void SetBusy(bool busy) = 0;                                      // 36 base
    virtual void SetConfiguration(std::uint16_t number, const void* data, std::uint16_t length,
                                  std::int32_t family) = 0;           // 37 base
    virtual void SetMediumLed(std::uint8_t on) = 0;                   // 38
    virtual void NotifyAccess(bool asking) = 0;                       // 39
    virtual void ResetRecognitionDelay() = 0;                         // 40 base
    virtual void Unmount() = 0;                                       // 41
    virtual bool ApplyIdentity(const TMediumIdentity& identity) = 0;  // 42 base
    virtual bool GetSpareFlagB() = 0;                                 // 43 base
    // As CheckMedium on the folder it determined last: 1, or -1 on failure.
    virtual std::int32_t CheckFolder(std::uint32_t* capacity, std::uint32_t* freeBytes, std::uint32_t* used,
                                     std::uint32_t* fourth) = 0;  // 44

    VT_LINKS_I_HAL_Media
};
