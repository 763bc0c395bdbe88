#pragma once
// Fuzz entry of the parameter text parser; also a libFuzzer target (see this
// folder's CMakeLists.txt). The input picks a module (the setup with its
// defaults or a module with every value type), a parameter, an instance
// (up to one past the count), the fixed-form flag and the UTF-16 text.
// A broken contract aborts with the case on stderr.

#include <cstddef>
#include <cstdint>

// Answers true when the text was stored.
bool ValueTextFuzzOne(const std::uint8_t* data, std::size_t size);
