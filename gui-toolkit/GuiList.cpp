/*
 * Keeps one child of a list selected and turns keys, focus and item signals into moves of that
 * selection. Adding or removing an item lays out a visible list again, while a hidden one only
 * changes its child chain and is laid out on its Show message. Changes of selection come together
 * in SetSelected, which marks the item, scrolls to it, draws or focuses it and queues signal 12
 * for the parent. Lookups walk the child chain and pass over NonClient children, so an index is a
 * position among items, not among children.
 */
#include "gui-toolkit/GuiList.hpp"

#include <vector>

#include "gui-toolkit/GuiMessageQueue.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiVScroll.hpp"

using namespace GuiStatus;

namespace {
GuiThing* NextItem(GuiThing* t) {
    for (t = t->Next(); t && t->HasStatus(NonClient); t = t->Next()) {
    }
    return t;
}
GuiThing* PreviousItem(GuiThing* t) {
    for (t = t->Previous(); t && t->HasStatus(NonClient); t = t->Previous()) {
    }
    return t;
}
}  // namespace

GuiList::GuiList(const GuiArea& area, uint16_t id, uint16_t style) : GuiWindow(area, style) {
    SetId(id);
    SetType(GuiType::List);
    // 0x1000 is 1 << 12, the bit SetSelected tests before it reports a change.
    SetSignals(0x1000);
    AddStatus(TabStop | KeepsFocus);
}

GuiList::~GuiList() = default;

// --- items ---------------------------------------------------------------------

void GuiList::Relayout(bool redraw) {
    PositionChildren();
    UpdateScrollBars();
    if (redraw) {
        Invalidate(Full);
        Draw();
    }
}

void GuiList::Add(GuiThing* item, bool redraw) {
    if (!item) return;
    if (!IsItem(item)) return GuiWindow::Add(item, redraw);
    // No layout is done for a hidden list; PositionChildren runs when Show arrives.
    if (!IsVisible()) return GuiThing::Add(item, redraw);
    // An item already visible in this list keeps its place, so a repeated Add does not move it.
    if (item->Parent() == this && item->IsVisible()) return;
    GuiThing::Add(item, false);
    Relayout(redraw);
}

void GuiList::AddToEnd(GuiThing* item, bool redraw) {
    if (!item) return;
    if (!IsItem(item)) return GuiThing::AddToEnd(item, redraw);
    if (!IsVisible()) return GuiThing::AddToEnd(item, redraw);
    if (item->Parent() == this && item->IsVisible()) return;
    GuiThing::AddToEnd(item, false);
    Relayout(redraw);
}

GuiThing* GuiList::Remove(GuiThing* item, bool redraw) {
    if (!item || item->Parent() != this) return nullptr;
    if (!IsItem(item)) return GuiThing::Remove(item, redraw);
    // Cleared before the item leaves, so selected never points to a removed item. No neighbour
    // takes over and no signal is sent.
    if (item == selected) selected = nullptr;
    if (!IsVisible()) return GuiThing::Remove(item, redraw);
    GuiThing* removed = GuiThing::Remove(item, false);
    Relayout(redraw);
    return removed;
}

// Takes off the items from index on and appends them again behind the new one: with A, B, C and
// index 1, B and C leave and the order becomes A, item, B, C. An index equal to the count moves
// nothing. A negative index goes through Add, one above the count through AddToEnd. select has an
// effect only on a visible list.
void GuiList::Insert(GuiThing* item, int32_t index, bool select, bool redraw) {
    if (!item) return;
    if (!IsItem(item)) return GuiThing::AddToEnd(item, redraw);
    const int32_t count = CountSelectable();
    if (index > count || index < 0) {
        if (index < 0)
            Add(item, redraw);
        else
            AddToEnd(item, redraw);
        if (IsVisible() && select) SetSelected(item);
        return;
    }
    const bool visible = IsVisible();
    if (visible && item->Parent() == this && item->IsVisible()) return;
    GuiThing* parent = Parent();
    if (visible && parent) parent->Remove(this, false);
    // The items from index on leave and come back behind the new one.
    std::vector<GuiThing*> moved;
    // The index stays fixed because each removal brings the following item to it. The base Remove
    // is used since GuiList::Remove would clear selected when the selected item is among those
    // moved.
    for (GuiThing* t = GetItem(index); t; t = GetItem(index)) {
        GuiThing::Remove(t, false);
        moved.push_back(t);
    }
    GuiThing::AddToEnd(item, false);
    for (GuiThing* t : moved) GuiThing::AddToEnd(t, false);
    if (visible) {
        if (select) SetSelected(item);
        if (parent) parent->Add(this, true);
        PositionChildren();
        UpdateScrollBars();
        if (redraw) {
            Invalidate(Full);
            Draw();
        }
    }
}

