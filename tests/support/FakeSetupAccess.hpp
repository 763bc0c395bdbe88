#pragma once
// The setup record by parameter name and instance, held in a map: a parameter
// exists once the test (or the code under test) has set it. Records writes.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "firmware/core/ISetupAccess.hpp"
#include "support/CallRecorder.hpp"

class FakeSetupAccess : public ISetupAccess {
public:
    CallRecorder calls;  // "SetU16(LANGUAGE,0,8)", "SetBytes(U_NAME,0,8 bytes)"

    bool GetU16(std::string_view name, std::uint16_t instance, std::uint16_t& value) const override;
    bool SetU16(std::string_view name, std::uint16_t instance, std::uint16_t value) override;
    std::size_t GetBytes(std::string_view name, std::uint16_t instance, void* out, std::size_t size) const override;
    bool SetBytes(std::string_view name, std::uint16_t instance, const void* data, std::size_t size) override;

    // Sets without recording (test preparation).
    void Put(std::string_view name, std::uint16_t instance, std::uint16_t value);

private:
    using Key = std::pair<std::string, std::uint16_t>;
    mutable std::mutex mutex_;
    std::map<Key, std::vector<std::uint8_t>> values_;
};
