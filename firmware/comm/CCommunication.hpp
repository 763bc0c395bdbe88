#pragma once
// The communication manager's link object: the three service-command
// interpreters (Ethernet, serial, USB) and the hardware links that carry
// their frames. It passes the link settings down to the links and, with DHCP
// on, watches the address the Ethernet link obtains: it polls once a second
// for up to ten minutes, reports once when no address came (then waits an
// hour and polls again), checks a held address every ten seconds and notes
// every new address in the event log. The last address taken from a DHCP
// server is kept in the battery-backed memory (TVarCommunication).
//
// Its chart runs on the framework main thread; GetIPConfig and SetSerialMode
// touch none of its own fields and may be called from any thread.

#include <atomic>
#include <cstdint>
#include <memory>

#include "firmware/core/Associations.hpp"
#include "firmware/core/ICommunication.hpp"

class CCmdInterpreter;
class CSRAMMgr;
class I_HAL_Ethernet;
class I_HAL_Serial;
class I_HAL_USB;
class RtThread;
namespace vt::params {
struct ModuleFormat;
}

// The hardware links of a link object; a test hands in its own (owned by the
// object from then on). Null entries get the simulated links.
struct CommunicationLinks {
    I_HAL_Ethernet* ethernet = nullptr;
    I_HAL_Serial* serial = nullptr;
    I_HAL_USB* usb = nullptr;
};

class CCommunication : public ICommunication {
public:
    enum State : std::uint32_t { kNoState = 0, kIdle, kWaitingForAddress, kNoAddress, kAddressAssigned };
    static constexpr std::uint32_t kVarKey = 0x00270000;
    static constexpr std::uint32_t kVarSize = 24;  // TVarCommunication: the last DHCP address, then zeros
    static constexpr std::uint32_t kPolls = 600;
    static constexpr std::uint32_t kPollMs = 1000;
    static constexpr std::uint32_t kRetryMs = 3600000;
    static constexpr std::uint32_t kCheckMs = 10000;
    static constexpr std::uint16_t kPollTimeoutId = 1;
    static constexpr std::uint16_t kRetryTimeoutId = 2;
    static constexpr std::uint16_t kCheckTimeoutId = 3;
    static constexpr std::uint16_t kTextNewAddress = 363;
    static constexpr std::uint16_t kTextNoAddress = 364;

    using Links = CommunicationLinks;

    // format: the device's format record (languages); store: the persistent
    // store of the block (null: the process's store).
    CCommunication(vt::params::ModuleFormat* format, std::uint8_t allocFlag, RtThread* thread = nullptr,
                   CSRAMMgr* store = nullptr, const Links& links = Links{});
    ~CCommunication() override;
    CCommunication(const CCommunication&) = delete;
    CCommunication& operator=(const CCommunication&) = delete;

    // ICommunication
    std::uint8_t GetEthernetCode() override { return IsEthernetLinkUp() ? 1 : 0; }
    CCmdInterpreter* GetCCmdInterpreter(std::uint8_t index) override {
        return index < 3 ? cCmdInterpreter[index] : nullptr;
    }
    bool IsEthernetLinkUp() override;
    bool GetIPConfig(std::uint8_t ip[4], std::uint8_t mask[4], std::uint8_t gateway[4]) override;
    bool SetEthernetSettings(std::uint8_t link, const TEthernetSettings& settings) override;
    void SetSerialSettings(std::uint8_t link, const TSerialLinkSettings& settings) override;
    bool SetUSBSettings(std::uint8_t link, const TUsbLinkSettings& settings) override;
    void SetSerialMode(std::uint8_t mode) override;

    I_HAL_Ethernet* GetEthernetLink(std::uint8_t index) const override { return itsI_HAL_Ethernet.Get(index); }

    // Reactive part: Idle, WaitingForAddress, NoAddress, AddressAssigned.
    bool StartBehaviour() override;
    void EnterDefaultState() override;
    int DispatchEvent(std::int16_t eventId) override;

    std::uint32_t GetState() const { return state.load(std::memory_order_acquire); }
    std::uint32_t GetCountdown() const { return countdown; }
    const std::uint8_t* GetVar() const { return pVar; }

    // This object's ends of its two-way links with the hardware links.
    TwoWayArray<CCommunication, I_HAL_Ethernet, 1> itsI_HAL_Ethernet{this};
    TwoWayLink<CCommunication, I_HAL_Serial> itsI_HAL_Serial{this};
    TwoWayArray<CCommunication, I_HAL_USB, 1> itsI_HAL_USB{this};

private:
    bool PollDhcpAddress();
    void TakeDhcpAddress();
    bool CheckIPAddress();
    void ReportNoDhcpAddress();
    // Stores a new address in the persistent block and notes it in the event log.
    void NoteNewAddress(const std::uint8_t ip[4]);
    void StartTimeout(std::uint32_t ms, std::uint16_t id);
    void CancelTimeout(std::uint16_t id);
    bool IsOwnTimeout(std::int16_t eventId, std::uint16_t id) const;
    void SendToSelf(RtEvent* event);

    std::uint8_t ipAddress[4] = {};
    std::uint8_t subnetMask[4] = {};
    std::uint8_t gateway[4] = {};
    std::uint8_t noAddressReported = 0;
    std::uint32_t countdown = kPolls;
    CCmdInterpreter* cCmdInterpreter[3] = {};
    vt::params::ModuleFormat* format;
    std::uint8_t* pVar = nullptr;
    std::unique_ptr<std::uint8_t[]> heapVar;  // when the memory has no room for the block
    std::atomic<std::uint32_t> state{kNoState};
};
