// The main control manager's setup checks and format settings: the applied
// setup record is made consistent with the fitted equipment and the options,
// parts of it go to the clock, the display saver and the user management,
// and the modules' format blocks take language, decimal sign and date and
// time formats from it.

#include "firmware/core/detail/MainControlSetup.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "firmware/core/CMainControlSysMgr.hpp"
#include "firmware/core/IUserManagement.hpp"
#include "firmware/core/SoftKeyFilter.hpp"
#include "firmware/core/Utility.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "gui-toolkit/GuiLock.hpp"

namespace {

namespace params = vt::params;

constexpr std::uint16_t kAnalogChannels = 40;
constexpr std::uint16_t kDigitalInputs = 14;
constexpr std::uint16_t kMathChannels = 8;
constexpr std::uint16_t kFirstDigital = 41;
constexpr std::uint16_t kFirstMath = 55;
constexpr std::uint16_t kLastChannel = 62;
constexpr std::uint16_t kGroups = 10;
constexpr const char* kGroupSlots[] = {"GRPBLUE",  "GRPBLACK", "GRPRED",  "GRPGREEN",
                                       "GRPVIOLT", "GRPORANG", "GRPCYAN", "GRPBRWN"};
constexpr const char* kSlotModes[] = {"GRP_S1MD", "GRP_S2MD", "GRP_S3MD", "GRP_S4MD",
                                      "GRP_S5MD", "GRP_S6MD", "GRP_S7MD", "GRP_S8MD"};
constexpr const char* kSoftKeys[] = {"APP_SK1", "APP_SK2", "APP_SK3"};
constexpr std::uint16_t kLanguageFallbackCode = 2;

// Equipment positions of the options' hardware code.
constexpr std::uint8_t kSlot5 = 4;
constexpr std::uint8_t kPosition5 = 5;
constexpr std::uint8_t kFieldbus = 6;
constexpr std::uint8_t kCommunication = 7;
constexpr std::uint8_t kAnalogCard = 1;
constexpr std::uint8_t kDigitalCard = 2;

// List values used by the checks.
constexpr std::uint32_t kSignalCurrent = 1;
constexpr std::uint32_t kRange4To20mA = 1;
constexpr std::uint32_t kSignalFieldbus = 7;
constexpr std::uint32_t kRangeFieldbus = 38;
constexpr std::uint32_t kInputControl = 1;
constexpr std::uint32_t kInputOnOffEvent = 2;
constexpr std::uint32_t kInputFieldbus = 7;
constexpr std::uint32_t kControlScreensaver = 1;
constexpr std::uint32_t kGuardFda = 2;
constexpr std::uint32_t kAdminExternal = 1;
constexpr std::uint32_t kRingMemory = 1;
constexpr std::uint32_t kSaverByInput = 5;

// The setup record by parameter names. Values go in without touching any
// changed byte of the model: the record is the applied copy.
class SetupRecord {
public:
    explicit SetupRecord(std::uint8_t* data)
        : changed(params::SetupModule().changedSize),
          record(params::SetupModule(),
                 std::span<std::byte>(reinterpret_cast<std::byte*>(data), CMainControlSysMgr::kSetupSize), changed) {}

