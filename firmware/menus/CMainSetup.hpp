// CMainSetup: the menu through which the device setup is changed on the
// device screen. The pages, lines and editors are the engine's; the hooks tie
// it to the setup controller: leaving closes the setup, accepting applies it,
// opening checks whether the setup may be changed at all (a blocking digital
// input, a remote edit, the user's rights), the expert level asks for the
// release code unless an administrator is active, and Left and Right walk the
// menu tree.
//
// Threads: the menu runs on the framework main thread under the GUI lock. The
// controller's service-thread operations call SetUserRights and GetEditMode
// with the setup lock held and touch no toolkit object; the flags they share
// with the menu are guarded by the setup lock.
#pragma once

#include <cstdint>

#include "firmware/menus/CMenu.hpp"

class CSetup;
class IMeasurement;

class CMainSetup : public CMenu {
public:
    static constexpr std::int16_t kBlockedByInputText = 160;
    static constexpr std::int16_t kBlockedByRemoteEditText = 161;
    static constexpr std::int16_t kNoRightsText = 162;
    static constexpr std::int16_t kLimitValuesOnlyText = 163;
    static constexpr std::uint16_t kResetCountersText = 168;
    static constexpr std::uint16_t kDateTimeChangedText = 169;
    static constexpr std::uint16_t kReleaseCodeTitle = 19;
    static constexpr std::uint32_t kLimitValueAccessMode = 2;
    static constexpr std::int32_t kExpertLevel = 2;
    // Edit modes of the entry check.
    static constexpr std::int32_t kEditFree = 0, kEditBlocked = 1, kEditLimitValues = 3;

    CMainSetup(const TMenuLayout* layout, const char* name, std::uint8_t ownerFlag, RtThread* thread);
    ~CMainSetup() override;

    // Stores the three flags (any thread, under the setup lock); the code
    // soft key follows when the menu starts (UpdateCodeSoftKey).
    void SetUserRights(bool administratorActive, bool right0, bool right1);

    void LinkItsCSetup(CSetup* setup) { itsCSetup = setup; }
    void ReplaceItsCSetup(CSetup* setup) { itsCSetup = setup; }
    void SetItsCSetup(CSetup* setup) { itsCSetup = setup; }
    CSetup* GetItsCSetup() const { return itsCSetup; }
    void SetItsIMeasurement(IMeasurement* measurement) { itsIMeasurement = measurement; }
    IMeasurement* GetItsIMeasurement() const { return itsIMeasurement; }

    bool IsAdministratorActive() const;
    // The entry check (under the setup lock): the flags are read again from
    // the controller, the entry message is set (-1 when none) and the edit
    // mode answered. The menu's own check (forMenu) also unlocks every level
    // for an active administrator; the controller's check before a remote
    // edit touches only the message.
    std::int32_t EntryCheck(bool forMenu);

    // --- the engine's hooks ------------------------------------------------------
    // Leaving without applying: the setup closes and the audit notes are posted.
    void OnClose() override;
    // The entry check: sets the entry message (-1 when none) and answers the
    // edit mode. Takes the setup lock.
    std::int32_t GetEditMode() override;
    int32_t Message(GuiMessage* msg) override;
    void OnAccept() override;
    bool CanEditCurrentItem() override;
    std::int32_t GetExitMessage() override;
    bool NeedsAccessCode() override;
    void OnRefreshTimeout() override;
    void UpdateCodeSoftKey() override;
    // The menu starts: the code soft key is brought up to date here, on the
    // menu's thread, for the flags the last load gave.
    void OnStart() override;

private:
    bool CodeNeeded() const;

    std::uint8_t right1 = 0;
    std::uint8_t right0 = 0;
    std::uint8_t administratorActive = 0;
    CSetup* itsCSetup = nullptr;
    IMeasurement* itsIMeasurement = nullptr;
};
