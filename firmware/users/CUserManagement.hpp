#pragma once
// The firmware part that owns the live user table and carries out every user
// operation of the device: login and logout with a password, the
// acknowledgement check, password changes under the rules and the history,
// expiry, failure counting and locks, automatic logout, rights and the audit
// entries of all these.
//
// No thread of its own: dialogs and menus (framework main thread), the main
// control manager (its thread), the service interpreter and test functions
// call in. One mutex serialises every operation on the live table, the
// persistent block and the login stamp. Lock order: GUI lock, setup lock,
// this lock, then leaves (configuration data, event queues, event posting).
// Under this lock nothing takes the setup or the GUI lock: the format block's
// language is read before it is taken, and the graphic manager's header is
// updated after it is released.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "firmware/core/IUserManagement.hpp"
#include "firmware/users/TVarUserManagement.hpp"

class CSRAMMgr;

class CUserManagement : public IUserManagement {
public:
    static constexpr std::uint16_t kTextLoggedOn = 293;
    static constexpr std::uint16_t kTextLoggedOff = 294;
    static constexpr std::uint16_t kTextAccessDenied = 295;
    static constexpr std::uint16_t kTextBlocked = 296;
    static constexpr std::uint16_t kTextTemporarilyBlocked = 297;
    static constexpr std::uint16_t kTextAutoLoggedOff = 298;
    static constexpr std::uint16_t kTextPasswordChanged = 299;
    static constexpr std::uint32_t kAuditEventClass = 8;
    static constexpr std::uint32_t kAuditDetail = 6;
    static constexpr std::int64_t kTemporaryLockSeconds = 600;
    static constexpr std::uint16_t kNoLimit = 65535;
    static constexpr std::uint16_t kWarningDays = 5;
    static constexpr std::uint16_t kDefaultPort = 1020;

    // `format`: the main menu module's format block (byte 1: the language of
    // the audit texts); it must outlive this object. The block comes from
    // `store` (the process's store when null).
    CUserManagement(const std::uint8_t* format, std::uint8_t allocFlag, CSRAMMgr* store = nullptr);
    ~CUserManagement() override;

    CUserManagement(const CUserManagement&) = delete;
    CUserManagement& operator=(const CUserManagement&) = delete;

    void AutoLogout() override;
    TChangePasswordResult ChangePassword(const char16_t* id, const char16_t* oldPassword, const char16_t* newPassword,
                                         const char16_t* confirmation, std::uint8_t makeCurrent,
                                         std::uint16_t* attemptsLeft) override;
    TLoginResult CheckUserPassword(const char16_t* id, const char16_t* password, char16_t* name) override;
    TLoginResult LoginUser(const char16_t* id, const char16_t* password, std::uint16_t* attemptsLeft) override;
    std::uint16_t CountAdministrators() override;
    std::uint32_t GetAutoLogoutSeconds() override;
    bool GetCurrentUser(char16_t* id, char16_t* name, std::uint16_t* level) override;
    std::u16string GetCurrentUserId() override;
    std::string GetLoginStamp() override;
    std::u16string GetPassword(const char16_t* id) override;
    TUserTable* GetUserTable() override { return pUM_BV; }
    std::uint16_t CountUsers() override;
    std::u16string GetUserIdAt(std::uint16_t position) override;
    std::u16string GetUserNameAt(std::uint16_t position) override;
    std::u16string GetUserName(const char16_t* id) override;
    bool HasAdministrator() override;
    bool CurrentUserHasRight(std::uint16_t right) override;
    bool UserHasRight(std::uint16_t position, std::uint16_t right) override;
    void ApplySettings(const TUserSettings* settings) override;
    bool IsActive() override;
    bool IsAdministratorLoggedIn() override;
    bool IsExternalMode() override;
    bool IsUserLocked(std::uint16_t position) override;
    bool IsUserIdLocked(const char16_t* id) override;
    TChangePasswordResult CheckNewPassword(const char16_t* id, const char16_t* newPassword) override;
    bool IsUserLoggedIn() override;
    TLoginResult LoginWithPassword(const char16_t* id, const char16_t* password, std::uint16_t* out) override;
    TLoginResult LogoutWithPassword(const char16_t* id, const char16_t* password, std::uint16_t* attemptsLeft) override;
    TLoginResult LoginWithCharStrings(const char* id, const char* password, std::uint16_t* out) override;
    TLoginResult LogoutWithCharStrings(const char* id, const char* password, std::uint16_t* attemptsLeft) override;
    bool IsUserIndexUsed(std::uint16_t position) override;
    std::uint8_t IsUnknownUser(const char16_t* id) override;
    void RevalidateUsers() override;
    void CopyUserTable(TUserTable& out) override;
    void ReplaceUserTable(const TUserTable& table) override;

