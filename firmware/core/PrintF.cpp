/*
 * Turns printf-style formats and single numbers into 8-bit or UTF-16 text. Format walks the format
 * string, collects each specification in a Spec, takes the matching argument and hands both to an
 * Engine, whose conversions meet in Emit for padding and write through one TextSink. Floating
 * values take a detour: DoubleToDigits generates the digits, and the Put helpers lay them out in a
 * Chunk before anything reaches the sink. FormatNumber uses the same digit helpers without an
 * Engine, so it knows no widths or flags. The public functions at the end only choose the
 * character type and the capacity.
 */
#include "firmware/core/PrintF.hpp"

#include <cmath>

#include "firmware/core/detail/DoubleDigits.hpp"
#include "firmware/core/detail/TextSink.hpp"

using vt_text::Digits;
using vt_text::DoubleToDigits;
using vt_text::kUnbounded;
using vt_text::TextSink;

namespace {

// Chunk::Put does not check its bounds, so this cap is what keeps a floating conversion inside
// Chunk::text. Raising it means checking that array's size as well.
constexpr int kMaxFloatPrecision = 39;
// Widths and precisions beyond this are taken as this; a bounded destination
// stops long before.
constexpr int kMaxFieldSize = 1 << 28;

// A small text of plain 8-bit characters: the prefix and body of one
// floating conversion (at most 309 integer digits, a point and 39 decimals).
struct Chunk {
    // The longest body is the fixed form of a huge double: 309 + 1 + 39 = 349 characters. The sign
    // goes into a Chunk of its own.
    char text[400];
    int length = 0;
    void Put(char c) { text[length++] = c; }
};

// Positions outside the generated digits read as '0', so the layout helpers may ask for more
// places than DoubleToDigits delivered.
char DigitAt(const Digits& d, int i) { return i >= 0 && i < d.count ? d.digit[i] : '0'; }

// Fixed notation of generated digits: the integer digits ("0" when none), the
// point when asked for and decimals positions after it.
void PutFixed(Chunk& out, const Digits& d, int decimals, bool point) {
    // The exponent is the number of digits before the point: digits 125 with exponent 1 mean 1.25,
    // and with exponent 5 they give 12500, the last two zeros coming from DigitAt.
    if (d.exponent > 0) {
        for (int i = 0; i < d.exponent; ++i) {
            out.Put(DigitAt(d, i));
        }
    } else {
        out.Put('0');
    }
    if (point) {
        out.Put('.');
    }
    for (int k = 0; k < decimals; ++k) {
        // A zero or negative exponent means zeros between the point and the first digit. Digit 5
        // with exponent -1 and two decimals: k = 0 gives i = -1 and a '0', k = 1 gives i = 0 and
        // the '5', so the result is 0.05.
        const int i = d.exponent + k;
        out.Put(i < 0 ? '0' : DigitAt(d, i));
    }
}

// Scientific layout: the first digit stands alone before the point whatever d.exponent is. The
// caller prints the exponent itself, as d.exponent - 1, because the point moves behind that first
// digit.
void PutMantissa(Chunk& out, const Digits& d, int decimals, bool point) {
    out.Put(DigitAt(d, 0));
    if (point) {
        out.Put('.');
    }
    for (int k = 1; k <= decimals; ++k) {
        out.Put(DigitAt(d, k));
    }
}

// 'e' or 'E', the sign and at least two digits.
template <class Out>
void PutExponent(Out& out, char letter, int exponent) {
    out.Put(letter);
    out.Put(exponent < 0 ? '-' : '+');
    const int e = exponent < 0 ? -exponent : exponent;
    // Higher places appear only when needed, while tens and units are always written: 5 gives +05
    // and 308 gives +308.
    if (e >= 1000) {
        out.Put(static_cast<char>('0' + e / 1000 % 10));
    }
    if (e >= 100) {
        out.Put(static_cast<char>('0' + e / 100 % 10));
    }
    out.Put(static_cast<char>('0' + e / 10 % 10));
    out.Put(static_cast<char>('0' + e % 10));
}

// Trailing zeros of the fraction, then a point left standing at the end.
void StripTrailingZeros(Chunk& out) {
    // Must run before PutExponent: after it, the zeros at the end of "1.5e+10" would be taken for
    // zeros of the fraction.
    int point = -1;
    for (int i = 0; i < out.length; ++i) {
        if (out.text[i] == '.') {
            point = i;
        }
    }
    // Without a point the zeros belong to the integer part and must stay.
    if (point < 0) {
        return;
    }
    // Stopping right behind the point protects integer zeros: "100.000" shrinks to "100." here and
    // loses the point below, giving "100", while "1.50" ends as "1.5".
    while (out.length > point + 1 && out.text[out.length - 1] == '0') {
        --out.length;
    }
    if (out.length == point + 1) {
        --out.length;
    }
}

// What one specification has collected so far. A precision of -1 differs from 0: it selects the
// default of each conversion and lets the zero flag work on integers.
struct Spec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    bool zero = false;
    int width = 0;
    int precision = -1;  // none
    int size = 0;        // 0 int, 16, 64
    bool longDouble = false;
};

