#pragma once
// The firmware's side of the boot loader: reads and writes "A:/boot.cfg"
// (boot mode, source and time of the last firmware update) and hands over to
// the boot-loader hardware at the end of a shutdown.

#include <cstdint>

#include "firmware/core/IBootLoader.hpp"
#include "firmware/core/IFileFunctions.hpp"

class C_HAL_BootLoader;
class I_HAL_BootLoader;

class CBootLoader : public IBootLoader {
public:
    static constexpr const char* kFileName = "A:/boot.cfg";
    static constexpr std::uint32_t kLineChunk = 50;  // bytes the reader takes at a time
    static constexpr std::uint32_t kLineCapacity = kLineChunk + 1;
    static constexpr std::uint32_t kMaxKey = 19;
    static constexpr std::uint32_t kMaxSource = 30;
    static constexpr const char* kTimePattern = "YYYY-MM-DD HH-NN-SS";

    CBootLoader();
    ~CBootLoader() override;

    CBootLoader(const CBootLoader&) = delete;
    CBootLoader& operator=(const CBootLoader&) = delete;

    // Reads the file, sets the boot mode to 1 and writes the file back.
    void ResetBootMode() override;

    // Reads the keys of the file into the fields; a missing or unreadable
    // file, and keys the file lacks, leave the fields unchanged.
    void ReadBootCfg();
    // Writes the three lines anew; a file that cannot be created is not
    // written.
    void WriteBootCfg();
    // One line from the file position into `line` (kLineCapacity bytes): the
    // bytes before the first CR among the next 50, or all 50 of them when
    // there is none. Advances the position; 0 for an empty line or the end.
    std::uint32_t ReadLine(IFileFunctions::Handle handle, char* line, std::uint32_t* position);
    // Applies one line of the file to the fields (comments and lines that do
    // not split into key and value are skipped).
    void ApplyLine(const char* line);

    void HandOver();
    // The main control manager reports a firmware change; the file keeps
    // what it holds.
    void SetUpdateInfo(std::uint64_t seconds, const char* source);

    void SetItsIFileSystem(IFileFunctions* fileSystem) { itsIFileSystem = fileSystem; }
    void SetItsI_HAL_BootLoader(I_HAL_BootLoader* hardware) { itsI_HAL_BootLoader = hardware; }

    std::uint64_t GetUpdateTime() const { return updateTime; }
    const char* GetUpdateSource() const { return updateSource; }
    std::uint32_t GetBootMode() const { return bootMode; }

private:
    // Seconds since 1899-12-30 00:00:00; 0 when never set.
    std::uint64_t updateTime = 0;
    char updateSource[kMaxSource + 1] = {};
    std::uint32_t bootMode = 0;
    C_HAL_BootLoader* cHAL_BootLoader = nullptr;
    IFileFunctions* itsIFileSystem = nullptr;
    I_HAL_BootLoader* itsI_HAL_BootLoader = nullptr;
};
