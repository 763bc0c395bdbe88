/*
 * Implements many of the library's functions as thin wrappers over a few templates that are
 * instantiated for 8-bit and 16-bit characters, so a change in one template reaches several public
 * functions at once. Where the two widths can meet, characters go through Unit, which gives an
 * unsigned value, and Convert, which narrows it again. The capacity-taking writers send their
 * output through a TextSink and call Finish last; the plain forms use the same path with
 * kUnbounded. The count-taking copies write straight into the destination because their terminator
 * rules differ from the sink's. No state survives a call.
 */
#include "firmware/core/StrLib.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "firmware/core/PrintF.hpp"
#include "firmware/core/Utility.hpp"
#include "firmware/core/detail/TextSink.hpp"

using vt_text::kUnbounded;
using vt_text::TextSink;

namespace {

// Unit value of a character: 8-bit text is Latin-1, so a byte zero-extends.
inline unsigned Unit(char c) { return static_cast<unsigned char>(c); }
inline unsigned Unit(char16_t c) { return c; }

// Narrowing to one byte drops the high byte, so 0x20AC becomes 0xAC; a 16-bit destination takes
// the unit unchanged.
template <class D>
inline D Convert(unsigned unit) {
    return static_cast<D>(sizeof(D) == 1 ? (unit & 0xFFu) : unit);
}

// Zero is excluded so that the terminator never counts as a blank. The Latin-1 no-break space 0xA0
// is not a blank here either.
inline bool IsBlank(unsigned unit) { return unit >= 0x01 && unit <= 0x20; }

template <class C>
std::size_t Length(const C* text) {
    std::size_t n = 0;
    while (text[n] != 0) {
        ++n;
    }
    return n;
}

// Copies up to the terminator or until the sink reports truncation. The source type S and
// destination type D may differ, which is how one template serves plain, widening and narrowing
// copies.
template <class D, class S>
D* CopyInto(D* dest, std::size_t capacity, const S* src) {
    TextSink<D> sink(dest, capacity);
    for (; *src != 0; ++src) {
        sink.Put(Convert<D>(Unit(*src)));
        // Once the text no longer fits, nothing more can be stored, so the rest of a long source
        // is not scanned.
        if (sink.Truncated()) {
            break;
        }
    }
    sink.Finish();
    return dest;
}

// Finds the end of the existing text within the capacity, then lets CopyInto fill what remains.
template <class D, class S>
D* AppendInto(D* dest, std::size_t capacity, const S* src) {
    // Without this exit, the cut below would index dest[capacity - 1] with a wrapped index.
    if (capacity == 0) {
        return dest;
    }
    std::size_t used = 0;
    // The capacity is tested before the character is read, so an unterminated destination is not
    // read beyond its end.
    while (used < capacity && dest[used] != 0) {
        ++used;
    }
    if (used == capacity) {
        dest[capacity - 1] = 0;  // no terminator within the capacity: cut the text
        return dest;
    }
    // Only the remaining room is passed on. With capacity 8 and "abcde" in place, used is 5 and 3
    // characters remain: two of text and the terminator.
    CopyInto(dest + used, capacity - used, src);
    return dest;
}

// With n = 3, "abcd" gives 'a', 'b', 'c' and no terminator, while "ab" gives 'a', 'b', 0. Unlike
// the standard strncpy, it leaves the characters after that terminator untouched instead of
// filling them with zeros.
template <class D, class S>
D* CopyAtMost(D* dest, const S* src, std::size_t n) {
    std::size_t i = 0;
    for (; i < n; ++i) {
        if (src[i] == 0) {
            dest[i] = 0;
            return dest;
        }
        dest[i] = Convert<D>(Unit(src[i]));
    }
    return dest;
}

// Writes up to n + 1 characters, since the terminator comes on top of the n. With n = 0 only the
// terminator is written.
template <class D, class S>
D* CopyTerminated(D* dest, const S* src, std::size_t n) {
    std::size_t i = 0;
    // The count is tested first, so src[n] is never read and the source needs no terminator if it
    // holds n characters.
    for (; i < n && src[i] != 0; ++i) {
        dest[i] = Convert<D>(Unit(src[i]));
    }
    dest[i] = 0;
    return dest;
}

// Here n limits the length of the whole text, not the number of characters added. With n = 5,
// "abc" and "defg" give "abcde", which fills 6 characters with its terminator.
template <class D, class S>
D* AppendLimited(D* dest, const S* src, std::size_t n) {
    std::size_t used = 0;
    while (used < n && dest[used] != 0) {
        ++used;
    }
    // Continues from the same index, so a text that already reaches n gets nothing appended and is
    // cut by the terminator at dest[n].
    for (; used < n && *src != 0; ++used, ++src) {
        dest[used] = Convert<D>(Unit(*src));
    }
    dest[used] = 0;
    return dest;
}

inline int Sign(int difference) { return (difference > 0) - (difference < 0); }

// 8-bit characters compare as signed values.
inline int Signed(char c) { return static_cast<signed char>(c); }
// Folding comes before the sign is applied: 0xE4 folds to 0xC4, which compares as -60.
inline int SignedFolded(char c) { return static_cast<signed char>(ToUpperLatin1(c)); }

// Compares the values that key makes of the characters, and so serves signed, folded and UTF-16
// order alike. The keys in use span at most 16 bits, so the subtraction cannot overflow an int.
template <class C, class Key>
int Compare(const C* a, const C* b, std::size_t n, Key key) {
    for (std::size_t i = 0; i < n; ++i) {
        const int x = key(a[i]);
        const int y = key(b[i]);
        if (x != y) {
            return Sign(x - y);
        }
        // Testing a alone is enough: the keys are equal at this point, and no key in use maps a
        // nonzero character to 0, so b ends here too.
        if (a[i] == 0) {
            return 0;
        }
    }
    return 0;
}

// H may be const or not, so the result keeps the constness of the haystack. An empty needle gives
// null here, whereas the standard strstr would return the haystack.
template <class H, class N>
H* Find(H* haystack, const N* needle) {
    if (haystack == nullptr || needle == nullptr || *haystack == 0 || *needle == 0) {
        return nullptr;
    }
    for (H* start = haystack; *start != 0; ++start) {
        std::size_t i = 0;
        // Comparing through Unit lets an 8-bit needle match UTF-16 text: byte 0xE4 equals unit
        // 0x00E4. A terminator in the haystack differs from a nonzero needle character, so the
        // loop stops there and never reads beyond it.
        while (needle[i] != 0 && Unit(start[i]) == Unit(needle[i])) {
            ++i;
        }
        if (needle[i] == 0) {
            return start;
        }
    }
    return nullptr;
}

// Trailing blanks are dropped in either mode, leading ones only when left is true: " ab " becomes
// "ab" or " ab".
template <class C>
C* TrimCopy(C* dest, std::size_t capacity, const C* src, bool left) {
    std::size_t first = 0;
    if (left) {
        while (src[first] != 0 && IsBlank(Unit(src[first]))) {
            ++first;
        }
    }
    // Measured from first, so end never lies before it. If the left trim consumed the whole text,
    // both are equal and the result is empty.
    std::size_t end = first + Length(src + first);
    while (end > first && IsBlank(Unit(src[end - 1]))) {
        --end;
    }
    TextSink<C> sink(dest, capacity);
    sink.PutText(src + first, end - first);
    sink.Finish();
    return dest;
}

// All integer-to-text functions end here. The 64-bit parameter holds each 32-bit signed or
// unsigned value exactly, and a null length means the caller does not want the count.
template <class C>
C* SignedToText(C* dest, std::size_t capacity, std::int64_t value, std::uint32_t* length) {
    TextSink<C> sink(dest, capacity);
    sink.PutSigned(value);
    const std::size_t written = sink.Finish();
    if (length != nullptr) {
        *length = static_cast<std::uint32_t>(written);
    }
    return dest;
}

// Accumulates in the unsigned type of the result's width, so that overflow wraps instead of being
// undefined as it would be for a signed type: 4294967297 read as 32 bits gives 1. A text without
// digits gives 0.
template <class R, class C>
R TextToInteger(const C* text) {
    using U = std::make_unsigned_t<R>;
    std::size_t i = 0;
    bool negative = false;
    if (text[0] == '-' || text[0] == '+') {
        negative = text[0] == '-';
        i = 1;
    }
    U value = 0;
    for (; text[i] >= '0' && text[i] <= '9'; ++i) {
        value = static_cast<U>(value * 10u + static_cast<U>(text[i] - '0'));
    }
    // Negating in the unsigned type also covers the lowest value: "-2147483648" collects
    // 2147483648, whose negation has the same bits and converts to INT32_MIN.
    return static_cast<R>(negative ? static_cast<U>(0u - value) : value);
}

// "[-]h<sep>mm:ss", the hours padded to at least hourDigits digits.
template <class C>
void PutClock(TextSink<C>& sink, double seconds, unsigned hourDigits, char separator) {
    const bool negative = seconds < 0;
    // The total is rounded once, before it is split, so a rounded-up second carries into minutes
    // and hours and the seconds field cannot show 60.
    const std::int64_t whole = RoundToInt64(negative ? -seconds : seconds);
    // A negative conversion result is shown as 0, because the cast would otherwise turn it into a
    // huge number of hours.
    const std::uint64_t magnitude = whole < 0 ? 0 : static_cast<std::uint64_t>(whole);
    if (negative) {
        sink.Put(static_cast<C>('-'));
    }
    // For 3725 s: 3725 / 3600 is 1 hour, the remaining 125 s hold 2 minutes, and 3725 % 60 leaves
    // 5 seconds.
    sink.PutUnsigned(magnitude / 3600, hourDigits);
    sink.Put(static_cast<C>(separator));
    sink.PutUnsigned(magnitude % 3600 / 60, 2);
    sink.Put(static_cast<C>(':'));
    sink.PutUnsigned(magnitude % 60, 2);
}

template <class C>
C* DurationHms(C* dest, std::size_t capacity, double seconds) {
    TextSink<C> sink(dest, capacity);
    PutClock(sink, seconds, 1, 'h');
    sink.Finish();
    return dest;
}

// The decimal modes need a different formatter for each character type, so the caller passes one
// as formatNumber. It must write to the same dest with the same capacity, as it is given only the
// value and the number of decimals.
template <class C, class FormatNumber>
C* Duration(C* dest, std::size_t capacity, double seconds, int mode, FormatNumber formatNumber) {
    switch (mode) {
        // For 3725 s, mode 1 gives 1.0347 hours and mode 2 gives 0.04311 days.
        case 1:
            return formatNumber(seconds * (1.0 / 3600.0), 4);
        case 2:
            return formatNumber(seconds * (1.0 / 86400.0), 5);
        case 3:
        case 4: {
            // Modes 3 and 4 differ only in the character after the hours, and the caller's decimal
            // separator plays no part in them.
            TextSink<C> sink(dest, capacity);
            PutClock(sink, seconds, 4, mode == 3 ? ':' : 'h');
            sink.Finish();
            return dest;
        }
        // Unknown modes land here too, so every mode value produces text.
        default:
            return SignedToText(dest, capacity, RoundToInt64(seconds), nullptr);
    }
}

}  // namespace

