#pragma once
// Files held in memory behind the file functions of a file system, for the
// boot loader's tests: opens follow the medium's modes ("r" creates a missing
// file, nothing truncates), and opening or writing can be made to fail.

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "firmware/core/IFileFunctions.hpp"

class MemoryFiles : public IFileFunctions {
public:
    std::map<std::string, std::string> files;
    bool failOpen = false;
    bool failWrite = false;
    int openCount = 0;
    int closeCount = 0;

    Handle OpenFile(const char* name, const char* mode, const char* folder) override {
        ++openCount;
        if (failOpen) return kInvalidHandle;
        current = std::string(folder) + name;
        files.try_emplace(current);  // every mode creates a missing file
        (void)mode;
        position = 0;
        open = true;
        return 7;
    }
    std::int32_t ReadFile(Handle handle, void* buffer, std::uint32_t count) override {
        if (!IsOpen(handle)) return -2;
        const std::string& data = files[current];
        const std::size_t n = position < data.size() ? std::min<std::size_t>(count, data.size() - position) : 0;
        std::memcpy(buffer, data.data() + position, n);
        position += n;
        return static_cast<std::int32_t>(n);
    }
    std::uint32_t SeekFile(Handle handle, std::int32_t offset, std::uint32_t origin) override {
        if (!IsOpen(handle) || origin != 0 || offset < 0) return 0;
        position = static_cast<std::size_t>(offset);
        return static_cast<std::uint32_t>(position);
    }
    std::uint32_t WriteFile(Handle handle, const void* buffer, std::uint32_t count) override {
        if (!IsOpen(handle) || failWrite) return 0;
        std::string& data = files[current];
        if (data.size() < position + count) data.resize(position + count);
        data.replace(position, count, static_cast<const char*>(buffer), count);
        position += count;
        return count;
    }
    std::int32_t CloseFile(Handle handle) override {
        if (IsOpen(handle)) ++closeCount;
        open = false;
        return 0;
    }
    bool DeleteFile(const char* name, const char* folder) override {
        return files.erase(std::string(folder) + name) != 0;
    }

private:
    bool IsOpen(Handle handle) const { return open && handle == 7; }
    std::string current;
    std::size_t position = 0;
    bool open = false;
};
