// GuiThing: the base of every visible object of the toolkit. A rectangle on
// the screen with colours, a frame style, an id, a status word and a place in
// the one object tree whose root is the presentation manager.
//
// Things are not synchronised themselves: every call into the tree happens
// under the GUI lock (GuiLock).
#pragma once

#include <cstdint>

#include "gui-toolkit/GuiMessage.hpp"
#include "gui-toolkit/GuiTypes.hpp"

class GuiScreen;
class GuiMessageQueue;
class GuiPresentationManager;
struct GuiViewport;
struct GuiBitmap;
struct GuiFontPage;

class GuiThing {
public:
    GuiThing(const GuiArea& area, uint16_t id, uint16_t style);
    GuiThing(uint16_t id, uint16_t style);
    virtual ~GuiThing();
    GuiThing(const GuiThing&) = delete;
    GuiThing& operator=(const GuiThing&) = delete;

    // --- virtual operations, in slot order --------------------------------
    virtual int32_t Message(GuiMessage* msg);
    virtual void Draw();
    virtual void Add(GuiThing* child, bool redraw);
    virtual void AddToEnd(GuiThing* child, bool redraw);
    virtual void RaiseChild(GuiThing* child, bool redraw);
    virtual GuiThing* Remove(GuiThing* child, bool redraw);
    virtual void SetColor(uint8_t index, uint8_t colour);
    virtual uint8_t GetColor(uint8_t index);
    virtual void Center(GuiThing* child);
    virtual void DrawChildren();
    virtual void Resize(const GuiArea& area);
    virtual GuiThing* Find(uint16_t id, bool recursive);
    virtual void AddStatus(uint16_t bits);
    virtual void RemoveStatus(uint16_t bits);
    virtual uint16_t Style() { return style; }
    virtual void SetStyle(uint16_t value) { style = value; }
    virtual void InitClient();
    virtual GuiPos CenterPoint(GuiThing* of);
    virtual void SendSignal(uint8_t signal);
    virtual void ParentShift(int32_t dx, int32_t dy);
    virtual void KillFocus(GuiThing* who);
    virtual void RestoreFocus();
    virtual int32_t KeyDown(GuiMessage* msg);
    virtual bool MoveFocus(uint16_t key);
    virtual GuiThing* FindNearest(uint16_t key, GuiThing* parent, GuiPos centre);

    // --- fields and their accessors ----------------------------------------
    uint8_t Colors[4] = {0, 0, 0, 0};  // [0] background; the rest the deriving class's
    GuiArea Full;                      // the whole area, frame included
    GuiArea Client;                    // the inner area for client children
    GuiArea Clip;                      // the part of Full that may be drawn
    uint16_t Status = 0x0044;
    GuiViewport* Viewports = nullptr;  // owned by the screen (window-layer things)

    GuiThing* Parent() const { return parent; }
    GuiThing* FirstChild() const { return firstChild; }
    GuiThing* Next() const { return next; }
    GuiThing* Previous() const { return previous; }
    GuiThing* NextTab() const { return nextTab; }
    uint16_t Id() const { return id; }
    void SetId(uint16_t value) { id = value; }
    uint8_t Type() const { return type; }
    void SetType(uint8_t value) { type = value; }
    uint16_t Signals() const { return signals; }
    void SetSignals(uint16_t mask) { signals = mask; }
    bool HasStatus(uint16_t mask) const { return (Status & mask) != 0; }
    bool IsVisible() const { return HasStatus(0x0001); }
    bool IsWindow() const { return type >= 150; }
    // True once Destroy has queued this thing's deletion.
    bool PendingDeletion() const { return pendingDeletion; }

    // --- the three toolkit singletons ---------------------------------------
    static GuiPresentationManager* Presentation() { return presentation; }
    static GuiScreen* Screen() { return screen; }
    static GuiMessageQueue* MessageQueue() { return queue; }
    // Set once by the GUI start (and by tests); null clears.
    static void SetSingletons(GuiPresentationManager* pm, GuiScreen* scr, GuiMessageQueue* q) {
        presentation = pm;
        screen = scr;
        queue = q;
    }

    // --- non-virtual members ----------------------------------------------
    void SetTimer(uint16_t timerId, int32_t count, int32_t reload);
    void KillTimer(uint16_t timerId);
    void Destroy(GuiThing* who);
    bool CheckSendSignal(uint8_t n);
    void Invalidate(const GuiArea& area);
    void InvalidateClient() { Invalidate(Client); }
    void MessageChildren(GuiMessage* msg);
    void UpdateChildClipping();
    void DrawFrame(uint8_t fillColour);
    void CapturePointer();
    void ReleasePointer();
    // True when thing is this thing or lies below it.
    bool IsAncestorOf(const GuiThing* thing) const;

    // Drawing wrappers: this thing is the clipping owner.
    void BeginDraw();
    void EndDraw();
    void SetPointerType(uint8_t pointerType);
    void Line(int x1, int y1, int x2, int y2, const GuiColorSet& colours, int width = 1);
    void Rectangle(const GuiArea& area, const GuiColorSet& colours, int width = 1);
    void DrawBitmap(GuiPos position, const GuiBitmap* bitmap, bool onTop = false);
    void BitmapFill(const GuiArea& area, const GuiBitmap* bitmap);
    bool BlockMove(const GuiArea& area, const GuiArea& clip, int dx, int dy);
    void DrawText(GuiPos position, const char16_t* text, const GuiColorSet& colours, const GuiFontPage* font,
                  int count = -1);
    int TextHeight(const char16_t* text, const GuiFontPage* font);
    int TextWidth(const char16_t* text, const GuiFontPage* font);

    // Focus navigation.
    void SetTabOrder(const uint16_t* ids);
    void SetDefaultTabOrder();
    GuiThing* NextTabStop();
    GuiThing* PreviousTabStop();

protected:
    // Handing a message to the parent unless that is the presentation manager.
    int32_t PassToParent(GuiMessage* msg);
    // Recomputes this thing's Clip from its parent's.
    void ClipToParent();

private:
    void LinkAfter(GuiThing* child, GuiThing* after);
    void Unlink(GuiThing* child);
    GuiThing* LastChild() const;

    uint8_t type = 1;
    uint16_t style = 0;
    uint16_t id = 0;
    uint16_t signals = 0;
    GuiThing* parent = nullptr;
    GuiThing* firstChild = nullptr;
    GuiThing* next = nullptr;
    GuiThing* previous = nullptr;
    GuiThing* nextTab = nullptr;
    bool pendingDeletion = false;

    friend class GuiPresentationManager;

    static inline GuiPresentationManager* presentation = nullptr;
    static inline GuiScreen* screen = nullptr;
    static inline GuiMessageQueue* queue = nullptr;
};