// One floating conversion: the body and the sign prefix.
void FormatFloatSpec(double value, char conversion, const Spec& spec, Chunk& prefix, Chunk& body) {
    const bool upper = conversion == 'E' || conversion == 'G';
    // Infinity carries its minus in the body and NaN shows no sign. The prefix stays empty, so the
    // plus and blank flags have no effect on either.
    if (std::isnan(value) || std::isinf(value)) {
        const char* text = std::isnan(value)
                               ? (upper ? "NAN" : "nan")
                               : (std::signbit(value) ? (upper ? "-INF" : "-inf") : (upper ? "INF" : "inf"));
        for (; *text != '\0'; ++text) {
            body.Put(*text);
        }
        return;
    }
    int precision = spec.precision < 0 ? 6 : spec.precision;
    if (precision > kMaxFloatPrecision) {
        precision = kMaxFloatPrecision;
    }
    // Setting bit 0x20 folds an ASCII letter to lower case, so E and G share the branches of e and
    // g; upper keeps the difference for the exponent letter.
    const char lower = static_cast<char>(conversion | 0x20);
    Digits d;
    if (lower == 'e') {
        // With false the count means significant digits, hence one more than the decimals for the
        // digit before the point. The f branch passes true, and its count means places after the
        // point.
        DoubleToDigits(value, precision + 1, false, d);
        PutMantissa(body, d, precision, precision > 0 || spec.alt);
        PutExponent(body, upper ? 'E' : 'e', value == 0.0 ? 0 : d.exponent - 1);
    } else if (lower == 'f') {
        DoubleToDigits(value, precision, true, d);
        PutFixed(body, d, precision, precision > 0 || spec.alt);
    } else {
        // The g precision counts significant digits, and at least one is needed.
        if (precision == 0) {
            precision = 1;
        }
        DoubleToDigits(value, precision, false, d);
        // The exponent in scientific notation, taken from the generated digits; it decides between
        // the two layouts. With the default precision 6, 100000 has x = 5 and stays fixed, while
        // 1000000 has x = 6 and becomes 1e+06.
        const int x = value == 0.0 ? 0 : d.exponent - 1;
        if (x < -4 || x >= precision) {
            PutMantissa(body, d, precision - 1, true);
            if (!spec.alt) {
                StripTrailingZeros(body);
            }
            PutExponent(body, upper ? 'E' : 'e', x);
        } else {
            // Leaves precision significant digits in total. For 0.0001 x is -4, so 6 - 1 + 4 = 9
            // decimals give 0.000100000, which is stripped to 0.0001. The point is always
            // requested so that the # flag can keep it.
            PutFixed(body, d, precision - 1 - x, true);
            if (!spec.alt) {
                StripTrailingZeros(body);
            }
        }
    }
    if (d.negative) {
        prefix.Put('-');
    } else if (spec.plus) {
        prefix.Put('+');
    } else if (spec.space) {
        prefix.Put(' ');
    }
}

