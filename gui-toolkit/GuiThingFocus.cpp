// Focus navigation of GuiThing: tab rings, Tab and arrow keys, restoring and
// killing the focus.
#include <cstdint>

#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiThing.hpp"

using namespace GuiStatus;

namespace {
// Non-client children carry no place in the tab ring, even when they have the TabStop bit.
bool IsTabTarget(const GuiThing* t) { return t->HasStatus(TabStop) && !t->HasStatus(NonClient); }
// Parents of these types get a plain Tab or Shift+Tab themselves: KeyDown hands them the key
// before it looks for a tab stop.
bool TakesTabKeys(uint8_t type) { return type == 25 || (type >= 161 && type <= 164); }
}  // namespace

// Builds the ring from a list of ids that ends with 0. Ids 5, 7, 9 give 5 -> 7 -> 9 -> 5; unknown
// ids and children that are no tab targets are skipped. A null or empty list leaves all children
// unlinked.
void GuiThing::SetTabOrder(const uint16_t* ids) {
    for (GuiThing* child = firstChild; child; child = child->next) {
        child->nextTab = nullptr;
        // The mark is cleared everywhere so that only the first ring member carries it afterwards,
        // and RestoreFocus then starts there.
        child->Status &= static_cast<uint16_t>(~LastFocused);
    }
    GuiThing* first = nullptr;
    GuiThing* last = nullptr;
    for (; ids && *ids; ++ids) {
        GuiThing* child = firstChild;
        while (child && child->id != *ids) child = child->next;
        // A child already in the ring is not linked twice.
        if (!child || !IsTabTarget(child) || child->nextTab || child == last) continue;
        if (!first) {
            first = child;
            child->Status |= LastFocused;
        } else {
            last->nextTab = child;
        }
        last = child;
    }
    // A single member ends up pointing to itself, which NextTabStop and PreviousTabStop read as
    // having nowhere to go.
    if (last) last->nextTab = first;
}

// Links the tab targets in reading order by repeatedly picking the topmost, then leftmost,
// unlinked child. Children at (Left, Top) = (50,10), (10,10), (0,40) become (10,10), (50,10),
// (0,40). At equal positions the earlier sibling wins.
void GuiThing::SetDefaultTabOrder() {
    bool anyLastFocused = false;
    for (GuiThing* child = firstChild; child; child = child->next) {
        child->nextTab = nullptr;
        if (child->HasStatus(LastFocused)) anyLastFocused = true;
    }
    GuiThing* first = nullptr;
    GuiThing* last = nullptr;
    for (;;) {
        GuiThing* best = nullptr;
        for (GuiThing* child = firstChild; child; child = child->next) {
            if (!IsTabTarget(child) || child->nextTab || child == last) continue;
            if (!best || child->Full.Top < best->Full.Top ||
                (child->Full.Top == best->Full.Top && child->Full.Left < best->Full.Left))
                best = child;
        }
        if (!best) break;
        if (!first) {
            first = best;
            // An existing mark stays, so rebuilding the order does not lose the remembered child.
            if (!anyLastFocused) best->Status |= LastFocused;
        } else {
            last->nextTab = best;
        }
        last = best;
        // Until the ring is closed, the last chosen points to itself so that it
        // counts as linked.
        best->nextTab = best;
    }
    if (last) last->nextTab = first;
}

// The ring decides when there is one. An unlinked thing looks through its later siblings instead,
// or from the first child when it is the last one.
GuiThing* GuiThing::NextTabStop() {
    if (nextTab == this) return nullptr;
    if (nextTab) return nextTab;
    if (!parent) return nullptr;
    GuiThing* t = next ? next : parent->firstChild;
    for (; t; t = t->next) {
        if (t == this) return nullptr;
        if (IsTabTarget(t)) return t;
    }
    return parent->nextTab;
}

// The ring is linked forwards only, so the predecessor is found by walking round it. In A -> B ->
// C -> A, starting from A visits B, then returns C.
GuiThing* GuiThing::PreviousTabStop() {
    if (!nextTab || nextTab == this) return nullptr;
    for (GuiThing* t = nextTab; t;) {
        if (t->nextTab == this) return t;
        t = t->nextTab;
        if (t == nextTab) return nullptr;  // a ring that does not pass through this thing
    }
    // Reached only when the chain ends in null instead of closing.
    if (!parent) return nullptr;
    for (GuiThing* t = parent->firstChild; t; t = t->next) {
        if (t == this) return nullptr;
        if (IsTabTarget(t)) return t;
    }
    return nullptr;
}

