// The setup commands: parameters by name ("R", "W"), the identity with the
// edit state ("V"), the remote edit session ("CO", "CC"), the factory setup
// ("KPR"), the factory-default command file ("DEFAULT") and the language
// ("ALR", "ALW").
//
// Access codes are read as strict decimal numbers (0 to 65535), so a text
// that is no such number matches no code; leading zeros do not matter. The
// service codes are read from the settings at each use, so a changed setting
// counts at once.

#include <cstring>
#include <string>
#include <vector>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/FormatFields.hpp"
#include "firmware/core/ICommSysMgr.hpp"
#include "firmware/core/IConfigData.hpp"
#include "firmware/core/IFileSystem.hpp"
#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/IOptions.hpp"
#include "firmware/core/ISetup.hpp"
#include "firmware/core/IUserManagement.hpp"
#include "firmware/core/ServiceCodes.hpp"
#include "firmware/core/StrLib.hpp"
#include "firmware/core/WorkingFolder.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/FactorySetup.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/SetupValues.hpp"

namespace {

constexpr std::uint32_t kMaxCode = 0xFFFF;
constexpr std::uint8_t kShowProgress = 1;

// A code field as a number; false when it is not a strict 16-bit number.
bool ReadCode(const char* text, std::uint32_t& code) {
    return text != nullptr && StrToUIntStrict(text, kMaxCode, code);
}

bool IsLanguageCode(std::uint32_t code) { return code == 0 || code == 7 || code == 8 || code == 10 || code == 13; }

// The applied setup block seen through the setup module's layout; it has no
// changed bytes of its own, so the view writes them into `changed`.
vt::params::ValueRecord AppliedSetupView(std::uint8_t* block, std::vector<std::uint8_t>& changed) {
    const vt::params::ModuleDesc& module = vt::params::SetupModule();
    changed.assign(module.changedSize, 0);
    return vt::params::ValueRecord(module, std::span<std::byte>(reinterpret_cast<std::byte*>(block), module.recordSize),
                                   changed);
}

template <class Event>
void Send(RtReactive* target) {
    if (target == nullptr) return;
    auto* event = new Event();
    if (!target->GenerateEvent(event, RtOSEventGenerationParams())) delete event;
}

}  // namespace

// The setup counts as protected while user management is active and has an
// administrator: the edit session then needs the login stamp.
bool CCmdInterpreter::IsSetupProtected() {
    IUserManagement* users = GetItsIUserManagement();
    return users != nullptr && users->IsActive() && users->HasAdministrator();
}

// The main control manager rewrites the format block under the setup lock
// while the subsystems restart.
std::uint16_t CCmdInterpreter::ReleaseCode() const {
    if (formatBlock == nullptr) return 0;
    const vt::params::SetupLock lock = vt::params::LockSetup();
    return formatBlock->releaseCode;
}

bool CCmdInterpreter::IsServiceCode(const char* field) const {
    std::uint32_t code = 0;
    if (!ReadCode(field, code)) return false;
    const vt::core::ServiceCodes codes =
        vt::core::LoadServiceCodes(settingsFolder.empty() ? std::string(GetWorkingDirectory()) : settingsFolder);
    std::uint32_t known = 0;
    for (const std::string* text : {&codes.service1, &codes.service2})
        if (ReadCode(text->c_str(), known) && known == code) return true;
    return false;
}

void CCmdInterpreter::CmdR(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    ISetup* setup = GetItsISetup(0);
    char* fields[kMaxFields];
    if (setup == nullptr || SplitParams(params, fields, kMaxFields) != 2) return;
    std::string text;
    const char status = setup->GetParameterText(fields[0], fields[1], text);
    out.Status(status);
    out.Put(text.c_str());
    if (out.Overflowed()) out.Status('8');
}

// A write needs an open edit session; the value is the rest of the request,
// ";" included.
void CCmdInterpreter::CmdW(char* params, std::size_t, AnswerWriter& out) {
    out.Status('E');
    ISetup* setup = GetItsISetup(0);
    if (SetupHeldByAnother()) {
        out.Status('D');
        return;
    }
    if (GetItsIOptions() == nullptr || setup == nullptr || !editSession || editHold.client != currentClient) return;
    char* fields[3];
    if (SplitParams(params, fields, 3) != 3) return;
    Take(editHold);
    out.Status(setup->SetParameterText(fields[0], fields[1], fields[2]));
}

void CCmdInterpreter::CmdV(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    IOptions* options = GetItsIOptions();
    if (options == nullptr) return;
    char status = '9';
    if (IsSetupProtected()) {
        // No code is checked: the answer tells the edit state.
        ISetup* setup = GetItsISetup(0);
        static constexpr char kByMenuState[4] = {'0', '2', 'R', 'S'};
        const std::uint16_t state = setup != nullptr ? setup->GetMenuState() : 1;
        status = state < 4 ? kByMenuState[state] : '2';
    } else {
        const std::uint16_t releaseCode = ReleaseCode();
        char* fields[kMaxFields];
        const std::size_t count = SplitParams(params, fields, kMaxFields);
        std::uint32_t code = 0;
        if (releaseCode == 0 || (count > 0 && ReadCode(fields[0], code) && code == releaseCode) ||
            (count > 0 && IsServiceCode(fields[0])))
            status = '0';
    }
    if (status == '9') return;
    out.Status(status);
    out.Put(options->CopyDescriptionLine().c_str());
}

