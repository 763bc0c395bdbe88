#pragma once
// CEditIP: the editor of IPv4 addresses, the numeric editor on the fixed
// mask "299.299.299.299": four groups of three digits, the cursor stops
// only at digits, and the first digit of a group takes only 0 to 2. OK
// parses the text first: a group above 255 is refused with its limit, so
// only an address that parses reaches the handler and the store.

#include <cstdint>

#include "firmware/menus/CEditInt.hpp"

class CEditIP : public CEditInt {
public:
    static constexpr const char* kAddressMask = "299.299.299.299";
    static constexpr uint16_t kAddressLength = 15;

    CEditIP(GuiThing* ownerWindow, int16_t x, int16_t y, int16_t width, int16_t height, const ModuleFormat* format,
            CBasicWindow* const* softKeyWindow, uint8_t ownerFlag);

    void Open(const Record* parameter, uint16_t instance, const char16_t* title, bool redraw) override;
    void ClearValue() override;
    bool ValidateValue() override;
    void CursorRight(bool redraw) override;
    void CursorLeft(bool redraw) override;
    void StoreValue() override;
    void UpdateKeys(bool redraw) override;

    virtual void BuildText();

    const uint8_t* Address() const { return address; }

private:
    // The four groups of the text; false when one is above 255.
    bool ParseText(uint8_t (&bytes)[4]) const;

    uint8_t address[4] = {};
};
