#pragma once
// What the test-functions pages "ReadoutData" and "FileInfo" read of the
// measured-data memory, as plain figures. The program's source reads the
// memory the storage manager publishes (GlobalMemory); each call answers
// nothing while there is none.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace shell {

struct StoredFile {
    std::uint32_t index = 0;
    std::string name;
    std::uint64_t firstTime = 0, lastTime = 0;
};

struct StoredFamily {
    std::uint32_t count = 0, oldest = 0, current = 0, capacity = 0;
    bool active = false;
    std::uint16_t configNumber = 0;
    std::uint32_t size = 0;
    std::vector<StoredFile> files;  // from the oldest to the current, through the ring
};

struct StoredFileInfo {
    std::string mediumFolder, dataFolder;
    // The data family, the event family, the analysis families 0 to 3.
    std::vector<StoredFamily> families;
};

class StoredData {
public:
    virtual ~StoredData() = default;
    // A read toward newer (or older) data of the reader at the time:
    // whether a record of the tag and configuration was found.
    virtual std::optional<bool> ReadValues(bool newer, std::uint16_t reader, std::uint64_t time, std::uint8_t tag,
                                           std::uint16_t config) = 0;
    virtual std::optional<StoredFileInfo> FileInfo() = 0;
    virtual std::optional<std::int32_t> StorageTime() = 0;

    // The ring's indexes from the oldest to the current one, both included
    // (after capacity - 1 comes 0); at most capacity of them.
    static std::vector<std::uint32_t> RingIndexes(std::uint32_t oldest, std::uint32_t current, std::uint32_t capacity);
};

}  // namespace shell