int32_t GuiList::Clear() {
    int32_t removed = 0;
    for (GuiThing* t = FirstChild(); t;) {
        // Read before t is unlinked and destroyed.
        GuiThing* following = t->Next();
        if (IsItem(t)) {
            Remove(t, false);
            Destroy(t);
            ++removed;
        }
        t = following;
    }
    UpdateScrollBars();
    return removed;
}

// Counts items without Active status too, so the valid indexes for GetItem run from 0 to this
// count less one.
int32_t GuiList::CountSelectable() {
    int32_t n = 0;
    for (GuiThing* t = FirstChild(); t; t = t->Next()) n += IsItem(t);
    return n;
}

int32_t GuiList::IndexOf(GuiThing* item) {
    int32_t index = 0;
    for (GuiThing* t = FirstChild(); t; t = t->Next()) {
        if (!IsItem(t)) continue;
        if (t == item) return index;
        ++index;
    }
    return -1;
}

// Counts index down at each item: 2 passes two items and returns the third. Null past the end.
GuiThing* GuiList::GetItem(int32_t index) {
    if (index < 0) return nullptr;
    for (GuiThing* t = FirstChild(); t; t = t->Next()) {
        if (!IsItem(t)) continue;
        if (index-- == 0) return t;
    }
    return nullptr;
}

int32_t GuiList::SelectedIndex() { return selected ? IndexOf(selected) : -1; }

// --- selection -------------------------------------------------------------------

void GuiList::Mark(GuiThing* item, bool on) {
    // Changes the style bit only; drawing is left to the caller.
    const uint16_t style = item->Style();
    item->SetStyle(static_cast<uint16_t>(on ? (style | GuiListStyle::Selected) : (style & ~GuiListStyle::Selected)));
}

// Selecting the selected item again runs through every step and can queue another signal. A null,
// foreign or NonClient item clears the selection without a signal.
void GuiList::SetSelected(GuiThing* item) {
    if (GuiThing* previous = selected) {
        Mark(previous, false);
        if (IsVisible() && !HasStatus(Focus)) {
            previous->InvalidateClient();
            previous->Draw();
        }
    }
    if (!item || item->Parent() != this || !IsItem(item)) {
        selected = nullptr;
        return;
    }
    selected = item;
    Mark(item, true);
    // On a hidden list the work ends with the mark: no scrolling, focus or signal.
    if (!IsVisible()) return;
    ScrollIntoView(true);
    if (!HasStatus(Focus)) {
        item->InvalidateClient();
        item->Draw();
    } else if (Presentation()) {
        Presentation()->GiveFocus(item);
    }
    // The signal is queued rather than delivered here, so the parent handles it only after the
    // loop pops it.
    if (Id() != 0 && (Signals() & (1u << 12)) && MessageQueue()) {
        GuiMessage changed(Parent(), GuiMsg::Signal(Id(), 12));
        changed.Param = item->Id();
        changed.Source = this;
        MessageQueue()->Push(changed);
    }
}

GuiThing* GuiList::SelectIndex(int32_t index) {
    if (index < 0) {
        SetSelected(nullptr);
        return nullptr;
    }
    // An index past the last item returns null and keeps the current selection, whereas a negative
    // one clears it.
    GuiThing* item = GetItem(index);
    if (item) SetSelected(item);
    return item;
}