// --- characters ----------------------------------------------------------

char16_t CharToWChar(char c) { return static_cast<char16_t>(Unit(c)); }

char ToUpperLatin1(char c) {
    const unsigned u = Unit(c);
    // The gaps are deliberate in Latin-1: 0xF7 is the division sign, whose counterpart 0xD7 is the
    // multiplication sign, and 0xFF has no capital in this character set.
    if ((u >= 0x61 && u <= 0x7A) || (u >= 0xE0 && u <= 0xF6) || (u >= 0xF8 && u <= 0xFE)) {
        return static_cast<char>(u - 0x20);
    }
    return c;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool WIsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// --- lengths, plain copies and concatenation -------------------------------

std::size_t StrLen(const char* text) { return Length(text); }
std::size_t WStrLen(const char16_t* text) { return Length(text); }

char* StrCopy(char* dest, const char* src) { return CopyInto(dest, kUnbounded, src); }
char* StrCopy(char* dest, std::size_t capacity, const char* src) { return CopyInto(dest, capacity, src); }
char16_t* WStrCopy(char16_t* dest, const char16_t* src) { return CopyInto(dest, kUnbounded, src); }
char16_t* WStrCopy(char16_t* dest, std::size_t capacity, const char16_t* src) { return CopyInto(dest, capacity, src); }
char16_t* StrToWStr(char16_t* dest, const char* src) { return CopyInto(dest, kUnbounded, src); }
char16_t* StrToWStr(char16_t* dest, std::size_t capacity, const char* src) { return CopyInto(dest, capacity, src); }
char* WStrToStr(char* dest, const char16_t* src) { return CopyInto(dest, kUnbounded, src); }
char* WStrToStr(char* dest, std::size_t capacity, const char16_t* src) { return CopyInto(dest, capacity, src); }
char* StrCat(char* dest, const char* src) { return AppendInto(dest, kUnbounded, src); }
char* StrCat(char* dest, std::size_t capacity, const char* src) { return AppendInto(dest, capacity, src); }
char16_t* WStrCat(char16_t* dest, const char16_t* src) { return AppendInto(dest, kUnbounded, src); }
char16_t* WStrCat(char16_t* dest, std::size_t capacity, const char16_t* src) { return AppendInto(dest, capacity, src); }
char16_t* WStrCatStr(char16_t* dest, const char* src) { return AppendInto(dest, kUnbounded, src); }
char16_t* WStrCatStr(char16_t* dest, std::size_t capacity, const char* src) { return AppendInto(dest, capacity, src); }

// The count alone sets the extent; existing terminators are overwritten like any other unit.
char16_t* WStrSet(char16_t* dest, char16_t unit, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        dest[i] = unit;
    }
    return dest;
}

