#pragma once
// CEnterCode: the entry of a four-digit access code before a protected
// entry or node. The digits are typed on the numeric pad and never shown;
// the fourth digit (or OK) checks the code against the codes the access
// mode admits and tells the menu the unlocked level (evCodeValid): 0 the
// release code, 1 the set-point code, 2 a service code, 3 the high service
// code. A wrong code is answered with "Invalid code!" and the entry starts
// again; attempts are not limited.
//
// The release and set-point codes compare as numbers: with a release code
// of 0 (the factory setup) "0000" is the release code. A built-in code of 0
// stands for none and matches nothing. No code, entered or configured, is
// ever logged.

#include <cstdint>
#include <functional>
#include <utility>

#include "firmware/core/ServiceCodes.hpp"
#include "firmware/menus/CEditInt.hpp"

class CEnterCode : public CEditInt {
public:
    static constexpr uint16_t kInvalidCode = 180;

    CEnterCode(GuiThing* ownerWindow, int16_t x, int16_t y, int16_t width, int16_t height, const ModuleFormat* format,
               CBasicWindow* const* softKeyWindow, uint8_t ownerFlag);
    ~CEnterCode() override;

    int32_t Message(GuiMessage* msg) override;
    void RemoveChildren(bool keepMenuLink) override;
    // The code entry opens only through OpenCode.
    void Open(const Record*, uint16_t, const char16_t*, bool) override {}
    void ClearValue() override;
    bool ValidateValue() override { return CheckCode(); }
    void StoreValue() override {}
    void OnSoftKey(int16_t key) override;

    // mode: the access mode of the protected record (1 to 4; any other
    // closes without a check). The two codes come from the module format.
    void OpenCode(const char16_t* title, uint32_t mode, uint16_t releaseCode, uint16_t setPointCode,
                  bool redraw) override;
    // The OK action: closes with evCodeValid (or evEscape for a mode
    // without check) and answers true, or refuses and answers false.
    bool CheckCode();
    // The built-in codes (the defaults until the menu hands the configured ones).
    void SetServiceCodes(const vt::core::ServiceCodes& codes);
    // Where each check reads the built-in codes first (the device's settings
    // file); none keeps the codes last set.
    void SetServiceCodeSource(std::function<vt::core::ServiceCodes()> source) { serviceCodeSource = std::move(source); }

    uint32_t Mode() const { return mode; }

private:
    // The level the entered code unlocks in the mode, -1 when none.
    int32_t LevelOf(uint32_t entered) const;
    // The code entry's OK: check, and post the refresh after a refusal.
    void OnOk();

    uint32_t mode = 0;
    uint16_t setPointCode = 0;
    uint16_t releaseCode = 0;
    uint32_t enteredCode = 0;
    uint16_t service1 = 0;
    uint16_t service2 = 0;
    uint16_t highService = 0;
    std::function<vt::core::ServiceCodes()> serviceCodeSource;
};
