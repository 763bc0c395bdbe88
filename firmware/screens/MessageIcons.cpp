#include "firmware/screens/MessageIcons.hpp"

const GuiBitmap* MessageIcon(uint32_t) { return nullptr; }
