#pragma once
// The stored-data source of the running program: the memory the storage
// manager publishes as GlobalMemory.

#include "shell/TestFktsStoredData.hpp"

namespace shell {

class GlobalStoredData final : public StoredData {
public:
    std::optional<bool> ReadValues(bool newer, std::uint16_t reader, std::uint64_t time, std::uint8_t tag,
                                   std::uint16_t config) override;
    std::optional<StoredFileInfo> FileInfo() override;
    std::optional<std::int32_t> StorageTime() override;
};

}  // namespace shell