// Conversions for one destination, with C as its character type. Each conversion prepares a prefix
// and a body and leaves the field width to Emit, so alignment has to be right in one place only.
template <class C>
class Engine {
public:
    Engine(C* dest, std::size_t capacity) : sink_(dest, capacity) {}

    // prefix, zeros, body and the width's padding.
    template <class B>
    void Emit(const Spec& spec, const char* prefix, int prefixLength, std::size_t zeros, const B* body,
              std::size_t bodyLength, bool zeroPad) {
        const std::size_t total = static_cast<std::size_t>(prefixLength) + zeros + bodyLength;
        // The comparison comes first because the subtraction is unsigned and would wrap to a huge
        // padding when the text is wider than the field.
        const std::size_t pad = static_cast<std::size_t>(spec.width) > total ? spec.width - total : 0;
        if (!spec.left) {
            // Zero padding goes between the sign and the digits, blanks go before the sign. With
            // width 8, -42 becomes "-0000042" or five blanks and "-42". Left alignment ignores
            // zeroPad and puts blanks at the end.
            if (zeroPad) {
                sink_.PutText(prefix, static_cast<std::size_t>(prefixLength));
                sink_.Put(static_cast<C>('0'), pad);
            } else {
                sink_.Put(static_cast<C>(' '), pad);
                sink_.PutText(prefix, static_cast<std::size_t>(prefixLength));
            }
        } else {
            sink_.PutText(prefix, static_cast<std::size_t>(prefixLength));
        }
        sink_.Put(static_cast<C>('0'), zeros);
        PutBody(body, bodyLength);
        if (spec.left) {
            sink_.Put(static_cast<C>(' '), pad);
        }
    }

    void Integer(const Spec& spec, std::uint64_t magnitude, bool negative, bool isSigned, unsigned base, bool upper,
                 bool pointer) {
        // Enough for 64 bits in the smallest base used, octal, which needs 22 digits. They are
        // produced from the lowest upwards and reversed into body further down.
        char digits[24];
        int count = 0;
        const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        // Zero produces no digits at all. The default precision of 1 then supplies the single '0',
        // while an explicit precision of 0 prints a zero value as nothing.
        for (std::uint64_t v = magnitude; v != 0; v /= base) {
            digits[count++] = set[v % base];
        }
        int precision = spec.precision < 0 ? 1 : spec.precision;
        // The minimum of eight digits applies to pointers only when the format gives no width.
        if (pointer && spec.width == 0 && precision < 8) {
            precision = 8;
        }
        std::size_t zeros = precision > count ? static_cast<std::size_t>(precision - count) : 0;
        // Two places suffice: the signed callers use base 10, so a sign never meets the 0x prefix.
        char prefix[2];
        int prefixLength = 0;
        if (isSigned) {
            if (negative) {
                prefix[prefixLength++] = '-';
            } else if (spec.plus) {
                prefix[prefixLength++] = '+';
            } else if (spec.space) {
                prefix[prefixLength++] = ' ';
            }
        }
        // The value zero gets no base prefix. For octal the mark is one leading zero, added only
        // if the precision has not already supplied one: 8 prints as 010 with %#o and as 0010 with
        // %#.4o.
        if (spec.alt && magnitude != 0) {
            if (base == 16) {
                prefix[prefixLength++] = '0';
                prefix[prefixLength++] = upper ? 'X' : 'x';
            } else if (base == 8 && zeros == 0) {
                zeros = 1;
            }
        }
        char body[24];
        for (int i = 0; i < count; ++i) {
            body[i] = digits[count - 1 - i];
        }
        // An explicit precision switches zero padding off, so %08.3d of 5 gives five blanks and
        // 005.
        Emit(spec, prefix, prefixLength, zeros, body, static_cast<std::size_t>(count), spec.zero && spec.precision < 0);
    }

