#pragma once
// The firmware's string and number library: NUL-terminated 8-bit text
// (ISO 8859-1) and UTF-16 text (char16_t units, no surrogate handling) in
// caller-owned buffers. Nothing allocates. Every function is reentrant.
//
// Producing functions come in two forms: a bounded one taking the
// destination's capacity in characters (it truncates and always terminates;
// a capacity of 0 writes nothing) and the plain one, for callers that size
// the buffer for the longest result. The count-taking copy families
// (StrNCpy, StrNCopy, StrLCat and their kin) keep their own terminator rules,
// which callers rely on.

#include <cstddef>
#include <cstdint>

// --- characters ----------------------------------------------------------
char16_t CharToWChar(char c);  // zero-extension
char ToUpperLatin1(char c);    // a-z, 0xE0-0xF6, 0xF8-0xFE lose 0x20
bool IsDigit(char c);
bool WIsDigit(char16_t c);

// --- lengths, plain copies and concatenation -------------------------------
std::size_t StrLen(const char* text);
std::size_t WStrLen(const char16_t* text);

char* StrCopy(char* dest, const char* src);
char* StrCopy(char* dest, std::size_t capacity, const char* src);
char16_t* WStrCopy(char16_t* dest, const char16_t* src);
char16_t* WStrCopy(char16_t* dest, std::size_t capacity, const char16_t* src);
char16_t* StrToWStr(char16_t* dest, const char* src);
char16_t* StrToWStr(char16_t* dest, std::size_t capacity, const char* src);
char* WStrToStr(char* dest, const char16_t* src);  // keeps the low byte of each unit
char* WStrToStr(char* dest, std::size_t capacity, const char16_t* src);
// Appending: the capacity counts the whole destination, existing text included.
char* StrCat(char* dest, const char* src);
char* StrCat(char* dest, std::size_t capacity, const char* src);
char16_t* WStrCat(char16_t* dest, const char16_t* src);
char16_t* WStrCat(char16_t* dest, std::size_t capacity, const char16_t* src);
char16_t* WStrCatStr(char16_t* dest, const char* src);
char16_t* WStrCatStr(char16_t* dest, std::size_t capacity, const char* src);
// count units, no terminator.
char16_t* WStrSet(char16_t* dest, char16_t unit, std::size_t count);
char16_t* WMemSet(char16_t* dest, char16_t unit, std::size_t count);

// --- count-taking copies ----------------------------------------------------
// At most n characters; the terminator only when the source ended first.
char* StrNCpy(char* dest, const char* src, std::size_t n);
char16_t* WStrNCpy(char16_t* dest, const char16_t* src, std::size_t n);
char16_t* StrToWStrN(char16_t* dest, const char* src, std::size_t n);
char* WStrToStrN(char* dest, const char16_t* src, std::size_t n);
// At most n characters and always a terminator: the destination holds n + 1.
char* StrNCopy(char* dest, const char* src, std::size_t n);
char16_t* WStrNCopy(char16_t* dest, const char16_t* src, std::size_t n);
char16_t* StrToWStrNCopy(char16_t* dest, const char* src, std::size_t n);
char* WStrToStrNCopy(char* dest, const char16_t* src, std::size_t n);
// Appends so that the text holds at most n characters (an existing longer
// text is cut to n), then terminates: the destination holds n + 1.
char* StrLCat(char* dest, const char* src, std::size_t n);
char16_t* WStrLCat(char16_t* dest, const char16_t* src, std::size_t n);
char16_t* WStrLCatStr(char16_t* dest, const char* src, std::size_t n);

// --- comparisons: 0 equal, else -1 or 1 ------------------------------------
// 8-bit characters compare as signed values; UTF-16 units as unsigned.
int StrCmp(const char* a, const char* b);
int WStrCmp(const char16_t* a, const char16_t* b);
int StrNCmp(const char* a, const char* b, int n);  // n below 1 gives 0
int WStrNCmp(const char16_t* a, const char16_t* b, int n);
int StrICmp(const char* a, const char* b);  // folded by ToUpperLatin1
int StrNICmp(const char* a, const char* b, int n);

// --- searches: null when absent, for a null pointer or an empty text ------
const char* StrStr(const char* haystack, const char* needle);
char* StrStr(char* haystack, const char* needle);
const char16_t* WStrStr(const char16_t* haystack, const char16_t* needle);
char16_t* WStrStr(char16_t* haystack, const char16_t* needle);
const char16_t* WStrStrA(const char16_t* haystack, const char* needle);  // needle widened
char16_t* WStrStrA(char16_t* haystack, const char* needle);
const char16_t* WStrChr(const char16_t* text, char16_t unit);  // 0 finds the terminator
char16_t* WStrChr(char16_t* text, char16_t unit);

