#pragma once
// The CSV exporter of an external medium: turns the internal data files
// (configuration snapshot and data blocks) into CSV text for the medium's 15
// CSV families (events, analyses 1 to 4, groups 1 to 10). Each family's
// header text is written into its configuration buffer and starts every new
// CSV file of the family.
//
// Text is 8-bit: a UTF-16 unit up to U+00FF is written as that byte, any
// other as '?'. Rows are built in a growing buffer, so no row is cut.
//
// Threads: the copy job of its medium's file system (that file system's
// thread); settings may arrive from the memory's thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/storage/TStorageSettings.hpp"

namespace vt::storage {

class CFileSystem;
class CFileType;

class CCSV {
public:
    static constexpr std::uint32_t kCsvFamilies = 15;

    // format: the setup module's format block (decimal sign, date and long
    // time patterns), kept by the caller; null uses the defaults.
    explicit CCSV(const vt::params::ModuleFormat* format);
    ~CCSV();
    CCSV(const CCSV&) = delete;
    CCSV& operator=(const CCSV&) = delete;

    // Any thread: the settings take effect at the next snapshot, so a file's
    // export keeps one form throughout.
    void SetStorageSettings(const TStorageSettings& settings);
    // The memory format (MEM_FMT): 1 CSV, 0 binary.
    std::uint32_t GetMemoryFormat() const { return memoryFormat.load(); }
    // Takes the snapshot's channel table and writes the 15 headers: 1, or 0
    // when it is no snapshot with a device record first.
    std::uint8_t SetConfiguration(const std::uint8_t* snapshot, std::uint32_t length);
    // Converts the whole blocks at the start of the data: the bytes used (the
    // start of the first block that is not complete there).
    std::uint32_t ConvertBlocks(const std::uint8_t* data, std::uint32_t length);
    // Writes what every CSV family holds in its cache.
    void FlushAll();

    // Associations with the medium's file system (both directions).
    void SetFileSystem(CFileSystem* fileSystem);
    void LinkFileSystem(CFileSystem* fileSystem);
    void UnlinkFileSystem();
    CFileSystem* GetFileSystem() const { return fileSystem; }
    std::uint16_t GetConfigNumber() const { return configNumber; }

private:
    struct Channel {
        bool present = false;
        std::int8_t range = 0;  // analog: signal range
        std::uint8_t mode = 0;  // analog: storage mode; digital: function; math: kind
        std::string name, unit, lowText, highText, integralUnit;
        std::uint16_t decimals = 0;
        bool integral = false;
    };
    // What a group slot's channel shows: columns in the header, entry kind.
    enum class Slot { kNone, kValue, kMinMax, kBit, kEmpty, kHiddenValue, kHiddenMinMax };

    Slot SlotKind(std::uint16_t channel) const;
    const Channel* ChannelOf(std::uint16_t channel) const;
    CFileType* Family(std::uint32_t index);  // 0 events, 1-4 analyses, 5-14 groups
    void WriteHeader(std::uint32_t index, const std::string& text);
    std::string EventHeader() const;
    std::string GroupHeader(std::uint32_t group) const;
    std::string AnalysisHeader() const;

    // Fields of a row.
    void AppendDateTime(std::string& row, std::uint64_t time, bool separate) const;
    void AppendValue(std::string& row, std::uint8_t status, double value, std::uint16_t decimals) const;
    void AppendQuantity(std::string& row, double value, std::uint16_t decimals) const;
    void AppendDuration(std::string& row, double seconds) const;
    void AppendState(std::string& row, const Channel& channel, bool high) const;
    void AppendStatus(std::string& row) const;

    bool GroupRow(std::uint32_t group, const std::uint8_t* p, const std::uint8_t* end);
    bool FastGroupRows(std::uint32_t group, std::uint8_t first, const std::uint8_t* p, const std::uint8_t* end);
    bool EventRow(const std::uint8_t* p, const std::uint8_t* end);
    bool AnalysisRow(std::uint32_t analysis, const std::uint8_t* p, const std::uint8_t* end);
    void Hand(std::uint32_t index, const std::string& text, std::uint32_t lines);
    void TakeSettings();

    vt::params::ModuleFormat defaults;
    const vt::params::ModuleFormat* format;
    std::string separator = ";";
    std::uint8_t quote = 0;
    std::uint32_t dateTimeLayout = 1;
    std::uint32_t durationMode = 0;
    std::atomic<std::uint32_t> memoryFormat{0};
    std::mutex settingsLock;  // a leaf
    TStorageSettings pendingSettings;
    bool settingsPending = false;
    std::string datePattern, timePattern;
    std::uint16_t configNumber = 0;
    std::uint8_t application = 0;
    std::uint8_t blockStatus = 0;
    std::uint64_t time = 0;
    std::vector<Channel> analog, digital, math;
    std::vector<std::array<std::uint16_t, 8>> groups;
    std::string row;
    std::array<CFileType*, kCsvFamilies> families{};
    CFileSystem* fileSystem = nullptr;
};

}  // namespace vt::storage
