// The text controls' fuzz entry: the input bytes pick an edit field or an
// edit box and its limit, then a sequence of keys with modifier bits, cut,
// copy and paste of awkward clipboard texts, focus changes and pointer
// messages. After every step the text must equal a plain model of what the
// step does to it, and the cursor, the mark and the selection must lie
// inside the text. Returns an empty string, or what went wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

std::string GuiTextFuzzRun(const uint8_t* data, size_t size);
