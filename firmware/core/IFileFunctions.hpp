#pragma once
// The file functions of a file system that the boot loader uses: each is
// passed unchanged to the file system's medium, which opens names relative to
// its own folder ("A:/" naming the internal medium's root).

#include <cstdint>

class IFileFunctions {
public:
    using Handle = std::intptr_t;
    static constexpr Handle kInvalidHandle = -1;

    virtual ~IFileFunctions() = default;

    // mode "r" (reading), "w+" (reading and writing) and the medium's other
    // mode texts; kInvalidHandle on failure.
    virtual Handle OpenFile(const char* name, const char* mode, const char* folder) = 0;
    // Bytes read; negative on failure.
    virtual std::int32_t ReadFile(Handle handle, void* buffer, std::uint32_t count) = 0;
    // origin 0 from the start, 1 from the current position, 2 from the end;
    // the new position.
    virtual std::uint32_t SeekFile(Handle handle, std::int32_t offset, std::uint32_t origin) = 0;
    // Bytes written; 0 on failure.
    virtual std::uint32_t WriteFile(Handle handle, const void* buffer, std::uint32_t count) = 0;
    virtual std::int32_t CloseFile(Handle handle) = 0;
    virtual bool DeleteFile(const char* name, const char* folder) = 0;
};