    void Float(const Spec& spec, double value, char conversion) {
        Chunk prefix, body;
        FormatFloatSpec(value, conversion, spec, prefix, body);
        const bool finite = std::isfinite(value);
        // The precision is already worked into the body, so no extra zeros are passed. Infinities
        // and NaN are padded with blanks even under the zero flag.
        Emit(spec, prefix.text, prefix.length, 0, body.text, static_cast<std::size_t>(body.length),
             spec.zero && finite);
    }

    // S may be either character type; PutBody converts it. A null pointer prints "(null)" in full,
    // whatever the precision.
    template <class S>
    void Text(const Spec& spec, const S* text) {
        static const char kNull[] = "(null)";
        if (text == nullptr) {
            Emit(spec, "", 0, 0, kNull, sizeof kNull - 1, false);
            return;
        }
        std::size_t length = 0;
        const std::size_t limit = spec.precision < 0 ? SIZE_MAX : static_cast<std::size_t>(spec.precision);
        // The limit is tested before the character is read, so a text printed with a precision
        // needs no terminator: %.4s reads just four units of a four-unit array.
        while (length < limit && text[length] != 0) {
            ++length;
        }
        Emit(spec, "", 0, 0, text, length, false);
    }

    void Char(const Spec& spec, C c) { Emit(spec, "", 0, 0, &c, 1, false); }

    void Put(C c) { sink_.Put(c); }
    std::size_t Length() const { return sink_.Length(); }
    TextSink<C>& Sink() { return sink_; }

private:
    template <class B>
    void PutBody(const B* body, std::size_t length) {
        // UTF-16 into 8-bit text keeps the low byte of each unit, without any encoding conversion.
        if constexpr (sizeof(B) == 2 && sizeof(C) == 1) {
            for (std::size_t i = 0; i < length; ++i) {
                sink_.Put(static_cast<C>(static_cast<unsigned char>(body[i] & 0xFF)));
            }
        } else if constexpr (sizeof(B) == 1) {
            for (std::size_t i = 0; i < length; ++i) {
                // The step through unsigned char prevents sign extension: byte 0xE4 becomes unit
                // 0x00E4, not 0xFFE4, in a UTF-16 destination.
                sink_.Put(static_cast<C>(static_cast<unsigned char>(body[i])));
            }
        } else {
            sink_.PutText(body, length);
        }
    }

    TextSink<C> sink_;
};

// Tells whether the character after "ll" completes an integer conversion. Folding the case lets X
// pass along with x.
bool IsSixtyFourBitFollower(unsigned c) {
    switch (c | 0x20) {
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'n':
            return true;
        default:
            return false;
    }
}

int AddDigit(int value, unsigned digit) {
    // Saturates instead of overflowing int: a value below 26843545 grows to at most 268435449, and
    // anything larger becomes the cap and stays there.
    return value >= kMaxFieldSize / 10 ? kMaxFieldSize : value * 10 + static_cast<int>(digit);
}

