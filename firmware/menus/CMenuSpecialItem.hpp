// CMenuSpecialItem: a menu line that belongs to no record: the back line
// ("✗ Back", always selectable) and the end line (a grey rule that closes a
// page, never selectable).
#pragma once

#include "firmware/menus/CMenuItem.hpp"

class CMenuSpecialItem : public CMenuItem {
public:
    using CMenuItem::CMenuItem;
    ~CMenuSpecialItem() override;

    void Draw() override;
    void SetItem(const vt::params::Record* parentNode, std::uint32_t kind, const vt::params::Record* record,
                 std::uint16_t instance, std::uint16_t subIndex, std::int16_t visibility) override;
    void Refresh() override;
    void UpdateValue() override {}
    void ComputeTitleWidth() override { titleWidth = 0; }
    bool GetUnitText(char16_t*, std::size_t) override { return false; }
    std::uint16_t GetUnitInstance(const vt::params::Record&) override { return 0; }
    bool FormatUnitParameter(const vt::params::Record&, char16_t*, std::size_t) override { return false; }
    void BuildTitle() override;
    void UpdateValueText() override;
};