    std::uint32_t Get(const char* name, std::uint32_t instance = 0) const {
        const params::Record* r = Find(name);
        return r != nullptr ? record.ReadUnsigned(*r, instance) : 0;
    }
    void Set(const char* name, std::uint32_t instance, std::uint32_t value) {
        if (const params::Record* r = Find(name)) record.Preset(*r, instance, value);
    }
    std::span<const std::byte> Bytes(const char* name, std::uint32_t instance = 0) const {
        const params::Record* r = Find(name);
        return r != nullptr ? record.Read(*r, instance) : std::span<const std::byte>{};
    }
    void Store(const char* name, std::uint32_t instance, std::span<const std::byte> value) {
        if (const params::Record* r = Find(name)) record.Write(*r, instance, value);
    }
    // A time parameter (u16 hour, u16 minute) as seconds after midnight.
    std::uint32_t SecondsOfDay(const char* name) const {
        const auto bytes = Bytes(name);
        if (bytes.size() < 4) return 0;
        std::uint16_t hm[2];
        std::memcpy(hm, bytes.data(), sizeof hm);
        return hm[0] * 3600u + hm[1] * 60u;
    }
    std::uint16_t Hour(const char* name) const { return TimeField(name, 0); }
    std::uint16_t Minute(const char* name) const { return TimeField(name, 1); }

private:
    const params::Record* Find(const char* name) const {
        const params::Record* r = nullptr;
        return record.Find(name, r) == params::ParamStatus::Ok ? r : nullptr;
    }
    std::uint16_t TimeField(const char* name, int field) const {
        const auto bytes = Bytes(name);
        if (bytes.size() < 4) return 0;
        std::uint16_t value = 0;
        std::memcpy(&value, bytes.data() + 2 * field, sizeof value);
        return value;
    }

    std::vector<std::uint8_t> changed;
    params::ValueRecord record;
};

bool IsAnalogOn(const SetupRecord& setup, std::uint16_t channel) { return setup.Get("A_SIGNAL", channel - 1u) != 0; }

bool IsChannelOn(const SetupRecord& setup, std::uint16_t channel) {
    if (channel >= 1 && channel <= kAnalogChannels) return IsAnalogOn(setup, channel);
    if (channel >= kFirstDigital && channel < kFirstDigital + kDigitalInputs)
        return setup.Get("D_FKT", channel - kFirstDigital) != 0;
    if (channel >= kFirstMath && channel <= kLastChannel) return setup.Get("M_FKT", channel - kFirstMath) != 0;
    return false;  // no such channel
}

bool IsFieldbusFed(const SetupRecord& setup, std::uint16_t channel) {
    return setup.Get("A_SIGNAL", channel - 1u) >= kSignalFieldbus &&
           setup.Get("A_SIGRNG", channel - 1u) >= kRangeFieldbus;
}

void ClearAnalog(SetupRecord& setup, std::uint16_t channel) {
    for (const char* name : {"A_SIGNAL", "A_SIGRNG", "A_INTEGR"}) setup.Set(name, channel - 1u, 0);
}

void SwitchOnAnalog(SetupRecord& setup, std::uint16_t channel) {
    setup.Set("A_SIGNAL", channel - 1u, kSignalCurrent);
    setup.Set("A_SIGRNG", channel - 1u, kRange4To20mA);
}

// Blanks removed from both ends of a formula, in place; true when nothing is left.
bool TrimFormula(SetupRecord& setup, std::uint32_t instance) {
    const auto bytes = setup.Bytes("M_FORMEL", instance);
    if (bytes.empty()) return true;
    std::vector<std::byte> text(bytes.begin(), bytes.end());
    const auto* chars = reinterpret_cast<const char*>(text.data());
    const std::size_t length = strnlen(chars, text.size());
    std::string_view view(chars, length);
    const std::size_t first = view.find_first_not_of(' ');
    const std::string_view trimmed = first == std::string_view::npos
                                         ? std::string_view{}
                                         : view.substr(first, view.find_last_not_of(' ') - first + 1);
    if (trimmed.size() != length) {
        std::vector<std::byte> stored(text.size(), std::byte{0});
        if (!trimmed.empty()) std::memcpy(stored.data(), trimmed.data(), trimmed.size());
        setup.Store("M_FORMEL", instance, stored);
    }
    return trimmed.empty();
}

}  // namespace

const std::uint8_t* MainMenuFormatBlock() {
    auto lock = params::LockSetup();
    return reinterpret_cast<const std::uint8_t*>(&params::StateOf(params::MainMenuModule())->format);
}

