/*
 * Builds and ties together the three command interpreters and their hardware links, passes link
 * settings down, and runs the state chart that follows a DHCP address. SetEthernetSettings turns
 * the DHCP switch into a start or stop event; from then on the chart is driven by its own
 * timeouts, each state arming the one it waits for. The address helpers share two memories: the
 * RAM copy of address, mask and gateway, used to detect changes, and the block behind pVar, which
 * holds the last noted address. New addresses pass through NoteNewAddress, which updates that
 * block and writes the log entry.
 */
#include "firmware/comm/CCommunication.hpp"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/hal-pc/C_HAL_Ethernet.hpp"
#include "firmware/hal-pc/C_HAL_Serial.hpp"
#include "firmware/hal-pc/C_HAL_USB.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "framework/RtTimeout.hpp"
#include "framework/rtthread.hpp"

VT_CONCRETE_LINK_END(I_HAL_Ethernet, CCommunication, itsI_HAL_Ethernet);
VT_CONCRETE_LINK_END(I_HAL_Serial, CCommunication, itsI_HAL_Serial);
VT_CONCRETE_LINK_END(I_HAL_USB, CCommunication, itsI_HAL_USB);

namespace {

constexpr std::uint32_t kEventClassSystem = 6;
constexpr std::uint32_t kMessageKind = 2;
constexpr std::uint32_t kMessageFlags = 1;
constexpr std::uint32_t kMessageSeconds = 10;
// The link type each interpreter is told: Ethernet 1, serial 2, USB 0.
constexpr std::uint32_t kLinkType[3] = {1, 2, 0};

// The header only forward-declares the link types, so these accessors to the links' own ends stand
// here, where the types are complete. The constructor hands them to the associations.
LinkEnd<CCommunication>& EthernetEnd(I_HAL_Ethernet& link) { return link.itsCCommunication; }
LinkEnd<CCommunication>& SerialEnd(I_HAL_Serial& link) { return link.itsCCommunication; }
LinkEnd<CCommunication>& UsbEnd(I_HAL_USB& link) { return link.itsCCommunication; }

// A device text with "%s" replaced by `argument`.
std::u16string TextWith(vt::params::Language language, std::uint16_t id, const char* argument) {
    // Works on a copy of the text. A text without the placeholder comes back unchanged, and an
    // empty argument simply removes the placeholder.
    std::u16string text(vt::params::GuiText(vt::params::DisplayLanguage(language), id));
    const std::size_t at = text.find(u"%s");
    if (at == std::u16string::npos) return text;
    std::u16string wide;
    // Widens byte by byte, which is right for ASCII only; the callers pass digits and dots or an
    // empty string.
    for (const char* p = argument; *p != '\0'; ++p) wide.push_back(static_cast<char16_t>(*p));
    return text.replace(at, 2, wide);
}

bool SameBytes(const std::uint8_t a[4], const std::uint8_t b[4]) { return std::memcmp(a, b, 4) == 0; }

// The display and event-log languages of the format block, which the main
// control manager rewrites under the setup lock.
void Languages(const vt::params::ModuleFormat* format, vt::params::Language& display, vt::params::Language& log) {
    // Both outputs are set before the null check, so a missing format record yields English and
    // the caller never reads an unset language.
    display = log = vt::params::kEnglish;
    if (format == nullptr) return;
    auto lock = vt::params::LockSetup();
    display = format->language;
    log = format->logLanguage;
}

}  // namespace

