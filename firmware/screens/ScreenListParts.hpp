// What the list screens share: their list box, the title text in the
// layout's language, the fill of a list row, the soft keys of a result page
// and the persistent block with its heap fallback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "firmware/core/TaggedAlloc.hpp"
#include "gui-toolkit/GuiThing.hpp"

class CBasicWindow;
class CSRAMMgr;
namespace vt::params {
struct ModuleFormat;
}

// The list's look on every list screen: white, a vertical scroll bar when
// the rows need it, neither a tab stop nor a focus target; added to the
// window without drawing. Null when the memory is exhausted.
void PrepareScreenList(GuiThing* window, GuiThing* list);
template <class List>
List* MakeScreenList(GuiThing* window, const char* tag, std::uint8_t tagFlag, const GuiArea& area,
                     std::uint16_t style) {
    List* list = TaggedNewObject<List>(tag, tagFlag, area, static_cast<std::uint16_t>(0), style);
    PrepareScreenList(window, list);
    return list;
}

// The rows of a result list: numbered from 1, as wide as the list, one row
// height high less the gap line, in the window's format.
template <class Row, std::size_t N>
void PrepareResultRows(Row (&rows)[N], const GuiThing* list, std::uint16_t rowHeight,
                       const vt::params::ModuleFormat* format) {
    const int listWidth = list ? list->Client.Width() : 0;
    for (std::size_t i = 0; i < N; ++i) {
        rows[i].SetId(static_cast<std::uint16_t>(i + 1));
        rows[i].Resize(GuiArea(0, 0, listWidth, rowHeight - 1));
        rows[i].SetFormat(format);
    }
}

// The GUI text of the format block's language (English without one), cut to
// the buffer and terminated; the rest of the buffer is zeroed.
void CopyGuiText(char16_t* out, std::size_t capacity, const vt::params::ModuleFormat* format, std::uint16_t id);

// Fills a list row (the selected fill while the list marks it, the parent's
// for a transparent flat row) inside BeginDraw; true when it is selected.
// The caller ends the drawing.
bool BeginRowDraw(GuiThing& row);

// Soft keys of a result page: "Esc"; "Go to..." with results; "Next" only
// on a full page; the rest empty. True when the page is not full and has
// results (its first row is then to be selected).
bool SetResultPageSoftKeys(CBasicWindow& window, std::uint16_t count, std::uint16_t full);

// The persistent block of a key: kept when found, zeroed when new, and a
// zeroed heap block (which does not survive a restart) when the store has no
// room or holds the key with another size.
std::uint8_t* AllocateScreenBlock(CSRAMMgr* store, std::uint32_t key, std::uint32_t size, const char* tag,
                                  std::unique_ptr<std::uint8_t[]>& heapBlock);
