// What the help window needs of the menu that shows it: the window to bring
// back when the help closes, the reactive part that hears how it closed
// (evHelpClose, evAutoCloseHelp), the menu's help-shown flag and the menu's
// end of their link.
#pragma once

class CHelp;
class GuiThing;
class RtReactive;

class IHelpMenu {
public:
    virtual ~IHelpMenu() = default;
    virtual void SetHelpVisible(bool shown) = 0;
    virtual GuiThing* GetWindowPart() = 0;
    virtual RtReactive* GetReactivePart() = 0;
    // The menu's end of the link; null clears it.
    virtual void StoreHelp(CHelp* help) = 0;
};
