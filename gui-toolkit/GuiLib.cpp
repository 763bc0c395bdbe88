/*
 * Small helpers without shared mutable state: strings in two character widths, number conversion,
 * glyph widths, integer sine and cosine, and a Shift-JIS lookup. The string functions check
 * neither pointers nor buffer sizes, so the caller must pass terminated text and enough room.
 * Results that are strings are written to the caller's buffer, which is also returned.
 */
#include "gui-toolkit/GuiLib.hpp"

#include "gui-toolkit/GuiBitmap.hpp"

int GuiWStrLen(const char16_t* s) {
    int n = 0;
    while (s[n]) ++n;
    return n;
}

char16_t* GuiWStrCopy(char16_t* dst, const char16_t* src) {
    int i = 0;
    do dst[i] = src[i];
    while (src[i++]);
    return dst;
}

// The terminator is written only when src is shorter than n. Copying "abc" with n = 3 writes three
// characters and no zero, so the caller must end the text itself.
char16_t* GuiWStrNCopy(char16_t* dst, const char16_t* src, int n) {
    int i = 0;
    for (; i < n && src[i]; ++i) dst[i] = src[i];
    if (i < n) dst[i] = 0;
    return dst;
}

char16_t* GuiWStrCat(char16_t* dst, const char16_t* src) {
    GuiWStrCopy(dst + GuiWStrLen(dst), src);
    return dst;
}

char16_t* GuiWStrNCat(char16_t* dst, const char16_t* src, int n) {
    GuiWStrNCopy(dst + GuiWStrLen(dst), src, n);
    return dst;
}

namespace {
// Stops at the first character that is not a digit, and gives 0 if there is none. Leading spaces
// are not skipped here: GuiAtoi does that first, GuiWAtoi does not.
template <class Char>
int32_t ParseDigits(const Char* s) {
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    uint32_t value = 0;  // wraps like the device's 32-bit arithmetic, without UB
    for (; *s >= '0' && *s <= '9'; ++s) value = value * 10u + static_cast<uint32_t>(*s - '0');
    return static_cast<int32_t>(negative ? 0u - value : value);
}
}  // namespace

int32_t GuiWAtoi(const char16_t* s) { return ParseDigits(s); }

int32_t GuiAtoi(const char* s) {
    while (*s == ' ') ++s;
    return ParseDigits(s);
}

int GuiStrLen(const char* s) {
    int n = 0;
    while (s[n]) ++n;
    return n;
}

char* GuiStrCopy(char* dst, const char* src) {
    int i = 0;
    do dst[i] = src[i];
    while (src[i++]);
    return dst;
}

// Bytes compare as signed, so those from 0x80 up sort below ASCII. If a ends first, its zero
// differs from *b and the loop returns; after the loop only a longer a is left to detect.
int GuiStrCmp(const char* a, const char* b) {
    for (; *b; ++a, ++b) {
        if (*a != *b) return static_cast<signed char>(*a) > static_cast<signed char>(*b) ? 1 : -1;
    }
    return *a ? 1 : 0;
}

int GuiStrNCmp(const char* a, const char* b, int n) {
    for (int i = 0; i < n; ++i) {
        if (!a[i] && b[i]) return -1;
        if (a[i] && !b[i]) return 1;
        if (!a[i]) return 0;
        if (a[i] != b[i]) return static_cast<signed char>(a[i]) > static_cast<signed char>(b[i]) ? 1 : -1;
    }
    return 0;
}

// Only radix 10 writes a minus sign; other radixes show the 32-bit pattern, so -1 in radix 16
// gives "ffffffff". Radix 2 can need 33 characters with the terminator.
char16_t* GuiItoW(int32_t value, char16_t* buffer, int radix) {
    if (radix < 2 || radix > 36) radix = 10;
    bool negative = false;
    uint32_t v = static_cast<uint32_t>(value);
    if (radix == 10 && value < 0) {
        negative = true;
        // Negating as unsigned also works for the lowest int32_t, whose magnitude does not fit the
        // signed type.
        v = 0u - v;
    }
    int n = 0;
    do {
        const uint32_t digit = v % static_cast<uint32_t>(radix);
        buffer[n++] = static_cast<char16_t>(digit < 10 ? u'0' + digit : u'a' + digit - 10);
        v /= static_cast<uint32_t>(radix);
    } while (v);
    if (negative) buffer[n++] = u'-';
    buffer[n] = 0;
    // Digits were produced lowest first with the sign last: -120 stands as "021-" and is reversed
    // here.
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        const char16_t t = buffer[i];
        buffer[i] = buffer[j];
        buffer[j] = t;
    }
    return buffer;
}

