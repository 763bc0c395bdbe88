// GuiKeyPresses: what became of the last key presses that reached the GUI,
// for the program's test probe. A press ends with its key-up message, or is
// one wheel step. The presentation manager notes each as it dispatches it,
// with the front-level window that took it (the window of the thing that
// got the press's first message) or none: nothing had the input focus, or
// the GUI's queue was full and dropped it. A press is noted before its
// key-up is dispatched, under the GUI lock, which the dispatch holds to its
// end (a modal loop inside it releases it while it waits): a reader that
// holds the GUI lock sees a press only together with what its key messages
// did on the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <typeinfo>
#include <vector>

class GuiThing;

namespace GuiKeyPresses {

inline constexpr uint16_t kWheel = 0xFFFF;  // the key of a wheel step

struct Press {
    uint32_t number = 0;                    // counted from 1 since the program started
    uint16_t key = 0;                       // the key-up's key code, or kWheel
    const std::type_info* taker = nullptr;  // the front-level window's class; null: none took it
};

// A press's message put into the GUI's queue (or offered, where the queue
// is full): a key-down begins a press, a key-up or wheel step (`end`) ends
// it.
void NoteQueued(bool end);
// The press's messages before its end: the first that a thing got names
// the window that took the press.
void NoteKeyDown(GuiThing* receiver);
// The press's end: `receiver` got its key-up or wheel message (null: none).
void NoteEnd(uint16_t key, GuiThing* receiver);
// A message of type `type` (its key `param`) that never reaches a thing: a
// key-up or wheel step is noted as a press that nothing took.
void NoteDropped(uint16_t type, uint16_t param);

struct Counts {
    uint32_t noted = 0;   // presses noted in all (dispatched or dropped)
    uint32_t queued = 0;  // press ends queued or offered in all
    bool begun = false;   // a press's key-down is queued and its end is not yet
};
// The presses noted, newest last: at most the last `count`, and the counts.
std::vector<Press> Last(std::size_t count, Counts& counts);

}  // namespace GuiKeyPresses