char16_t* WMemSet(char16_t* dest, char16_t unit, std::size_t count) { return WStrSet(dest, unit, count); }

// --- count-taking copies ----------------------------------------------------

char* StrNCpy(char* dest, const char* src, std::size_t n) { return CopyAtMost(dest, src, n); }
char16_t* WStrNCpy(char16_t* dest, const char16_t* src, std::size_t n) { return CopyAtMost(dest, src, n); }
char16_t* StrToWStrN(char16_t* dest, const char* src, std::size_t n) { return CopyAtMost(dest, src, n); }
char* WStrToStrN(char* dest, const char16_t* src, std::size_t n) { return CopyAtMost(dest, src, n); }
char* StrNCopy(char* dest, const char* src, std::size_t n) { return CopyTerminated(dest, src, n); }
char16_t* WStrNCopy(char16_t* dest, const char16_t* src, std::size_t n) { return CopyTerminated(dest, src, n); }
char16_t* StrToWStrNCopy(char16_t* dest, const char* src, std::size_t n) { return CopyTerminated(dest, src, n); }
char* WStrToStrNCopy(char* dest, const char16_t* src, std::size_t n) { return CopyTerminated(dest, src, n); }
char* StrLCat(char* dest, const char* src, std::size_t n) { return AppendLimited(dest, src, n); }
char16_t* WStrLCat(char16_t* dest, const char16_t* src, std::size_t n) { return AppendLimited(dest, src, n); }
char16_t* WStrLCatStr(char16_t* dest, const char* src, std::size_t n) { return AppendLimited(dest, src, n); }