CCommunication::CCommunication(vt::params::ModuleFormat* format, std::uint8_t allocFlag, RtThread* thread,
                               CSRAMMgr* store, const Links& links)
    : RtReactive(thread), format(format) {
    itsI_HAL_Ethernet.SetPeerEnd(&EthernetEnd);
    itsI_HAL_Serial.SetPeerEnd(&SerialEnd);
    itsI_HAL_USB.SetPeerEnd(&UsbEnd);
    countdown = kPolls;

    if (store == nullptr) store = GetSRAMMgr();
    std::uint8_t* data = nullptr;
    // Without a store the result is -1, which leads to the same heap fallback as a failed
    // allocation. The block then lives only as long as this object.
    const std::int32_t result = store != nullptr ? store->AllocSRAMVar(kVarKey, kVarSize, &data) : -1;
    if (result < 0 || data == nullptr) {
        heapVar = AllocateHeapBlock(kVarSize, "TVarCommunication");
        if (!heapVar) heapVar.reset(new std::uint8_t[kVarSize]);
        data = heapVar.get();
    }
    pVar = data;
    // Only a result of 0 from the store leaves the contents as they are, so the last address
    // survives a restart. A positive result or a heap block starts zeroed.
    if (result != 0 || heapVar != nullptr) std::memset(pVar, 0, kVarSize);

    static const char* const kInterpreterTags[3] = {"CCommunication::cCmdInterpreter[0]",
                                                    "CCommunication::cCmdInterpreter[1]",
                                                    "CCommunication::cCmdInterpreter[2]"};
    // The index ties the arrays together: 0 is Ethernet, 1 serial, 2 USB, here, in the links below
    // and in kLinkType. A failed allocation leaves its slot null, and later uses must allow for
    // that.
    for (int i = 0; i < 3; ++i) {
        cCmdInterpreter[i] = TaggedNewObject<CCmdInterpreter>(kInterpreterTags[i], allocFlag, format);
        if (cCmdInterpreter[i] == nullptr) continue;
        cCmdInterpreter[i]->LinkItsICommunication(this);
    }

    // A link handed in and one created here are treated alike from now on; the destructor deletes
    // both.
    I_HAL_Ethernet* ethernet = links.ethernet != nullptr
                                   ? links.ethernet
                                   : TaggedNewObject<C_HAL_Ethernet>("CCommunication::itsI_HAL_Ethernet[i]", allocFlag);
    if (ethernet != nullptr) {
        ethernet->LinkItsCCommunication(this);
        ethernet->StoreItsICmdInterpreter(cCmdInterpreter[0]);
    }
    I_HAL_Serial* serial = links.serial != nullptr
                               ? links.serial
                               : TaggedNewObject<C_HAL_Serial>("CCommunication::itsI_HAL_Serial", allocFlag);
    if (serial != nullptr) {
        serial->LinkItsCCommunication(this);
        serial->StoreItsICmdInterpreter(cCmdInterpreter[1]);
    }
    I_HAL_USB* usb =
        links.usb != nullptr ? links.usb : TaggedNewObject<C_HAL_USB>("CCommunication::itsI_HAL_USB[i]", allocFlag);
    if (usb != nullptr) {
        usb->LinkItsCCommunication(this);
        usb->StoreItsICmdInterpreter(cCmdInterpreter[2]);
    }
    for (int i = 0; i < 3; ++i)
        if (cCmdInterpreter[i] != nullptr) cCmdInterpreter[i]->SetLinkType(kLinkType[i]);
}

CCommunication::~CCommunication() {
    // Cancels every pending timeout of this object first, so that none is delivered to it after
    // destruction.
    if (RtThread* thread = GetThread()) thread->CancelTimeout(kRtAllTimeoutsId, this);
    for (CCmdInterpreter*& interpreter : cCmdInterpreter) {
        delete interpreter;
        interpreter = nullptr;
    }
    // The pointers are read before CleanUp undoes the associations, because they are still needed
    // for the deletes.
    I_HAL_Ethernet* ethernet = itsI_HAL_Ethernet.Get(0);
    I_HAL_Serial* serial = itsI_HAL_Serial.Get();
    I_HAL_USB* usb = itsI_HAL_USB.Get(0);
    itsI_HAL_Ethernet.CleanUp();
    itsI_HAL_Serial.CleanUp();
    itsI_HAL_USB.CleanUp();
    delete ethernet;
    delete serial;
    delete usb;
    CleanUpRelations();
}

// ---- Link operations -----------------------------------------------------------------

bool CCommunication::IsEthernetLinkUp() {
    I_HAL_Ethernet* ethernet = itsI_HAL_Ethernet.Get(0);
    return ethernet != nullptr && ethernet->IsLinkUp();
}

bool CCommunication::GetIPConfig(std::uint8_t ip[4], std::uint8_t mask[4], std::uint8_t gatewayOut[4]) {
    I_HAL_Ethernet* ethernet = itsI_HAL_Ethernet.Get(0);
    if (ethernet == nullptr) {
        // With no link the outputs are zeroed, so a caller that ignores the result still reads
        // defined values.
        for (int i = 0; i < 4; ++i) ip[i] = mask[i] = gatewayOut[i] = 0;
        return false;
    }
    return ethernet->GetIpConfiguration(ip, mask, gatewayOut) != 0;
}

