#pragma once
// The configuration data as the setup-image commands use them: a receive
// buffer of the real size, an image that the test sets, and a load that
// keeps the bytes it was given and answers as the test says.

#include <cstring>
#include <vector>

#include "support/FakeConfigData.hpp"

class ImageConfigData : public FakeConfigData {
public:
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(64 * 1024);
    std::vector<std::uint8_t> image;  // what BuildSetupImage builds
    bool buildWorks = true;
    bool loadAccepts = true;
    std::vector<std::uint8_t> loaded;  // the bytes of the last load
    int loads = 0;

    std::uint8_t* GetBuffer(std::uint32_t* size) override {
        if (size != nullptr) *size = static_cast<std::uint32_t>(buffer.size());
        return buffer.data();
    }
    bool BuildSetupImage(const std::uint8_t*, std::uint8_t** built, std::uint32_t* length) override {
        calls.Record("BuildSetupImage");
        if (!buildWorks || image.size() > buffer.size()) return false;
        std::memcpy(buffer.data(), image.data(), image.size());
        *built = buffer.data();
        *length = static_cast<std::uint32_t>(image.size());
        return true;
    }
    bool ApplySetupImage(const std::uint8_t* bytes, std::uint32_t size) override {
        calls.Record("ApplySetupImage");
        ++loads;
        loaded.assign(bytes, bytes + size);
        return loadAccepts;
    }
};
