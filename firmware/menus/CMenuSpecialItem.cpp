/*
 * Fills and draws menu lines whose content comes from the line kind instead of a parameter value.
 * SetItem stores the line, decides whether it can be selected and calls Refresh, which prepares
 * the title that Draw later prints for the back line.
 */
#include "firmware/menus/CMenuSpecialItem.hpp"

#include <algorithm>
#include <string_view>

#include "firmware/parameters/DeviceTexts.hpp"
#include "gui-toolkit/GuiBitmap.hpp"

namespace {
constexpr std::uint16_t kBackTextId = 18;
}

CMenuSpecialItem::~CMenuSpecialItem() = default;

void CMenuSpecialItem::SetItem(const vt::params::Record* parent, std::uint32_t newKind,
                               const vt::params::Record* newRecord, std::uint16_t newInstance,
                               std::uint16_t newSubIndex, std::int16_t code) {
    Store(parent, newKind, newRecord, newInstance, newSubIndex, code);
    // Tests the member kind, not the argument, so Store has to run first.
    SetActive(kind == kBack);
    Refresh();
}

void CMenuSpecialItem::Refresh() {
    BuildTitle();
    UpdateValueText();
    ComputeTitleWidth();
}

void CMenuSpecialItem::UpdateValueText() {
    value[0] = u'\0';
    changed = 0;
}

void CMenuSpecialItem::BuildTitle() {
    std::u16string_view text = u"ERROR";
    if (kind == kBack)
        text = vt::params::GuiText(format ? vt::params::DisplayLanguage(format->language) : vt::params::kEnglish,
                                   kBackTextId);
    else if (kind == kEnd)
        text = u"End line";
    // A longer text is cut to kTitleLength characters; title needs one more element for the
    // terminator written at n.
    const std::size_t n = std::min<std::size_t>(text.size(), kTitleLength);
    std::copy_n(text.data(), n, title);
    title[n] = u'\0';
}

void CMenuSpecialItem::Draw() {
    const std::uint8_t ink = BeginLine();
    // Drawing is limited to the client area, and the previous clip is put back before EndDraw.
    const GuiArea saved = Clip;
    Clip.Intersect(Client);
    if (kind == kBack) {
        const GuiFontPage* font = GetFont();
        const std::uint8_t back = font && (font->Type & 2) ? Colors[0] : 0;
        DrawText(GuiPos(Client.Left + 3, TextTop()), title, GuiColorSet(ink, back, 0), font);
    } else if (kind == kEnd) {
        DrawSeparator(instance == 1);
    }
    Clip = saved;
    EndDraw();
}
