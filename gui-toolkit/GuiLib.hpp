// Small free functions of the toolkit: zero-terminated string functions,
// integer parsing and formatting, the default fonts, fixed-point sine and
// cosine and the Shift-JIS lookup of input-method characters.
#pragma once

#include <cstdint>

struct GuiFontPage;

int GuiWStrLen(const char16_t* s);
char16_t* GuiWStrCopy(char16_t* dst, const char16_t* src);
char16_t* GuiWStrNCopy(char16_t* dst, const char16_t* src, int n);
char16_t* GuiWStrCat(char16_t* dst, const char16_t* src);
char16_t* GuiWStrNCat(char16_t* dst, const char16_t* src, int n);
int32_t GuiWAtoi(const char16_t* s);
int GuiStrLen(const char* s);
char* GuiStrCopy(char* dst, const char* src);
int GuiStrCmp(const char* a, const char* b);
int GuiStrNCmp(const char* a, const char* b, int n);
int32_t GuiAtoi(const char* s);
// buffer must hold 34 units (32 binary digits, a sign and the terminator).
char16_t* GuiItoW(int32_t value, char16_t* buffer, int radix);

// The toolkit's two fonts, one page each for U+0000 to U+00FF.
extern const GuiFontPage GuiFont16;
extern const GuiFontPage GuiFont13;
// Entry kind (0 to 16) of the default-font table; kinds beyond give the
// 16-pixel font.
const GuiFontPage* GuiDefaultFont(int kind);
// Width in pixels of one character in a font; 0 for a character the font has
// no glyph for.
int GuiCharWidth(const GuiFontPage* font, char16_t c);

// sin(k degrees) x 1024 for k = 0 ... 90, as the device's table has it.
extern const int32_t GuiSineTable[91];
void GuiSinCos(int32_t degrees, int32_t* sine, int32_t* cosine);

// Shift-JIS (code page 932) code to UTF-16; 0 for codes the table lacks.
char16_t GuiShiftJisToUnicode(uint16_t code);
// The table: pairs (code, character) sorted by code, ended by a zero pair.
struct GuiShiftJisPair {
    uint16_t Code;
    uint16_t Char;
};
extern const GuiShiftJisPair GuiShiftJisTable[];
extern const int GuiShiftJisCount;
