// What the message list needs of the login dialog: opened with an empty user
// ID for a confirmation, and told which list to answer. The dialog answers
// evMessageConfirm (the user's ID and name) after a successful login or
// evEscape when the user gives up, and gives the focus back through
// CMessages::FocusList when it closes.
#pragma once

#include <cstdint>

class CMessages;

class IConfirmationLogin {
public:
    static constexpr uint8_t kConfirmMode = 2;

    virtual ~IConfirmationLogin() = default;
    virtual void BuildDialog(const char16_t* userId, uint8_t mode) = 0;
    // The list the dialog answers; null clears the link.
    virtual void SetMessageList(CMessages* list) = 0;
};
