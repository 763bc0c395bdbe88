#pragma once
// The current user as a ring writer needs it for a block's user section.
// The user management implements it (its GetCurrentUser operation).

#include <cstdint>

namespace vt::storage {

class IStorageUserSource {
public:
    virtual ~IStorageUserSource() = default;
    // userId holds up to 8 units and a terminator, userName up to 20 and a
    // terminator. Returns true when a user is logged in; false with empty texts
    // and level 0 otherwise.
    virtual bool GetCurrentUser(char16_t* userId, char16_t* userName, uint32_t& level) = 0;
};

}  // namespace vt::storage
