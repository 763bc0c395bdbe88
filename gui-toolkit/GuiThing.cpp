/*
 * Keeps screen things in a tree whose sibling lists run from front to back, and sends messages,
 * visibility, clipping and drawing through it. Linking a child below a visible parent sends it
 * Show, computes its clip from the parent's and, for a window, regenerates the viewports; removal
 * sends Hide. A repaint needs two steps in order: Invalidate marks an area, then Draw paints,
 * because DrawChildren skips children whose clip is not invalid. Unknown messages climb to the
 * parent at once, while signals go through the queue. Work meant for the screen, queue or
 * presentation manager is skipped while that pointer is null.
 */
#include "gui-toolkit/GuiThing.hpp"

#include "gui-toolkit/GuiMessageQueue.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiScreen.hpp"

using namespace GuiStatus;

// Client and Clip start equal to Full; InitClient takes the frame off Client, and ClipToParent
// narrows Clip once the thing has a parent.
GuiThing::GuiThing(const GuiArea& area, uint16_t id, uint16_t style)
    : Full(area), Client(area), Clip(area), style(style), id(id) {}

GuiThing::GuiThing(uint16_t id, uint16_t style) : GuiThing(GuiArea(0, 0, 0, 0), id, style) {}

GuiThing::~GuiThing() {
    // Children are owned and must come from new. The list head moves on before the delete, because
    // child->next cannot be read afterwards.
    while (GuiThing* child = firstChild) {
        firstChild = child->next;
        delete child;
    }
    if (Viewports && screen) screen->FreeViewports(this);
    // Neither a timer nor a queued message may outlive its thing: either
    // would address freed memory once dispatched.
    if (queue) {
        queue->KillTimer(this, 0);
        queue->Forget(this);
    }
}

// --- links -----------------------------------------------------------------

GuiThing* GuiThing::LastChild() const {
    GuiThing* last = firstChild;
    while (last && last->next) last = last->next;
    return last;
}

// Closes the gap in the sibling list but leaves child->parent as it is; the caller sets or clears
// that.
void GuiThing::Unlink(GuiThing* child) {
    if (child->previous)
        child->previous->next = child->next;
    else if (firstChild == child)
        firstChild = child->next;
    if (child->next) child->next->previous = child->previous;
    child->next = child->previous = nullptr;
}

void GuiThing::LinkAfter(GuiThing* child, GuiThing* after) {
    if (!after) {
        child->previous = nullptr;
        child->next = firstChild;
        if (firstChild) firstChild->previous = child;
        firstChild = child;
        return;
    }
    child->previous = after;
    child->next = after->next;
    if (after->next) after->next->previous = child;
    after->next = child;
}

// A thing counts as its own ancestor; null gives false.
bool GuiThing::IsAncestorOf(const GuiThing* thing) const {
    for (; thing; thing = thing->parent)
        if (thing == this) return true;
    return false;
}

// The visible part is what Full shares with the parent's clip and, for an ordinary child, with the
// parent's client area. A child spanning 10 to 50 in a client area ending at 40 is cut at 40.
// NonClient children skip the last step and so may lie on the parent's frame.
void GuiThing::ClipToParent() {
    Clip = Full;
    if (!parent) return;
    Clip.Intersect(parent->Clip);
    if (!HasStatus(NonClient)) Clip.Intersect(parent->Client);
}

// Works from the top down: a child's clip must be final before its own children are cut against
// it.
void GuiThing::UpdateChildClipping() {
    for (GuiThing* child = firstChild; child; child = child->next) {
        child->ClipToParent();
        child->UpdateChildClipping();
    }
}

// --- adding, raising, removing ---------------------------------------------

