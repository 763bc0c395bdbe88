/*
 * Takes messages off the queue one at a time and finds a receiver for each: its explicit target,
 * the thing that captured the pointer, the thing under the pointer, or the input thing. Execute
 * feeds Dispatch, and messages that reach the root itself end up in Message. Focus and capture
 * share InputThing: the first capture saves it in SavedInput, and the last release puts it back.
 * Removing a top-level window that has the focus does not refocus at once but queues a Refocus
 * message, which adding another window can cancel.
 */
#include "gui-toolkit/GuiPresentationManager.hpp"

#include "gui-toolkit/GuiKeyPresses.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiMessageQueue.hpp"
#include "gui-toolkit/GuiScreen.hpp"

using namespace GuiStatus;

GuiPresentationManager::GuiPresentationManager(const GuiArea& area) : GuiWindow(area, GuiFrame::Flat) {
    // The root holds Focus from the start, so the climb in GiveFocus finds an anchor at the root
    // if nowhere lower.
    Status = WindowLayer | AcceptsFocus | Focus | Visible;
    Colors[0] = 0;
}

GuiPresentationManager::~GuiPresentationManager() { delete[] Clipboard; }

// --- the loop and routing ----------------------------------------------------

int32_t GuiPresentationManager::Execute() {
    for (;;) {
        GuiLockGuard hold;  // held while one message is dispatched; Pop's wait releases it
        GuiMessage msg;
        MessageQueue()->Pop(msg);
        // Message returns -21 for CloseGui, and that value comes back through Dispatch to end the
        // loop. Other results are dropped.
        if (Dispatch(this, &msg) == -21) return -21;
    }
}

GuiThing* GuiPresentationManager::HitTest(GuiThing* root, GuiPos position) {
    GuiThing* result = root;
    GuiThing* child = root ? root->FirstChild() : nullptr;
    while (child) {
        // Children are tried front to back. A match is entered and its siblings are no longer
        // tried; a miss moves on to the next sibling. When no child of the match fits, the match
        // itself is the result. The root is returned even if the point lies outside it.
        if (child->Clip.Contains(position) && child->IsVisible() && child->HasStatus(Active)) {
            result = child;
            child = child->FirstChild();
        } else {
            child = child->Next();
        }
    }
    return result;
}

int32_t GuiPresentationManager::Dispatch(GuiThing* root, GuiMessage* msg) {
    // A message with a target skips the key notes, the capture and the focus rules below.
    if (msg->Target) return msg->Target->Message(msg);
    const uint16_t type = msg->Type;
    // A key or wheel step from the device's keys, noted with the thing it goes to.
    if (type == GuiMsg::KeyDown)
        GuiKeyPresses::NoteKeyDown(InputThing);
    else if (type == GuiMsg::KeyUp)
        GuiKeyPresses::NoteEnd(msg->Param, InputThing);
    else if (type == GuiMsg::Wheel)
        GuiKeyPresses::NoteEnd(GuiKeyPresses::kWheel, InputThing ? InputThing : FirstChild());
    // Captures work as a stack: while one exists, pointer messages go to the newest without a hit
    // test.
    GuiThing* newestCapture = captureCount ? Captures[captureCount - 1] : nullptr;
    switch (type) {
        case GuiMsg::PointerMove: {
            if (newestCapture) return newestCapture->Message(msg);
            GuiThing* hit = HitTest(root, msg->Pos());
            // Still over the same thing, so the move is passed on, except to the manager itself.
            if (hit == PointerOver) return hit && hit != this ? hit->Message(msg) : 0;
            if (PointerOver) {
                GuiMessage left(PointerOver, GuiMsg::PointerLeft);
                PointerOver->Message(&left);
            }
            // Changed only after PointerLeft was handled, so that handler still sees the old
            // PointerOver. A move that crosses a border is not delivered as a move; the new thing
            // gets PointerEntered instead.
            PointerOver = hit;
            if (hit) {
                GuiMessage entered(hit, GuiMsg::PointerEntered);
                hit->Message(&entered);
            }
            return 0;
        }
        case GuiMsg::PointerDown:
        case GuiMsg::RightPointerDown: {
            if (newestCapture) return newestCapture->Message(msg);
            GuiThing* hit = HitTest(root, msg->Pos());
            // Set without PointerLeft or PointerEntered, so that the matching PointerUp finds the
            // pressed thing.
            PointerOver = hit;
            if (!hit) return 0;
            if (hit != InputThing) {
                if (hit->HasStatus(AcceptsFocus)) {
                    GiveFocus(hit);
                } else {
                    // The thing hit takes no focus itself, so the nearest ancestor that accepts
                    // focus and lacks it gets it. Pressing a plain label in an unfocused window
                    // thus focuses the window; if every accepting ancestor already has the focus,
                    // nothing changes.
                    GuiThing* a = hit->Parent();
                    while (a && !(a->HasStatus(AcceptsFocus) && !a->HasStatus(Focus))) a = a->Parent();
                    if (a) GiveFocus(a);
                }
            }
            return hit->Message(msg);
        }
        case GuiMsg::PointerUp:
        case GuiMsg::RightPointerUp:
            if (newestCapture) return newestCapture->Message(msg);
            // A release outside the area of the thing last under the pointer is dropped.
            if (PointerOver && PointerOver->Full.Contains(msg->Pos())) return PointerOver->Message(msg);
            return 0;
        case GuiMsg::KeyDown:
        case GuiMsg::KeyUp:
        case GuiMsg::Cut:
        case GuiMsg::Copy:
        case GuiMsg::Paste:
            return InputThing ? InputThing->Message(msg) : 0;
        default:
            break;
    }
    // For user messages a nonzero Param is taken as the id of the receiver. If Find has no match,
    // the message goes to the input thing, or failing that to the first child.
    if (type >= GuiMsg::User && msg->Param != 0)
        if (GuiThing* receiver = Find(msg->Param, true)) return receiver->Message(msg);
    if (InputThing) return InputThing->Message(msg);
    if (FirstChild()) return FirstChild()->Message(msg);
    return 0;
}