// The session opens only when the setup accepted the remote edit, so a
// refused "CO" lets no write through. All clients reach the setup as this
// interpreter's interface: a client's "CO" would take another's session
// there, so it is refused here while the other holds it, or writes a setup
// image into the working copy.
void CCmdInterpreter::CmdCO(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    ISetup* setup = GetItsISetup(0);
    char* fields[kMaxFields];
    std::uint32_t mode = 0;
    if (setup == nullptr || SplitParams(params, fields, kMaxFields) != 1 || !ReadCode(fields[0], mode)) return;
    if (SetupHeldByAnother()) {
        out.Status('D');
        return;
    }
    const char* answer = setup->BeginRemoteEdit(interfaceIndex, mode == 1);
    const char status = answer != nullptr && answer[0] != '\0' ? answer[0] : '9';
    if (status == '0') {
        editSession = true;
        Take(editHold);
    } else if (editHold.client == currentClient) {
        editSession = false;  // a session left to rest by another stays its own
    }
    out.Status(status);
}

void CCmdInterpreter::ApplyEditSession(AnswerWriter& out) {
    ISetup* setup = GetItsISetup(0);
    if (setup == nullptr || !editSession || editHold.client != currentClient) return;
    const char* answer = setup->ApplySetup();
    out.Status(answer != nullptr && answer[0] != '\0' ? answer[0] : '9');
    editSession = false;
}

void CCmdInterpreter::CmdCC(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    if (SetupHeldByAnother()) {
        out.Status('D');
        return;
    }
    char* fields[kMaxFields];
    const std::size_t count = SplitParams(params, fields, kMaxFields);
    if (IsSetupProtected()) {
        if (count != 1) return;
        IUserManagement* users = GetItsIUserManagement();
        const std::string stamp = users != nullptr ? users->GetLoginStamp() : std::string();
        if (stamp.empty() || stamp != fields[0]) {
            out.Status('D');
            return;
        }
    }
    ApplyEditSession(out);
}

// The factory setup replaces the applied setup, which is saved and then
// applied by a restart after this answer.
void CCmdInterpreter::CmdKPR(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    ICommSysMgr* comm = GetItsICommSysMgr();
    IConfigData* config = GetItsIConfigData();
    IMainSysMgr* main = GetItsIMainSysMgr();
    char* fields[kMaxFields];
    std::uint32_t all = 0;
    if (comm == nullptr || config == nullptr || main == nullptr) return;
    if (SplitParams(params, fields, kMaxFields) != 2 || !ReadCode(fields[0], all) || !IsServiceCode(fields[1])) return;
    auto* block = static_cast<std::uint8_t*>(comm->GetPVar());
    if (block == nullptr) return;
    {
        const vt::params::SetupLock lock = vt::params::LockSetup();
        std::vector<std::uint8_t> changed;
        vt::params::ValueRecord setup = AppliedSetupView(block, changed);
        vt::params::LoadFactorySetup(setup, vt::params::kEnglish, all != 0);
        config->SaveSetup(block, kShowProgress);
    }
    Send<evSetupChanged>(main);
    out.Status('0');
}

void CCmdInterpreter::CmdDefault(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    char* fields[kMaxFields];
    if (GetItsIMainSysMgr() == nullptr || SplitParams(params, fields, kMaxFields) != 1 || !IsServiceCode(fields[0]))
        return;
    IFileSystem* internal = GetItsIFileSystem(0);
    if (internal != nullptr && internal->WriteCommandFile()) out.Status('0');
}

void CCmdInterpreter::CmdALR(char*, std::size_t, AnswerWriter& out) {
    out.Status('9');
    if (formatBlock == nullptr) return;
    out.Status('0');
    out.PutUnsigned(vt::params::ValueOfLanguage(vt::format::Load(formatBlock->language)));
}

// An accepted code goes into the applied setup as its language before the
// options save the setup and restart, so the restarted device speaks it.
void CCmdInterpreter::CmdALW(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    IOptions* options = GetItsIOptions();
    char* fields[kMaxFields];
    std::uint32_t code = 0;
    if (options == nullptr || SplitParams(params, fields, kMaxFields) != 1 || !ReadCode(fields[0], code) ||
        !IsLanguageCode(code))
        return;
    if (IMainSysMgr* main = GetItsIMainSysMgr()) {
        if (std::uint8_t* block = main->GetSetupBlock()) {
            const vt::params::SetupLock lock = vt::params::LockSetup();
            std::vector<std::uint8_t> changed;
            vt::params::ValueRecord setup = AppliedSetupView(block, changed);
            vt::params::PresetValue(setup, "LANGUAGE", 0, code);
        }
    }
    const std::uint8_t result = options->ApplyLanguage(static_cast<std::uint8_t>(code));
    out.Status(result == 0 ? '0' : result == 1 ? '1' : '9');
}