void GuiThing::Add(GuiThing* child, bool redraw) {
    if (!child || child == this) return;
    // Adding a thing that is already a child here brings it forward: it is unlinked and linked
    // again below. One that is already first is left alone, without a redraw.
    if (child->parent == this) {
        if (firstChild == child) return;
        Unlink(child);
    }
    child->parent = this;
    GuiThing* after = nullptr;
    // The child goes to the front unless the list starts with a higher layer. It then goes behind
    // the leading run of TopLayer things or, failing that, of WindowLayer things, so an ordinary
    // child does not cover them.
    if (firstChild && firstChild->HasStatus(TopLayer) && !child->HasStatus(TopLayer)) {
        after = firstChild;
        while (after->next && after->next->HasStatus(TopLayer)) after = after->next;
    } else if (firstChild && !child->HasStatus(WindowLayer) && firstChild->HasStatus(WindowLayer)) {
        after = firstChild;
        while (after->next && after->next->HasStatus(WindowLayer)) after = after->next;
    }
    LinkAfter(child, after);

    // Below a hidden parent only the links change. The child gets its Show later, when the
    // parent's own Show is passed on by MessageChildren.
    if (!IsVisible()) return;
    if (!child->IsVisible()) {
        if (child->HasStatus(TabStop) && !child->HasStatus(NonClient)) SetDefaultTabOrder();
        // A right edge left of the left edge makes the clip empty while Show is handled.
        // ClipToParent sets the real one afterwards, when the thing is marked visible.
        child->Clip.Right = static_cast<int16_t>(child->Clip.Left - 1);
        GuiMessage show(child, GuiMsg::Show);
        child->Message(&show);
        child->ClipToParent();
        if (child->firstChild) child->UpdateChildClipping();
    }
    // The viewports must match the new order of windows before anything is drawn.
    if (child->HasStatus(WindowLayer) && screen) screen->GenerateViewports(this);
    if (redraw) {
        Invalidate(child->Clip);
        child->Draw();
    }
}

// Puts the child behind its siblings, but a window only behind the leading windows: with W1, W2,
// P, a new window lands between W2 and P. Unlike Add, this does nothing for a thing that is
// already a child here.
void GuiThing::AddToEnd(GuiThing* child, bool redraw) {
    if (!child || child == this || child->parent == this) return;
    if (!firstChild) {
        LinkAfter(child, nullptr);
    } else if (child->HasStatus(WindowLayer)) {
        GuiThing* sibling = firstChild;
        while (sibling && sibling->HasStatus(WindowLayer)) sibling = sibling->next;
        LinkAfter(child, sibling ? sibling->previous : LastChild());
    } else {
        LinkAfter(child, LastChild());
    }
    child->parent = this;

    if (!IsVisible()) return;
    if (child->HasStatus(TabStop) && !child->HasStatus(NonClient)) SetDefaultTabOrder();
    if (!child->IsVisible()) {
        GuiMessage show(child, GuiMsg::Show);
        child->Message(&show);
        UpdateChildClipping();
    }
    if (child->HasStatus(WindowLayer) && screen) screen->GenerateViewports(this);
    if (redraw) {
        Invalidate(child->Clip);
        child->Draw();
    }
}

