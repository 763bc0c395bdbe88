/*
 * Answers user-management queries from public fields that the test fills in, while login, logout
 * and password operations give a fixed UnknownUser result and leave those fields alone. State
 * flows outwards in two places: ApplySettings publishes the current user through SetEventUser, and
 * ReplaceUserTable writes into the table the test has linked. The text operations share one helper
 * that records the call and fills in the answer. The fields are independent of each other, so a
 * test must set a consistent combination itself.
 */
#pragma once
// The user management for tests: records what the main control manager asks
// of it and, like the real one, names its current user as the default user of
// event-log entries when it applies its settings. The other operations answer
// from the fields below and change nothing.

#include <string>

#include "firmware/core/IUserManagement.hpp"
#include "firmware/core/Posting.hpp"
#include "support/CallRecorder.hpp"

class FakeUserManagement : public IUserManagement {
public:
    CallRecorder calls;
    // A change here reaches SetEventUser only with the next ApplySettings call.
    std::u16string currentUserId = u"";
    std::u16string currentUserName = u"";
    // Belongs to the test and is not deleted here. It may stay null, in which case CopyUserTable
    // yields a value-initialized table.
    TUserTable* userTable = nullptr;
    bool active = false;
    bool external = false;
    bool administratorExists = false;
    bool administratorLoggedIn = false;
    std::uint32_t autoLogoutSeconds = 0;
    // The accounts by table position, the current user's rights (bit n:
    // right n) and what IsUnknownUser answers.
    std::u16string userIds[50];
    // Kept apart from userIds: a name without an id does not make the position count as used.
    std::u16string userNames[50];
    std::uint32_t currentRights = 0;
    std::uint8_t unknownUserAnswer = 1;
    std::string loginStamp;  // what GetLoginStamp answers

    // ApplySettings passes pointers into this object's strings. The destructor body runs before
    // the members are destroyed, so the null pointers replace them while the strings still exist.
    ~FakeUserManagement() override { SetEventUser(nullptr, nullptr); }
    void ApplySettings(const TUserSettings* settings) override {
        // Null settings are accepted and recorded as such. The active value is only written into
        // the record, for example "ApplySettings(active 1)"; the field active, which IsActive
        // reads, does not change.
        calls.Record(settings != nullptr ? "ApplySettings(active " + std::to_string(settings->active) + ")"
                                         : "ApplySettings(null)");
        SetEventUser(currentUserId.c_str(), currentUserName.c_str());
    }
    TUserTable* GetUserTable() override {
        calls.Record("GetUserTable");
        // Hands out the linked table itself, so a caller's changes show up in the test's object.
        return userTable;
    }
    void RevalidateUsers() override { calls.Record("RevalidateUsers"); }