// --- comparisons ------------------------------------------------------------

int StrCmp(const char* a, const char* b) { return Compare(a, b, SIZE_MAX, Signed); }

int WStrCmp(const char16_t* a, const char16_t* b) {
    // A char16_t widens to a non-negative int, so units from 0x8000 up sort after the lower ones.
    return Compare(a, b, SIZE_MAX, [](char16_t c) { return static_cast<int>(c); });
}

int StrNCmp(const char* a, const char* b, int n) {
    // The check has to come before the cast, since a negative n would become a huge size_t and
    // lift the limit.
    return n < 1 ? 0 : Compare(a, b, static_cast<std::size_t>(n), Signed);
}

int WStrNCmp(const char16_t* a, const char16_t* b, int n) {
    return n < 1 ? 0 : Compare(a, b, static_cast<std::size_t>(n), [](char16_t c) { return static_cast<int>(c); });
}

// Folding applies to both sides, so 0xE4 and 0xC4 compare equal, as 'a' and 'A' do.
int StrICmp(const char* a, const char* b) { return Compare(a, b, SIZE_MAX, SignedFolded); }

int StrNICmp(const char* a, const char* b, int n) {
    return n < 1 ? 0 : Compare(a, b, static_cast<std::size_t>(n), SignedFolded);
}

