#pragma once
// The user management as the source of the blocks' user sections: the ring
// writers ask it for the logged-in user when they start a block.

#include <atomic>

#include "firmware/storage/IStorageUserSource.hpp"

class IUserManagement;

namespace vt::storage {

class UserManagementSource final : public IStorageUserSource {
public:
    // Null: no user is logged in.
    void SetUserManagement(IUserManagement* users) { itsUsers.store(users, std::memory_order_release); }
    bool GetCurrentUser(char16_t* userId, char16_t* userName, uint32_t& level) override;

private:
    std::atomic<IUserManagement*> itsUsers{nullptr};
};

}  // namespace vt::storage