int32_t GuiThing::KeyDown(GuiMessage* msg) {
    const uint16_t key = msg->Param;
    const int32_t mods = msg->Value();
    GuiThing* pm = presentation;
    if (key == GuiKey::Tab) {
        if (!parent) return 0;
        if (!(mods & GuiMod::Ctrl)) {
            if (parent == pm) {
                RestoreFocus();
                return 0;
            }
            if (TakesTabKeys(parent->type)) return parent->Message(msg);
        } else if (parent != pm) {
            // Ctrl+Tab climbs to the ancestor directly below the presentation manager. When that
            // is this thing, the code falls through and steps among the top-level things.
            GuiThing* top = this;
            while (top->parent && top->parent != pm) top = top->parent;
            if (top != this) return top->Message(msg);
        }
        GuiThing* target = (mods & GuiMod::Shift) ? PreviousTabStop() : NextTabStop();
        if (!target || target == this) return parent->Message(msg);
        if (presentation) presentation->GiveFocus(target);
        return 0;
    }
    // Relies on the four arrow codes being consecutive, 606 to 609. An arrow that moves no focus
    // goes on to the signal and the parent.
    if (key >= GuiKey::Up && key <= GuiKey::Right && !(mods & (GuiMod::Shift | GuiMod::Ctrl)))
        if (MoveFocus(key)) return 0;
    if (!CheckSendSignal(3) && parent) return parent->Message(msg);
    return 0;
}

// False means the arrow key is still unhandled, so KeyDown carries on with it.
bool GuiThing::MoveFocus(uint16_t key) {
    if (!parent || parent == presentation) return false;
    if (parent->type >= 162 && parent->type <= 164) return false;
    GuiThing* found = FindNearest(key, parent, CenterPoint(this));
    if (!found) return false;
    if (presentation) presentation->GiveFocus(found);
    return true;
}

// Pass 1 accepts only children that overlap this thing across the direction of travel; pass 2
// drops that condition. For Down from a thing spanning X 0 to 20 with centre (10,10), a child
// centred at (10,100) in the same column beats one at (60,30) spanning X 50 to 70, though the
// latter is nearer.
GuiThing* GuiThing::FindNearest(uint16_t key, GuiThing* within, GuiPos centre) {
    if (!within) return nullptr;
    const bool vertical = key == GuiKey::Up || key == GuiKey::Down;
    for (int pass = 1; pass <= 2; ++pass) {
        GuiThing* best = nullptr;
        int64_t bestDistance = 0x7FFFFFF;
        for (GuiThing* c = within->firstChild; c; c = c->next) {
            if (c == this || !c->HasStatus(TabStop)) continue;
            if (pass == 1) {
                const bool overlaps = vertical ? (c->Full.Left <= Full.Right && Full.Left <= c->Full.Right)
                                               : (c->Full.Top <= Full.Bottom && Full.Top <= c->Full.Bottom);
                if (!overlaps) continue;
            }
            const GuiPos p = CenterPoint(c);
            bool beyond = false;
            switch (key) {
                case GuiKey::Up:
                    beyond = p.Y < centre.Y;
                    break;
                case GuiKey::Down:
                    beyond = p.Y > centre.Y;
                    break;
                case GuiKey::Left:
                    beyond = p.X < centre.X;
                    break;
                case GuiKey::Right:
                    beyond = p.X > centre.X;
                    break;
                default:
                    break;
            }
            if (!beyond) continue;
            // Differences of 16-bit coordinates reach 65535, whose square needs more than 32 bits.
            const int64_t dx = p.X - centre.X;
            const int64_t dy = p.Y - centre.Y;
            const int64_t distance = dx * dx + dy * dy;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = c;
            }
        }
        if (best) return best;
    }
    return nullptr;
}

void GuiThing::RestoreFocus() {
    // Follows the first matching child level by level and returns the deepest one. A match below a
    // non-matching parent is not found.
    auto descend = [this](auto wanted) {
        GuiThing* candidate = nullptr;
        for (GuiThing* level = this;;) {
            GuiThing* found = nullptr;
            for (GuiThing* c = level->firstChild; c; c = c->next) {
                if (wanted(c)) {
                    found = c;
                    break;
                }
            }
            if (!found) break;
            candidate = found;
            // A thing with KeepsFocus takes the focus itself, so its children are not searched.
            if (found->HasStatus(KeepsFocus)) break;
            level = found;
        }
        return candidate;
    };
    GuiThing* candidate = descend([](const GuiThing* c) { return c->HasStatus(LastFocused); });
    // Only used when no direct child is marked LastFocused.
    if (!candidate)
        candidate = descend([](const GuiThing* c) { return c->HasStatus(AcceptsFocus) && !c->HasStatus(NonClient); });
    if (candidate && !candidate->HasStatus(Focus) && presentation) presentation->GiveFocus(candidate);
}

// The message lives on the stack and is delivered before this returns, so the receiver must not
// keep its address.
void GuiThing::KillFocus(GuiThing* who) {
    if (!who) return;
    GuiMessage lose(who, GuiMsg::LoseFocus);
    who->Message(&lose);
}
