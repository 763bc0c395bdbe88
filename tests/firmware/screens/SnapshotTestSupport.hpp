// What the snapshot tests share: a medium whose files live in memory and a
// screen capture over the test toolkit's screen.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "firmware/core/IGraphic.hpp"
#include "gui-toolkit/GuiScreen.hpp"
#include "gui-toolkit/GuiThing.hpp"
#include "support/FakeFileSystem.hpp"

// A medium whose files live in memory. Opening with "w" keeps what a file
// holds (as the device's media do); opens, writes and removals can be made
// to fail, and the used bytes it is told of are summed.
class MediumFiles : public FakeFileSystem {
public:
    std::map<std::string, std::vector<std::uint8_t>> files;
    bool failOpen = false;
    bool failDelete = false;
    long writeLimit = -1;  // at most this many bytes per write (-1: all)
    std::int64_t usedBytes = 0;
    int openHandles = 0;

    explicit MediumFiles(bool present = true) { usedPercent = present ? 10 : -1; }

    Handle OpenFile(const char* name, const char* mode, const char*) override {
        if (failOpen || std::strcmp(mode, "w") != 0) return IFileFunctions::kInvalidHandle;
        open = name;
        position = 0;
        files[open];
        ++openHandles;
        return 7;
    }
    std::uint32_t WriteFile(Handle handle, const void* buffer, std::uint32_t count) override {
        if (handle != 7) return 0;
        const std::uint32_t n = writeLimit >= 0 && count > writeLimit ? static_cast<std::uint32_t>(writeLimit) : count;
        std::vector<std::uint8_t>& file = files[open];
        if (file.size() < position + n) file.resize(position + n);
        if (n > 0) std::memcpy(file.data() + position, buffer, n);
        position += n;
        return n;
    }
    std::int32_t CloseFile(Handle handle) override {
        if (handle == 7) --openHandles;
        return 0;
    }
    bool DeleteFile(const char* name, const char*) override { return !failDelete && files.erase(name) == 1; }
    bool FileExists(const char* name, const char*) override { return files.count(name) == 1; }
    std::uint32_t GetFileSize(const char* name, const char*) override {
        const auto found = files.find(name);
        return found != files.end() ? static_cast<std::uint32_t>(found->second.size()) : 0;
    }
    void AddUsedBytes(std::int64_t count) override { usedBytes += count; }

private:
    std::string open;
    std::size_t position = 0;
};

// The device's screen capture: the toolkit's screen as a BMP image, or
// nothing when the capture is to fail.
class ScreenGraphic : public IGraphic {
public:
    bool fails = false;
    std::uint8_t IsReady() override { return 1; }
    std::uint8_t* CaptureScreen(std::uint32_t& size) override {
        size = 0;
        return fails ? nullptr : GuiThing::Screen()->MakeBmpImage(size, GuiArea(0, 0, 799, 479));
    }
};