std::array<char16_t, 24> UnitName(const std::uint8_t* setup) {
    // The setup controller writes the applied record under the setup lock.
    auto lock = params::LockSetup();
    std::array<char16_t, 24> name{};
    SetupRecord record(const_cast<std::uint8_t*>(setup));
    const auto bytes = record.Bytes("U_NAME");
    const std::size_t units = std::min(bytes.size() / 2, name.size() - 1);
    std::memcpy(name.data(), bytes.data(), units * 2);
    name[units] = u'\0';
    return name;
}

void CMainControlSysMgr::ValidateSetup() {
    // The applied record is the model's state too (the menus and the setup
    // handlers read it): the whole check runs under the setup lock.
    auto lock = params::LockSetup();
    parts->UpdateCardConfiguration(cOptions);
    SetupRecord setup(setupData);

    if (params::LanguageOfValue(static_cast<std::uint16_t>(setup.Get("LANGUAGE"))) == params::kNoLanguage)
        setup.Set("LANGUAGE", 0, kLanguageFallbackCode);
    {
        const params::ValueRecord& working = params::StateOf(params::SetupModule())->record;
        const params::Record* memoryFormat = nullptr;
        if (working.Find("MEM_FMT", memoryFormat) == params::ParamStatus::Ok &&
            working.ReadUnsigned(*memoryFormat, 0) != 0)
            setup.Set("MEM_MODE", 0, 0);
    }
    if (setup.Get("MEM_MODE") == kRingMemory) {
        setup.Set("MEM_WARN", 0, 0);
        setup.Set("RLY_FULL", 0, 0);
    }
    if (cOptions != nullptr && parts->HardwareDigit(cOptions, kCommunication) == 0) setup.Set("WEB_ON", 0, 0);

    CheckChannelsAgainstCards();
    CheckGroupChannels();
    CheckSoftKeys();

    std::uint8_t mask[4] = {};
    const auto subnet = setup.Bytes("SUBNET");
    if (subnet.size() >= 4) std::memcpy(mask, subnet.data(), 4);
    if (subnet.size() >= 4 && !IsValidNetmask(mask)) {
        const std::uint8_t fallback[4] = {255, 255, 255, 0};
        setup.Store("SUBNET", 0, std::as_bytes(std::span(fallback)));
    }
    if (setup.Get("MEM_FMT") == 2) setup.Set("MEM_FMT", 0, 0);
    setup.Set("WEB_ACC", 0, 0);
}

void CMainControlSysMgr::CheckChannelsAgainstCards() {
    SetupRecord setup(setupData);
    if (cOptions != nullptr) {
        const auto digit = [this](std::uint8_t position) { return parts->HardwareDigit(cOptions, position); };
        const bool fieldbus = digit(kFieldbus) != 0;
        // Without the fieldbus module every channel of a missing card goes.
        const auto clearUnlessFed = [&](std::uint16_t channel) {
            if (!fieldbus || !IsFieldbusFed(setup, channel)) ClearAnalog(setup, channel);
        };
        for (std::uint8_t slot = 1; slot <= 4; ++slot) {
            if (digit(slot - 1) == kAnalogCard) continue;
            for (std::uint16_t c = 4 * slot - 3; c <= 4 * slot; ++c) clearUnlessFed(c);
        }
        const std::uint8_t slot5 = digit(kSlot5);
        if (slot5 == kAnalogCard) {
            for (std::uint32_t input = 7; input <= 14; ++input) setup.Set("D_FKT", input - 1, 0);
        } else if (slot5 == kDigitalCard) {
            for (std::uint16_t c = 17; c <= 20; ++c) ClearAnalog(setup, c);
        } else {
            for (std::uint16_t c = 17; c <= 20; ++c) clearUnlessFed(c);
            for (std::uint32_t input = 7; input <= 14; ++input)
                if (!fieldbus || setup.Get("D_FKT", input - 1) < kInputFieldbus) setup.Set("D_FKT", input - 1, 0);
        }
    }

    if (parts->ApplicationCode(cOptions) == 0) {
        for (std::uint32_t m = 0; m < kMathChannels; ++m) setup.Set("M_FKT", m, 0);
    } else {
        for (std::uint32_t m = 0; m < kMathChannels; ++m)
            if (TrimFormula(setup, m)) setup.Set("M_FKT", m, 0);
    }

    for (std::uint16_t c = 1; c <= kLastChannel; ++c)
        if (IsChannelOn(setup, c)) return;
    // No channel at all: one by the equipment.
    const auto digit = [this](std::uint8_t position) { return parts->HardwareDigit(cOptions, position); };
    for (std::uint8_t slot = 1; slot <= 4; ++slot) {
        if (digit(slot - 1) == kAnalogCard) {
            SwitchOnAnalog(setup, 4 * slot - 3);
            return;
        }
    }
    const bool position5 = digit(kPosition5) != 0;
    if (digit(kSlot5) == kAnalogCard) {
        SwitchOnAnalog(setup, 17);
    } else if (digit(kSlot5) == kDigitalCard && !position5) {
        setup.Set("D_FKT", 6, kInputOnOffEvent);
    } else if (position5) {
        setup.Set("D_FKT", 0, kInputOnOffEvent);
    } else if (digit(kFieldbus) != 0) {
        SwitchOnAnalog(setup, 1);
    }
}

