// The pictures of the four message kinds (error, confirmation, warning,
// information) that the message boxes and the message list show: 32 x 32
// pixels, 4 bits per pixel, run-length packed, with a transparent colour.
#pragma once

#include <cstdint>

#include "gui-toolkit/GuiBitmap.hpp"

// The picture of a kind 0 to 3; null for any other kind.
const GuiBitmap* MessageIcon(uint32_t kind);