// --- focus -------------------------------------------------------------------

void GuiPresentationManager::SetInputThing(GuiThing* thing) {
    if (thing == InputThing) return;
    GuiThing* old = InputThing;
    // Set before the messages go out, so both handlers already see the new input thing. A thing
    // that does not accept focus becomes input silently: neither side is told.
    InputThing = thing;
    if (!thing) {
        if (old) {
            GuiMessage lost(old, GuiMsg::NoLongerInput);
            old->Message(&lost);
        }
        return;
    }
    if (thing->HasStatus(AcceptsFocus)) {
        if (old) {
            GuiMessage lost(old, GuiMsg::NoLongerInput);
            old->Message(&lost);
        }
        GuiMessage became(thing, GuiMsg::BecameInput);
        thing->Message(&became);
    }
}

void GuiPresentationManager::GiveFocus(GuiThing* thing) {
    if (!thing || !thing->IsVisible() || !thing->HasStatus(AcceptsFocus)) return;
    if (InputThing && InputThing != thing) InputThing->CheckSendSignal(2);
    // Giving the focus to the root means taking it from everyone; CloseGui uses this.
    if (thing == this) {
        KillFocus(FirstChild());
        SetInputThing(nullptr);
        return;
    }
    // The anchor is the nearest thing, from the target upwards, that already has the focus. Only
    // the branch below it changes: with window A focused and a button in window B as target, the
    // root is the anchor, A gets LoseFocus, and B is raised.
    GuiThing* anchor = thing;
    while (anchor && !anchor->HasStatus(Focus)) anchor = anchor->Parent();
    if (!anchor) return;
    for (GuiThing* c = anchor->FirstChild(); c; c = c->Next()) {
        if (c->HasStatus(Focus)) {
            GuiMessage lose(c, GuiMsg::LoseFocus);
            c->Message(&lose);
            break;
        }
    }
    const bool hadFocus = thing->HasStatus(Focus);
    if (!hadFocus) {
        for (GuiThing* node = thing; node && node != anchor; node = node->Parent()) {
            GuiThing* parent = node->Parent();
            if (!node->IsWindow() || !parent) continue;
            // Counts the siblings in front that overlap the window, stopping at two. With one
            // cover, only the shared part is repainted: a window at 0..99 under one at 50..149
            // redraws 50..99. With two or more, Add redraws the window.
            int covering = 0;
            GuiThing* cover = nullptr;
            for (GuiThing* s = parent->FirstChild(); s && s != node && covering < 2; s = s->Next()) {
                if (s->Full.Overlaps(node->Full)) {
                    ++covering;
                    cover = s;
                }
            }
            if (covering <= 1) {
                parent->Add(node, false);
                if (covering == 1) {
                    node->Invalidate(GuiArea::Intersection(cover->Full, node->Full));
                    node->Draw();
                }
            } else {
                parent->Add(node, true);
            }
        }
    }
    // The thing is already the input thing when GainFocus reaches it.
    SetInputThing(thing);
    if (!hadFocus) {
        GuiMessage gain(thing, GuiMsg::GainFocus);
        thing->Message(&gain);
    }
    thing->CheckSendSignal(1);
}

void GuiPresentationManager::KillFocus(GuiThing* first) {
    for (GuiThing* t = first; t; t = t->Next()) {
        if (t->HasStatus(Focus)) {
            GuiMessage lose(t, GuiMsg::LoseFocus);
            t->Message(&lose);
            return;
        }
    }
}

void GuiPresentationManager::ThingRemoved(GuiThing* thing) {
    if (!thing) return;
    if (thing->IsAncestorOf(PointerOver)) PointerOver = nullptr;
    // ReleasePointer shortens the array and can send messages, so the index is checked against the
    // count again before each use.
    for (int i = captureCount - 1; i >= 0; --i)
        if (i < captureCount && thing->IsAncestorOf(Captures[i])) ReleasePointer(Captures[i]);
    // The input thing saved by a capture must not outlive its branch either.
    if (thing->IsAncestorOf(SavedInput)) SavedInput = nullptr;
    // Tested after the releases, because the last one may just have put a saved input thing back.
    // InputThing is cleared first so that SetInputThing sends nothing to the removed thing.
    if (thing->IsAncestorOf(InputThing)) {
        InputThing = nullptr;
        for (GuiThing* w = FirstChild(); w; w = w->Next()) {
            if (w != thing && w->HasStatus(AcceptsFocus) && w->HasStatus(Focus)) {
                SetInputThing(w);
                break;
            }
        }
    }
}

