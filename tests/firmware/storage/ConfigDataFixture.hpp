#pragma once
// The configuration data over real file systems of the internal medium and
// an SD card in the temporary working folder, a flash image there, the
// persistent store of the file-system tests, and fakes of the storage and
// main control managers.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "FileSystemFixture.hpp"
#include "firmware/core/IConfigData.hpp"
#include "firmware/hal-pc/CFlash.hpp"
#include "firmware/storage/CConfigData.hpp"
#include "support/FakeMainSysMgr.hpp"
#include "support/FakeOptions.hpp"
#include "support/FakeStorageSysMgr.hpp"

namespace fstest {

using vt::storage::CConfigData;

// The main control manager with a setup block of its own.
class MainWithSetup : public FakeMainSysMgr {
public:
    std::vector<std::uint8_t> setupBlock = std::vector<std::uint8_t>(IConfigData::kSetupSize);
    std::uint8_t* GetSetupBlock() override { return setupBlock.data(); }
    std::size_t ReceivedOf(std::int16_t id) const;
};

class ConfigDataTest : public FileSystemTest {
protected:
    ConfigDataTest();
    ~ConfigDataTest() override;

    // The internal medium again, its writes cut to writeLimit bytes (-1: whole).
    void Rebuild(std::int64_t writeLimit);
    // The setup the configuration data falls back to.
    static std::vector<std::uint8_t> Defaults();
    static std::vector<std::uint8_t> WithChannelUnit(const char16_t* text);
    static std::u16string ChannelUnit(const std::vector<std::uint8_t>& setup);
    static void SetIp(std::vector<std::uint8_t>& setup, std::array<std::uint8_t, 4> address);
    static void SetSeparator(std::vector<std::uint8_t>& setup, std::uint16_t value);
    static std::array<std::uint8_t, 4> Ip(const std::vector<std::uint8_t>& setup);
    // Changed bytes set in the live setup record.
    static std::size_t CountChanged();
    // Codes of the display messages so far.
    std::vector<std::string> DisplayCodes() const;
    // Collects the texts of the change scan's entries (null: stop).
    static void LoggedChanges(std::vector<std::string>* into);

    FakeOptions options;
    FakeStorageSysMgr storage;
    MainWithSetup main;
    std::unique_ptr<CFlash> flash;
    CFileSystem* internal = nullptr;
    CFileSystem* sd = nullptr;
    std::unique_ptr<CConfigData> config;
};

}  // namespace fstest
