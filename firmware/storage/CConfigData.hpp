#pragma once
// The configuration data: the setup, the user table, the exchange files, the
// setup image, the unit data and the run times, each kept with a mirror in a
// persistent block; and the parameter-file codec they are written with
// (named, typed records of every stored parameter of a module).

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "firmware/core/IConfigData.hpp"
#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "firmware/parameters/ValueRecord.hpp"

class IOptions;
class ISRAMMgr;
class I_HAL_Flash;
class IFileSystem;
class IUserManagement;
class RtEvent;

namespace vt::storage {

// Locks: one mutex serialises every operation (they share the setup record,
// the user table and the working buffer). A setup operation takes the setup
// lock first; otherwise the mutex is a leaf: events to the main control
// manager and tables for user management leave only after it is released.
class CConfigData : public IConfigData {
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

    static constexpr std::uint32_t kBufferSize = 65536;
    static constexpr std::uint32_t kVarKey = 0x60000;
    static constexpr std::uint32_t kVarSize = 98426;
    // The persistent block: the mirrors of the unit-data area, the run-time
    // record, "configdata.dat" and "userdata.dat" (scrambled, as stored).
    static constexpr std::uint32_t kUnitMirror = 0;
    static constexpr std::uint32_t kRunTimeMirror = 16384;
    static constexpr std::uint32_t kSetupMirror = 16506;
    static constexpr std::uint32_t kUserMirror = 82042;
    static constexpr std::uint32_t kUnitAreaSize = 16384;
    static constexpr std::uint32_t kUnitDataLength = 16124;  // the length word of a valid area
    static constexpr std::uint32_t kRunTimeAreaSize = 8192;
    static constexpr std::uint32_t kRunTimeSlots = kRunTimeAreaSize / kRunTimeRecordSize;
    static constexpr const char* kSetupFile = "configdata.dat";
    static constexpr const char* kUserFile = "userdata.dat";
    static constexpr const char* kSetupExchangeFile = "QTX00xA.rpd";
    static constexpr const char* kUserExchangeFile = "QTX00xA.ids";

    // The persistent block comes from the store (key kVarKey plus the number
    // of configuration data objects alive), a cleared heap block without one.
    CConfigData(const vt::params::ModuleFormat* format, IOptions* options, ISRAMMgr* store = nullptr);
    ~CConfigData() override;
    CConfigData(const CConfigData&) = delete;
    CConfigData& operator=(const CConfigData&) = delete;

    IOptions* GetItsIOptions() const { return itsIOptions; }
    void StoreItsIOptions(IOptions* options) { itsIOptions = options; }
    // The flash that holds the unit-data and run-time areas.
    void StoreItsFlash(I_HAL_Flash* flash) { itsFlash = flash; }
    std::uint8_t* GetPersistentBlock() const { return pVar; }
    std::uint8_t GetMode() const { return mode; }
    std::uint32_t GetUnitDataArea() const { return unitDataArea; }
    std::uint32_t GetRunTimeArea() const { return runTimeArea; }

