#pragma once
// What the storage-time estimate asks a medium's file system about the room
// of its data family. CFileSystem implements it.

#include <cstdint>

namespace vt::storage {

class IDataFamilySpace {
public:
    virtual ~IDataFamilySpace() = default;
    // Bytes of the medium given to the data family.
    virtual std::uint32_t GetDataFamilySpace() = 0;
    // Length of the data family's configuration block when one is known, else 0.
    virtual std::uint32_t GetDataConfigLength() = 0;
    // Files the data family may hold.
    virtual std::uint32_t GetMaxDataFiles() = 0;
};

}  // namespace vt::storage
