// The context menu: the way to the operating menu, and the keyboard lock
// lines, which are never shown.
#include "firmware/core/Events.hpp"
#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/MainMenu.hpp"
#include "firmware/parameters/MenuEvents.hpp"
#include "firmware/parameters/MenuLines.hpp"

namespace vt::params {
namespace {

std::uint16_t ExtrasVisible(std::uint16_t, std::uint16_t) {
    IGraphicSysMgr* graphic = GraphicSysMgrObject();
    return graphic != nullptr && graphic->IsKeyboardLocked() ? kLineHidden : kLineEditable;
}

constexpr NodeBinding kContextNodes[] = {
    {"CM_EXTRAS", {.isVisible = &ExtrasVisible, .onEnter = &OpenOperatingMenu}},
    {"CM_LOCK", {.isVisible = &NodeAlwaysHidden, .onEnter = &SendOnEnter<evLockKeyboard>}},
    {"CM_UNLOCK", {.isVisible = &NodeAlwaysHidden, .onEnter = &SendOnEnter<evUnlockKeyboard>}},
};

}  // namespace

namespace areas {
extern const HandlerArea kContextMenu{"context menu", &ContextMenuModule, {}, kContextNodes};
}  // namespace areas

}  // namespace vt::params
