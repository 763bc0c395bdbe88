// "SL": the user management's text interface for PC software. The request's
// first field begins with the sub-command, its first parameter follows
// directly; the user management writes the whole answer. The upload edits the
// user-management module's value record, so its sub-commands run under the
// setup lock (taken before the user management's own lock). The device's user
// administration edits that record too: while it is open, "PW1" to "PW4"
// answer "9", and opening it ends an upload begun before.
//
// The user management stages one upload for all clients, so an upload is the
// client's whose "PW1" began it: another client's "PW1" to "PW4" answer "9"
// until "PW4" ends it (whatever it answers), its client's connection closes
// or its client has sent no upload request for the hold limit. A "PW2" to
// "PW4" never goes on with an upload that another client began, also once
// that one's hold has ended; only "PW1" starts anew. The listings' places
// ("PR0"/"PR1", "PR3"/"PR4") are one for all clients.

#include <cstring>
#include <string>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/core/ISetup.hpp"
#include "firmware/core/IUserManagement.hpp"
#include "firmware/parameters/ModelState.hpp"

namespace {

enum class SubCommand { R, S, I, O, C, X, V, Max, Pr0, Pr1, Pr2, Pr3, Pr4, Pw0, Pw1, Pw2, Pw3, Pw4, None };

struct SubCommandName {
    const char* name;
    SubCommand command;
};

// In matching order: the first name that begins the request wins.
constexpr SubCommandName kSubCommands[] = {
    {"R", SubCommand::R},     {"S", SubCommand::S},     {"I", SubCommand::I},     {"O", SubCommand::O},
    {"C", SubCommand::C},     {"X", SubCommand::X},     {"V", SubCommand::V},     {"MAX", SubCommand::Max},
    {"PR0", SubCommand::Pr0}, {"PR1", SubCommand::Pr1}, {"PR2", SubCommand::Pr2}, {"PR3", SubCommand::Pr3},
    {"PR4", SubCommand::Pr4}, {"PW0", SubCommand::Pw0}, {"PW1", SubCommand::Pw1}, {"PW2", SubCommand::Pw2},
    {"PW3", SubCommand::Pw3}, {"PW4", SubCommand::Pw4},
};

SubCommand Match(const char* text, std::size_t& nameLength) {
    for (const SubCommandName& entry : kSubCommands) {
        const std::size_t n = std::strlen(entry.name);
        if (std::strncmp(text, entry.name, n) == 0) {
            nameLength = n;
            return entry.command;
        }
    }
    return SubCommand::None;
}

bool IsUploadStep(SubCommand command) {
    return command == SubCommand::Pw1 || command == SubCommand::Pw2 || command == SubCommand::Pw3 ||
           command == SubCommand::Pw4;
}

// The upload sub-commands and the number of fields each needs exactly.
std::size_t RequiredFields(SubCommand command) {
    switch (command) {
        case SubCommand::Pw1:
            return 1;
        case SubCommand::Pw2:
            return IUserManagement::kRemotePolicyFields;
        case SubCommand::Pw3:
            return IUserManagement::kRemoteUserFields;
        default:
            return 0;
    }
}

}  // namespace

void CCmdInterpreter::CmdSL(char* params, std::size_t, AnswerWriter& out) {
    char* fields[kMaxFields];
    const std::size_t count = SplitParams(params, fields, kMaxFields);
    std::size_t nameLength = 0;
    const SubCommand command = count == 0 ? SubCommand::None : Match(fields[0], nameLength);
    IUserManagement* users = itsIUserManagement.Get();
    if (command == SubCommand::None || users == nullptr) {
        out.Status('9');
        return;
    }
    // A login or an upload of another client would change the login stamp
    // or the user table under the remote edit of the client that holds it.
    if (EditHeldByAnother()) {
        out.Status('D');
        return;
    }
    // The upload steps run under the setup lock, from the check that the
    // device's user administration is closed to the step's end.
    vt::params::SetupLock setupLock;
    if (IsUploadStep(command)) {
        setupLock = vt::params::LockSetup();
        ISetup* userSetup = GetItsISetup(1);
        const bool refused = (userSetup != nullptr && userSetup->IsEditedOnDevice()) ||
                             (command == SubCommand::Pw1 ? HeldByAnother(uploadHold, uploadHold.client != kNoClient)
                                                         : uploadOwner != kNoClient && uploadOwner != currentClient);
        if (refused) {
            out.Status('9');
            return;
        }
        if (uploadHold.client == currentClient) Take(uploadHold);
    }
    const std::size_t required = RequiredFields(command);
    if (required != 0 && count != required) {
        out.Status('7');
        return;
    }
    fields[0] += nameLength;
    const char* first = fields[0];
    const char* second = fields[1];
    std::string answer;
    switch (command) {
        case SubCommand::R:
            users->RemoteGetUserName(first, answer);
            break;
        case SubCommand::S:
            users->RemoteGetUserFlags(first, second, answer);
            break;
        case SubCommand::I:
            users->RemoteLogin(first, second, answer);
            break;
        case SubCommand::O:
            users->RemoteLogout(first, second, answer);
            break;
        case SubCommand::C:
            users->RemoteGetCurrentUser(answer);
            break;
        case SubCommand::X:
            users->RemoteSetOption(first, answer);
            break;
        case SubCommand::V:
            users->RemoteGetInterfaceVersion(answer);
            break;
        case SubCommand::Max:
            users->RemoteGetMaxUsers(answer);
            break;
        case SubCommand::Pr0:
            users->RemoteListUsersFirst(first, answer);
            break;
        case SubCommand::Pr1:
            users->RemoteListUsersNext(answer);
            break;
        case SubCommand::Pr2:
            users->RemoteGetPolicy(answer);
            break;
        case SubCommand::Pr3:
            users->RemoteGetUserRecordFirst(answer);
            break;
        case SubCommand::Pr4:
            users->RemoteGetUserRecordNext(answer);
            break;
        case SubCommand::Pw0:
            users->RemoteOpenSession(first, second, answer);
            break;
        case SubCommand::Pw1:
            users->RemoteBeginUpload(first, answer);
            // A refused "PW1" has ended whatever upload there was.
            if (!answer.empty() && answer[0] == '0') {
                uploadOwner = currentClient;
                Take(uploadHold);
            } else {
                uploadOwner = kNoClient;
                uploadHold = THold{};
            }
            break;
        case SubCommand::Pw2:
            users->RemoteSetPolicy(fields, answer);
            break;
        case SubCommand::Pw3:
            users->RemoteSetUser(fields, answer);
            break;
        case SubCommand::Pw4:
            users->RemoteCommitUpload(answer);
            uploadOwner = kNoClient;
            uploadHold = THold{};
            break;
        case SubCommand::None:
            break;
    }
    out.Clear();
    out.Put(answer.empty() ? "9" : answer.c_str());
}