void GuiPresentationManager::CapturePointer(GuiThing* thing) {
    if (!thing || captureCount >= MaxCaptures) return;
    // Only the first capture saves the input thing; a nested one would save another capturer.
    // InputThing is then set directly, so no input messages are sent, and keys also go to the
    // capturer.
    if (captureCount == 0) SavedInput = InputThing;
    InputThing = thing;
    Captures[captureCount++] = thing;
    thing->AddStatus(Captured);
}

void GuiPresentationManager::ReleasePointer(GuiThing* thing) {
    if (!thing || !thing->HasStatus(Captured)) return;
    thing->RemoveStatus(Captured);
    if (captureCount == 0) {
        InputThing = SavedInput;
        return;
    }
    for (int i = captureCount - 1; i >= 0; --i) {
        if (Captures[i] == thing) {
            // Captures can be released in any order: with A, B, C held, releasing B leaves A, C,
            // and C stays the input thing.
            for (int j = i; j < captureCount - 1; ++j) Captures[j] = Captures[j + 1];
            Captures[--captureCount] = nullptr;
            break;
        }
    }
    if (captureCount == 0) {
        if (thing->HasStatus(AcceptsFocus))
            SetInputThing(SavedInput);
        else
            InputThing = SavedInput;
    } else {
        InputThing = Captures[captureCount - 1];
        // The same thing may be captured twice. The flag removed above must then return, or its
        // second release would stop at the first test.
        InputThing->AddStatus(Captured);
    }
}

// --- top-level windows -------------------------------------------------------

void GuiPresentationManager::Add(GuiThing* child, bool redraw) {
    if (!child) return;
    // A new window cancels a pending refocus; a Refocus message already queued then finds the flag
    // cleared and does nothing.
    if (child->IsWindow()) RefocusPending = 0;
    if (!child->IsVisible() && child->HasStatus(AcceptsFocus)) {
        // Runs before the child joins the list, so the window that had the focus until now is the
        // one that loses it.
        KillFocus(FirstChild());
        GuiThing::Add(child, redraw);
        SetInputThing(child);
        GuiMessage gain(child, GuiMsg::GainFocus);
        child->Message(&gain);
        child->CheckSendSignal(1);
        return;
    }
    GuiThing::Add(child, redraw);
}

GuiThing* GuiPresentationManager::Remove(GuiThing* child, bool redraw) {
    // Read before the base class unlinks the child. If no window is left, the flag stays set and a
    // later Remove posts the message.
    if (child && child->Parent() == this && child->HasStatus(Focus)) RefocusPending = 1;
    GuiThing* removed = GuiThing::Remove(child, redraw);
    if (FirstChild() && RefocusPending) {
        GuiMessage refocus(this, GuiMsg::Refocus);
        refocus.Source = this;
        MessageQueue()->Push(refocus);
    }
    return removed;
}

void GuiPresentationManager::FocusFirstTopLevel() {
    for (GuiThing* w = FirstChild(); w; w = w->Next()) {
        if (w->HasStatus(AcceptsFocus)) {
            SetInputThing(w);
            GuiMessage gain(w, GuiMsg::GainFocus);
            w->Message(&gain);
            w->CheckSendSignal(1);
            return;
        }
    }
}

int32_t GuiPresentationManager::Message(GuiMessage* msg) {
    switch (msg->Type) {
        case GuiMsg::CloseWindow:
            for (GuiThing* w = FirstChild(); w;) {
                // Read first, because a window may remove itself while handling the message.
                GuiThing* following = w->Next();
                w->Message(msg);
                w = following;
            }
            return 0;
        case GuiMsg::CloseGui:
            GiveFocus(this);
            return -21;
        case GuiMsg::Refocus:
            if (RefocusPending) FocusFirstTopLevel();
            RefocusPending = 0;
            return 0;
        case GuiMsg::Show:
            GuiThing::Message(msg);
            SetDefaultTabOrder();
            return 0;
        default:
            // The root never closes itself: a standard button placed straight on
            // it would otherwise delete the manager in the middle of its loop.
            if (msg->Type >= GuiMsg::SignalBase && msg->Type < GuiMsg::User && (msg->Type & 0x0F) == 4)
                return GuiThing::Message(msg);
            return GuiWindow::Message(msg);
    }
}

void GuiPresentationManager::SetClipboardText(const char16_t* text) {
    // The old buffer goes first, so pointers handed out earlier by ClipboardText end here. Null or
    // empty text leaves the clipboard null.
    delete[] Clipboard;
    Clipboard = nullptr;
    if (!text || !*text) return;
    size_t n = 0;
    while (text[n]) ++n;
    Clipboard = new char16_t[n + 1];
    for (size_t i = 0; i <= n; ++i) Clipboard[i] = text[i];
}