// Brings the child forward within its layer. A child of another thing is handed to its real
// parent, which then redraws whatever the redraw argument says.
void GuiThing::RaiseChild(GuiThing* child, bool redraw) {
    if (!child || !child->parent) return;
    if (child->parent != this) {
        child->parent->RaiseChild(child, true);
        return;
    }
    if (firstChild == child) return;

    const bool window = child->HasStatus(WindowLayer);
    const bool top = child->HasStatus(TopLayer);
    // front becomes the first sibling the child may pass: a child that is not a window skips
    // leading windows, and one that is not TopLayer skips leading TopLayer things.
    GuiThing* front = firstChild;
    if (!window)
        while (front && front->HasStatus(WindowLayer)) front = front->next;
    if (!top)
        while (front && front->HasStatus(TopLayer)) front = front->next;
    if (!front) return;

    // Tells which siblings after front belong to the same run. For a plain child that is the whole
    // rest of the list, so end becomes the last sibling.
    auto inRun = [&](const GuiThing* t) {
        if (window && top) return t->HasStatus(WindowLayer) && t->HasStatus(TopLayer);
        if (top) return t->HasStatus(TopLayer);
        if (window) return t->HasStatus(WindowLayer);
        return true;
    };
    GuiThing* end = front;
    while (end->next && inRun(end->next)) end = end->next;
    // The run must reach from child to its end; otherwise only child moves.
    bool reachable = false;
    for (GuiThing* t = child; t; t = t->next) {
        if (t == end) {
            reachable = true;
            break;
        }
    }
    if (!reachable) end = child;
    if (child == front) return;
    bool frontBeforeChild = false;
    for (GuiThing* t = front; t; t = t->next) {
        if (t == child) {
            frontBeforeChild = true;
            break;
        }
    }
    // From here on front is known to lie before child, so child has a previous sibling and the cut
    // below can use it without a null test.
    if (!frontBeforeChild) return;

    // Rotate: cut child..end out and put it in front of the former front.
    GuiThing* before = child->previous;
    GuiThing* after = end->next;
    // The siblings from child to end move as one block and keep their order. With plain children
    // A, B, C, D, raising C gives C, D, A, B: B becomes the last and D is linked to A.
    before->next = after;
    if (after) after->previous = before;
    GuiThing* frontPrevious = front->previous;
    child->previous = frontPrevious;
    if (frontPrevious)
        frontPrevious->next = child;
    else
        firstChild = child;
    end->next = front;
    front->previous = end;

    if (window && screen) screen->GenerateViewports(this);
    if (redraw) {
        // Only moved siblings that overlap the former front are repainted.
        for (GuiThing* t = child; t && t != front; t = t->next) {
            if (t->Clip.Overlaps(front->Full)) {
                t->Invalidate(t->Clip);
                t->Draw();
            }
        }
    }
}

// Takes the child out and returns it without links, so the caller owns it from then on. A child of
// another thing is passed to its real parent; null comes back when there is nothing to remove.
GuiThing* GuiThing::Remove(GuiThing* child, bool redraw) {
    if (!child || !child->parent) return nullptr;
    if (child->parent != this) return child->parent->Remove(child, redraw);
    bool found = false;
    for (GuiThing* t = firstChild; t; t = t->next) {
        if (t == child) {
            found = true;
            break;
        }
    }
    if (!found) return nullptr;

    // Repair the tab ring around child.
    for (GuiThing* t = child->nextTab; t && t != child;) {
        // The ring is linked one way, so the walk starts behind child and goes round to the thing
        // that points at it. In a ring of two, the remaining thing ends up pointing at itself. The
        // two breaks below stop the walk when child is not in the ring.
        if (t->nextTab == child) {
            t->nextTab = child->nextTab;
            break;
        }
        if (t->nextTab == t) break;
        t = t->nextTab;
        if (t == child->nextTab) break;
    }
    Unlink(child);

    if (child->IsVisible()) {
        // The presentation manager hears of the removal while the child is still marked visible.
        // The area is then marked invalid, so the later Draw repaints what the child covered.
        if (presentation) presentation->ThingRemoved(child);
        child->Status &= static_cast<uint16_t>(~Visible);
        Invalidate(child->Clip);
        if (child->HasStatus(WindowLayer) && screen) {
            screen->FreeViewports(child);
            screen->GenerateViewports(this);
        }
        GuiMessage hide(child, GuiMsg::Hide);
        child->Message(&hide);
        if (redraw) Draw();
    }
    // The links are cleared last because the Hide handlers may still need the parent, for example
    // through PassToParent.
    child->parent = child->next = child->previous = child->nextTab = nullptr;
    return child;
}

