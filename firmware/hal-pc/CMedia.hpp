#pragma once
// One simulated medium of the recorder (internal memory, SD card or USB
// stick) on a folder of the PC: "Internal/", "SD/" or "USBStick/" under the
// working folder, 25 MiB each. The SD card and USB stick are present while
// their boxes on the front panel are ticked, and their lamps show the
// medium's state. Runs on its file system's thread.
//
// Every path handed in ('\' taken as '/', "A:/" as the internal medium's
// root, "." and ".." resolved) must lie inside this medium's root folder,
// and not be reached through a symbolic link that leads out; anything else
// is refused (the operation fails as for a missing file).

#include <cstdint>
#include <optional>
#include <string>

#include "firmware/storage/CMediaBaseFkts.hpp"

class CMedia : public CMediaBaseFkts {
public:
    static constexpr std::uint32_t kCapacity = 26214400;

    explicit CMedia(std::uint32_t kind);
    ~CMedia() override;
    CMedia(const CMedia&) = delete;
    CMedia& operator=(const CMedia&) = delete;

    bool CreateFolder(const char* path) override;
    std::uint8_t Exists(const char* path) override;
    std::uint32_t CloseFile(TMediaHandle handle) override;
    bool DeleteFile(const char* name, const char* folder) override;
    bool IsFile(const char* name, const char* folder) override;
    std::uint32_t FindFile(TFindContext* context, TFindEntry* entry, std::uint16_t mode, const char* folder) override;
    std::uint32_t GetFileSize(const char* name, const char* folder) override;
    TMediaHandle OpenFile(const char* name, const char* mode, const char* folder) override;
    std::int32_t ReadFile(TMediaHandle handle, void* buffer, std::uint32_t count) override;
    std::uint32_t ReservedPathOpA(const char*, std::uint32_t, const char*) override { return 0; }
    std::uint32_t SeekFile(TMediaHandle handle, std::int32_t offset, std::uint32_t origin) override;
    std::uint32_t ReservedPathOpB(const char*, std::uint32_t, const char*) override { return 0; }
    std::uint32_t WriteFile(TMediaHandle handle, const void* buffer, std::uint32_t count) override;
    std::uint32_t FindNextDataFile(char* name, std::uint8_t restart, std::uint32_t* size) override;
    std::uint32_t GetMediumInfo(std::uint32_t* kind, std::uint32_t* capacity, std::uint32_t* third) override;
    bool CheckMedium(std::uint32_t* capacity, std::uint32_t* freeBytes, std::uint32_t* used,
                     std::uint32_t* fourth) override;
    bool InitMedium() override { return true; }
    std::uint32_t Mount() override;
    bool CheckRemoved() override;
    bool LoadParameterFile(void* buffer, std::uint32_t size) override;
    std::uint32_t ReservedMediumOp() override { return 0; }
    bool WriteLogFile(const char* text, const char* secondText) override;
    void SetMediumLed(std::uint8_t on) override;
    void NotifyAccess(bool) override {}
    void Unmount() override {}
    std::int32_t CheckFolder(std::uint32_t* capacity, std::uint32_t* freeBytes, std::uint32_t* used,
                             std::uint32_t* fourth) override;

    // The folder of the text log "LogFile.txt"; empty (the start): no log.
    void SetLogFolder(const std::string& folder) { logFolder = folder; }
    const std::string& GetLogFolder() const { return logFolder; }

    const std::string& RootFolder() const { return rootFolder; }
    // The absolute path of folder + name inside this medium, or nothing.
    std::optional<std::string> Resolve(const char* name, const char* folder) const;

private:
    void BuildRootFolder();
    bool IsInserted() const;  // the front panel's box (the internal memory always)

    TFindContext search;  // the data-file search
    std::string logFolder;
    std::string rootFolder;  // ends in '/'
};
