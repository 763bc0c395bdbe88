// GuiList: a window whose client children are the items of a list, one of
// which is selected. The arrow and page keys move the selection, the list
// scrolls to keep it in view, marks it with style bit 0x1000 and tells its
// parent by signal 12. Children with status 0x0020 (its scroll bars) are
// never items; an item is selectable when it also has status 0x0004.
#pragma once

#include <cstdint>

#include "gui-toolkit/GuiWindow.hpp"

class GuiList : public GuiWindow {
public:
    GuiList(const GuiArea& area, uint16_t id, uint16_t style);
    ~GuiList() override;

    int32_t Message(GuiMessage* msg) override;
    void Add(GuiThing* item, bool redraw) override;
    void AddToEnd(GuiThing* item, bool redraw) override;
    GuiThing* Remove(GuiThing* item, bool redraw) override;
    virtual void Insert(GuiThing* item, int32_t index, bool select, bool redraw);
    virtual GuiThing* GetSelected() { return selected; }
    virtual void SetSelected(GuiThing* item);
    virtual int32_t IndexOf(GuiThing* item);
    virtual GuiThing* GetItem(int32_t index);
    virtual int32_t SelectedIndex();
    virtual GuiThing* SelectIndex(int32_t index);
    virtual int32_t Clear();
    virtual void PositionChildren() = 0;

    int32_t CountSelectable();
    GuiThing* SelectNext();
    GuiThing* SelectPrevious();
    GuiThing* PageDown();
    GuiThing* PageUp();
    void ScrollIntoView(bool redraw);
    int32_t Spacing() const { return spacing; }
    void SetSpacing(int32_t value) { spacing = value; }

protected:
    static bool IsItem(const GuiThing* t) { return !t->HasStatus(GuiStatus::NonClient); }
    static bool IsSelectable(const GuiThing* t) { return IsItem(t) && t->HasStatus(GuiStatus::Active); }

    GuiThing* selected = nullptr;
    int32_t spacing = 1;

private:
    void Relayout(bool redraw);
    void Mark(GuiThing* item, bool on);
    GuiThing* SelectAlong(bool forward);
    GuiThing* Page(bool forward);
};