    void RemoteGetCurrentUser(std::string& answer) override;
    void RemoteLogin(const char* id, const char* password, std::string& answer) override;
    void RemoteGetMaxUsers(std::string& answer) override;
    void RemoteLogout(const char* id, const char* password, std::string& answer) override;
    void RemoteListUsersFirst(const char* flag, std::string& answer) override;
    void RemoteListUsersNext(std::string& answer) override;
    void RemoteGetPolicy(std::string& answer) override;
    void RemoteGetUserRecordFirst(std::string& answer) override;
    void RemoteGetUserRecordNext(std::string& answer) override;
    void RemoteOpenSession(const char* id, const char* password, std::string& answer) override;
    void RemoteBeginUpload(const char* count, std::string& answer) override;
    void RemoteSetPolicy(const char* const* values, std::string& answer) override;
    void RemoteSetUser(const char* const* values, std::string& answer) override;
    void RemoteCommitUpload(std::string& answer) override;
    void RemoteEndUpload() override;
    void RemoteGetUserName(const char* position, std::string& answer) override;
    void RemoteGetUserFlags(const char* mode, const char* value, std::string& answer) override;
    void RemoteGetInterfaceVersion(std::string& answer) override;
    void RemoteSetOption(const char* value, std::string& answer) override;

    // Whether the persistent block lives on the heap for this run.
    bool UsesHeapBlock() const { return heapVar != nullptr; }

private:
    // Everything below runs with `lock` held.
    std::uint16_t FindUser(const char16_t* id) const;
    bool PasswordMatches(std::uint16_t position, const char16_t* password) const;
    bool CountFailedAttempt(std::uint16_t position, std::uint16_t& attemptsLeft);
    TLoginResult HandleFailedLogin(std::uint16_t position, std::uint16_t* attemptsLeft, std::uint8_t language);
    void UnlockIfLockTimeOver(std::uint16_t position);
    TLoginResult LockedResult(std::uint16_t position) const;
    int DaysUntilExpiry(std::uint16_t position) const;
    void SetPasswordExpiry(std::uint16_t position);
    void CompleteExpiries();
    bool IsNewPassword(std::uint16_t position, const char16_t* password) const;
    void PushPasswordHistory(std::uint16_t position, const char16_t* oldPassword);
    TChangePasswordResult CheckRules(std::uint16_t position, const char16_t* password) const;
    void MakeCurrentUser(std::uint16_t position, std::uint8_t language);
    void LogoutCurrentUser(bool automatic, std::uint8_t language);
    void SaveIfDirty(std::uint8_t announce);
    void Audit(std::uint16_t textId, const char16_t* id, const char16_t* name, std::uint8_t language);
    void AuditCurrentUser(std::uint16_t textId, std::uint8_t language);
    void AuditAccount(std::uint16_t textId, std::uint16_t position, std::uint8_t language);
    bool IsCurrentUser(std::uint16_t position) const;
    // Moves each account's failure count and lock time to its position in the
    // live table, matched by ID against the IDs it had before.
    void FollowAccounts(const char16_t (&before)[MAX_USER][kUserIdUnits]);
    void SortLiveTable();
    // The incoming table, normalised, becomes the live table.
    void ReplaceLiveTable(const TUserTable& table);
    bool AdministratorLoggedIn() const;
    // The next listed account (PR0/PR1) and full record (PR3/PR4).
    void ListNextUser(std::string& answer);
    void NextUserRecord(std::string& answer);
    void ClearUpload();
    void NotifyMemory();

    // Reads the audit language under the setup lock (before `lock` is taken).
    std::uint8_t LogLanguage() const;
    // After `lock` is released: shows or clears the user in the screens'
    // header, for whoever is logged in at this moment.
    void UpdateHeader();

    const std::uint8_t* format;
    mutable std::mutex lock;
    std::uint32_t serverAddress = 0;
    std::uint8_t active = 0;
    std::uint8_t external = 0;
    std::uint8_t dirty = 0;
    // An account locked by the attempt under way (MAX_USER: none): its
    // failure count is cleared once the user file holding the lock is saved.
    std::uint16_t lockedNow = MAX_USER;
    std::uint16_t serverPort = kDefaultPort;
    bool headerPending = false;          // the header must show the current user again
    std::uint64_t headerGeneration = 0;  // counts the changes of the current user
    TUserTable* pUM_BV = nullptr;
    TVarUserManagement pVar;
    std::unique_ptr<std::uint8_t[]> heapVar;  // when the memory has no block for us
    std::string loginStamp;                   // the PC software's stamp; empty = none
    // The enumerations of the text interface: the next position to look at
    // and how many were given since the start.
    std::uint16_t listNext = 0;
    std::uint16_t listGiven = 0;
    bool listAll = false;  // also the accounts of levels 1..3 with "Change setup"
    std::uint16_t recordNext = 0;
    std::uint16_t recordGiven = 0;
    // The upload: announced users, received parts, whether the last policy
    // was accepted, and the positions that received an accepted user (bit p).
    std::uint16_t uploadUsers = 0;
    std::uint16_t uploadParts = 0;
    bool uploadPolicy = false;
    std::uint64_t uploadReceived = 0;
};