// A slot whose channel is not switched on is emptied. This covers slots that
// name no channel at all (a number outside 1-62, from a damaged or foreign
// setup) too: they are emptied as well, rather than kept, because no part of
// the device can show or record a channel that does not exist.
void CMainControlSysMgr::CheckGroupChannels() {
    SetupRecord setup(setupData);
    bool anyChannel = false;
    for (std::uint32_t group = 0; group < kGroups; ++group) {
        for (const char* slot : kGroupSlots) {
            const auto channel = static_cast<std::uint16_t>(setup.Get(slot, group));
            if (channel == 0) continue;
            if (IsChannelOn(setup, channel)) {
                anyChannel = true;
            } else {
                setup.Set(slot, group, 0);
            }
        }
    }
    if (!anyChannel) {
        for (std::uint16_t c = 1; c <= kLastChannel; ++c) {
            if (IsChannelOn(setup, c)) {
                setup.Set(kGroupSlots[0], 0, c);
                break;
            }
        }
    }
    for (std::uint32_t group = 0; group < kGroups; ++group) {
        for (std::size_t s = 0; s < std::size(kGroupSlots); ++s) {
            const auto channel = static_cast<std::uint16_t>(setup.Get(kGroupSlots[s], group));
            auto mode = static_cast<std::uint16_t>(setup.Get(kSlotModes[s], group));
            const std::uint16_t before = mode;
            parts->CheckSlotMode(setupData, channel, &mode);
            if (mode != before) setup.Set(kSlotModes[s], group, mode);
        }
    }
}

void CMainControlSysMgr::CheckSoftKeys() {
    SetupRecord setup(setupData);
    SoftKeyContext context;
    context.applicationCode = parts->ApplicationCode(cOptions);
    context.guard = setup.Get("SC_GUARD");
    for (const char* name : {"ANALYSE1", "ANALYSE2", "ANALYSE3", "ANALYSE4"})
        context.anyAnalysis = context.anyAnalysis || setup.Get(name) != 0;
    for (const char* key : kSoftKeys)
        if (!IsSoftKeyOffered(setup.Get(key), context)) setup.Set(key, 0, 0);
}

