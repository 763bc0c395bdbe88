/*
 * Moves the selection through the list's sibling chain, skipping entries that are not selectable.
 * Both directions share Step, which walks outward from the current entry and turns to the opposite
 * end only when that walk found nothing.
 */
#include "firmware/screens/CVertList.hpp"

CVertList::CVertList(const GuiArea& area, uint16_t id, uint16_t style) : GuiVertList(area, id, style) {}

CVertList::~CVertList() = default;

bool CVertList::IsSelectableEntry(const GuiThing* entry) {
    return entry && entry->HasStatus(GuiStatus::Active) && !entry->HasStatus(GuiStatus::NonClient);
}

GuiThing* CVertList::SelectNext(uint32_t n) { return Step(n, true); }

GuiThing* CVertList::SelectPrevious(uint32_t n) { return Step(n, false); }

GuiThing* CVertList::Step(uint32_t n, bool forward) {
    GuiThing* current = GetSelected();
    if (!current) return nullptr;
    if (n == 0) n = 1;
    GuiThing* result = nullptr;
    GuiThing* walkEnd = current;
    for (GuiThing* entry = forward ? current->Next() : current->Previous(); entry;
         entry = forward ? entry->Next() : entry->Previous()) {
        walkEnd = entry;
        if (!IsSelectableEntry(entry)) continue;
        // Remembers the latest hit, so a step of 5 with two selectable entries left ends on the
        // second.
        result = entry;
        if (--n == 0) break;
    }
    if (result) {
        SetSelected(result);
        return result;
    }
    if (Style() & GuiListStyle::Wrap) {
        GuiThing* first = FirstChild();
        // The walk must have moved off the other end: a list whose only entry
        // is selected has nothing to wrap to.
        const bool canWrap = forward ? walkEnd != first : (walkEnd == first && first && first->Next());
        if (canWrap) {
            GuiThing* last = first;
            while (last && last->Next()) last = last->Next();
            // Takes the first selectable entry from the opposite end, whatever n was. This can be
            // the current entry itself if no other is selectable.
            for (GuiThing* entry = forward ? first : last; entry; entry = forward ? entry->Next() : entry->Previous()) {
                if (!IsSelectableEntry(entry)) continue;
                SetSelected(entry);
                return entry;
            }
        }
    }
    // Nothing to move to: the current entry keeps its selected mark, and null tells the caller so.
    current->SetStyle(current->Style() | GuiListStyle::Selected);
    return nullptr;
}