// C: the engine's text kind; O: the other kind (for %S).
template <class C, class O>
std::int32_t Format(C* dest, std::size_t capacity, const C* format, std::va_list args, bool* truncated) {
    Engine<C> engine(dest, capacity);
    const C* p = format;
    // A null format is treated like an empty one.
    while (p != nullptr && *p != 0) {
        if (*p != '%') {
            engine.Put(*p++);
            continue;
        }
        ++p;
        Spec spec;
        bool afterDot = false;
        int lCount = 0;
        bool done = false;
        // Takes one character per round until a conversion sets done. Flags, width and sizes
        // merely update spec, so their order is not enforced and a later width replaces an earlier
        // one.
        while (!done) {
            const unsigned c = static_cast<unsigned>(*p);
            if (c == 0) {
                break;  // a format ending inside a specification prints nothing for it
            }
            ++p;
            switch (c) {
                case '-':
                    spec.left = true;
                    break;
                case '+':
                    spec.plus = true;
                    break;
                case ' ':
                    spec.space = true;
                    break;
                case '#':
                    spec.alt = true;
                    break;
                case '0':
                    // A zero here is a flag, since zeros inside a number are consumed by the digit
                    // case below. After the point it can be skipped: %.05d still reads precision
                    // 5.
                    if (!afterDot) {
                        spec.zero = true;
                    }
                    break;
                case '1':
                case '2':
                case '3':
                case '4':
                case '5':
                case '6':
                case '7':
                case '8':
                case '9': {
                    int value = static_cast<int>(c - '0');
                    while (*p >= '0' && *p <= '9') {
                        value = AddDigit(value, static_cast<unsigned>(*p++ - '0'));
                    }
                    (afterDot ? spec.precision : spec.width) = value;
                    break;
                }
                case '.':
                    afterDot = true;
                    // A point without digits means precision 0, so %.f prints no decimals.
                    spec.precision = 0;
                    break;
                case '*': {
                    // Width and precision arguments are taken in format order, before the value
                    // they apply to. A negative width means left alignment with its magnitude;
                    // INT32_MIN has no positive counterpart in int and is replaced by the cap. A
                    // negative precision counts as none.
                    int value = va_arg(args, int);
                    if (!afterDot) {
                        if (value < 0) {
                            spec.left = true;
                            value = value == INT32_MIN ? kMaxFieldSize : -value;
                        }
                        spec.width = value < kMaxFieldSize ? value : kMaxFieldSize;
                    } else {
                        spec.precision = value < 0 ? -1 : (value < kMaxFieldSize ? value : kMaxFieldSize);
                    }
                    break;
                }
                case 'h':
                    spec.size = 16;
                    break;
                case 'l':
                    // A single l leaves the size unchanged; the second one selects 64 bits.
                    if (++lCount == 2) {
                        spec.size = 64;
                        // "ll" without an integer letter behind it is a complete conversion: the
                        // value is printed as signed decimal and the next character is copied as
                        // text. "%ll;" with 7 gives "7;".
                        if (!IsSixtyFourBitFollower(static_cast<unsigned>(*p))) {
                            const long long v = va_arg(args, long long);
                            const bool negative = v < 0;
                            // Negating in unsigned arithmetic also works for the smallest long
                            // long, whose magnitude does not fit the signed type.
                            const std::uint64_t magnitude =
                                negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
                            engine.Integer(spec, magnitude, negative, true, 10, false, false);
                            if (*p != 0) {
                                engine.Put(*p++);  // ordinary text, even a '%'
                            }
                            done = true;
                        }
                    }
                    break;
                case 'L':
                    spec.size = 64;
                    // The integer cases look at size and the floating cases at longDouble, so L
                    // sets both and the letter that follows decides.
                    spec.longDouble = true;
                    break;
                case 'd':
                case 'i':
                case 'q': {
                    long long v;
                    if (c == 'q' || spec.size == 64) {
                        v = va_arg(args, long long);
                    } else if (spec.size == 16) {
                        // A short arrives promoted to int, and the cast brings it back to 16 bits:
                        // 70000 prints as 4464. The unsigned case does the same, so -1 prints as
                        // 65535.
                        v = static_cast<std::int16_t>(va_arg(args, int));
                    } else {
                        v = va_arg(args, int);
                    }
                    const bool negative = v < 0;
                    const std::uint64_t magnitude =
                        negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
                    engine.Integer(spec, magnitude, negative, true, 10, false, false);
                    done = true;
                    break;
                }
                case 'u':
                case 'o':
                case 'x':
                case 'X': {
                    std::uint64_t v;
                    if (spec.size == 64) {
                        v = va_arg(args, unsigned long long);
                    } else if (spec.size == 16) {
                        v = static_cast<std::uint16_t>(va_arg(args, unsigned));
                    } else {
                        v = va_arg(args, unsigned);
                    }
                    const unsigned base = c == 'u' ? 10 : c == 'o' ? 8 : 16;
                    engine.Integer(spec, v, false, false, base, c == 'X', false);
                    done = true;
                    break;
                }
                case 'p': {
                    const auto v = reinterpret_cast<std::uintptr_t>(va_arg(args, void*));
                    engine.Integer(spec, v, false, false, 16, true, true);
                    done = true;
                    break;
                }
                case 'c': {
                    const int v = va_arg(args, int);
                    engine.Char(spec, static_cast<C>(sizeof(C) == 1 ? (v & 0xFF) : (v & 0xFFFF)));
                    done = true;
                    break;
                }
                case 'C': {
                    const int v = va_arg(args, int);
                    // Unlike c, this keeps only the low byte in UTF-16 text too.
                    engine.Char(spec, static_cast<C>(v & 0xFF));
                    done = true;
                    break;
                }
                case 's':
                    // s expects text of the destination's own character type, S text of the other
                    // one. Mixing them up makes Text read units of the wrong size.
                    engine.Text(spec, va_arg(args, const C*));
                    done = true;
                    break;
                case 'S':
                    engine.Text(spec, va_arg(args, const O*));
                    done = true;
                    break;
                case 'n': {
                    // Stores the sink's current length and prints nothing. The size prefix fixes
                    // the type written, so the pointer argument must match: short for h, long long
                    // for ll or L, int otherwise.
                    const auto written = static_cast<long long>(engine.Length());
                    if (spec.size == 16) {
                        *va_arg(args, short*) = static_cast<short>(written);
                    } else if (spec.size == 64) {
                        *va_arg(args, long long*) = written;
                    } else {
                        *va_arg(args, int*) = static_cast<int>(written);
                    }
                    done = true;
                    break;
                }
                case 'e':
                case 'E':
                case 'f':
                case 'g':
                case 'G': {
                    // A long double must be fetched as its own type to keep the argument list in
                    // step, and is then narrowed, so it prints with the accuracy of a double.
                    const double v =
                        spec.longDouble ? static_cast<double>(va_arg(args, long double)) : va_arg(args, double);
                    engine.Float(spec, v, static_cast<char>(c));
                    done = true;
                    break;
                }
                case '%':
                    engine.Put(static_cast<C>('%'));
                    done = true;
                    break;
                default:
                    // An invalid character ends the specification without output
                    // and is printed as ordinary text.
                    engine.Put(static_cast<C>(c));
                    // No argument is consumed here, so the next conversion takes the first one
                    // still unread.
                    done = true;
                    break;
            }
        }
    }
    if (truncated != nullptr) {
        *truncated = engine.Sink().Truncated();
    }
    return static_cast<std::int32_t>(engine.Sink().Finish());
}