// --- searches -----------------------------------------------------------------

const char* StrStr(const char* haystack, const char* needle) { return Find(haystack, needle); }
char* StrStr(char* haystack, const char* needle) { return Find(haystack, needle); }
const char16_t* WStrStr(const char16_t* haystack, const char16_t* needle) { return Find(haystack, needle); }
char16_t* WStrStr(char16_t* haystack, const char16_t* needle) { return Find(haystack, needle); }
const char16_t* WStrStrA(const char16_t* haystack, const char* needle) { return Find(haystack, needle); }
char16_t* WStrStrA(char16_t* haystack, const char* needle) { return Find(haystack, needle); }

const char16_t* WStrChr(const char16_t* text, char16_t unit) {
    for (;; ++text) {
        // The match is tested before the end of the text, which is what lets a search for 0 return
        // the terminator instead of null.
        if (*text == unit) {
            return text;
        }
        if (*text == 0) {
            return nullptr;
        }
    }
}

char16_t* WStrChr(char16_t* text, char16_t unit) {
    // Casting the const away is sound because the pointer leads into the text the caller passed as
    // writable.
    return const_cast<char16_t*>(WStrChr(static_cast<const char16_t*>(text), unit));
}

// --- counting and in-place edits --------------------------------------------

std::uint16_t StrCountChar(const char* text, char c) {
    std::uint16_t count = 0;
    for (; *text != '\0'; ++text) {
        count = static_cast<std::uint16_t>(count + (*text == c));
    }
    return count;
}

std::uint16_t WStrCountChar(const char16_t* text, char16_t c) {
    std::uint16_t count = 0;
    for (; *text != 0; ++text) {
        count = static_cast<std::uint16_t>(count + (*text == c));
    }
    return count;
}

// Repeated characters multiply: "aab" against "aa" gives 2 + 2 + 0 = 4.
std::int16_t StrCountCommonChars(const char* a, const char* b) {
    std::int16_t count = 0;
    for (; *a != '\0'; ++a) {
        for (const char* q = b; *q != '\0'; ++q) {
            count = static_cast<std::int16_t>(count + (*a == *q));
        }
    }
    return count;
}

std::int16_t StrCountLeading(const char* text, char c) {
    // Counted in full width: a 16-bit index would wrap and read before the text.
    std::size_t count = 0;
    // Without the test of c, a search for '\0' would match the terminator and run on past the end
    // of the text.
    while (c != '\0' && text[count] == c) {
        ++count;
    }
    // Longer runs are reported as 32767, the largest value the return type holds.
    return static_cast<std::int16_t>(std::min<std::size_t>(count, INT16_MAX));
}