bool CCommunication::SetEthernetSettings(std::uint8_t link, const TEthernetSettings& settings) {
    I_HAL_Ethernet* ethernet = itsI_HAL_Ethernet.Get(link);
    if (link != 0 || ethernet == nullptr) return false;
    // Repeating a setting is harmless to the chart: a start is taken only in Idle and a stop is
    // ignored there, so a second start does not reset a running countdown.
    if (settings.dhcp != 0)
        SendToSelf(new (std::nothrow) evCommStart());
    else
        SendToSelf(new (std::nothrow) evCommStop());
    return ethernet->Configure(link, settings) != 0;
}

void CCommunication::SetSerialSettings(std::uint8_t, const TSerialLinkSettings& settings) {
    if (I_HAL_Serial* serial = itsI_HAL_Serial.Get()) serial->Configure(settings);
}

bool CCommunication::SetUSBSettings(std::uint8_t link, const TUsbLinkSettings& settings) {
    I_HAL_USB* usb = itsI_HAL_USB.Get(0);
    if (link != 0 || usb == nullptr) return false;
    return usb->Configure(0, settings) != 0;
}

void CCommunication::SetSerialMode(std::uint8_t mode) {
    if (I_HAL_Serial* serial = itsI_HAL_Serial.Get()) serial->SetMode(mode);
}

// ---- The DHCP address watch ----------------------------------------------------------

bool CCommunication::PollDhcpAddress() {
    // Only the yes or no matters here; the values are dropped and TakeDhcpAddress reads them
    // again.
    std::uint8_t ip[4], mask[4], gate[4];
    return GetIPConfig(ip, mask, gate);
}

void CCommunication::NoteNewAddress(const std::uint8_t ip[4]) {
    std::memcpy(pVar, ip, 4);
    // Four three-digit numbers and three dots make 15 characters, which with the terminator fill
    // the 16 bytes exactly.
    char address[16];
    std::snprintf(address, sizeof address, "%d.%d.%d.%d", ip[0], ip[1], ip[2], ip[3]);
    vt::params::Language display, log;
    Languages(format, display, log);
    const std::u16string text = TextWith(log, kTextNewAddress, address);
    PostEvent(0.0, 0, kEventClassSystem, text.c_str(), nullptr, nullptr, 0, nullptr, 0);
}

void CCommunication::TakeDhcpAddress() {
    std::uint8_t ip[4], mask[4], gate[4];
    // If the address has gone since the poll, nothing is copied; the chart still moves on, and the
    // next ten-second check decides.
    if (!GetIPConfig(ip, mask, gate)) return;
    BootLogWrite("DHCP: IP address assigned");
    // Compares with the persistent block, not the RAM copy, so getting the same address again
    // after a restart or a lost link adds no log entry.
    if (!SameBytes(ip, pVar)) NoteNewAddress(ip);
    std::memcpy(ipAddress, ip, 4);
    std::memcpy(subnetMask, mask, 4);
    std::memcpy(gateway, gate, 4);
}

bool CCommunication::CheckIPAddress() {
    std::uint8_t ip[4], mask[4], gate[4];
    if (!GetIPConfig(ip, mask, gate)) {
        // Clears only the RAM copy. The persistent block keeps the last address, so its return can
        // be recognised.
        std::memset(ipAddress, 0, 4);
        std::memset(subnetMask, 0, 4);
        std::memset(gateway, 0, 4);
        return false;
    }
    if (SameBytes(ip, ipAddress) && SameBytes(mask, subnetMask) && SameBytes(gate, gateway)) return true;
    // Any change is noted with the address, even when only mask or gateway moved.
    NoteNewAddress(ip);
    std::memcpy(ipAddress, ip, 4);
    std::memcpy(subnetMask, mask, 4);
    std::memcpy(gateway, gate, 4);
    return true;
}

