#pragma once
// Interface implemented by CUserManagement.
//
// Texts are UTF-16; IDs and passwords come terminated (null counts as empty).
// Texts leave as copies, never as pointers into the live table or the
// persistent block. A position is a table position 0..49; 50 or more means no
// account. Any thread may call; the implementation serialises the calls.

#include <cstddef>
#include <cstdint>
#include <string>

#include "firmware/core/InterfaceLinks.hpp"
#include "firmware/core/TUserTable.hpp"

// The login settings of the setup that the user management takes.
struct TUserSettings {
    std::uint8_t active;        // user management active (SC_GUARD "FDA 21 CFR Part 11")
    std::uint8_t externalMode;  // external administration (SC_ADMIN "External")
    std::uint32_t address;      // SC_IP, first octet in the lowest byte
    std::uint16_t port;         // SC_PORT
};

// Results of login, logout and the password check.
enum class TLoginResult : std::uint8_t {
    Accepted = 0,
    UnknownUser = 1,      // or not applicable in external mode
    WrongPassword = 2,    // attempts left returned (65535: no limit)
    NowLocked = 3,        // levels 1..3, until an administrator unlocks
    Locked = 4,           // levels 1..3
    NowLockedAdmin = 5,   // level 0, for 10 minutes
    LockedAdmin = 6,      // level 0
    Expired = 7,          // expired or must be changed
    ExpiresSoon = 8,      // accepted; days left returned
    NoAuthorization = 9,  // shown by the dialogs only
    ServerUnreachable = 10,
};

enum class TChangePasswordResult : std::uint8_t {
    Changed = 0,
    UnknownUser = 1,
    WrongOldPassword = 2,
    ConfirmationDiffers = 3,
    TooShort = 4,
    TooLong = 5,
    BlankAtEdge = 6,
    NoSpecial = 7,
    NoDigit = 8,
    NoCases = 9,
    UsedBefore = 10,
    WrongOldNowLocked = 11,
    Locked = 12,
    WrongOldNowLockedAdmin = 13,
    LockedAdmin = 14,
};

class IUserManagement {
public:
    virtual ~IUserManagement() { CleanUpRelations(); }

    // Logs the current user out as an automatic logout.
    virtual void AutoLogout() = 0;
    virtual TChangePasswordResult ChangePassword(const char16_t* id, const char16_t* oldPassword,
                                                 const char16_t* newPassword, const char16_t* confirmation,
                                                 std::uint8_t makeCurrent, std::uint16_t* attemptsLeft) = 0;
    // Checks without changing any state; the account's name goes to `name`
    // (21 units, may be null).
    virtual TLoginResult CheckUserPassword(const char16_t* id, const char16_t* password, char16_t* name) = 0;
    // The check that acknowledges messages.
    virtual TLoginResult LoginUser(const char16_t* id, const char16_t* password, std::uint16_t* attemptsLeft) = 0;
    virtual std::uint16_t CountAdministrators() = 0;
    virtual std::uint32_t GetAutoLogoutSeconds() = 0;
    // The logged-in user (id 9 units, name 21 units; any may be null); false
    // with empty texts and level 0 when nobody is logged in or inactive.
    virtual bool GetCurrentUser(char16_t* id, char16_t* name, std::uint16_t* level) = 0;
    virtual std::u16string GetCurrentUserId() = 0;
    virtual std::string GetLoginStamp() = 0;
    virtual std::u16string GetPassword(const char16_t* id) = 0;
    // The live table's address, for the storage manager's load at start-up.
    virtual TUserTable* GetUserTable() = 0;
    virtual std::uint16_t CountUsers() = 0;
    virtual std::u16string GetUserIdAt(std::uint16_t position) = 0;
    virtual std::u16string GetUserNameAt(std::uint16_t position) = 0;
    virtual std::u16string GetUserName(const char16_t* id) = 0;
    virtual bool HasAdministrator() = 0;
    virtual bool CurrentUserHasRight(std::uint16_t right) = 0;
    virtual bool UserHasRight(std::uint16_t position, std::uint16_t right) = 0;
    virtual void ApplySettings(const TUserSettings* settings) = 0;
    virtual bool IsActive() = 0;
    virtual bool IsAdministratorLoggedIn() = 0;
    virtual bool IsExternalMode() = 0;
    virtual bool IsUserLocked(std::uint16_t position) = 0;
    virtual bool IsUserIdLocked(const char16_t* id) = 0;
    // 0, 1 (unknown) or 4..9; stores nothing.
    virtual TChangePasswordResult CheckNewPassword(const char16_t* id, const char16_t* newPassword) = 0;
    virtual bool IsUserLoggedIn() = 0;
    // The device login; out: attempts left or days left.
    virtual TLoginResult LoginWithPassword(const char16_t* id, const char16_t* password, std::uint16_t* out) = 0;
    virtual TLoginResult LogoutWithPassword(const char16_t* id, const char16_t* password,
                                            std::uint16_t* attemptsLeft) = 0;
    // The same with 8-bit texts (null: empty), widened whole: a text longer
    // than an ID or a password is never cut to fit.
    virtual TLoginResult LoginWithCharStrings(const char* id, const char* password, std::uint16_t* out) = 0;
    virtual TLoginResult LogoutWithCharStrings(const char* id, const char* password, std::uint16_t* attemptsLeft) = 0;
    virtual bool IsUserIndexUsed(std::uint16_t position) = 0;
    // 1 when the ID is not in the table or in external mode, else 0.
    virtual std::uint8_t IsUnknownUser(const char16_t* id) = 0;