// Compacts the text in place: out never overtakes in, so no character is overwritten before it has
// been read. "1.234.5" without '.' becomes "12345". Since the loop stops at the terminator, a c of
// '\0' changes nothing.
char* StrRemoveChar(char* text, char c) {
    char* out = text;
    for (const char* in = text; *in != '\0'; ++in) {
        if (*in != c) {
            *out++ = *in;
        }
    }
    *out = '\0';
    return text;
}

char* StrReplaceWithDot(char* text, char c, int all) {
    for (char* p = text; *p != '\0'; ++p) {
        if (*p == c) {
            *p = '.';
            if (all == 0) {
                break;
            }
        }
    }
    return text;
}

// The opposite direction to StrReplaceWithDot: here the dot is searched for and unit is written.
char16_t* WStrReplaceDot(char16_t* text, char16_t unit, int all) {
    for (char16_t* p = text; *p != 0; ++p) {
        if (*p == u'.') {
            *p = unit;
            if (all == 0) {
                break;
            }
        }
    }
    return text;
}

// --- trimming copies --------------------------------------------------------

char* StrTrimCopy(char* dest, const char* src) { return TrimCopy(dest, kUnbounded, src, true); }
char* StrTrimCopy(char* dest, std::size_t capacity, const char* src) { return TrimCopy(dest, capacity, src, true); }
char16_t* WStrTrimCopy(char16_t* dest, const char16_t* src) { return TrimCopy(dest, kUnbounded, src, true); }
char16_t* WStrTrimCopy(char16_t* dest, std::size_t capacity, const char16_t* src) {
    return TrimCopy(dest, capacity, src, true);
}
char* StrTrimRightCopy(char* dest, const char* src) { return TrimCopy(dest, kUnbounded, src, false); }
char* StrTrimRightCopy(char* dest, std::size_t capacity, const char* src) {
    return TrimCopy(dest, capacity, src, false);
}
char16_t* WStrTrimRightCopy(char16_t* dest, const char16_t* src) { return TrimCopy(dest, kUnbounded, src, false); }
char16_t* WStrTrimRightCopy(char16_t* dest, std::size_t capacity, const char16_t* src) {
    return TrimCopy(dest, capacity, src, false);
}

// --- integers to text ---------------------------------------------------------

char* IntToStr(char* dest, std::int32_t value) { return SignedToText(dest, kUnbounded, value, nullptr); }
char* IntToStr(char* dest, std::size_t capacity, std::int32_t value) {
    return SignedToText(dest, capacity, value, nullptr);
}
char16_t* IntToWStr(char16_t* dest, std::int32_t value) { return SignedToText(dest, kUnbounded, value, nullptr); }
char16_t* IntToWStr(char16_t* dest, std::size_t capacity, std::int32_t value) {
    return SignedToText(dest, capacity, value, nullptr);
}
char* IntToStrLen(char* dest, std::int32_t value, std::uint32_t& length) {
    return SignedToText(dest, kUnbounded, value, &length);
}
char* IntToStrLen(char* dest, std::size_t capacity, std::int32_t value, std::uint32_t& length) {
    return SignedToText(dest, capacity, value, &length);
}
char16_t* IntToWStrLen(char16_t* dest, std::int32_t value, std::uint32_t& length) {
    return SignedToText(dest, kUnbounded, value, &length);
}
char16_t* IntToWStrLen(char16_t* dest, std::size_t capacity, std::int32_t value, std::uint32_t& length) {
    return SignedToText(dest, capacity, value, &length);
}
char* Int64ToStr(char* dest, std::int64_t value) { return SignedToText(dest, kUnbounded, value, nullptr); }
char* Int64ToStr(char* dest, std::size_t capacity, std::int64_t value) {
    return SignedToText(dest, capacity, value, nullptr);
}
char16_t* Int64ToWStr(char16_t* dest, std::int64_t value) { return SignedToText(dest, kUnbounded, value, nullptr); }
char16_t* Int64ToWStr(char16_t* dest, std::size_t capacity, std::int64_t value) {
    return SignedToText(dest, capacity, value, nullptr);
}
// Widening to 64 bits keeps large values positive: 4294967295 is printed as such, not as -1.
char* UIntToStr(char* dest, std::uint32_t value) { return SignedToText(dest, kUnbounded, value, nullptr); }
char* UIntToStr(char* dest, std::size_t capacity, std::uint32_t value) {
    return SignedToText(dest, capacity, value, nullptr);
}