GuiThing* GuiList::SelectAlong(bool forward) {
    if (!selected) return nullptr;
    auto step = forward ? NextItem : PreviousItem;
    for (GuiThing* t = step(selected); t; t = step(t)) {
        if (IsSelectable(t)) {
            SetSelected(t);
            return t;
        }
    }
    // Wrapping resumes at the opposite end: with three items and the last selected, going forward
    // starts again at index 0. If selected is itself that end, the loop above has already tried
    // all the others.
    GuiThing* end = forward ? GetItem(0) : GetItem(CountSelectable() - 1);
    if ((Style() & GuiListStyle::Wrap) && selected != end) {
        for (GuiThing* t = end; t; t = step(t)) {
            if (IsSelectable(t)) {
                SetSelected(t);
                return t;
            }
        }
    }
    Mark(selected, true);
    return nullptr;
}

GuiThing* GuiList::SelectNext() { return SelectAlong(true); }
GuiThing* GuiList::SelectPrevious() { return SelectAlong(false); }

// Moves by about one client height, summing item heights and spacing from the selected item on.
// With items 20 high, spacing 1 and a client height of 100, the sum runs 20, 41, 62, 83, 104, so
// the selection moves four items. At the end of the list it stops at the last item reached.
GuiThing* GuiList::Page(bool forward) {
    if (!selected) return nullptr;
    auto step = forward ? NextItem : PreviousItem;
    GuiThing* at = selected;
    int64_t sum = at->Full.Height();
    while (step(at) && sum < Client.Height()) {
        GuiThing* reached = step(at);
        if (!IsSelectable(reached)) {
            GuiThing* further = step(reached);
            if (!further) break;  // back to the item before it
            reached = further;
        }
        at = reached;
        sum += at->Full.Height() + spacing;
    }
    SetSelected(at);
    return at;
}

GuiThing* GuiList::PageDown() { return Page(true); }
GuiThing* GuiList::PageUp() { return Page(false); }

void GuiList::ScrollIntoView(bool redraw) {
    if (!selected) return;
    auto resetBar = [&] {
        if (!VScroll) return;
        VScroll->Reset();
        if (redraw) {
            VScroll->Invalidate(VScroll->Full);
            VScroll->Draw();
        }
    };
    // The offset is the distance to the client edge: a top at 10 against a client top of 40
    // scrolls by +30, a bottom at 130 against 100 by -30.
    if (selected->Full.Top < Client.Top) {
        Scroll(0, Client.Top - selected->Full.Top, redraw);
        resetBar();
    }
    if (selected->Full.Bottom > Client.Bottom) {
        Scroll(0, Client.Bottom - selected->Full.Bottom, redraw);
        resetBar();
    }
}

// --- messages --------------------------------------------------------------------

int32_t GuiList::Message(GuiMessage* msg) {
    const uint16_t type = msg->Type;
    if (type >= GuiMsg::SignalBase && type < GuiMsg::User && (type & 0x0F) == 4 && msg->Source &&
        msg->Source->Parent() == this && IsItem(msg->Source)) {
        // Skipped for the selected item, which would otherwise cause a second signal 12. The
        // item's own signal goes on to the parent in both cases.
        if (msg->Source != selected) SetSelected(msg->Source);
        return Parent() ? Parent()->Message(msg) : 0;
    }
    switch (type) {
        case GuiMsg::Show:
            // Positions come first, because ScrollIntoView compares the item's area with the
            // client area.
            PositionChildren();
            if (!selected) {
                SelectIndex(0);
            } else {
                ScrollIntoView(true);
                Mark(selected, true);
            }
            return GuiWindow::Message(msg);
        case GuiMsg::GainFocus:
            // Handled by GuiThing directly, passing over GuiWindow; the focus then goes on to the
            // selected item.
            GuiThing::Message(msg);
            if (selected) {
                Mark(selected, true);
                if (Presentation()) Presentation()->GiveFocus(selected);
            }
            return 0;
        case GuiMsg::KeyDown:
            // Without a selection the keys fall through to the window. With one, these four are
            // used up even if the selection cannot move.
            if (!selected) break;
            switch (msg->Param) {
                case GuiKey::PageUp:
                    PageUp();
                    return 0;
                case GuiKey::PageDown:
                    PageDown();
                    return 0;
                case GuiKey::Up:
                    SelectPrevious();
                    return 0;
                case GuiKey::Down:
                    SelectNext();
                    return 0;
                default:
                    break;
            }
            break;
        default:
            break;
    }
    return GuiWindow::Message(msg);
}