    void AutoLogout() override { calls.Record("AutoLogout"); }
    TChangePasswordResult ChangePassword(const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                                         std::uint8_t, std::uint16_t* attemptsLeft) override {
        // The counter is optional for the caller; when given, it is set to 0 so that it never
        // stays uninitialized beside the UnknownUser result.
        if (attemptsLeft != nullptr) *attemptsLeft = 0;
        return TChangePasswordResult::UnknownUser;
    }
    TLoginResult CheckUserPassword(const char16_t*, const char16_t*, char16_t*) override {
        return TLoginResult::UnknownUser;
    }
    TLoginResult LoginUser(const char16_t*, const char16_t*, std::uint16_t* attemptsLeft) override {
        if (attemptsLeft != nullptr) *attemptsLeft = 0;
        return TLoginResult::UnknownUser;
    }
    // Derived from the same flag as HasAdministrator, so the two agree; the accounts in userIds
    // are not counted.
    std::uint16_t CountAdministrators() override { return administratorExists ? 1 : 0; }
    std::uint32_t GetAutoLogoutSeconds() override { return autoLogoutSeconds; }
    // Reports no user whatever currentUserId holds, and empties each output that was supplied.
    // Code that needs the test's user has to ask GetCurrentUserId or IsUserLoggedIn instead.
    bool GetCurrentUser(char16_t* id, char16_t* name, std::uint16_t* level) override {
        if (id != nullptr) id[0] = 0;
        if (name != nullptr) name[0] = 0;
        if (level != nullptr) *level = 0;
        return false;
    }
    // While active is false the answer is empty even if the test has set an id, which matches
    // IsUserLoggedIn.
    std::u16string GetCurrentUserId() override { return active ? currentUserId : std::u16string(); }
    std::string GetLoginStamp() override { return loginStamp; }
    std::u16string GetPassword(const char16_t*) override { return {}; }
    // Stays 0 even when userIds is filled; the accounts are visible only by position, through
    // GetUserIdAt, GetUserNameAt and IsUserIndexUsed.
    std::uint16_t CountUsers() override { return 0; }
    std::u16string GetUserIdAt(std::uint16_t i) override { return i < 50 ? userIds[i] : std::u16string(); }
    std::u16string GetUserNameAt(std::uint16_t i) override { return i < 50 ? userNames[i] : std::u16string(); }
    std::u16string GetUserName(const char16_t*) override { return {}; }
    bool HasAdministrator() override { return administratorExists; }
    // The range test comes first because shifting a 32-bit value by 32 or more is undefined. The
    // shift binds tighter than the &: with currentRights 5, right 2 gives 5 >> 2 = 1 and is
    // granted, while right 1 gives 2, whose lowest bit is 0, and is refused.
    bool CurrentUserHasRight(std::uint16_t right) override { return right < 32 && (currentRights >> right & 1) != 0; }
    bool UserHasRight(std::uint16_t, std::uint16_t) override { return false; }
    bool IsActive() override { return active; }
    bool IsAdministratorLoggedIn() override { return administratorLoggedIn; }
    bool IsExternalMode() override { return external; }
    bool IsUserLocked(std::uint16_t) override { return false; }
    bool IsUserIdLocked(const char16_t*) override { return false; }
    TChangePasswordResult CheckNewPassword(const char16_t*, const char16_t*) override {
        return TChangePasswordResult::UnknownUser;
    }
    // Needs both the active flag and a non-empty id; administratorLoggedIn plays no part.
    bool IsUserLoggedIn() override { return active && !currentUserId.empty(); }
    TLoginResult LoginWithPassword(const char16_t*, const char16_t*, std::uint16_t* out) override {
        if (out != nullptr) *out = 0;
        return TLoginResult::UnknownUser;
    }
    TLoginResult LogoutWithPassword(const char16_t*, const char16_t*, std::uint16_t* attemptsLeft) override {
        if (attemptsLeft != nullptr) *attemptsLeft = 0;
        return TLoginResult::UnknownUser;
    }
    TLoginResult LoginWithCharStrings(const char*, const char*, std::uint16_t* out) override {
        if (out != nullptr) *out = 0;
        return TLoginResult::UnknownUser;
    }
    TLoginResult LogoutWithCharStrings(const char*, const char*, std::uint16_t* attemptsLeft) override {
        if (attemptsLeft != nullptr) *attemptsLeft = 0;
        return TLoginResult::UnknownUser;
    }
    // A position counts as used when its id is not empty; positions from 50 on are unused.
    bool IsUserIndexUsed(std::uint16_t i) override { return i < 50 && !userIds[i].empty(); }
    std::uint8_t IsUnknownUser(const char16_t*) override { return unknownUserAnswer; }
    void CopyUserTable(TUserTable& out) override { out = userTable != nullptr ? *userTable : TUserTable{}; }
    void ReplaceUserTable(const TUserTable& table) override {
        calls.Record("ReplaceUserTable");
        // Overwrites the test's own table in place, so pointers from GetUserTable stay valid and
        // see the new content. Without a linked table the call is only recorded.
        if (userTable != nullptr) *userTable = table;
    }

    // The text interface: every operation is recorded and answers "0".
    void RemoteGetCurrentUser(std::string& answer) override { Remote("RemoteGetCurrentUser", answer); }
    void RemoteLogin(const char*, const char*, std::string& answer) override { Remote("RemoteLogin", answer); }
    void RemoteGetMaxUsers(std::string& answer) override { Remote("RemoteGetMaxUsers", answer); }
    void RemoteLogout(const char*, const char*, std::string& answer) override { Remote("RemoteLogout", answer); }
    void RemoteListUsersFirst(const char*, std::string& answer) override { Remote("RemoteListUsersFirst", answer); }
    void RemoteListUsersNext(std::string& answer) override { Remote("RemoteListUsersNext", answer); }
    void RemoteGetPolicy(std::string& answer) override { Remote("RemoteGetPolicy", answer); }
    void RemoteGetUserRecordFirst(std::string& answer) override { Remote("RemoteGetUserRecordFirst", answer); }
    void RemoteGetUserRecordNext(std::string& answer) override { Remote("RemoteGetUserRecordNext", answer); }
    void RemoteOpenSession(const char*, const char*, std::string& answer) override {
        Remote("RemoteOpenSession", answer);
    }
    void RemoteBeginUpload(const char*, std::string& answer) override { Remote("RemoteBeginUpload", answer); }
    void RemoteSetPolicy(const char* const*, std::string& answer) override { Remote("RemoteSetPolicy", answer); }
    void RemoteSetUser(const char* const*, std::string& answer) override { Remote("RemoteSetUser", answer); }
    void RemoteCommitUpload(std::string& answer) override { Remote("RemoteCommitUpload", answer); }
    // Has no answer text to fill, so it records directly instead of going through Remote.
    void RemoteEndUpload() override { calls.Record("RemoteEndUpload"); }
    void RemoteGetUserName(const char*, std::string& answer) override { Remote("RemoteGetUserName", answer); }
    void RemoteGetUserFlags(const char*, const char*, std::string& answer) override {
        Remote("RemoteGetUserFlags", answer);
    }
    void RemoteGetInterfaceVersion(std::string& answer) override { Remote("RemoteGetInterfaceVersion", answer); }
    void RemoteSetOption(const char*, std::string& answer) override { Remote("RemoteSetOption", answer); }

private:
    // Only the operation's name is recorded, not its arguments, so a test can check which calls
    // came and in what order. Assigning the answer discards whatever text the caller's string held
    // before.
    void Remote(const char* name, std::string& answer) {
        calls.Record(name);
        answer = "0";
    }
};