// Offsets holds running positions, one more than the page has characters, and a width is the
// difference of two neighbours. Offsets 0, 7, 13 make the second glyph 6 wide. A character on no
// page has width 0.
int GuiCharWidth(const GuiFontPage* font, char16_t c) {
    for (; font; font = font->Next)
        if (c >= font->FirstChar && c <= font->LastChar)
            return font->Offsets[c - font->FirstChar + 1] - font->Offsets[c - font->FirstChar];
    return 0;
}

const GuiFontPage* GuiDefaultFont(int kind) {
    switch (kind) {
        case 2:
        case 3:
        case 4:
        case 5:
        case 9:
        case 10:
        case 11:
        case 13:
        case 14:
        case 15:
            return &GuiFont13;
        default:
            return &GuiFont16;
    }
}

// Sine of 0 to 90 degrees in whole degrees, scaled by 1024: entry 30 is 512, one half.
const int32_t GuiSineTable[91] = {
    0,   18,  36,   54,   71,   89,   107,  125,  143,  160,  178,  195,  213,  230,  248, 265, 282, 299, 316,
    333, 350, 367,  384,  400,  416,  433,  449,  465,  481,  496,  512,  527,  543,  558, 573, 587, 602, 616,
    630, 644, 658,  672,  685,  698,  711,  724,  736,  748,  761,  772,  784,  796,  807, 818, 828, 838, 849,
    859, 868, 878,  887,  896,  904,  912,  920,  928,  935,  942,  949,  956,  962,  968, 974, 979, 984, 989,
    994, 998, 1002, 1005, 1008, 1011, 1014, 1016, 1018, 1020, 1021, 1022, 1023, 1024, 1024};

void GuiSinCos(int32_t angle, int32_t* sine, int32_t* cosine) {
    angle %= 360;
    // The remainder keeps the sign of a negative angle, so -90 becomes 270 here.
    if (angle < 0) angle += 360;
    int r = angle;
    while (r > 90) r -= 90;
    // One quadrant serves all four by mirroring the index and changing signs. For 120 degrees r is
    // 30, giving sine T[60] = 887 and cosine -T[30] = -512.
    int32_t s, c;
    const int32_t* T = GuiSineTable;
    if (angle == 0)
        s = T[0], c = T[90];
    else if (angle == 90)
        s = T[90], c = T[0];
    else if (angle == 180)
        s = T[0], c = -T[90];
    else if (angle == 270)
        s = -T[90], c = T[0];
    else if (angle < 90)
        s = T[r], c = T[90 - r];
    else if (angle < 180)
        s = T[90 - r], c = -T[r];
    else if (angle < 270)
        s = -T[r], c = -T[90 - r];
    else
        s = -T[90 - r], c = T[r];
    if (sine) *sine = s;
    if (cosine) *cosine = c;
}

char16_t GuiShiftJisToUnicode(uint16_t code) {
    if (code == 0) return 0;
    const int quarter = (GuiShiftJisCount + 1 + 3) / 4;  // 1,971 pairs
    const GuiShiftJisPair* q2 = GuiShiftJisTable + quarter;
    const GuiShiftJisPair* q3 = GuiShiftJisTable + 2 * quarter;
    const GuiShiftJisPair* q4 = GuiShiftJisTable + 3 * quarter;
    const GuiShiftJisPair* p;
    // Picks the quarter to start in, which relies on the table being sorted by code. A code equal
    // to that of q3 starts at q2 and is still found, because the scan runs on past the quarter's
    // end.
    if (code > q3->Code)
        p = code < q4->Code ? q3 : q4;
    else
        p = code < q2->Code ? GuiShiftJisTable : q2;
    // An entry with code 0 ends the table, so a code that is missing is searched for up to there
    // and yields 0.
    for (; p->Code; ++p)
        if (p->Code == code) return static_cast<char16_t>(p->Char);
    return 0;
}