void GuiThing::Destroy(GuiThing* who) {
    // A thing whose deletion is already queued is left alone: a second
    // message 3 would delete it twice.
    if (!who || who->pendingDeletion) return;
    if (who->parent) who->parent->Remove(who, true);
    // This cleanup must come before the Delete message is pushed below, as PurgeSource could
    // otherwise take that message, whose Source is this thing, out of the queue again.
    if (queue) {
        queue->KillTimer(who, 0);
        queue->Purge(who);
        queue->PurgeSource(who);
    }
    // A thing cannot be deleted while one of its own methods runs, so its deletion is put in the
    // queue and done by the Delete case of Message. Another thing is deleted at once, and the
    // caller must not use it afterwards.
    if (who == this) {
        pendingDeletion = true;
        GuiMessage erase(static_cast<GuiThing*>(presentation), GuiMsg::Delete);
        erase.Source = this;
        if (queue) queue->Push(erase);
    } else {
        delete who;
    }
}

// --- geometry --------------------------------------------------------------

void GuiThing::Resize(const GuiArea& area) {
    // Moves first and then changes the size, applying the same differences to Full and Client, so
    // the frame keeps its width. With Full 10 to 109 and Client 12 to 107, a new area of 20 to 139
    // shifts both by 10 and adds 20 on the right: 20 to 139 and 22 to 137. Children move along but
    // keep their size.
    const bool visible = IsVisible();
    if (visible) Invalidate(Clip);
    const int dx = area.Left - Full.Left;
    const int dy = area.Top - Full.Top;
    Full.Shift(dx, dy);
    Client.Shift(dx, dy);
    const int dw = area.Width() - Full.Width();
    const int dh = area.Height() - Full.Height();
    Full.Right = static_cast<int16_t>(Full.Right + dw);
    Client.Right = static_cast<int16_t>(Client.Right + dw);
    Full.Bottom = static_cast<int16_t>(Full.Bottom + dh);
    Client.Bottom = static_cast<int16_t>(Client.Bottom + dh);
    if (dx != 0 || dy != 0)
        for (GuiThing* child = firstChild; child; child = child->next) child->ParentShift(dx, dy);
    // Both the old clip and the new one are marked invalid, so the place left behind is repainted
    // too. A hidden thing gets its clip when it is shown.
    if (visible) {
        ClipToParent();
        UpdateChildClipping();
        if (HasStatus(WindowLayer) && screen && parent) screen->GenerateViewports(parent);
        Invalidate(Clip);
    }
}

// The clip moves along unchanged in size; cutting it against the parent's new area is left to
// UpdateChildClipping.
void GuiThing::ParentShift(int32_t dx, int32_t dy) {
    Full.Shift(dx, dy);
    Client.Shift(dx, dy);
    Clip.Shift(dx, dy);
    for (GuiThing* child = firstChild; child; child = child->next) child->ParentShift(dx, dy);
}

// A child of width 80 in a client area of width 200 starts 60 pixels from the left. A larger child
// gets a negative offset and sticks out on both sides.
void GuiThing::Center(GuiThing* child) {
    if (!child) return;
    const int x = (Client.Width() - child->Full.Width()) / 2;
    const int y = (Client.Height() - child->Full.Height()) / 2;
    GuiArea area = child->Full;
    area.MoveTo(Client.Left + x, Client.Top + y);
    child->Resize(area);
}

// Uses only the given thing, not this one. The halves are rounded down: edges 10 and 19 give 14.
GuiPos GuiThing::CenterPoint(GuiThing* of) {
    return GuiPos((of->Full.Left + of->Full.Right) >> 1, (of->Full.Top + of->Full.Bottom) >> 1);
}

// Searches from front to back and goes through a child's whole subtree before its next sibling.
// With duplicate ids the first match wins, so raising a child can change the result. The thing
// itself is not tested.
GuiThing* GuiThing::Find(uint16_t wanted, bool recursive) {
    for (GuiThing* child = firstChild; child; child = child->next) {
        if (child->id == wanted) return child;
        if (recursive)
            if (GuiThing* found = child->Find(wanted, true)) return found;
    }
    return nullptr;
}

