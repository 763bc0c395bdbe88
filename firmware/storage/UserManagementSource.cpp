/*
 * Fetches the logged-in user through an atomically published pointer, treating a null pointer like
 * a call that returns false.
 */
#include "firmware/storage/UserManagementSource.hpp"

#include "firmware/core/IUserManagement.hpp"

namespace vt::storage {

bool UserManagementSource::GetCurrentUser(char16_t* userId, char16_t* userName, uint32_t& level) {
    userId[0] = 0;
    userName[0] = 0;
    level = 0;
    IUserManagement* users = itsUsers.load(std::memory_order_acquire);
    std::uint16_t userLevel = 0;
    if (users == nullptr || !users->GetCurrentUser(userId, userName, &userLevel)) {
        // Clears again whatever the failed call may have left in the texts.
        userId[0] = 0;
        userName[0] = 0;
        return false;
    }
    level = userLevel;
    return true;
}

}  // namespace vt::storage