void CCommunication::ReportNoDhcpAddress() {
    // The flag is set below and not cleared again, so later hourly rounds that also fail stay
    // silent for the life of this object.
    if (noAddressReported != 0) return;
    vt::params::Language language, logLanguage;
    Languages(format, language, logLanguage);
    // The log entry and the display message are built separately because their languages can
    // differ.
    const std::u16string logText = TextWith(logLanguage, kTextNoAddress, "");
    PostEvent(0.0, 0, kEventClassSystem, logText.c_str(), nullptr, nullptr, 0, nullptr, 0);
    const std::u16string text = TextWith(language, kTextNoAddress, "");
    PostDisplayMessage(0.0, kMessageKind, kMessageFlags, kMessageSeconds, text.c_str(), -1, 0, nullptr);
    noAddressReported = 1;
}

// ---- State chart ---------------------------------------------------------------------

bool CCommunication::StartBehaviour() { return RtReactive::StartBehaviour(); }

void CCommunication::EnterDefaultState() { state.store(kIdle, std::memory_order_release); }

void CCommunication::SendToSelf(RtEvent* event) {
    // An event that is not accepted still belongs to this function and is deleted here; a null
    // from the nothrow new is dropped.
    if (event != nullptr && !GenerateDefaultEvent(event)) delete event;
}

void CCommunication::StartTimeout(std::uint32_t ms, std::uint16_t id) {
    if (RtThread* thread = GetThread()) thread->ScheduleTimeout(ms, id, this);
}

void CCommunication::CancelTimeout(std::uint16_t id) {
    if (RtThread* thread = GetThread()) thread->CancelTimeout(id, this);
}

bool CCommunication::IsOwnTimeout(std::int16_t eventId, std::uint16_t id) const {
    if (eventId != kRtTimeoutEventId) return false;
    // The event id is shared by all timeouts, so the id inside the current event tells which one
    // fired.
    const auto* timeout = dynamic_cast<const RtTimeout*>(GetCurrentEvent());
    return timeout != nullptr && timeout->GetTimeoutId() == id;
}

// Returns 1 when the event was consumed and 0 when the current state has no use for it. Each state
// cancels its own timeout on a stop, so no old tick reaches a later run.
int CCommunication::DispatchEvent(std::int16_t eventId) {
    const auto to = [this](State s) {
        state.store(s, std::memory_order_release);
        return 1;
    };
    const auto poll = [this] {
        countdown = kPolls;
        StartTimeout(kPollMs, kPollTimeoutId);
    };
    switch (GetState()) {
        case kIdle:
            if (eventId != evCommStart::kId) return 0;
            poll();
            return to(kWaitingForAddress);
        case kWaitingForAddress:
            if (eventId == evCommStop::kId) {
                CancelTimeout(kPollTimeoutId);
                return to(kIdle);
            }
            if (!IsOwnTimeout(eventId, kPollTimeoutId)) return 0;
            if (countdown > 0) --countdown;
            // Counting comes before asking: the first tick takes 600 to 599 and polls, and the
            // 600th reaches 0 and reports without polling.
            if (countdown == 0) {
                ReportNoDhcpAddress();
                StartTimeout(kRetryMs, kRetryTimeoutId);
                return to(kNoAddress);
            }
            if (!PollDhcpAddress()) {
                // Timeouts are armed again by hand after each tick; leaving this out would stall
                // the chart in this state.
                StartTimeout(kPollMs, kPollTimeoutId);
                return 1;
            }
            TakeDhcpAddress();
            StartTimeout(kCheckMs, kCheckTimeoutId);
            return to(kAddressAssigned);
        case kNoAddress:
            if (eventId == evCommStop::kId) {
                CancelTimeout(kRetryTimeoutId);
                return to(kIdle);
            }
            if (!IsOwnTimeout(eventId, kRetryTimeoutId)) return 0;
            poll();
            return to(kWaitingForAddress);
        case kAddressAssigned:
            if (eventId == evCommStop::kId) {
                CancelTimeout(kCheckTimeoutId);
                return to(kIdle);
            }
            if (!IsOwnTimeout(eventId, kCheckTimeoutId)) return 0;
            if (!CheckIPAddress()) {
                // A lost address starts a full new round with the countdown back at 600.
                poll();
                return to(kWaitingForAddress);
            }
            StartTimeout(kCheckMs, kCheckTimeoutId);
            return 1;
        default:
            return 0;
    }
}