// The low five style bits choose the frame. The insets for 2, 4 and 8 match the border widths in
// DrawFrame, so a change to one needs the other.
void GuiThing::InitClient() {
    Client = Full;
    switch (style & 0x1F) {
        case 2:
            Client.Shrink(1);
            break;
        case 4:
        case 8:
            Client.Shrink(2);
            break;
        case 16:
            Client.Shrink(3);
            break;
        default:
            break;
    }
}

void GuiThing::AddStatus(uint16_t bits) { Status |= bits; }
void GuiThing::RemoveStatus(uint16_t bits) { Status &= static_cast<uint16_t>(~bits); }

// Marks the area invalid but does not draw; the new colour shows at the next redraw.
void GuiThing::SetColor(uint8_t index, uint8_t colour) {
    if (index > 3) return;
    Colors[index] = colour;
    if (IsVisible()) Invalidate(Full);
}

uint8_t GuiThing::GetColor(uint8_t index) { return index > 3 ? 0xFF : Colors[index]; }

// --- timers, signals, messages ---------------------------------------------

void GuiThing::SetTimer(uint16_t timerId, int32_t count, int32_t reload) {
    if (queue) queue->SetTimer(this, timerId, count, reload);
}

void GuiThing::KillTimer(uint16_t timerId) {
    if (queue) queue->KillTimer(this, timerId);
}

void GuiThing::SendSignal(uint8_t n) {
    // Each id gets a block of 16 message types: id 5 with signal 4 gives SignalBase + 84. That is
    // why n must stay below 16, which CheckSendSignal tests and this method does not. The parent
    // gets the message from the queue, after the current handler has returned.
    GuiMessage signal(parent, static_cast<uint16_t>(GuiMsg::SignalBase + id * 16 + n));
    signal.Param = id;
    signal.Source = this;
    if (queue) queue->Push(signal);
}

bool GuiThing::CheckSendSignal(uint8_t n) {
    // The range test on n comes before the shift, which would be undefined for large values. False
    // means that nothing was sent, and PointerDown then offers the message to the parent.
    if (!parent || id == 0 || n > 15 || !(signals & (1u << n)) || !parent->IsVisible()) return false;
    SendSignal(n);
    return true;
}

void GuiThing::MessageChildren(GuiMessage* msg) {
    for (GuiThing* child = firstChild; child;) {
        // The next sibling is read first because the child may unlink or delete itself while
        // handling the message. The sibling itself must stay in the list during the call.
        GuiThing* following = child->next;
        child->Message(msg);
        child = following;
    }
}

int32_t GuiThing::PassToParent(GuiMessage* msg) {
    // The climb ends below the presentation manager, so a message nobody handles returns 0.
    if (!parent || parent == static_cast<GuiThing*>(presentation)) return 0;
    return parent->Message(msg);
}