    // After the users changed: logs out a user no longer in the table and
    // completes missing expiry days.
    virtual void RevalidateUsers() = 0;
    // The live table as a whole: a copy out, or a new table in (normalised:
    // texts terminated, gaps closed, sorted; counts and lock times follow
    // their accounts).
    virtual void CopyUserTable(TUserTable& out) = 0;
    virtual void ReplaceUserTable(const TUserTable& table) = 0;

    // The text interface of PC software ("SL" of the service protocol). Each
    // operation writes its whole 8-bit answer, status character first, into
    // `answer`; a field the request did not carry is null. Numbers are read
    // strictly (digits only, within range). The upload operations
    // (RemoteBeginUpload .. RemoteCommitUpload) edit the user-management
    // module's value record: callers hold the setup lock.
    virtual void RemoteGetCurrentUser(std::string& answer) = 0;
    virtual void RemoteLogin(const char* id, const char* password, std::string& answer) = 0;
    virtual void RemoteGetMaxUsers(std::string& answer) = 0;
    virtual void RemoteLogout(const char* id, const char* password, std::string& answer) = 0;
    virtual void RemoteListUsersFirst(const char* flag, std::string& answer) = 0;
    virtual void RemoteListUsersNext(std::string& answer) = 0;
    virtual void RemoteGetPolicy(std::string& answer) = 0;
    virtual void RemoteGetUserRecordFirst(std::string& answer) = 0;
    virtual void RemoteGetUserRecordNext(std::string& answer) = 0;
    virtual void RemoteOpenSession(const char* id, const char* password, std::string& answer) = 0;
    virtual void RemoteBeginUpload(const char* count, std::string& answer) = 0;
    // kRemotePolicyFields values in the order of RemoteGetPolicy's answer.
    virtual void RemoteSetPolicy(const char* const* values, std::string& answer) = 0;
    // kRemoteUserFields values: position, then the fields of a user record.
    virtual void RemoteSetUser(const char* const* values, std::string& answer) = 0;
    virtual void RemoteCommitUpload(std::string& answer) = 0;
    // Ends the upload in progress, as the staging table it filled was loaded
    // anew for the device's user administration: its "PW4" answers "9".
    virtual void RemoteEndUpload() = 0;
    virtual void RemoteGetUserName(const char* position, std::string& answer) = 0;
    virtual void RemoteGetUserFlags(const char* mode, const char* value, std::string& answer) = 0;
    virtual void RemoteGetInterfaceVersion(std::string& answer) = 0;
    virtual void RemoteSetOption(const char* value, std::string& answer) = 0;

    static constexpr std::size_t kRemotePolicyFields = 15;
    static constexpr std::size_t kRemoteUserFields = 12;

    VT_LINKS_IUserManagement
};
