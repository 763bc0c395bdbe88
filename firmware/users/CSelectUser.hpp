#pragma once
// The list from which the confirming user picks his account before he types
// his password to confirm a message: the accounts that hold "Confirm
// messages" (administrators always), as "ID (name)", then the back entry. The
// login dialog owns it and gets the answer as an event: evUserIDSelected with
// the chosen ID and name copied into it, or evEscape when the user goes back.
//
// Runs on the thread that dispatches the toolkit's messages, under the GUI
// lock; it reads the accounts from user management, which takes its own lock.

#include <cstdint>

#include "firmware/core/TUserTable.hpp"
#include "firmware/screens/CStdDialog.hpp"

class CButton;
class CChoiceItem;
class CVertList;
class IUserManagement;
class RtEvent;
class RtReactive;

class CSelectUser : public CStdDialog {
public:
    static constexpr int16_t kWidth = 400, kHeight = 300;
    static constexpr std::uint16_t kConfirmRight = 3;  // "Confirm messages"
    static constexpr std::uint16_t kTitleText = 354;   // "Select user"
    static constexpr std::uint16_t kBackText = 18;     // back entry
    static constexpr int kMinRows = 2;

    CSelectUser(const vt::params::ModuleFormat* format, CBasicWindow* const* screen, std::uint8_t ownerFlag);
    ~CSelectUser() override;

    // Rebuilds the list from the live table and shows the dialog.
    void FillAndShow();
    void Hide();

    void SetUserManagement(IUserManagement* users) { itsIUserManagement = users; }
    // The login dialog: its reactive part gets the answer, its window the
    // focus when this dialog hides.
    void LinkLogin(RtReactive* login, GuiThing* window) {
        itsLogin = login;
        loginWindow = window;
    }

    int32_t Message(GuiMessage* msg) override;
    void OnDown() override;
    void OnEscape() override;
    void OnEnter(uint8_t) override;
    void OnLeft(uint32_t steps) override;
    void OnRight(uint32_t steps) override;
    void OnSoftKey(uint16_t key) override;
    void OnUp() override;

    // What tests read.
    bool IsOpen() const;
    std::uint16_t ItemCount() const { return itemCount; }
    std::uint16_t VisibleRows() const { return visibleRows; }
    CChoiceItem* Item(int i) const { return i >= 0 && i <= MAX_USER ? items[i] : nullptr; }
    CVertList* List() const { return cList; }
    CButton* OkButton() const { return cOK; }

private:
    void AddItem(std::uint16_t value, const char16_t* text);
    void FitToItems();
    void Choose();
    void Send(RtEvent* event);

    GuiArea fullDialog{}, fullList{}, fullButton{};
    CButton* cOK = nullptr;
    std::uint16_t itemCount = 0;
    std::uint16_t rowHeight = 0;
    std::uint16_t visibleRows = 0;
    CChoiceItem* items[MAX_USER + 1] = {};
    CVertList* cList = nullptr;
    RtReactive* itsLogin = nullptr;
    GuiThing* loginWindow = nullptr;
    IUserManagement* itsIUserManagement = nullptr;
};