// Returns dest rather than a length, so the call can be used directly as a text argument. An
// exponent other than 0 only selects the scientific form; its value is not used.
template <class C>
C* FormatNumber(C* dest, std::size_t capacity, double value, std::uint8_t decimals, C separator, int exponent) {
    TextSink<C> sink(dest, capacity);
    const int places = decimals > 15 ? 15 : decimals;
    // The sign bit is tested instead of value < 0, so negative zero and a NaN with the sign set
    // also get their minus, unlike NaN in the engine.
    const bool negative = std::signbit(value);
    auto putText = [&](const char* text) {
        for (; *text != '\0'; ++text) {
            sink.Put(static_cast<C>(*text));
        }
    };
    if (std::isinf(value) || std::isnan(value)) {
        if (negative) {
            sink.Put(static_cast<C>('-'));
        }
        putText(std::isinf(value) ? "INF" : "NAN");
        sink.Finish();
        return dest;
    }
    // The same digits as the engine's f and E conversions; the device's
    // separator takes the place of the point.
    Digits d;
    Chunk body;
    if (exponent == 0) {
        DoubleToDigits(value, places, true, d);
        PutFixed(body, d, places, places > 0);
    } else {
        // One digit more than the decimals, for the place before the point. 1234.5 with two
        // decimals yields digits 123 and exponent 4, printed as 1.23E+03.
        DoubleToDigits(value, places + 1, false, d);
        PutMantissa(body, d, places, places > 0);
        PutExponent(body, 'E', value == 0.0 ? 0 : d.exponent - 1);
    }
    if (negative) {
        sink.Put(static_cast<C>('-'));
    }
    for (int i = 0; i < body.length; ++i) {
        // The point occurs at most once in body, so replacing it during the copy cannot touch
        // anything else: with ',' as separator the same number reads 1,23E+03.
        sink.Put(body.text[i] == '.' ? separator : static_cast<C>(body.text[i]));
    }
    sink.Finish();
    return dest;
}

}  // namespace

