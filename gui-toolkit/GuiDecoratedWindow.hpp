// GuiDecoratedWindow: a window with slots for a title bar (a child of type
// 2), a menu bar (9), a status bar (16) and a tool bar (28). Adding one of
// them takes its height from the client area; removing it gives it back.
#pragma once

#include "gui-toolkit/GuiWindow.hpp"

class GuiDecoratedWindow : public GuiWindow {
public:
    explicit GuiDecoratedWindow(uint16_t style);
    ~GuiDecoratedWindow() override;

    int32_t Message(GuiMessage* msg) override;
    void Add(GuiThing* child, bool redraw) override;
    GuiThing* Remove(GuiThing* child, bool redraw) override;
    void InitClient() override;

    GuiThing* TitleBar() const { return Title; }
    GuiThing* GetMenuBar() const { return MenuBar; }
    GuiThing* GetStatusBar() const { return StatusBar; }
    GuiThing* GetToolBar() const { return ToolBar; }

protected:
    GuiThing* Title = nullptr;
    GuiThing* MenuBar = nullptr;
    GuiThing* StatusBar = nullptr;
    GuiThing* ToolBar = nullptr;

private:
    GuiThing** SlotOf(uint8_t type);
};
