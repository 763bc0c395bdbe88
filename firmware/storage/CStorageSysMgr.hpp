#pragma once
// The storage subsystem's manager: owns the measured-data memory, the
// configuration data, the real-time clock's SPI manager and the storage-time
// estimate, wires them to each other and to the other managers, builds the
// configuration image from the applied setup and hands it to the memory,
// applies the autorepair step that the start counter asks for and deletes
// the measured data on request. It follows the main control manager's start,
// stop and restart handshake.
//
// It has no thread of its own: its events run on the framework main thread.
// The constructor, InitRelations, Setup and the first start run on the main
// control manager's thread; a start after the first one (a start-up run
// again after a failed restart) is taken on the framework main thread and
// answers evStorageReadyForInit2 again.

#include <atomic>
#include <cstdint>
#include <memory>

#include "firmware/core/IStorageSysMgr.hpp"
#include "firmware/storage/CMemory.hpp"
#include "firmware/storage/TStorageConfigImage.hpp"
#include "firmware/storage/TStorageSettings.hpp"

class C_SPI;
class ISRAMMgr;
class RtThread;
struct TUserTable;

namespace vt::params {
struct ModuleFormat;
}

namespace vt::storage {

class CConfigData;
class CStorageCalculator;

// The memory the shell's test pages read; set while a storage manager owns
// one, cleared before that memory is deleted.
extern std::atomic<CMemory*> GlobalMemory;

class CStorageSysMgr : public IStorageSysMgr {
public:
    // Region A of the chart; region B (media recognition) has one state.
    enum State : std::uint32_t { kNoState = 0, kInit1, kWaitInit2, kReady, kRunning, kStopping };
    static constexpr std::uint32_t kVarKey = 0x320000;
    static constexpr std::uint32_t kVarSize = 8;
    static constexpr std::uint16_t kAutorepairFirst = 10;

    // What a test changes: the memory's media and whether the memory's and
    // the file systems' threads run (otherwise the test pumps their queues);
    // the persistent store (null: the process's).
    struct TOptions {
        CMemory::TMediaOptions media{};
        bool startMemoryThread = true;
        ISRAMMgr* store = nullptr;
    };

    // memoryFormatted: the persistent memory was cleared at this start (the
    // measured data is deleted); allocFlag: the tagged allocation's owner flag.
    CStorageSysMgr(std::uint8_t memoryFormatted, std::uint8_t allocFlag, RtThread* thread);
    CStorageSysMgr(std::uint8_t memoryFormatted, std::uint8_t allocFlag, RtThread* thread, const TOptions& options);
    ~CStorageSysMgr() override;
    CStorageSysMgr(const CStorageSysMgr&) = delete;
    CStorageSysMgr& operator=(const CStorageSysMgr&) = delete;

    // ISysMgr
    // Clears the request word.
    bool CheckRestartResult() override;
    // Unless restarting (argument not 0), evStorageReadyForInit2 to the main
    // control manager.
    void Init(std::uint8_t restart) override { ReportReadyForInit2(restart != 0); }
    // The autorepair step of a start counter: 10 deletes the measured data and
    // restarts the memory, 11 and 12 set the configuration data's mode 1 and
    // 2, 13 clears the manager's persistent block; others do nothing.
    void OnRestartCount(std::uint16_t startCounter) override;
    void InitRelations() override;
    void SystemStarted() override {}
    void StartWaiting() override {}
    // evStorageStopped to itself (the stop's acknowledgement).
    void ClearWaiting() override { ReportStopped(); }

    // Reactive part.
    bool StartBehaviour() override;
    void EnterDefaultState() override;
    int DispatchEvent(std::int16_t eventId) override;

    // Loads what must survive outside the measured data: the unit data and
    // start screen, the setup into `setup` (the applied record), the user
    // table into `userTable` (handed to user management by the caller) and,
    // when the persistent store's header is not valid, the clock's counters
    // (120 bytes). Any pointer may be null. Answers 1.
    int Setup(std::uint8_t* unitData, std::uint8_t* setup, TUserTable* userTable, std::uint8_t* counters,
              std::uint8_t* startScreen);
    // The file system of medium 0 (internal), 1 (SD card) or 2 (USB stick).
    IFileSystem* GetFileSystem(std::uint32_t medium);
    // True when the last configuration image differed from the one in use.
    bool HasConfigurationChanged() const { return configChanged.load(std::memory_order_acquire); }
    // Builds the configuration image and the storage settings from the setup
    // record and hands both to the memory.
    void BuildConfigurationImage(const std::uint8_t* setup);

    CMemory* GetMemory() const { return cMemory; }
    CConfigData* GetConfigData() const { return cConfigData; }
    C_SPI* GetSPI() const { return cSPI; }
    CStorageCalculator* GetCalculator() const { return cCalculator.get(); }
    std::uint8_t* GetPersistentBlock() const { return pVar; }
    std::uint32_t GetState() const { return state.load(std::memory_order_acquire); }
    const TStorageSettings& GetStorageSettings() const { return storageSettings; }
    const TStorageConfigImage& GetConfigurationImage() const { return *configImage; }

private:
    void InitStep2(bool restart);
    void DeleteMeasuredData();
    void ReportReadyForInit2(bool restart);
    void ReportStopped();
    void SendToMain(RtEvent* event);
    static void SendTo(RtReactive* target, RtEvent* event);
    void RestartMemory();

    const vt::params::ModuleFormat* formatBlock = nullptr;
    TOptions options;
    std::uint8_t* pVar = nullptr;
    std::unique_ptr<std::uint8_t[]> heapVar;
    C_SPI* cSPI = nullptr;
    CMemory* cMemory = nullptr;
    CConfigData* cConfigData = nullptr;
    std::unique_ptr<CStorageCalculator> cCalculator;
    std::unique_ptr<TStorageConfigImage> configImage;
    TStorageSettings storageSettings{};
    std::atomic<bool> configChanged{false};
    std::uint32_t requestWord = 0;
    // The internal medium's content is recognised once, at the first start.
    bool internalRecognised = false;
    std::atomic<std::uint32_t> state{kNoState};
};

}  // namespace vt::storage
