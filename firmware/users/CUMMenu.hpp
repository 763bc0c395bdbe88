#pragma once
// The user-management menu: the menu engine over the user-management module
// (its value record is the staging table), with the hooks that tie leaving
// and accepting to the setup that owns it. Leaving without accepting returns
// to the last screen; accepting (after "Accept changes?" and the check that
// an administrator is left) hands the table to the setup; Left goes one level
// up and Right opens a node line.
//
// While it exists it is the menu of the module's handlers: they send it
// evEscape (through the registration below) when a page has nothing left.

#include <cstdint>

#include "firmware/menus/CMenu.hpp"
#include "firmware/users/IUserMenu.hpp"

class CUMSetup;
class IMeasurement;

class CUMMenu : public CMenu, public IUserMenu {
public:
    static constexpr std::uint16_t kLines = 55;
    static constexpr std::uint16_t kTitleText = 269;     // symbol, blank, "User administration"
    static constexpr std::uint16_t kQuestionText = 268;  // "Accept changes?"
    static constexpr std::uint16_t kNameLength = 11;

    // The menu's description: full screen over the staging table, with the
    // device screens' layout and the given soft-key provider.
    static TMenuLayout Layout(const TWindowLayout& screen, CBasicWindow* const* softKeyWindow);

    CUMMenu(const TMenuLayout* layout, std::uint8_t threadFlag, RtThread* thread);
    ~CUMMenu() override;

    void SetItsCUMSetup(CUMSetup* setup) { itsCUMSetup = setup; }
    CUMSetup* GetItsCUMSetup() const { return itsCUMSetup; }
    IMeasurement* GetItsIMeasurement() const { return itsIMeasurement; }
    // Sends evEscape to the menu's own queue: one level up.
    void SendEscape();

    // Hooks of the engine.
    void OnClose() override;                 // leaving without accepting
    void OnAccept() override;                // leaving with the changes accepted
    std::int32_t GetExitMessage() override;  // text 270 while no administrator is left
    int32_t Message(GuiMessage* msg) override;

    // IUserMenu
    CBasicWindow* MenuWindow() override { return this; }
    CMenuFkts* Library() override { return GetItsCMenuFkts(); }
    void Attach(RtReactive* owner, IMeasurement* measurement) override;
    void Open(std::int32_t accessLevel) override;
    void Show() override;
    void Hide(bool flag) override;
    void Close() override;

private:
    CUMSetup* itsCUMSetup = nullptr;
    IMeasurement* itsIMeasurement = nullptr;
};

// The program's factory of the menu (see UserMenuFactory): made, linked both
// ways with the setup and started.
IUserMenu* MakeUserMenu(CUMSetup& setup, const TWindowLayout& screen, CBasicWindow* const* softKeyWindow,
                        std::uint8_t threadFlag);
