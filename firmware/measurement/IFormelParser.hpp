#pragma once
// The formula interface: what the math channels and the formula editor use of
// a formula parser (compile, release, error code and the constant bracket of
// a trial compile).

#include <cstdint>

// The compiled form of one formula, kept by its holder. A null code means
// that the holder has no formula. The constants belong to the parser.
struct TFormulaCode {
    std::uint8_t* code = nullptr;  // owned by the holder, freed with Release
    const double* constants = nullptr;
};

class IFormelParser {
public:
    virtual ~IFormelParser() = default;

    // Sets error 0, frees the code and clears both pointers.
    virtual void Release(TFormulaCode& formula) = 0;
    // Error code of the caller's last operation on this parser (0: none).
    virtual std::uint16_t GetError() const = 0;
    virtual void RestoreConstants() = 0;
    virtual void SaveConstants() = 0;
    // Compiles an 8-bit formula text (only its first 200 characters count).
    // Success: the code, length = code bytes without the end byte,
    // errorPosition = -1, error 0. Failure: a null code, length 0, the offset of
    // the first error in the text (or -1) and the error code.
    virtual TFormulaCode Compile(const char* text, const char* permittedLetters, std::uint16_t& length,
                                 std::int16_t& errorPosition) = 0;
};
