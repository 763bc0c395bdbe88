#include <algorithm>

#include "firmware/core/ServiceCodes.hpp"
#include "firmware/hal-pc/DeviceFolder.hpp"
#include "firmware/menus/CEditChoice.hpp"
#include "firmware/menus/CEditDA.hpp"
#include "firmware/menus/CEditDateTime.hpp"
#include "firmware/menus/CEditIP.hpp"
#include "firmware/menus/CEditInt.hpp"
#include "firmware/menus/CEditMath.hpp"
#include "firmware/menus/CEditText.hpp"
#include "firmware/menus/CEnterCode.hpp"
#include "firmware/menus/CMenu.hpp"
#include "firmware/menus/IMenuEditor.hpp"
#include "firmware/parameters/ParamModel.hpp"

namespace {

// The numeric editor and the code entry are 11 pixels taller than the
// others: their key pad needs the room.
constexpr int16_t kKeyPadHeight = 411;
constexpr int16_t kChoiceOffset = 10;
// The text editor sits 2 pixels right and 4 up of the others; its build
// fits it to the pad.
constexpr int16_t kTextDx = 2, kTextDy = -4, kTextWidth = 495, kTextHeight = 250;

// Links a new editor to the menu that owns it from now on.
template <class Editor>
Editor* Linked(Editor* editor, CMenu& menu) {
    editor->SetItsCMenu(&menu);
    editor->SetItsCMenuFkts(menu.GetItsCMenuFkts());
    return editor;
}

// The editors this build has; a kind without one is answered with null, so
// a menu ends such an edit at once (evEscape).
class DeviceEditors final : public IMenuEditorFactory {
public:
    IMenuEditor* Make(MenuEditorKind kind, CMenu& menu, const MenuEditorPlace& place) override {
        const vt::params::ModuleFormat* format = menu.ModuleFormatBlock();
        switch (kind) {
            case MenuEditorKind::Numeric:
                return Linked(new CEditInt(&menu, place.x, place.y, place.width, kKeyPadHeight, format,
                                           place.softKeyWindow, place.ownerFlag),
                              menu);
            case MenuEditorKind::Choice: {
                const auto capacity = std::min<std::uint16_t>(place.choiceLines, CEditChoice::kMaxEntries);
                return Linked(new CEditChoice(&menu, static_cast<int16_t>(place.x + kChoiceOffset),
                                              static_cast<int16_t>(place.y + kChoiceOffset), place.choiceWidth,
                                              place.height, format, capacity, place.softKeyWindow, place.ownerFlag),
                              menu);
            }
            case MenuEditorKind::DateTime:
                return Linked(new CEditDateTime(&menu, place.x, place.y, place.width, kKeyPadHeight, format,
                                                place.softKeyWindow, place.ownerFlag),
                              menu);
            case MenuEditorKind::IpAddress:
                return Linked(new CEditIP(&menu, place.x, place.y, place.width, kKeyPadHeight, format,
                                          place.softKeyWindow, place.ownerFlag),
                              menu);
            case MenuEditorKind::DirectAccess:
                return Linked(new CEditDA(&menu, place.x, place.y, place.width, kKeyPadHeight, format,
                                          place.softKeyWindow, place.ownerFlag),
                              menu);
            case MenuEditorKind::Text: {
                auto* editor = Linked(new CEditText(&menu, static_cast<int16_t>(place.x + kTextDx),
                                                    static_cast<int16_t>(place.y + kTextDy), kTextWidth, kTextHeight,
                                                    format, place.softKeyWindow, place.ownerFlag),
                                      menu);
                editor->Relayout();
                return editor;
            }
            case MenuEditorKind::Formula: {
                // Checks with the parser the menu's owner handed over; the
                // build fits it to its key row and makes its companions.
                auto* editor = Linked(new CEditMath(&menu, place.x, place.y, place.width, place.height, format,
                                                    place.softKeyWindow, place.ownerFlag),
                                      menu);
                editor->SetItsFormelParser(menu.GetFormulaParser());
                editor->Relayout();
                return editor;
            }
            case MenuEditorKind::CodeEntry: {
                auto* entry = Linked(new CEnterCode(&menu, place.x, place.y, place.width, kKeyPadHeight, format,
                                                    place.softKeyWindow, place.ownerFlag),
                                     menu);
                // Read at each check, as the service socket reads them.
                entry->SetServiceCodeSource([] { return vt::core::LoadServiceCodes(DeviceFolder()); });
                return entry;
            }
            default:
                return nullptr;
        }
    }
};

}  // namespace

IMenuEditorFactory& DefaultMenuEditorFactory() {
    static DeviceEditors factory;
    return factory;
}
MenuEditorKind EditorKindOf(std::uint8_t type) {
    using namespace vt::params;
    switch (type) {
        case kListValue:
        case kYesNo:
            return MenuEditorKind::Choice;
        case kText:
            return MenuEditorKind::Text;
        case kDate:
        case kTime:
        case kTime2:
        case kTimeSeconds:
            return MenuEditorKind::DateTime;
        case kIpAddress:
            return MenuEditorKind::IpAddress;
        case kFormula:
            return MenuEditorKind::Formula;
        case kDirectAccess:
            return MenuEditorKind::DirectAccess;
        default:
            return type <= kF64Exp ? MenuEditorKind::Numeric : MenuEditorKind::Count;
    }
}