    // ---- IConfigData
    std::uint8_t* GetBuffer(std::uint32_t* size) override;
    void ReserveFlashAreas() override;
    bool LoadRunTimes(std::uint8_t* runTimes) override;
    bool LoadSetup(std::uint8_t* setup) override;
    bool ApplySetupImage(const std::uint8_t* image, std::uint32_t size) override;
    bool LoadSetupFromMedium(std::uint16_t medium, std::uint8_t* setup) override;
    bool LoadSetupFromMediumToMain(std::uint16_t medium) override;
    bool LoadUnitData(std::uint8_t* unitData, std::uint8_t* startScreen) override;
    bool LoadUsers(TUserTable* table) override;
    bool LoadUsersFromMedium(std::uint16_t medium, TUserTable* table) override;
    bool LoadUsersFromMediumToUserManagement(std::uint16_t medium) override;
    bool SaveCounters(const std::uint8_t* counters) override;
    bool SaveSetup(const std::uint8_t* setup, std::uint8_t showProgress) override;
    bool BuildSetupImage(const std::uint8_t* setup, std::uint8_t** image, std::uint32_t* length) override;
    bool SaveSetupToMedium(std::uint16_t medium, const std::uint8_t* setup) override;
    bool SaveSetupToMediumFromMain(std::uint16_t medium) override;
    bool SaveUnitData(const std::uint8_t* unitData, const std::uint8_t* startScreen) override;
    bool SaveUsers(const TUserTable* table, std::uint8_t showMessages) override;
    bool SaveUsersToMedium(std::uint16_t medium, const TUserTable* table) override;
    bool SaveUsersToMediumFromUserManagement(std::uint16_t medium) override;
    void SetMode(std::uint8_t value) override;
    void ClearSetupBackup(std::uint16_t value) override;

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
    using Lock = std::unique_lock<std::recursive_mutex>;
    // The parameter model's setup record: the working copy that the setup
    // menu and PC software's remote edit change. It is only the build area of
    // the internal file's load and of the import from a medium, which keep an
    // edit's writes.
    ValueRecord& SetupRecord();
    std::uint8_t* SetupBytes();
    // The setup a caller hands over: the working copy itself (null too), or
    // a copy of the caller's record, never written over the working copy.
    ValueRecord SetupToWrite(const std::uint8_t* setup);
    IFileSystem* FileSystem(std::uint16_t medium) const;
    // Reads the medium's root file into buffer (limit bytes, cleared first);
    // the bytes read, 0 for a missing file, which is never created.
    std::uint32_t ReadMediumFile(std::uint16_t medium, const char* name, std::uint8_t* buffer, std::uint32_t limit);
    // Replaces the medium's root file by length bytes of data; false when it
    // cannot be opened or written whole.
    bool WriteMediumFile(IFileSystem* fileSystem, const char* name, const std::uint8_t* data, std::uint32_t length);
    // Writes the exchange file built in the working buffer and reports it.
    bool ExportFile(std::uint16_t medium, std::uint32_t length, bool users);
    void LoadSetupDefaults(ValueRecord& setup);
    void LoadUserDefaults();
    bool LoadSetupLocked();
    bool SaveSetupLocked(ValueRecord& setup, std::uint8_t showProgress);
    bool LoadUsersLocked();
    bool SaveUsersLocked(std::uint8_t showMessages);
    bool SaveCountersLocked(const std::uint8_t* counters);
    bool SaveUnitDataLocked(const std::uint8_t* unitData, const std::uint8_t* startScreen);
    void ShowMessage(const char16_t* code, std::uint16_t textId, std::uint32_t kind = 0, std::uint32_t seconds = 0);
    void EnterEvent(std::uint16_t textId, std::uint32_t eventType, std::uint32_t extra);
    void SendToMain(RtEvent* event);
    IUserManagement* UserManagement() const;

    static bool IsUserModule(const vt::params::ModuleDesc& module);
    static std::uint16_t NameLengthOf(const vt::params::ModuleDesc& module);

    const vt::params::ModuleFormat* formatBlock;
    IOptions* itsIOptions;
    I_HAL_Flash* itsFlash = nullptr;
    std::recursive_mutex lock;
    CMenuFkts cMenuFkts;
    // The working buffer, also the setup image: only setup operations use it,
    // and they hold the setup lock, so an image read under that lock stays.
    std::unique_ptr<std::uint8_t[]> pBuffer;
    std::unique_ptr<std::uint8_t[]> userBuffer;  // the user files' 16 KiB
    std::uint8_t* pVar = nullptr;                // the persistent block
    std::unique_ptr<std::uint8_t[]> heapVar;     // its stand-in without a store
    std::uint32_t unitDataArea = 0;
    std::uint32_t runTimeArea = 0;
    std::uint8_t mode = 0;
    bool flashReserved = false;
    // The user table that user files are built from and read into: the
    // menus' staging table is never touched.
    vt::params::ModuleStorage<9160, 590> userScratch;
    ValueRecord userRecord;
    // The copy of a caller's setup that files are built from.
    std::vector<std::byte> setupCopy;
    std::vector<std::uint8_t> setupCopyChanged;
    std::uint32_t byteOrder = 0;
    std::uint16_t nameLength = kSetupNameLength;
};

}  // namespace vt::storage
