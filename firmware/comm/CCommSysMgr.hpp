#pragma once
// The communication subsystem's manager: owns the link object with the three
// command interpreters, the web server's front and the instant values. On
// every start and restart it turns the setup into the settings of the links,
// the interpreters and the web server and rebuilds the instant-value items
// and groups; it follows the main control manager's start, stop, restart and
// power-down handshake.
//
// It has no thread of its own: its events run on the framework main thread.
// The constructor, InitRelations and the first start (whose Init runs
// synchronously) run on the main control manager's thread. A start after the
// first one (a start-up run again after a failed restart) is taken on the
// framework main thread: it applies the setup again and reports ready.

#include <atomic>
#include <cstdint>

#include "firmware/core/Associations.hpp"
#include "firmware/core/ICommSysMgr.hpp"
#include "firmware/core/IInstantValue.hpp"
#include "firmware/core/TEthernetSettings.hpp"
#include "firmware/core/TSerialLinkSettings.hpp"
#include "firmware/core/TUsbLinkSettings.hpp"
#include "firmware/core/TWebServerSettings.hpp"

class CCommunication;
class CInstantValue;
class CSRAMMgr;
class CWebServer;
class RtThread;
class SetupRecordAccess;
namespace vt::params {
struct ModuleFormat;
}

class CCommSysMgr : public ICommSysMgr {
public:
    enum State : std::uint32_t { kNoState = 0, kInitialising, kWaitingForStart, kRunning, kStopping, kPowerDown };
    static constexpr std::uint16_t kPowerDownTimeoutId = 1;
    static constexpr std::uint32_t kPowerDownMs = 100;
    static constexpr std::uint16_t kStoppedInstantValues = 1;
    // Bit/s of the `BAUDRATE` list entries 0-7.
    static constexpr std::uint32_t kBaudRates[8] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

    // memoryFormatted and allocFlag as the main control manager passes them;
    // store: the persistent store of the link object's block (null: the process's).
    CCommSysMgr(std::uint8_t memoryFormatted, std::uint8_t allocFlag, RtThread* thread, CSRAMMgr* store = nullptr);
    ~CCommSysMgr() override;
    CCommSysMgr(const CCommSysMgr&) = delete;
    CCommSysMgr& operator=(const CCommSysMgr&) = delete;

    // Called by the main control manager's clock initialisation; nothing to do.
    int Setup() { return 1; }

    // ISysMgr
    bool CheckRestartResult() override;
    // Builds the settings from the setup and hands them on, rebuilds the
    // instant values; without restart reports ready for start.
    void Init(std::uint8_t restart) override;
    void OnRestartCount(std::uint16_t) override {}
    // Hands the interpreters and the instant values their links.
    void InitRelations() override;
    void SystemStarted() override {}
    void StartWaiting() override {}
    void ClearWaiting() override {}

    // ICommSysMgr
    IInstantValue* GetItsIInstantValue() const override { return itsIInstantValue.Get(); }
    void StopInstantValues() override;

    // Reactive part.
    bool StartBehaviour() override;
    void EnterDefaultState() override;
    int DispatchEvent(std::int16_t eventId) override;

    // The instant-value items and groups from the setup: a counting pass,
    // ResetItems, then the adding pass.
    void BuildInstantValueItems(const SetupRecordAccess& setup);

    CCommunication* GetCommunication() const { return cCommunication; }
    CInstantValue* GetInstantValue() const { return cInstantValue; }
    CWebServer* GetWebServer() const { return cWebServer; }
    std::uint32_t GetState() const { return state.load(std::memory_order_acquire); }
    // The settings the last Init built (read on the thread that ran it).
    const TSerialLinkSettings& GetSerialSettings() const { return serialSettings; }
    const TEthernetSettings& GetEthernetSettings() const { return ethernetSettings; }
    const TUsbLinkSettings& GetUsbSettings() const { return usbSettings; }
    const TWebServerSettings& GetWebServerSettings() const { return webSettings; }

    // The manager's end of its two-way link with its instant values.
    TwoWayLink<CCommSysMgr, IInstantValue> itsIInstantValue{this, &InstantValueEnd};

private:
    static LinkEnd<CCommSysMgr>& InstantValueEnd(IInstantValue& service) { return service.itsCCommSysMgr; }

    void NotifyStopped(std::uint16_t bit);
    void SendToMain(RtEvent* event);
    void SendTo(RtReactive* target, RtEvent* event);
    void TakeRepeatedStart();
    void BuildSettings(const SetupRecordAccess& setup);

    CCommunication* cCommunication = nullptr;
    CInstantValue* cInstantValue = nullptr;
    CWebServer* cWebServer = nullptr;
    std::uint16_t stoppedSet = 0;
    vt::params::ModuleFormat* formatRecord = nullptr;
    TSerialLinkSettings serialSettings{};
    TEthernetSettings ethernetSettings{};
    TUsbLinkSettings usbSettings{};
    TWebServerSettings webSettings{};
    std::atomic<std::uint32_t> state{kNoState};
};
