#pragma once
// The configuration data: the setup, the user table, the exchange files, the
// setup image, the unit data and the run times, each kept with a mirror in a
// persistent block; and the parameter-file codec they are written with
// (named, typed records of every stored parameter of a module).

#include <cstdint>
#include <memory>
#include <mutex>

#include "firmware/core/IConfigData.hpp"
#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "firmware/parameters/ValueRecord.hpp"

class IOptions;

namespace vt::storage {

class CConfigData {
public:
    using Record = vt::params::Record;
    using ValueRecord = vt::params::ValueRecord;

    static constexpr std::uint32_t kHeaderSize = 256;
    static constexpr std::uint32_t kSetupFileLimit = 65536;
    static constexpr std::uint32_t kUserFileLimit = 16384;
    static constexpr std::uint16_t kSetupNameLength = 8;
    static constexpr std::uint16_t kUserNameLength = 11;
    static constexpr std::uint16_t kMaxNameLength = 12;
    // The smallest record: an 8-character name, its terminator, type, count.
    static constexpr std::uint32_t kMinRecordSize = 13;
    static constexpr std::uint16_t kSetupFileWord = 0xFFFF;
    static constexpr std::uint16_t kUserFileWord = 0xFFF0;
    static constexpr std::uint32_t kIdentOffset = 7;
    static constexpr std::uint32_t kIdentSize = 100;

    // What a valid header tells its reader.
    struct THeader {
        std::uint8_t byteOrder = 0;
        std::uint32_t length = 0;
        std::uint16_t nameLength = 0;
    };

    CConfigData(const vt::params::ModuleFormat* format, IOptions* options);
    ~CConfigData();
    CConfigData(const CConfigData&) = delete;
    CConfigData& operator=(const CConfigData&) = delete;

    IOptions* GetItsIOptions() const { return itsIOptions; }
    void StoreItsIOptions(IOptions* options) { itsIOptions = options; }

    // ---- codec (the callers hold the object's lock)
    static bool IsParameterStored(const Record& r, std::uint8_t withHeader);
    std::uint16_t GetInstanceCount(const Record& r) const;
    static std::uint16_t GetElementSize(const Record& r);
    static std::uint16_t GetTypeSize(std::uint16_t type);
    std::uint32_t GetRecordSize(std::uint16_t count, std::uint16_t elementSize, std::uint32_t type) const;
    // Sizes of every stored record of the module, with the current name length.
    std::uint32_t GetRecordsSize(const vt::params::ModuleDesc& module, std::uint8_t withHeader) const;
    std::uint32_t GetSetupRecordsSize(std::uint8_t withHeader) const;
    std::uint32_t GetUserRecordsSize(std::uint8_t withHeader) const;
    static constexpr std::uint32_t GetHeaderSize() { return kHeaderSize; }

    // Makes the value library work on the record's module and values, with
    // the given record name length.
    void Install(ValueRecord& values, std::uint16_t length);
    // Writes one record of the installed module; returns its size.
    std::uint32_t WriteParameterRecord(const Record& r, std::uint8_t* destination);
    void WriteParameterValue(const Record& r, std::uint16_t instance, std::uint16_t elementSize,
                             std::uint8_t* destination);
    // Applies the records area [offset, offset + length) of the buffer to the
    // installed module. False when a record runs past the area, declares an
    // impossible text size, or there is no record; the records before it keep
    // their effect.
    bool ApplyParameterRecords(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t offset,
                               std::uint32_t byteOrder);
    // Bytes the record takes, 0 when it does not fit in `remaining` or is invalid.
    std::uint32_t ApplyParameterRecord(const std::uint8_t* record, std::uint32_t remaining, std::uint32_t byteOrder);
    std::uint32_t ApplyParameterValue(const Record& r, std::uint16_t instance, std::uint16_t elementSize,
                                      const std::uint8_t* value, std::uint32_t byteOrder);

    // A plain file: 6 <= L <= limit, L within the bytes read, CRC. Out: L.
    static bool CheckPlainFile(const std::uint8_t* data, std::uint32_t bytesRead, std::uint32_t limit,
                               std::uint32_t* length);
    static bool CheckParameterFile(const std::uint8_t* data, std::uint32_t bytesRead, std::uint32_t* length) {
        return CheckPlainFile(data, bytesRead, kSetupFileLimit, length);
    }
    static bool CheckUserFile(const std::uint8_t* data, std::uint32_t bytesRead, std::uint32_t* length) {
        return CheckPlainFile(data, bytesRead, kUserFileLimit, length);
    }
    // A file with header: name length 1 to 12, this product family,
    // 258 <= L <= limit, L within the bytes read, CRC in the writer's order.
    bool CheckHeaderFile(const std::uint8_t* data, std::uint32_t bytesRead, std::uint32_t limit, THeader* header) const;

    // Builds the module's file into buffer (at least limit bytes); the user
    // module's body is scrambled. Returns L, 0 when the file would exceed limit.
    std::uint32_t BuildPlainFile(ValueRecord& values, std::uint8_t* buffer, std::uint32_t limit);
    std::uint32_t BuildHeaderFile(ValueRecord& values, std::uint8_t* buffer, std::uint32_t limit);
    // Checks and applies a file to the values; a user file's body is
    // unscrambled in place. False when invalid or when applying failed.
    bool ApplyPlainFile(ValueRecord& values, std::uint8_t* data, std::uint32_t bytesRead, std::uint32_t limit);
    bool ApplyHeaderFile(ValueRecord& values, std::uint8_t* data, std::uint32_t bytesRead, std::uint32_t limit);

private:
    static bool IsUserModule(const vt::params::ModuleDesc& module);
    static std::uint16_t NameLengthOf(const vt::params::ModuleDesc& module);

    const vt::params::ModuleFormat* formatBlock;
    IOptions* itsIOptions;
    CMenuFkts cMenuFkts;
    std::uint32_t byteOrder = 0;
    std::uint16_t nameLength = kSetupNameLength;
};

}  // namespace vt::storage