int32_t GuiThing::Message(GuiMessage* msg) {
    switch (msg->Type) {
        case GuiMsg::AddChild:
            if (msg->Source && msg->Target == this) Add(msg->Source, true);
            return 0;
        case GuiMsg::RemoveChild:
            if (msg->Source && msg->Target == this) Remove(msg->Source, true);
            return 0;
        case GuiMsg::Delete:
            if (msg->Source) {
                if (queue) {
                    // Messages to or from the thing may have been queued since Destroy, so they
                    // are removed again before the memory goes.
                    queue->Purge(msg->Source);
                    queue->PurgeSource(msg->Source);
                }
                delete msg->Source;
            }
            return 0;
        case GuiMsg::Resize:
            Resize(msg->Area());
            CheckSendSignal(0);
            return 0;
        case GuiMsg::Hide:
            if (HasStatus(Focus) && presentation) presentation->ThingRemoved(this);
            // The bits are cleared before the children are told, so they already find their parent
            // hidden. The same message goes down the subtree, and its Target keeps naming the
            // thing it was made for.
            Status &= static_cast<uint16_t>(~(Visible | Focus));
            MessageChildren(msg);
            return 0;
        case GuiMsg::Show:
            Status |= Visible;
            MessageChildren(msg);
            return 0;
        case GuiMsg::PointerMove:
        case GuiMsg::BecameInput:
        case GuiMsg::NoLongerInput:
        case GuiMsg::PointerEntered:
        case GuiMsg::PointerLeft:
        case GuiMsg::ParentResized:
            return 0;
        case GuiMsg::PointerDown:
            // This climb calls the parent directly and so, unlike PassToParent, can reach the
            // presentation manager.
            if (!CheckSendSignal(4) && parent) return parent->Message(msg);
            return 0;
        case GuiMsg::Draw:
            // Without this, DrawChildren would skip the children whose clips are not invalid.
            Invalidate(Full);
            Draw();
            return 0;
        case GuiMsg::GainFocus:
            if (!HasStatus(Focus)) {
                Status |= Focus;
                if (parent) {
                    // LastFocused marks one ordinary child among its siblings, so the search for
                    // the former holder stops at the first. It stays set when the focus is lost.
                    if (!HasStatus(NonClient)) {
                        Status |= LastFocused;
                        for (GuiThing* s = parent->firstChild; s; s = s->next) {
                            if (s != this && s->HasStatus(LastFocused)) {
                                s->Status &= static_cast<uint16_t>(~LastFocused);
                                break;
                            }
                        }
                    }
                    // Focus spreads upwards until an ancestor already has it, so the focused
                    // things form a path through the tree.
                    if (!parent->HasStatus(Focus)) parent->Message(msg);
                }
            }
            return 0;
        case GuiMsg::LoseFocus:
            if (HasStatus(Focus)) {
                Status &= static_cast<uint16_t>(~Focus);
                // Follows the path downwards; one focused child per level is expected, hence the
                // break.
                for (GuiThing* child = firstChild; child; child = child->next) {
                    if (child->HasStatus(Focus)) {
                        child->Message(msg);
                        break;
                    }
                }
            }
            return 0;
        case GuiMsg::KeyDown:
            return KeyDown(msg);
        default:
            return PassToParent(msg);
    }
}

// --- drawing ---------------------------------------------------------------

void GuiThing::Invalidate(const GuiArea& area) {
    if (screen) screen->Invalidate(area);
}

void GuiThing::Draw() {
    if (!IsVisible()) return;
    BeginDraw();
    DrawChildren();
    EndDraw();
}

void GuiThing::DrawChildren() {
    if (!screen) return;
    // Runs from back to front, so things nearer the front are painted over those behind them.
    for (GuiThing* child = LastChild(); child; child = child->previous)
        if (screen->IsInvalid(child->Clip)) child->Draw();
}

