// The toolkit message: input, timing and notifications of every thing.
#pragma once

#include <cstring>

#include "gui-toolkit/GuiTypes.hpp"

class GuiThing;

struct GuiMessage {
    uint16_t Type = 0;
    uint16_t Param = 0;          // key code, thing id, timer id, scroll value ... by type
    GuiThing* Target = nullptr;  // receiver; null = routed by type
    GuiThing* Source = nullptr;  // sender or subject
    GuiMessage* Next = nullptr;  // link inside the queue
    // Payload: two i32 words, or an area, or a point in the first word.
    union Payload {
        int32_t Words[2];
        GuiArea Area;
    } Data{{0, 0}};

    GuiMessage() = default;
    explicit GuiMessage(uint16_t type) : Type(type) {}
    GuiMessage(GuiThing* target, uint16_t type) : Type(type), Target(target) {}

    int32_t Value() const { return Data.Words[0]; }
    void SetValue(int32_t v) { Data.Words[0] = v; }
    int32_t Value2() const { return Data.Words[1]; }
    void SetValue2(int32_t v) { Data.Words[1] = v; }
    GuiArea Area() const { return Data.Area; }
    void SetArea(const GuiArea& a) { Data.Area = a; }
    GuiPos Pos() const { return GuiPos::FromWord(Data.Words[0]); }
    void SetPos(GuiPos p) { Data.Words[0] = p.ToWord(); }
};
static_assert(sizeof(GuiMessage::Payload) == 8);