// --- text to integers ---------------------------------------------------------

std::int32_t StrToInt(const char* text) { return TextToInteger<std::int32_t>(text); }
// Both names give 32 bits, whatever the width of long on the platform.
std::int32_t StrToLong(const char* text) { return TextToInteger<std::int32_t>(text); }
std::int32_t WStrToInt(const char16_t* text) { return TextToInteger<std::int32_t>(text); }
std::int32_t WStrToLong(const char16_t* text) { return TextToInteger<std::int32_t>(text); }
std::int64_t WStrToInt64(const char16_t* text) { return TextToInteger<std::int64_t>(text); }

// Checks each character and the limit as it goes, and writes value only after the whole text has
// passed. Leading zeros are accepted, so "007" gives 7.
bool StrToUIntStrict(const char* text, std::uint32_t max, std::uint32_t& value) {
    if (text == nullptr || *text == '\0') return false;
    std::uint64_t number = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        number = number * 10 + static_cast<std::uint64_t>(*p - '0');
        // Testing after each digit keeps number at or below max, so the next step stays below 2^36
        // and cannot overflow 64 bits however long the text is. With max 255, "256" passes as 2
        // and 25 and fails at 256.
        if (number > max) return false;
    }
    value = static_cast<std::uint32_t>(number);
    return true;
}

// --- durations ----------------------------------------------------------------

char* FormatDurationHMS(char* dest, double seconds) { return DurationHms(dest, kUnbounded, seconds); }
char* FormatDurationHMS(char* dest, std::size_t capacity, double seconds) {
    return DurationHms(dest, capacity, seconds);
}
char16_t* WFormatDurationHMS(char16_t* dest, double seconds) { return DurationHms(dest, kUnbounded, seconds); }
char16_t* WFormatDurationHMS(char16_t* dest, std::size_t capacity, double seconds) {
    return DurationHms(dest, capacity, seconds);
}

char* FormatDuration(char* dest, std::size_t capacity, double seconds, int mode, char separator) {
    // The lambda captures by reference, which is fine because Duration calls it before returning
    // and does not keep it. Only modes 1 and 2 reach it, so separator has no effect in the others.
    return Duration(dest, capacity, seconds, mode, [&](double value, std::uint8_t decimals) {
        return FormatDouble(dest, capacity, value, decimals, separator, 0);
    });
}

char* FormatDuration(char* dest, double seconds, int mode, char separator) {
    return FormatDuration(dest, kUnbounded, seconds, mode, separator);
}

// Same route as the 8-bit version, with FormatWDouble as the formatter; a change to the modes
// belongs in Duration, so that both widths stay alike.
char16_t* WFormatDuration(char16_t* dest, std::size_t capacity, double seconds, int mode, char16_t separator) {
    return Duration(dest, capacity, seconds, mode, [&](double value, std::uint8_t decimals) {
        return FormatWDouble(dest, capacity, value, decimals, separator, 0);
    });
}

char16_t* WFormatDuration(char16_t* dest, double seconds, int mode, char16_t separator) {
    return WFormatDuration(dest, kUnbounded, seconds, mode, separator);
}