// --- counting and in-place edits --------------------------------------------
std::uint16_t StrCountChar(const char* text, char c);
std::uint16_t WStrCountChar(const char16_t* text, char16_t c);
std::int16_t StrCountCommonChars(const char* a, const char* b);  // pairs (i, j) with a[i] == b[j]
std::int16_t StrCountLeading(const char* text, char c);
char* StrRemoveChar(char* text, char c);
// Decimal separator <-> '.': the first occurrence (all == 0) or every one.
char* StrReplaceWithDot(char* text, char c, int all);
char16_t* WStrReplaceDot(char16_t* text, char16_t unit, int all);

// --- trimming copies (blanks are 0x01 to 0x20) ------------------------------
char* StrTrimCopy(char* dest, const char* src);
char* StrTrimCopy(char* dest, std::size_t capacity, const char* src);
char16_t* WStrTrimCopy(char16_t* dest, const char16_t* src);
char16_t* WStrTrimCopy(char16_t* dest, std::size_t capacity, const char16_t* src);
char* StrTrimRightCopy(char* dest, const char* src);
char* StrTrimRightCopy(char* dest, std::size_t capacity, const char* src);
char16_t* WStrTrimRightCopy(char16_t* dest, const char16_t* src);
char16_t* WStrTrimRightCopy(char16_t* dest, std::size_t capacity, const char16_t* src);

// --- integers to text (12 characters hold any 32-bit value, 21 a 64-bit one)
char* IntToStr(char* dest, std::int32_t value);
char* IntToStr(char* dest, std::size_t capacity, std::int32_t value);
char16_t* IntToWStr(char16_t* dest, std::int32_t value);
char16_t* IntToWStr(char16_t* dest, std::size_t capacity, std::int32_t value);
char* IntToStrLen(char* dest, std::int32_t value, std::uint32_t& length);
char* IntToStrLen(char* dest, std::size_t capacity, std::int32_t value, std::uint32_t& length);
char16_t* IntToWStrLen(char16_t* dest, std::int32_t value, std::uint32_t& length);
char16_t* IntToWStrLen(char16_t* dest, std::size_t capacity, std::int32_t value, std::uint32_t& length);
char* Int64ToStr(char* dest, std::int64_t value);
char* Int64ToStr(char* dest, std::size_t capacity, std::int64_t value);
char16_t* Int64ToWStr(char16_t* dest, std::int64_t value);
char16_t* Int64ToWStr(char16_t* dest, std::size_t capacity, std::int64_t value);
char* UIntToStr(char* dest, std::uint32_t value);
char* UIntToStr(char* dest, std::size_t capacity, std::uint32_t value);

// --- text to integers ---------------------------------------------------------
// An optional sign as the very first character, then digits up to the first
// other character; no blanks skipped; wraps at the result's width.
std::int32_t StrToInt(const char* text);
std::int32_t StrToLong(const char* text);
std::int32_t WStrToInt(const char16_t* text);
std::int32_t WStrToLong(const char16_t* text);
std::int64_t WStrToInt64(const char16_t* text);
// A strict unsigned decimal number, as texts from outside must be: digits
// only (no sign, no blanks, not empty) and at most `max`; false, with `value`
// untouched, for anything else.
bool StrToUIntStrict(const char* text, std::uint32_t max, std::uint32_t& value);

// --- durations (seconds) --------------------------------------------------------
// "1h02:05" for 3725 s.
char* FormatDurationHMS(char* dest, double seconds);
char* FormatDurationHMS(char* dest, std::size_t capacity, double seconds);
char16_t* WFormatDurationHMS(char16_t* dest, double seconds);
char16_t* WFormatDurationHMS(char16_t* dest, std::size_t capacity, double seconds);
// Mode 1 hours with 4 decimals, 2 days with 5 decimals (both with the given
// separator), 3 "0001:02:05", 4 "0001h02:05", any other whole seconds.
char* FormatDuration(char* dest, double seconds, int mode, char separator);
char* FormatDuration(char* dest, std::size_t capacity, double seconds, int mode, char separator);
char16_t* WFormatDuration(char16_t* dest, double seconds, int mode, char16_t separator);
char16_t* WFormatDuration(char16_t* dest, std::size_t capacity, double seconds, int mode, char16_t separator);