// The second template argument is the text type that %S reads, here UTF-16; the FormatWString pair
// swaps the two. The caller keeps ownership of args and has to end it.
std::int32_t FormatString(char* dest, std::size_t capacity, const char* format, std::va_list args, bool* truncated) {
    return Format<char, char16_t>(dest, capacity, format, args, truncated);
}

// No limit applies here, so dest must hold the longest possible result and its terminator.
std::int32_t FormatString(char* dest, const char* format, std::va_list args) {
    return Format<char, char16_t>(dest, kUnbounded, format, args, nullptr);
}

std::int32_t FormatWString(char16_t* dest, std::size_t capacity, const char16_t* format, std::va_list args,
                           bool* truncated) {
    return Format<char16_t, char>(dest, capacity, format, args, truncated);
}

std::int32_t FormatWString(char16_t* dest, const char16_t* format, std::va_list args) {
    return Format<char16_t, char>(dest, kUnbounded, format, args, nullptr);
}

std::int32_t StrPrintf(char* dest, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const std::int32_t written = Format<char, char16_t>(dest, kUnbounded, format, args, nullptr);
    va_end(args);
    return written;
}

std::int32_t StrPrintf(char* dest, std::size_t capacity, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    // No truncation flag is passed on, so a caller who has to know about a cut result needs
    // FormatString.
    const std::int32_t written = Format<char, char16_t>(dest, capacity, format, args, nullptr);
    va_end(args);
    return written;
}

std::int32_t WStrPrintf(char16_t* dest, const char16_t* format, ...) {
    std::va_list args;
    va_start(args, format);
    const std::int32_t written = Format<char16_t, char>(dest, kUnbounded, format, args, nullptr);
    va_end(args);
    return written;
}

std::int32_t WStrPrintf(char16_t* dest, std::size_t capacity, const char16_t* format, ...) {
    std::va_list args;
    va_start(args, format);
    const std::int32_t written = Format<char16_t, char>(dest, capacity, format, args, nullptr);
    va_end(args);
    return written;
}

// The character type of dest and separator selects the FormatNumber instance, so both must agree;
// the same holds for the three variants below.
char* FormatDouble(char* dest, std::size_t capacity, double value, std::uint8_t decimals, char separator,
                   int exponent) {
    return FormatNumber(dest, capacity, value, decimals, separator, exponent);
}

char* FormatDouble(char* dest, double value, std::uint8_t decimals, char separator, int exponent) {
    return FormatNumber(dest, kUnbounded, value, decimals, separator, exponent);
}

char16_t* FormatWDouble(char16_t* dest, std::size_t capacity, double value, std::uint8_t decimals, char16_t separator,
                        int exponent) {
    return FormatNumber(dest, capacity, value, decimals, separator, exponent);
}

char16_t* FormatWDouble(char16_t* dest, double value, std::uint8_t decimals, char16_t separator, int exponent) {
    return FormatNumber(dest, kUnbounded, value, decimals, separator, exponent);
}
