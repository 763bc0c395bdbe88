/*
 * Turns the applied device setup into settings for the serial, Ethernet, USB and web links and
 * into the list of measured-value items, and steers the communication side through start, stop,
 * restart and power-down. The manager creates and owns the communication object, the web server
 * and the instant-value service, and links the command interpreters to them. Starting it runs
 * Init, which reads the setup under the model's lock, hands out the results and reports to the
 * main manager; evCommStart then leads to the running state. Later events arrive through
 * DispatchEvent, which moves the shared atomic state. InitRelations connects the interpreters to
 * the other managers' objects, and that step may be repeated.
 */
#include "firmware/comm/CCommSysMgr.hpp"

#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/comm/CCommunication.hpp"
#include "firmware/comm/CInstantValue.hpp"
#include "firmware/comm/CWebServer.hpp"
#include "firmware/core/COptions.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/IMeasurementSysMgr.hpp"
#include "firmware/core/ISetup.hpp"
#include "firmware/core/IStorageSysMgr.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/measurement/SetupRecordAccess.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "framework/RtTimeout.hpp"
#include "framework/rtthread.hpp"

VT_CONCRETE_LINK_END(IInstantValue, CCommSysMgr, itsIInstantValue);

namespace {

// The manager's own event: a start after the first one, taken on the
// manager's thread. It is never sent to another object.
class evRepeatedCommStart final : public RtEvent {
public:
    static constexpr std::int16_t kId = 23699;
    evRepeatedCommStart() { SetId(kId); }
    bool IsTypeOf(std::int16_t id) const override { return id == kId; }
};

// The three channel counts and the two first numbers below belong together, because item numbers
// run on without gaps: analog 1 to 40, digital 41 to 54 (41 + 14 - 1), math 55 to 62. A changed
// count needs the following first number changed too.
constexpr std::uint16_t kAnalogChannels = 40;
constexpr std::uint16_t kDigitalChannels = 14;
constexpr std::uint16_t kMathChannels = 8;
constexpr std::uint16_t kFirstDigitalNumber = 41;
constexpr std::uint16_t kFirstMathNumber = 55;
constexpr std::uint16_t kGroups = 10;
constexpr std::uint32_t kPulseCounterSignal = 5;
constexpr std::uint32_t kValueAndCounterMode = 6;
// The selector tells which figure of a channel an item shows: 1 is the present value, 5 to 8 are
// the four analyses (5 + n in ForEachItem), and 9 is the total.
constexpr std::uint32_t kValueSelector = 1;
constexpr std::uint32_t kTotalSelector = 9;
constexpr std::size_t kSerialChars = 12;

constexpr std::string_view kAnalysisNames[4] = {"ANALYSE1", "ANALYSE2", "ANALYSE3", "ANALYSE4"};
constexpr std::string_view kGroupSlots[8] = {"GRPBLUE",  "GRPBLACK", "GRPRED",  "GRPGREEN",
                                             "GRPVIOLT", "GRPORANG", "GRPCYAN", "GRPBRWN"};

// The result points into the module's own state, so the caller must not free it. It is null when
// the main menu module has no state, and the constructor passes that null on unchanged.
vt::params::ModuleFormat* MainMenuFormat() {
    vt::params::ModuleState* state = vt::params::StateOf(vt::params::MainMenuModule());
    return state != nullptr ? &state->format : nullptr;
}

// A setup text as 8-bit (low byte of each unit), at most size - 1 characters, terminated.
void NarrowText(const SetupRecordAccess& setup, std::string_view name, char* out, std::size_t size) {
    // The copy stops at the first zero unit or at size - 1 characters, so a longer text is cut.
    // Masking keeps the low byte only: unit 0x0041 stays 'A', while 0x20AC becomes 0xAC. The
    // terminator is written in every case, so size must be at least 1.
    char16_t wide[64] = {};
    setup.CopyText(name, 0, wide, std::size(wide));
    std::size_t n = 0;
    for (; wide[n] != 0 && n + 1 < size; ++n) out[n] = static_cast<char>(wide[n] & 0xFF);
    out[n] = '\0';
}

// The device address: "%02d", its first two characters.
void AddressChars(const SetupRecordAccess& setup, char (&out)[2]) {
    // Twelve bytes hold the longest 32-bit result, "-2147483648" with its terminator. Address 7
    // gives "07", and 125 gives "12" because the third digit is dropped. The two output characters
    // carry no terminator.
    char text[12];
    std::snprintf(text, sizeof text, "%02d", static_cast<int>(setup.Unsigned("UADRESS", 0)));
    out[0] = text[0];
    out[1] = text[1];
}

// One item as the builder finds it in the setup.
struct ItemSpec {
    // The index is the zero-based position within the channel's own kind and addresses its setup
    // entries; the number is the device-wide one. The third digital input has index 2 and number
    // 43.
    std::uint16_t index = 0;
    std::uint16_t number = 0;
    // Analog items are kind 0 and digital items kind 1. Math items are kind 2 when M_RESULT is 0
    // and kind 3 for results 1 to 3.
    std::uint32_t kind = 0;
    // The string views hold names of setup parameters, not the texts themselves.
    // BuildInstantValueItems looks the texts up by index and skips a unit, low or high parameter
    // that is empty.
    std::string_view nameParam;
    std::string_view unitParam;
    std::uint8_t decimals = 0;
    const char* stem = "";
    std::uint32_t selector = kValueSelector;
    float rangeStart = 0.0f;
    float rangeEnd = 0.0f;
    std::uint32_t function = 0;
    std::string_view lowParam;
    std::string_view highParam;
};

// Walks the items of the setup in the builder's order; `add` gets each.
template <class Add>
void ForEachItem(const SetupRecordAccess& setup, const std::uint32_t (&analyses)[4], Add&& add) {
    // The walk runs twice for each build, first to count and then to add, so it must yield the
    // same items for the same setup and must keep no state between runs.
    static constexpr const char* kAnalogStems[4] = {"ANL1", "ANL2", "ANL3", "ANL4"};
    static constexpr const char* kDigitalStems[4] = {"DIG1", "DIG2", "DIG3", "DIG4"};
    static constexpr const char* kMathStems[4] = {"MAT1", "MAT2", "MAT3", "MAT4"};
    // The spec comes in by value, so the stem and selector set here do not leak into the caller's
    // copy. An inactive analysis leaves a gap and does not shift the others: with analyses {1, 0,
    // 3, 0} the items get selectors 5 and 7 with the first and third stems.
    const auto eachAnalysis = [&](ItemSpec spec, const char* const(&stems)[4]) {
        for (std::uint32_t n = 0; n < 4; ++n) {
            if (analyses[n] == 0) continue;
            spec.stem = stems[n];
            spec.selector = 5 + n;
            add(spec);
        }
    };

    for (std::uint16_t i = 0; i < kAnalogChannels; ++i) {
        const std::uint32_t signal = setup.Unsigned("A_SIGNAL", i);
        // A channel without a signal or without a signal range yields no items at all, and the
        // numbers of the channels after it stay as they are.
        if (signal == 0 || setup.Unsigned("A_SIGRNG", i) == 0) continue;
        ItemSpec value;
        value.index = i;
        value.number = static_cast<std::uint16_t>(i + 1);
        value.kind = 0;
        value.nameParam = "A_CHNAME";
        value.decimals = static_cast<std::uint8_t>(setup.Unsigned("A_KOMMA", i));
        value.stem = "ANLG";
        value.unitParam = "A_DIM";
        value.rangeStart = static_cast<float>(setup.Number("A_ZOOM_L", i));
        value.rangeEnd = static_cast<float>(setup.Number("A_ZOOM_H", i));
        // Only the present value carries the zoom range. The range is cleared before the total is
        // copied from the analysis, so both kinds of derived item start with 0 to 0.
        ItemSpec analysis = value;
        analysis.rangeStart = analysis.rangeEnd = 0.0f;
        ItemSpec total = analysis;
        total.stem = "ANLT";
        total.selector = kTotalSelector;
        total.unitParam = "A_I_DIM";
        // A pulse counter always gets its analyses and total, and its present value only in the
        // combined mode; A_INTEGR is not consulted. Other signals always get the present value,
        // and the rest only with A_INTEGR set. With two active analyses such an integrated channel
        // yields 1 + 2 + 1 = 4 items.
        if (signal == kPulseCounterSignal) {
            if (setup.Unsigned("A_MODE", i) == kValueAndCounterMode) add(value);
            analysis.unitParam = "A_DIM_Z";
            eachAnalysis(analysis, kAnalogStems);
            add(total);
        } else {
            add(value);
            if (setup.Unsigned("A_INTEGR", i) == 0) continue;
            analysis.unitParam = "A_I_DIM";
            eachAnalysis(analysis, kAnalogStems);
            add(total);
        }
    }

    for (std::uint16_t i = 0; i < kDigitalChannels; ++i) {
        ItemSpec spec;
        spec.index = i;
        spec.number = static_cast<std::uint16_t>(kFirstDigitalNumber + i);
        spec.kind = 1;
        spec.nameParam = "D_CHNAME";
        spec.unitParam = "D_DIM";
        spec.decimals = static_cast<std::uint8_t>(setup.Unsigned("D_KOMMA", i));
        spec.function = setup.Unsigned("D_FKT", i);
        // The state item and the total are separate copies because each adds fields the others
        // must not have: only the state has low and high texts. The plain spec goes to the
        // analyses, which receive their stem and selector in eachAnalysis.
        ItemSpec state = spec;
        state.stem = "DIG_";
        state.lowParam = "D_LOW";
        state.highParam = "D_HIGH";
        ItemSpec total = spec;
        total.stem = "DIGT";
        total.selector = kTotalSelector;
        // The signal decides which items exist: 1 and 2 give the state alone, 3, 4 and 6 give the
        // analyses and the total, and 5 gives both groups with the state first. Other values, 0
        // among them, give nothing.
        switch (setup.Unsigned("D_SIGNAL", i)) {
            case 1:
            case 2:
                add(state);
                break;
            case 5:
                add(state);
                eachAnalysis(spec, kDigitalStems);
                add(total);
                break;
            case 3:
            case 4:
            case 6:
                eachAnalysis(spec, kDigitalStems);
                add(total);
                break;
            default:
                break;
        }
    }

    for (std::uint16_t i = 0; i < kMathChannels; ++i) {
        const std::uint32_t function = setup.Unsigned("M_FKT", i);
        if (function == 0) continue;
        // The kind is still the default 0 here, which would mean analog, so each branch below has
        // to set it before adding an item.
        ItemSpec spec;
        spec.index = i;
        spec.number = static_cast<std::uint16_t>(kFirstMathNumber + i);
        spec.nameParam = "M_CHNAME";
        spec.decimals = static_cast<std::uint8_t>(setup.Unsigned("M_KOMMA", i));
        spec.function = function;
        // "MAT1" .. "MAT4" of the active analyses, then "MATT".
        const auto analysesAndTotal = [&](std::uint32_t kind, std::string_view unit) {
            ItemSpec item = spec;
            item.kind = kind;
            item.unitParam = unit;
            eachAnalysis(item, kMathStems);
            item.stem = "MATT";
            item.selector = kTotalSelector;
            add(item);
        };
        switch (setup.Unsigned("M_RESULT", i)) {
            case 0: {
                ItemSpec value = spec;
                value.kind = 2;
                value.stem = "MATH";
                value.unitParam = "M_DIM";
                value.rangeStart = static_cast<float>(setup.Number("M_ZOOM_L", i));
                value.rangeEnd = static_cast<float>(setup.Number("M_ZOOM_H", i));
                add(value);
                // The integrated items follow the value and use the unit of the integral, M_I_DIM.
                // They keep kind 2, unlike results 2 and 3, which have no present value and use
                // M_DIM.
                if (setup.Unsigned("M_INTEGR", i) != 0) analysesAndTotal(2, "M_I_DIM");
                break;
            }
            case 2:
            case 3:
                analysesAndTotal(3, "M_DIM");
                break;
            case 1: {
                ItemSpec state = spec;
                state.kind = 3;
                state.stem = "MAT_";
                state.unitParam = "M_DIM";
                state.lowParam = "M_LOW";
                state.highParam = "M_HIGH";
                add(state);
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace

CCommSysMgr::CCommSysMgr(std::uint8_t /*memoryFormatted*/, std::uint8_t allocFlag, RtThread* thread, CSRAMMgr* store)
    : RtReactive(thread) {
    // The format block is fetched first because both the communication object and the
    // instant-value service are built with it.
    formatRecord = MainMenuFormat();
    // An allocation may yield null, so later uses of the three owned objects test the pointer or
    // send through SendTo, which accepts a null target.
    cCommunication = TaggedNewObject<CCommunication>("CCommSysMgr::cCommunication", allocFlag, formatRecord, allocFlag,
                                                     nullptr, store, CCommunication::Links{});
    cWebServer = TaggedNewObject<CWebServer>("CCommSysMgr::cWebServer", allocFlag, allocFlag);
    cInstantValue = TaggedNewObject<CInstantValue>("CCommSysMgr::cInstantValue", allocFlag, formatRecord, nullptr);
    if (cCommunication != nullptr) {
        // The setup's Ethernet page and the main menu ask it for the address in use.
        vt::params::SetCommunicationObject(cCommunication);
        LinkItsICommunication(cCommunication);
        for (std::uint8_t i = 0; i < 3; ++i)
            if (CCmdInterpreter* interpreter = cCommunication->GetCCmdInterpreter(i))
                interpreter->StoreItsICommSysMgr(this);
    }
    if (cInstantValue != nullptr) itsIInstantValue.Link(cInstantValue);
    // The service socket reaches interpreter 0 as soon as the manager exists,
    // before InitRelations: the measured-value commands answer from then on.
    for (std::uint8_t i = 0; cCommunication != nullptr && i < 3; ++i)
        if (CCmdInterpreter* interpreter = cCommunication->GetCCmdInterpreter(i))
            interpreter->SetItsIInstantValue(cInstantValue);
    // The web server gets a way back to this manager and a plain pointer to the instant-value
    // service. The destructor therefore deletes the server before the service.
    if (cWebServer != nullptr) {
        cWebServer->StoreItsICommSysMgr(this);
        cWebServer->StoreItsIInstantValue(cInstantValue);
    }
    // The communication object starts last, when its interpreters already have their links to this
    // manager and to the measured values.
    if (cCommunication != nullptr) cCommunication->StartBehaviour();
}

CCommSysMgr::~CCommSysMgr() {
    // The order matters: the pending timeout goes first so that it cannot fire at a destroyed
    // object. The communication object and the web server go before the instant-value service they
    // were linked to, and the service's own link is cleared before the service is deleted.
    if (RtThread* thread = GetThread()) thread->CancelTimeout(kPowerDownTimeoutId, this);
    // The global pointer is cleared only while it still names this object, so another
    // communication object registered in the meantime stays registered.
    if (cCommunication != nullptr && vt::params::CommunicationObject() == cCommunication)
        vt::params::SetCommunicationObject(nullptr);
    delete cCommunication;
    cCommunication = nullptr;
    if (cWebServer != nullptr) cWebServer->StoreItsICommSysMgr(nullptr);
    delete cWebServer;
    cWebServer = nullptr;
    itsIInstantValue.CleanUp();
    delete cInstantValue;
    cInstantValue = nullptr;
}

bool CCommSysMgr::CheckRestartResult() {
    restartResult = 0;
    return true;
}

// ---- Settings ---------------------------------------------------------------------

void CCommSysMgr::BuildSettings(const SetupRecordAccess& setup) {
    // Each settings block starts again from its defaults, so nothing from an earlier setup
    // survives in a field that is not filled this time.
    serialSettings = TSerialLinkSettings{};
    serialSettings.interfaceType = setup.Unsigned("RS_TYP", 0);
    AddressChars(setup, serialSettings.address);
    // A stored entry outside the list reads as the list's first.
    const std::uint32_t baud = setup.Unsigned("BAUDRATE", 0);
    serialSettings.baudRate = kBaudRates[baud < std::size(kBaudRates) ? baud : 0];
    serialSettings.dataBits = setup.Unsigned("DATABITS", 0);
    serialSettings.parity = setup.Unsigned("PARITY", 0);
    serialSettings.stopBits = setup.Unsigned("STOPBITS", 0);

    // The unit data is reached through the main manager and its options, and either may be absent.
    // The MAC address and the serial number then keep their default values, while everything read
    // from the setup is still filled in.
    IMainSysMgr* main = GetItsIMainSysMgr();
    IOptions* options = main != nullptr ? main->GetItsIOptions() : nullptr;
    const std::uint8_t* unitData = options != nullptr ? options->GetUnitData() : nullptr;

    ethernetSettings = TEthernetSettings{};
    AddressChars(setup, ethernetSettings.address);
    // Only a stored 1 switches DHCP on; any other value counts as off. The web server's active
    // flag follows the same rule.
    ethernetSettings.dhcp = setup.Unsigned("DHCP", 0) == 1 ? 1 : 0;
    setup.GetBytes("IP", 0, ethernetSettings.ip, 4);
    setup.GetBytes("SUBNET", 0, ethernetSettings.subnet, 4);
    setup.GetBytes("GATEWAY", 0, ethernetSettings.gateway, 4);
    if (unitData != nullptr)
        std::memcpy(ethernetSettings.mac, unitData + COptions::kUnitMacOffset, sizeof ethernetSettings.mac);
    ethernetSettings.port = static_cast<std::uint16_t>(setup.Unsigned("PORT", 0));

    usbSettings = TUsbLinkSettings{};
    AddressChars(setup, usbSettings.address);

    webSettings = TWebServerSettings{};
    webSettings.active = setup.Unsigned("WEB_ON", 0) == 1 ? 1 : 0;
    webSettings.accessProtection = setup.Unsigned("WEB_ACC", 0);
    NarrowText(setup, "WEB_USER", webSettings.userName, sizeof webSettings.userName);
    NarrowText(setup, "WEB_PASS", webSettings.password, sizeof webSettings.password);
    NarrowText(setup, "U_NAME", webSettings.deviceTag, sizeof webSettings.deviceTag);
    if (unitData != nullptr) {
        const char* serial = reinterpret_cast<const char*>(unitData + COptions::kUnitSerialOffset);
        std::size_t n = 0;
        // The serial number ends at a zero or after 12 characters, so the source needs no
        // terminator. The destination needs room for 13, since the terminator may land at index
        // 12.
        for (; n < kSerialChars && serial[n] != '\0'; ++n) webSettings.serialNumber[n] = serial[n];
        webSettings.serialNumber[n] = '\0';
    }
    webSettings.options = options;
}

void CCommSysMgr::BuildInstantValueItems(const SetupRecordAccess& setup) {
    if (cInstantValue == nullptr) return;
    std::uint32_t analyses[4] = {};
    for (int n = 0; n < 4; ++n) analyses[n] = setup.Unsigned(kAnalysisNames[n], 0);
    std::uint32_t count = 0;
    // The first pass only counts, because ResetItems wants the number of items before they are
    // added. At most 62 channels with 6 items each, 372 in all, can occur, so the cast to 16 bits
    // loses nothing.
    ForEachItem(setup, analyses, [&](const ItemSpec&) { ++count; });
    cInstantValue->ResetItems(static_cast<std::uint16_t>(count), analyses);
    ForEachItem(setup, analyses, [&](const ItemSpec& spec) {
        // The buffers are zeroed for each item, so a parameter that the spec does not name is
        // passed on as an empty text instead of the previous item's.
        char16_t name[17] = {}, unit[7] = {}, low[20] = {}, high[20] = {};
        setup.CopyText(spec.nameParam, spec.index, name, std::size(name));
        if (!spec.unitParam.empty()) setup.CopyText(spec.unitParam, spec.index, unit, std::size(unit));
        if (!spec.lowParam.empty()) setup.CopyText(spec.lowParam, spec.index, low, std::size(low));
        if (!spec.highParam.empty()) setup.CopyText(spec.highParam, spec.index, high, std::size(high));
        cInstantValue->AddItem(spec.index, spec.number, spec.kind, name, unit, spec.decimals, spec.stem, spec.selector,
                               u"", spec.rangeStart, spec.rangeEnd, spec.function, low, high);
    });
    for (std::uint16_t g = 0; g < kGroups; ++g) {
        std::uint16_t channels[8] = {};
        bool any = false;
        for (int k = 0; k < 8; ++k) {
            channels[k] = static_cast<std::uint16_t>(setup.Unsigned(kGroupSlots[k], g));
            any = any || channels[k] != 0;
        }
        // A group with all eight slots at 0 is left out, but the others keep their own index: if
        // only groups 0 and 2 are used, they are added as 0 and 2.
        if (!any) continue;
        char16_t name[21] = {};
        setup.CopyText("GRP_TAG", g, name, std::size(name));
        cInstantValue->AddGroup(g, name, channels);
    }
}

// A restart value of 0 means a start, which ends with the ready event to the main manager. With 1
// the same settings are applied again but no event is sent, as the manager is already running.
void CCommSysMgr::Init(std::uint8_t restart) {
    {
        // The applied record and the format block are the parameter model's.
        auto lock = vt::params::LockSetup();
        // The setup is read only inside this block. What follows works on the copies in the
        // members, so the lock is not held while the web server and the interfaces take their
        // settings.
        const SetupRecordAccess setup(static_cast<std::uint8_t*>(GetPVar()));
        BuildSettings(setup);
        BuildInstantValueItems(setup);
    }
    if (cWebServer != nullptr) cWebServer->Configure(webSettings);
    if (cCommunication != nullptr) {
        cCommunication->SetSerialSettings(0, serialSettings);
        for (std::uint8_t i = 0; i < 3; ++i)
            if (CCmdInterpreter* interpreter = cCommunication->GetCCmdInterpreter(i))
                interpreter->SetSerialSettings(serialSettings);
        cCommunication->SetEthernetSettings(0, ethernetSettings);
        cCommunication->SetUSBSettings(0, usbSettings);
    }
    if (restart == 0) SendToMain(new (std::nothrow) evCommReadyForStart());
}

namespace {

// Links are handed out again when a start-up runs again while other threads
// use them: only a link that changes is written.
template <class Link, class Peer>
void Keep(Link& link, Peer* peer) {
    if (link.Get() != peer) link.Store(peer);
}

}  // namespace

// A manager that is not linked is skipped and the links taken from it stay as they were, so a
// later call can add what was absent earlier.
void CCommSysMgr::InitRelations() {
    IGraphicSysMgr* graphic = GetItsIGraphicSysMgr();
    IStorageSysMgr* storage = GetItsIStorageSysMgr();
    IMeasurementSysMgr* measurement = GetItsIMeasurementSysMgr();
    IMainSysMgr* main = GetItsIMainSysMgr();
    for (std::uint8_t i = 0; cCommunication != nullptr && i < 3; ++i) {
        CCmdInterpreter* interpreter = cCommunication->GetCCmdInterpreter(i);
        if (interpreter == nullptr) continue;
        Keep(interpreter->itsICommSysMgr, static_cast<ICommSysMgr*>(this));
        if (interpreter->GetItsIInstantValue() != cInstantValue) interpreter->SetItsIInstantValue(cInstantValue);
        if (graphic != nullptr) {
            Keep(interpreter->itsIGraphicSysMgr, graphic);
            // The setup controllers in the graphic manager's order: the
            // device setup's first, then the user management's.
            bool sameSetups = true;
            // Both places are compared by position, since the interpreter addresses the
            // controllers by index. The list is emptied and refilled only when one differs, which
            // spares threads that are using it.
            for (std::size_t s = 0; s < 2; ++s)
                sameSetups = sameSetups && interpreter->GetItsISetup(s) == graphic->GetItsISetup(s);
            if (!sameSetups) {
                interpreter->itsISetup.CleanUp();
                for (std::size_t s = 0; s < 2; ++s)
                    if (ISetup* setup = graphic->GetItsISetup(s)) interpreter->AddItsISetup(setup);
            }
        }
        if (storage != nullptr) {
            Keep(interpreter->itsIMemory, storage->GetItsIMemory());
            Keep(interpreter->itsIConfigData, storage->GetItsIConfigData());
            // The media in their places; a missing medium ends the list.
            IFileSystem* media[3] = {};
            // If medium 0 exists and medium 1 does not, medium 2 is not looked at and only one
            // entry is linked. The unused places stay null, so the comparison below also notices a
            // medium that the interpreter still holds but that is gone now.
            for (std::size_t m = 0; m < std::size(media); ++m) {
                media[m] = storage->itsIFileSystem.Get(m);
                if (media[m] == nullptr) break;
            }
            bool same = true;
            for (std::size_t m = 0; m < std::size(media); ++m)
                same = same && interpreter->GetItsIFileSystem(m) == media[m];
            if (!same) {
                interpreter->itsIFileSystem.CleanUp();
                for (IFileSystem* medium : media)
                    if (medium != nullptr) interpreter->AddItsIFileSystem(medium);
            }
        }
        if (measurement != nullptr) {
            Keep(interpreter->itsIMeasurement, measurement->GetItsIMeasurement());
            if (interpreter->GetInterfaceIndex() != i) interpreter->SetInterfaceIndex(i);
        }
        if (main != nullptr) {
            Keep(interpreter->itsIClock, main->GetItsIClock());
            Keep(interpreter->itsI_SPI, main->GetItsI_SPI());
            Keep(interpreter->itsIKeyboard, main->GetItsIKeyboard());
            Keep(interpreter->itsIBootLoader, main->GetItsIBootLoader());
            Keep(interpreter->itsIOptions, main->GetItsIOptions());
            Keep(interpreter->itsIMainSysMgr, main);
            // The user management comes from this manager's own link, not from the main manager,
            // although it is handed out only when the main manager is present.
            Keep(interpreter->itsIUserManagement, GetItsIUserManagement());
        }
    }
    if (cInstantValue != nullptr) {
        if (measurement != nullptr) Keep(cInstantValue->itsIMeasurement, measurement->GetItsIMeasurement());
        if (main != nullptr) Keep(cInstantValue->itsIClock, main->GetItsIClock());
    }
}

// ---- Stopping -----------------------------------------------------------------------

void CCommSysMgr::StopInstantValues() {
    // The set is cleared for each stop; a bit left from the previous one would otherwise count as
    // an answer to this one.
    stoppedSet = 0;
    if (cInstantValue == nullptr || cInstantValue->GetState() != CInstantValue::kRefreshing) {
        // A service that does not refresh has nothing to stop and would not
        // answer: it counts as stopped at once, so the stop always completes.
        NotifyStopped(kStoppedInstantValues);
        return;
    }
    SendTo(cInstantValue, new (std::nothrow) evStopInstantValue());
}

void CCommSysMgr::NotifyStopped(std::uint16_t bit) {
    // The bit is recorded first and the events go out only when the set is complete. Two separate
    // event objects are needed because SendTo gives each one away: one takes this manager out of
    // kStopping, the other tells the main manager.
    stoppedSet = static_cast<std::uint16_t>(stoppedSet | bit);
    if (stoppedSet != kStoppedInstantValues || GetItsIMainSysMgr() == nullptr) return;
    SendTo(this, new (std::nothrow) evCommStopped());
    SendToMain(new (std::nothrow) evCommStopped());
}

// The event belongs to this function from the call on, and the caller must not touch it
// afterwards. A null event, as left by a failed allocation, is ignored; an event without a target,
// or one that the target refuses, is deleted here.
void CCommSysMgr::SendTo(RtReactive* target, RtEvent* event) {
    if (event == nullptr) return;
    if (target == nullptr || !target->GenerateDefaultEvent(event)) delete event;
}

void CCommSysMgr::SendToMain(RtEvent* event) {
    IMainSysMgr* main = GetItsIMainSysMgr();
    SendTo(main != nullptr ? static_cast<RtReactive*>(main) : nullptr, event);
}

// ---- State chart --------------------------------------------------------------------

bool CCommSysMgr::StartBehaviour() {
    // Only the first start takes the framework's path. A later one becomes an event, so that Init
    // runs on the manager's thread and not beside an event being handled there. The true returned
    // then means that the start was requested, not that it is done.
    if (GetState() == kNoState) return RtReactive::StartBehaviour();
    SendTo(this, new (std::nothrow) evRepeatedCommStart());
    return true;
}

void CCommSysMgr::EnterDefaultState() {
    // The completion of Initialising runs at once, on the caller's thread.
    state.store(kInitialising, std::memory_order_release);
    Init(0);
    // The release order lets a thread that reads this state with acquire also see the settings
    // Init has written.
    state.store(kWaitingForStart, std::memory_order_release);
}

void CCommSysMgr::TakeRepeatedStart() {
    // The setup may have changed since the restart that failed.
    Init(0);
    // The manager waits again whatever state it was in, even kRunning, so a new evCommStart is
    // needed before it handles stop or restart events.
    state.store(kWaitingForStart, std::memory_order_release);
}

int CCommSysMgr::DispatchEvent(std::int16_t eventId) {
    const auto current = static_cast<State>(GetState());
    // This test stands before the state switch because a repeated start is valid in every state
    // except kPowerDown, where it is consumed without effect. A return of 1 means the event was
    // taken, 0 that the current state has no use for it.
    if (eventId == evRepeatedCommStart::kId) {
        if (current == kPowerDown) return 1;
        TakeRepeatedStart();
        return 1;
    }
    switch (current) {
        case kWaitingForStart:
            if (eventId != evCommStart::kId) return 0;
            state.store(kRunning, std::memory_order_release);
            return 1;
        case kRunning:
            switch (eventId) {
                case evCommStop::kId:
                    // The state changes before the stop begins, because StopInstantValues may post
                    // evCommStopped straight away and only kStopping accepts that event.
                    state.store(kStopping, std::memory_order_release);
                    StopInstantValues();
                    return 1;
                case evMeasurementRunning::kId:
                    // The state stays kRunning. Without an instant-value service the event is
                    // simply deleted by SendTo.
                    SendTo(cInstantValue, new (std::nothrow) evStartInstantValue());
                    return 1;
                case evCommRestart::kId:
                    Init(1);
                    return 1;
                case evPowerDown::kId:
                    if (RtThread* thread = GetThread())
                        thread->ScheduleTimeout(kPowerDownMs, kPowerDownTimeoutId, this);
                    state.store(kPowerDown, std::memory_order_release);
                    return 1;
                default:
                    return 0;
            }
        case kStopping:
            // A stop ends in two steps: the service's answer completes the set, NotifyStopped
            // posts evCommStopped, and that event leads back to kRunning, not to kWaitingForStart.
            // The manager can thus be stopped again without a new start.
            if (eventId == evIVValuesStopped::kId) {
                NotifyStopped(kStoppedInstantValues);
                return 1;
            }
            if (eventId == evCommStopped::kId) {
                state.store(kRunning, std::memory_order_release);
                return 1;
            }
            return 0;
        case kPowerDown: {
            if (eventId != kRtTimeoutEventId) return 0;
            // All timeouts share one event id, so the timeout's own id has to be compared as well;
            // a foreign timeout is left unhandled.
            const auto* timeout = dynamic_cast<const RtTimeout*>(GetCurrentEvent());
            if (timeout == nullptr || timeout->GetTimeoutId() != kPowerDownTimeoutId) return 0;
            FireNotification();
            // The timeout is armed anew after each notification, so the notification repeats every
            // kPowerDownMs. No event handled here leads out of this state.
            if (RtThread* thread = GetThread()) thread->ScheduleTimeout(kPowerDownMs, kPowerDownTimeoutId, this);
            return 1;
        }
        // Before the start and during kInitialising no event from the switch is accepted.
        default:
            return 0;
    }
}
