#pragma once
// CEditDA: the direct-access editor. The user types a parameter's
// five-digit direct-access code and an instance counted from 0 ("00000/000");
// OK (or the last digit) resolves them through the setup's one resolver and
// hands the target to the menu, which checks it as it checks its own lines
// and opens its editor (or first the code entry its access mode needs). The
// direct-access editor leaves the screen before, without an event, so the
// target's answer lands on the menu's page. A refusal shows nothing and puts
// the cursor back at 0.

#include <cstdint>

#include "firmware/menus/CEditInt.hpp"

class CEditDA : public CEditInt {
public:
    static constexpr const char* kCodeMask = "99999/999";
    static constexpr const char16_t* kBlankText = u"00000/000";
    static constexpr uint16_t kCodeLength = 9;

    CEditDA(GuiThing* ownerWindow, int16_t x, int16_t y, int16_t width, int16_t height, const ModuleFormat* format,
            CBasicWindow* const* softKeyWindow, uint8_t ownerFlag);

    int32_t Message(GuiMessage* msg) override;

    void Open(const Record* parameter, uint16_t instance, const char16_t* title, bool redraw) override;
    void ClearValue() override;
    bool ValidateValue() override;
    void OnSoftKey(int16_t key) override;
    void CursorRight(bool redraw) override;
    void CursorLeft(bool redraw) override;
    void StoreValue() override {}
    void UpdateKeys(bool redraw) override;

    // The parameter the last check found; null after a refusal.
    const Record* Target() const { return target; }
    uint16_t TargetInstance() const { return targetInstance; }

private:
    // OK: resolve, then hand the target to the menu or start again at 0.
    void OpenTarget();

    const Record* target = nullptr;
    uint16_t targetInstance = 0;
};