void CMainControlSysMgr::ApplySetup() {
    // Read under the setup lock, as ValidateSetup does: the setup controller
    // and the service commands write the applied record under it at any time.
    auto lock = params::LockSetup();
    SetupRecord setup(setupData);
    idleSeconds = 0;
    saverArmed = 1;
    saverMode = setup.Get("MODE_LCD");
    lcdOnSeconds = setup.SecondsOfDay("LCD_ON");
    lcdOffSeconds = setup.SecondsOfDay("LCD_OFF");
    saverInput = 255;
    for (std::uint32_t input = 0; input < kDigitalInputs; ++input) {
        if (setup.Get("D_FKT", input) == kInputControl && setup.Get("D_CTRL", input) == kControlScreensaver) {
            saverMode = kSaverByInput;
            saverInput = static_cast<std::uint8_t>(input);
            break;
        }
    }
    wakeOnAlarm = setup.Get("SCRMODE") == 0 ? 1 : 0;

    TUserSettings settings{};
    settings.active = setup.Get("SC_GUARD") == kGuardFda ? 1 : 0;
    settings.externalMode = setup.Get("SC_ADMIN") == kAdminExternal ? 1 : 0;
    const auto address = setup.Bytes("SC_IP");
    if (address.size() >= 4) std::memcpy(&settings.address, address.data(), 4);
    settings.port = static_cast<std::uint16_t>(setup.Get("SC_PORT"));
    parts->ApplyUserSettings(cUserManagement, settings);
}

void CMainControlSysMgr::SetFormatGlobals() {
    SetupRecord setup(setupData);
    // The screens and the menus format with the blocks' patterns under the
    // GUI lock: taken before the setup lock, as everywhere. This thread
    // waits for no other while it holds them.
    GuiLockGuard gui;
    auto lock = params::LockSetup();
    params::ModuleFormat next = params::StateOf(params::MainMenuModule())->format;
    // A language code without a display language shows English.
    next.SetLanguageFromValue(static_cast<std::uint16_t>(setup.Get("LANGUAGE")));
    next.releaseCode = static_cast<std::uint16_t>(setup.Get("REL_CODE"));
    next.setPointCode = static_cast<std::uint16_t>(setup.Get("GW_CODE"));
    // Values outside their lists do not pass the parameter model; should one
    // arrive all the same, it counts as the first entry.
    next.decimalSeparator = setup.Get("FMT_DEZI") == 1 ? '.' : ',';
    // Patterns through the checked accessor: every stored format reads a pattern.
    params::SetDatePattern(next, setup.Get("F_DATE"));
    params::SetTimePatterns(next, setup.Get("F_TIME"));
    // The menus' blocks, and the setup's and the formula editor's, which the
    // screens, the storage's messages and the formula editor read from the
    // first frame on, long before the setup menu opens: they follow the setup
    // taken over too. Only what changed is written; the language, the log
    // language and the decimal separator are read without the setup lock and
    // published atomically (FormatFields.hpp).
    for (const params::ModuleDesc* module :
         {&params::MainMenuModule(), &params::OperatingMenuModule(), &params::UserManagementModule(),
          &params::CalibrationModule(), &params::SetupModule(), &params::MathEditorModule()})
        if (params::ModuleState* state = params::StateOf(*module)) params::UpdateFormat(state->format, next);
}

void CMainControlSysMgr::InitDevices() {
    TSummerTimeSettings settings{};
    {
        auto lock = params::LockSetup();
        ReadSummerTimeSettings(settings);
    }
    parts->SetSummerTimeRules(cClock, settings);
}

void CMainControlSysMgr::ReadSummerTimeSettings(TSummerTimeSettings& settings) {
    SetupRecord setup(setupData);
    settings.mode = setup.Get("SZNZ_MOD");
    settings.region = setup.Get("SZNZ_REG");
    const auto rule = [&setup](std::uint16_t(&target)[5], const char* day, const char* weekday, const char* month,
                               const char* time) {
        target[0] = static_cast<std::uint16_t>(setup.Get(day));
        target[1] = static_cast<std::uint16_t>(setup.Get(weekday));
        target[2] = static_cast<std::uint16_t>(setup.Get(month));
        target[3] = setup.Hour(time);
        target[4] = setup.Minute(time);
    };
    rule(settings.end, "NZ_DAY", "NZ_DOW", "NZ_MONTH", "NZ_TIME");
    rule(settings.start, "SZ_DAY", "SZ_DOW", "SZ_MONTH", "SZ_TIME");
}