void GuiThing::DrawFrame(uint8_t fillColour) {
    GuiColorSet colours(7, fillColour, GuiFill);
    const int L = Full.Left, T = Full.Top, R = Full.Right, B = Full.Bottom;
    struct Stroke {
        uint8_t colour;
        int x1, y1, x2, y2;
    };
    auto draw = [&](std::initializer_list<Stroke> strokes) {
        // The strokes are drawn in list order, and later ones cover earlier ones where they cross,
        // so reordering a list changes the corners.
        for (const Stroke& s : strokes) Line(s.x1, s.y1, s.x2, s.y2, GuiColorSet(s.colour, s.colour, 0), 1);
    };
    switch (style & 0x1F) {
        case 1:
            Rectangle(Full, GuiColorSet(fillColour, fillColour, GuiFill), 0);
            break;
        case 2:
            colours.Line = 0;
            Rectangle(Full, colours, 1);
            break;
        case 4: {
            GuiArea inner = Full;
            // Shrink works on a copy, so Full stays as it is. The inside is filled without an
            // outline, and the strokes then paint the two-pixel border around it.
            Rectangle(inner.Shrink(2), colours, 0);
            draw({{7, L, T + 1, L, B},
                  {7, L, T, R, T},
                  {15, L + 1, T + 1, L + 1, B},
                  {15, L + 2, T + 1, R - 1, T + 1},
                  {8, R - 1, T + 1, R - 1, B - 1},
                  {8, L + 1, B - 1, R - 1, B - 1},
                  {0, R, T, R, B},
                  {0, L, B, R, B}});
            break;
        }
        case 8: {
            GuiArea inner = Full;
            Rectangle(inner.Shrink(2), colours, 0);
            // On a white parent a border with white outer edges would not show, so the second list
            // uses other colours there. A hidden thing gets the first list.
            const bool whiteParent = IsVisible() && parent && parent->Colors[0] == 15;
            if (!whiteParent)
                draw({{7, L, T + 1, L, B},
                      {7, L, T, R, T},
                      {15, L, B, R, B},
                      {15, R, T, R, B},
                      {8, L, T, R, T},
                      {8, L, T + 1, L, B},
                      {0, L + 1, T + 1, R - 1, T + 1},
                      {0, L + 1, T + 1, L + 1, B - 1},
                      {7, L + 1, B - 1, R - 1, B - 1},
                      {7, R - 1, T + 1, R - 1, B - 1}});
            else
                draw({{7, R, T + 1, R, B},
                      {7, L, B, R, B},
                      {15, L, B - 1, R, B - 1},
                      {15, R - 1, T, R - 1, B},
                      {8, L, T, R, T},
                      {8, L, T + 1, L, B},
                      {0, L + 1, T + 1, R - 1, T + 1},
                      {0, L + 1, T + 1, L + 1, B - 1},
                      {7, L, B, R, B},
                      {7, R, T, R, B - 1}});
            break;
        }
        default:
            break;
    }
}

void GuiThing::CapturePointer() {
    if (presentation) presentation->CapturePointer(this);
}

void GuiThing::ReleasePointer() {
    if (presentation) presentation->ReleasePointer(this);
}

void GuiThing::BeginDraw() {
    if (screen) screen->BeginDraw(this);
}

void GuiThing::EndDraw() {
    if (screen) screen->EndDraw();
}

void GuiThing::SetPointerType(uint8_t pointerType) {
    if (screen) screen->SetPointerType(pointerType);
}

void GuiThing::Line(int x1, int y1, int x2, int y2, const GuiColorSet& colours, int width) {
    if (screen) screen->Line(this, x1, y1, x2, y2, colours, width);
}

void GuiThing::Rectangle(const GuiArea& area, const GuiColorSet& colours, int width) {
    if (screen) screen->Rectangle(this, area, colours, width);
}

void GuiThing::DrawBitmap(GuiPos position, const GuiBitmap* bitmap, bool onTop) {
    if (screen) screen->Bitmap(this, position, bitmap, onTop);
}

void GuiThing::BitmapFill(const GuiArea& area, const GuiBitmap* bitmap) {
    if (screen) screen->BitmapFill(this, area, bitmap);
}

bool GuiThing::BlockMove(const GuiArea& area, const GuiArea& clip, int dx, int dy) {
    // Without a screen there are no pixels to move, and the result is true.
    return screen ? screen->RectMove(this, area, clip, dx, dy) : true;
}

void GuiThing::DrawText(GuiPos position, const char16_t* text, const GuiColorSet& colours, const GuiFontPage* font,
                        int count) {
    if (screen) screen->DrawText(this, position, text, colours, font, count);
}

int GuiThing::TextHeight(const char16_t* text, const GuiFontPage* font) {
    // Sizes are 0 without a screen, so a caller must not divide by them untested.
    return screen ? screen->TextHeight(text, font) : 0;
}

int GuiThing::TextWidth(const char16_t* text, const GuiFontPage* font) {
    return screen ? screen->TextWidth(text, font, -1) : 0;
}
