// The checks over the device's text files in the five languages: every text
// present where English has one, the same printf placeholders as English,
// the texts that must read alike in every language, the characters of the
// device font and the room a text gets on the device (in characters, or in
// pixels of a device font). Shared by the
// generator (which fails the build on a problem) and the inspection tool
// (which prints the coverage report).
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace paramgen {

// Language codes in the device's language order: German, Czech, English,
// Polish, Russian.
inline constexpr std::size_t kLanguages = 5;
inline constexpr std::size_t kEnglishRow = 2;
inline constexpr std::array<const char*, kLanguages> kLanguageCodes{"de", "cs", "en", "pl", "ru"};

using TextMap = std::map<std::string, std::string>;  // key -> UTF-8 text with \n escapes

// The code points of a UTF-8 text.
std::u32string DecodeUtf8(const std::string& s);
// The printf placeholders of a text in order ("%d,%s,%+.6f,").
std::string Placeholders(const std::string& s);
// Whether the device font chain with Latin Extended-A and Cyrillic draws a
// character.
bool InDeviceFont(char32_t c);

// The room a text gets: at most `limit` characters once its placeholders are
// filled with `args` in order (the last one repeats; "%d" without an
// argument counts as "99", any other placeholder as itself). `languages`
// lists the codes the limit holds for, empty for all.
struct LengthRule {
    std::size_t limit = 0;
    std::vector<std::string> args;
    std::vector<std::string> languages;
};
std::size_t FormattedLength(const std::string& text, const std::vector<std::string>& args);

// The advance widths of a device font's glyphs, read from its font file
// ("glyph <hex code> <width>" lines); a character the font lacks is 0 wide.
struct FontWidths {
    std::string name;
    std::map<char32_t, int> widths;
};
FontWidths ReadFontWidths(const std::string& path, std::vector<std::string>* errors);
// The pixels a text takes in a font once its placeholders are filled as for
// FormattedLength.
int FormattedWidth(const std::string& text, const std::vector<std::string>& args, const FontWidths& font);

// The room in pixels a text gets in a font (a soft key's label), except in
// the languages whose given text is wider and is drawn smaller.
struct WidthRule {
    int limit = 0;
    std::string font;
    std::vector<std::string> args;
    std::vector<std::string> languages;
    std::vector<std::string> exceptions;
};

// What the checks know of one text table (a module's texts or the GUI table).
struct TextTable {
    std::string name;                         // "setup", "gui", ...
    std::array<TextMap, kLanguages> texts;    // per language, as read
    std::array<bool, kLanguages> present{};   // whether the language has a file
    std::array<bool, kLanguages> complete{};  // whether a missing text fails the build
    std::map<std::string, LengthRule> lengths;
    std::map<std::string, WidthRule> widths;
    std::map<std::string, FontWidths> fonts;  // by name, the fonts the width rules measure with
    std::vector<std::string> identical;       // keys (a trailing '*' matches a prefix)
    // Node and parameter records of the module (text and separator lines
    // have no help); with help switched on each needs "help.NAME" in every
    // language.
    std::vector<std::string> records;
    bool helpComplete = false;
};

enum class Problem { Missing, NoEnglish, Placeholders, NotIdentical, Font, Length };
const char* ProblemName(Problem p);

struct TextProblem {
    std::string table, key, language;
    Problem kind;
    std::string detail;
};

std::vector<TextProblem> CheckTable(const TextTable& table);
// Whether a problem fails the build: everything but a missing text in a
// language whose texts are still being written (a missing help text of a
// table whose help is complete fails in every language that has a file).
bool Fails(const TextTable& table, const TextProblem& p);

// Reading the data files of a table from the data folder:
// "<stem>-texts.<code>.tsv" per language, the module's records
// ("<stem>.tsv": node titles get 56 characters, parameter and text-line
// titles 25, list entries 30) and the rules file "text-rules.tsv" (a line
// "<stem> help complete" asks a help text of every node and parameter
// record in every language; a line "font <name> <path>" names a device
// font file, relative to the data folder, that width rules "<limit> px
// <font>" measure with; a line "<stem> <key> wider" lists in its language
// column the languages whose text may be wider than the key's width rule).
// The GUI table is the stem "gui" (no records; its rules are all in the
// rules file).
// A language without a file reads as all missing.
TextMap ReadTextFile(const std::string& path, std::vector<std::string>* errors);
// `records` names the module's record file when it is not "<stem>.tsv".
TextTable LoadTable(const std::string& dataDir, const std::string& stem, std::vector<std::string>* errors,
                    const std::string& records = "");

// Per-language counts of a coverage report.
struct Coverage {
    std::size_t keys = 0;
    std::array<std::size_t, 6> problems{};  // by Problem
};
std::array<Coverage, kLanguages> Summarise(const std::vector<TextTable>& tables,
                                           const std::vector<TextProblem>& problems);

}  // namespace paramgen
