// The device screens' bitmap fonts, packed at build time from the font files
// in firmware/screens/fonts (tools/guidata). Each is a chain of pages: a
// character outside every page has no glyph and draws nothing.
#pragma once

#include "gui-toolkit/GuiBitmap.hpp"

extern const GuiFontPage FontText16;    // value boxes: Latin-1, euro, Latin Extended-A, Cyrillic
extern const GuiFontPage FontText24;    // the same, 24 rows; digits 11 pixels wide
extern const GuiFontPage FontText26;    // dialogs, lists, soft keys and header fields
extern const GuiFontPage FontText38;    // value boxes, 38 rows
extern const GuiFontPage FontDigits78;  // big values; digits 37 pixels wide
extern const GuiFontPage FontSymbol26;  // symbols, status field and the buttons of editors and key pads
