#pragma once
// The user management for tests: records what the main control manager asks
// of it and, like the real one, names its current user as the default user of
// event-log entries when it applies its settings.

#include <string>

#include "firmware/core/IUserManagement.hpp"
#include "firmware/core/Posting.hpp"
#include "support/CallRecorder.hpp"

class FakeUserManagement : public IUserManagement {
public:
    CallRecorder calls;
    std::u16string currentUserId = u"";
    std::u16string currentUserName = u"";
    void* userTable = nullptr;

    ~FakeUserManagement() override { SetEventUser(nullptr, nullptr); }
    void ApplySettings(const TUserSettings* settings) {
        calls.Record(settings != nullptr ? "ApplySettings(active " + std::to_string(settings->active) + ")"
                                         : "ApplySettings(null)");
        SetEventUser(currentUserId.c_str(), currentUserName.c_str());
    }
    void* GetUserTable() {
        calls.Record("GetUserTable");
        return userTable;
    }
    void RevalidateUsers() { calls.Record("RevalidateUsers"); }
};
