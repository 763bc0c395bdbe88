// The toolkit's built-in pictures: the arrows of scroll bars and spin
// buttons (black triangles, 255 transparent), the scroll-bar trough and the
// default icon of a minimised window.
#pragma once

#include "gui-toolkit/GuiBitmap.hpp"

const GuiBitmap* GuiUpArrowBitmap();
const GuiBitmap* GuiDownArrowBitmap();
const GuiBitmap* GuiLeftArrowBitmap();
const GuiBitmap* GuiRightArrowBitmap();
// 16 x 4, one-pixel checkerboard of 15 and 7, 15 at the top left.
const GuiBitmap* GuiTroughBitmap();
// 32 x 29, 8 bits per pixel, run-length compressed.
const GuiBitmap* GuiDefaultIconBitmap();
