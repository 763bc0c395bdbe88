#pragma once
// One fuzz input over Compile and Evaluate: the bytes are a formula text (a
// 0 byte ends it early). Checks what must hold for every input; stops the
// program when it does not. True when the formula compiled.

#include <cstddef>
#include <cstdint>

bool FormulaFuzzOne(const std::uint8_t* data, std::size_t size);
