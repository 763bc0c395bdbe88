/*
 * Reads tab-separated text files and a rules file into a TextTable, then holds each language
 * against the English texts and collects the differences as TextProblem entries. LoadTable comes
 * first, because CheckTable opens no file and takes its limits, fonts and patterns from the table
 * it is given. Loading errors go to the caller's error list, while findings about the texts are
 * returned; Fails then decides which of them stop the build, and Summarise counts them per
 * language and kind. Characters are checked on a text with its escapes resolved, while both size
 * limits measure it with its placeholders filled as well.
 */
#include "tools/paramgen/TextCheck.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/Utf.hpp"

namespace paramgen {
namespace {

// An empty string gives no parts, not one empty part, so an empty column in the rules file becomes
// an empty list. Empty parts elsewhere are kept: "a,,b" gives three parts and "a," gives two.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    if (s.empty()) return parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// Reports through `opened` whether the file could be read, since a missing file and one with
// nothing but comments both return no rows. Rows keep the number of columns they have, so callers
// resize them before indexing.
std::vector<std::vector<std::string>> ReadRows(const std::string& path, bool* opened) {
    std::ifstream in(path);
    *opened = static_cast<bool>(in);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        rows.push_back(Split(line, '\t'));
    }
    return rows;
}

// The code points a text shows: escapes resolved ("\n" is one line break).
std::u32string Shown(const std::string& text) {
    const std::u32string raw = DecodeUtf8(text);
    std::u32string shown;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == U'\\' && i + 1 < raw.size()) {
            // Taking the escaped character here keeps it from starting another escape: two
            // backslashes followed by n show a backslash and the letter n. A single backslash at
            // the end of the text is kept as it is.
            const char32_t e = raw[++i];
            shown.push_back(e == U'n' ? U'\n' : e == U'r' ? U'\r' : e == U't' ? U'\t' : e);
        } else {
            shown.push_back(raw[i]);
        }
    }
    return shown;
}

std::string Utf8(char32_t c) {
    std::string s;
    platform::AppendUtf8(s, c);
    return s;
}

// Searching backwards from position 0 can match at the start alone, which makes this a prefix
// test. The pattern "*" leaves an empty prefix and matches any key.
bool Matches(const std::string& pattern, const std::string& key) {
    if (!pattern.empty() && pattern.back() == '*') return key.rfind(pattern.substr(0, pattern.size() - 1), 0) == 0;
    return pattern == key;
}

bool Lists(const std::vector<std::string>& codes, const char* code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Whether a rule over the listed languages (none: all) holds for a language.
bool HoldsFor(const std::vector<std::string>& languages, const char* code) {
    return languages.empty() || Lists(languages, code);
}

}  // namespace

// Takes the sequence length from the lead byte and appends six bits per following byte. E2 82 AC:
// E2 leaves 2, then (2 << 6) | 2 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC. The input has to be
// well-formed UTF-8, as the byte patterns are not validated.
std::u32string DecodeUtf8(const std::string& s) {
    std::u32string cps;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c >> 5) == 6) {
            cp = c & 0x1F;
            n = 2;
        } else if ((c >> 4) == 14) {
            cp = c & 0x0F;
            n = 3;
        } else {
            cp = c & 0x07;
            n = 4;
        }
        // The size test ends a sequence cut off at the end of the string; `i` then lands past the
        // end and the outer loop stops.
        for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += static_cast<std::size_t>(n);
        cps.push_back(cp);
    }
    return cps;
}

// Works on the text as stored and keeps flags, width and precision, so "%+.6f of %d" gives
// "%+.6f,%d," and a translation that changes the precision differs from English. "%%" is listed
// too. A space counts as a flag, so "5 % max" yields "% m,".
std::string Placeholders(const std::string& s) {
    std::string seq;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') continue;
        std::size_t j = i + 1;
        while (j < s.size() && std::string("+-0123456789.l# ").find(s[j]) != std::string::npos) ++j;
        if (j < s.size()) seq += s.substr(i, j - i + 1) + ",";
        // `i` now stands on the conversion character and the loop steps past it, so the second
        // sign of "%%" does not open a new placeholder.
        i = j;
    }
    return seq;
}

bool InDeviceFont(char32_t c) {
    struct Range {
        char32_t first, last;
    };
    // Both ends are inclusive, and a single character is a range with equal ends. The line break
    // is in no range, so callers have to let it through themselves.
    static constexpr Range kRanges[] = {
        {0x0020, 0x00FF}, {0x0105, 0x017E}, {0x0410, 0x0451}, {0x201C, 0x2026}, {0x20AC, 0x20AC},
        {0x2116, 0x2116}, {0x2190, 0x21E5}, {0x2264, 0x2265}, {0x25BA, 0x25BA}, {0x2713, 0x2717},
        {0x65E5, 0x65E5}, {0x672C, 0x672C}, {0x8A9E, 0x8A9E}, {0xE000, 0xE003}, {0xE101, 0xE101},
    };
    for (const Range& r : kRanges)
        if (c >= r.first && c <= r.last) return true;
    return false;
}

namespace {

// The code points a text shows with its placeholders filled.
std::u32string Formatted(const std::string& text, const std::vector<std::string>& args) {
    const std::u32string shown = Shown(text);
    std::u32string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != U'%') {
            out.push_back(shown[i]);
            continue;
        }
        std::size_t j = i + 1;
        while (j < shown.size() && std::u32string(U"+-0123456789.l# ").find(shown[j]) != std::u32string::npos) ++j;
        if (j >= shown.size()) {
            // A placeholder without a conversion character before the end of the text is copied
            // unchanged.
            out += shown.substr(i);
            break;
        }
        if (shown[j] == U'%') {
            // "%%" shows one percent sign and uses up no argument.
            out.push_back(U'%');
        } else if (!args.empty()) {
            // The argument goes in as written; width and precision in the placeholder are not
            // applied. With the arguments 7 and 100, "%d/%d/%d" becomes "7/100/100".
            out += DecodeUtf8(args[std::min(next, args.size() - 1)]);
            ++next;
        } else {
            // The test looks at the conversion character alone, so "%5d" also counts as two
            // characters.
            out += shown[j] == U'd' ? U"99" : shown.substr(i, j - i + 1);
        }
        i = j;
    }
    return out;
}

}  // namespace

// Counts code points, not bytes: "Zürich %d" without arguments is 7 + 2 = 9. A line break counts
// as one.
std::size_t FormattedLength(const std::string& text, const std::vector<std::string>& args) {
    return Formatted(text, args).size();
}

// `errors` may be null. An unreadable file returns a font without a name or glyphs, and lines with
// other keywords are skipped.
FontWidths ReadFontWidths(const std::string& path, std::vector<std::string>* errors) {
    FontWidths font;
    std::ifstream in(path);
    if (!in) {
        if (errors) errors->push_back("cannot read the font " + path);
        return font;
    }
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (keyword == "font") {
            words >> font.name;
        } else if (keyword == "glyph") {
            unsigned code = 0;
            int width = 0;
            // The number base stays set on the stream, so it has to go back to decimal for the
            // width: "glyph 41 10" is U+0041, 10 pixels wide, where hexadecimal would read 16.
            words >> std::hex >> code >> std::dec >> width;
            // A line whose code or width does not parse adds no glyph.
            if (words) font.widths[static_cast<char32_t>(code)] = width;
        }
    }
    if (font.widths.empty() && errors) errors->push_back("no glyphs in the font " + path);
    return font;
}

// Adds up the advances of the whole text, so the lines of a text with breaks are summed together.
int FormattedWidth(const std::string& text, const std::vector<std::string>& args, const FontWidths& font) {
    int width = 0;
    for (char32_t c : Formatted(text, args)) {
        const auto it = font.widths.find(c);
        if (it != font.widths.end()) width += it->second;
    }
    return width;
}

const char* ProblemName(Problem p) {
    switch (p) {
        case Problem::Missing:
            return "missing";
        case Problem::NoEnglish:
            return "no English text";
        case Problem::Placeholders:
            return "placeholders differ from English";
        case Problem::NotIdentical:
            return "differs from the text that stays alike in every language";
        case Problem::Font:
            return "character outside the device font";
        case Problem::Length:
            return "too long";
    }
    // Reached for a value outside the enumeration. Leaving out a default case lets compilers warn
    // when a new kind has no name here.
    return "?";
}

// Findings come language by language, with those about identical texts at the end. English runs
// through the same loop, which is how its own characters and lengths get checked.
std::vector<TextProblem> CheckTable(const TextTable& table) {
    std::vector<TextProblem> problems;
    const TextMap& english = table.texts[kEnglishRow];
    auto report = [&](const std::string& key, std::size_t language, Problem kind, std::string detail) {
        problems.push_back({table.name, key, kLanguageCodes[language], kind, std::move(detail)});
    };
    for (std::size_t l = 0; l < kLanguages; ++l) {
        const TextMap& texts = table.texts[l];
        for (const auto& [key, en] : english) {
            const auto it = texts.find(key);
            // An absent key and an empty text are treated alike, and neither is reported here if
            // the English text is empty too.
            if (it == texts.end() || it->second.empty()) {
                if (!en.empty()) report(key, l, Problem::Missing, "");
                continue;
            }
            const std::string& text = it->second;
            if (en.empty()) {
                report(key, l, Problem::NoEnglish, "the English text is empty");
                continue;
            }
            // The joined sequences are compared, so order matters: "%s %d" against "%d %s" is a
            // problem even though the same placeholders occur.
            if (Placeholders(text) != Placeholders(en))
                report(key, l, Problem::Placeholders,
                       "\"" + Placeholders(text) + "\" against \"" + Placeholders(en) + "\"");
            for (char32_t c : Shown(text)) {
                if (c == U'\n' || InDeviceFont(c)) continue;
                char code[16];
                std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
                report(key, l, Problem::Font, std::string(code) + " \"" + Utf8(c) + "\"");
                // One finding per text is enough; further characters outside the font are not
                // listed.
                break;
            }
            const auto rule = table.lengths.find(key);
            if (rule != table.lengths.end() && HoldsFor(rule->second.languages, kLanguageCodes[l])) {
                const std::size_t length = FormattedLength(text, rule->second.args);
                // The limit itself is allowed: with a limit of 30, 30 characters pass and 31 are
                // reported.
                if (length > rule->second.limit)
                    report(key, l, Problem::Length,
                           std::to_string(length) + " characters, room for " + std::to_string(rule->second.limit));
            }
            const auto width = table.widths.find(key);
            if (width != table.widths.end() && HoldsFor(width->second.languages, kLanguageCodes[l]) &&
                !Lists(width->second.exceptions, kLanguageCodes[l])) {
                const WidthRule& w = width->second;
                const auto font = table.fonts.find(w.font);
                // A font that was not loaded has no widths to look up, so the end iterator must
                // not be dereferenced; the case is reported below as a Length problem.
                const int pixels = font == table.fonts.end() ? 0 : FormattedWidth(text, w.args, font->second);
                if (font == table.fonts.end())
                    report(key, l, Problem::Length, "no font " + w.font + " to measure with");
                else if (pixels > w.limit)
                    report(key, l, Problem::Length,
                           std::to_string(pixels) + " pixels in " + w.font + ", room for " + std::to_string(w.limit));
            }
        }
        for (const auto& [key, text] : texts)
            if (!english.count(key)) report(key, l, Problem::NoEnglish, "key unknown in English");
        // A record without help where English has none either: the loop
        // above only sees keys that English has.
        if (!table.helpComplete) continue;
        for (const std::string& name : table.records) {
            const std::string key = "help." + name;
            const auto en = english.find(key);
            // Where English has a help text, the loop over the English keys has already reported a
            // missing one, so skipping it avoids a second finding.
            if (en != english.end() && !en->second.empty()) continue;
            const auto it = texts.find(key);
            if (it == texts.end() || it->second.empty()) report(key, l, Problem::Missing, "no help text");
        }
    }
    // Texts that read alike in all five languages: every present language
    // against the first one that has the text.
    for (const auto& [key, en] : english) {
        const bool same = std::any_of(table.identical.begin(), table.identical.end(),
                                      [&](const std::string& p) { return Matches(p, key); });
        if (!same) continue;
        // Points at the reference text, taken in language order and thus German if it has the key.
        // With "OK" in German and Czech and "Ok" in Polish, Polish alone is reported.
        const std::string* first = nullptr;
        for (std::size_t l = 0; l < kLanguages; ++l) {
            if (!table.present[l]) continue;
            const auto it = table.texts[l].find(key);
            if (it == table.texts[l].end()) continue;
            if (first == nullptr)
                first = &it->second;
            else if (it->second != *first)
                report(key, l, Problem::NotIdentical, "\"" + it->second + "\" against \"" + *first + "\"");
        }
    }
    return problems;
}

TextMap ReadTextFile(const std::string& path, std::vector<std::string>* errors) {
    TextMap texts;
    bool opened = false;
    for (auto& r : ReadRows(path, &opened)) {
        // A line with just a key gets an empty text, and further columns are dropped. For a
        // repeated key the first text stays, since emplace does not overwrite.
        r.resize(2);
        if (!texts.emplace(r[0], r[1]).second && errors)
            errors->push_back("duplicate text key " + r[0] + " in " + path);
    }
    if (!opened && errors) errors->push_back("cannot read " + path);
    return texts;
}

// The order matters: the English texts must be loaded before the list limits and prefix rules,
// which are expanded over the English keys, and the rules file comes after the default limits so
// that its entries replace them.
TextTable LoadTable(const std::string& dataDir, const std::string& stem, std::vector<std::string>* errors,
                    const std::string& records) {
    TextTable table;
    table.name = stem;
    for (std::size_t l = 0; l < kLanguages; ++l) {
        const std::string path = dataDir + "/" + stem + "-texts." + kLanguageCodes[l] + ".tsv";
        // A language without a file is no error here; it stays marked as not present and its map
        // stays empty.
        if (!std::ifstream(path)) continue;
        table.present[l] = true;
        table.texts[l] = ReadTextFile(path, errors);
    }
    if (!table.present[kEnglishRow] && errors) errors->push_back("no English texts for " + stem);
    // Room by record kind: a node title is a whole line, a value line's title
    // shares it with the value, a list entry is cut at 30.
    if (stem != "gui") {
        const std::string path = records.empty() ? dataDir + "/" + stem + ".tsv" : records;
        bool opened = false;
        for (auto& c : ReadRows(path, &opened)) {
            c.resize(3);
            if (c[1] == "node") table.lengths["title." + c[2]] = {56, {}, {}};
            if (c[1] == "param" || c[1] == "text") table.lengths["title." + c[2]] = {25, {}, {}};
            if (c[1] == "node" || c[1] == "param") table.records.push_back(c[2]);
        }
        if (!opened && errors) errors->push_back("cannot read " + path);
        for (const auto& [key, text] : table.texts[kEnglishRow])
            if (key.rfind("list.", 0) == 0) table.lengths[key] = {30, {}, {}};
    }
    // The rules file (none: no rules): table ("*" for all), key (or prefix*), "identical",
    // "complete" (the key is then a language code), "wider" (the languages
    // column lists the languages a width rule spares), a limit in characters
    // or "<limit> px <font>", the placeholder fill, the languages the limit
    // holds for. "font <name> <path>" names a font file beside the data.
    bool opened = false;
    const auto rows = ReadRows(dataDir + "/text-rules.tsv", &opened);
    // Collected first and applied after the loop, so a "wider" line may stand above the width rule
    // it refers to.
    std::vector<std::pair<std::string, std::string>> spared;  // key, languages
    std::map<std::string, std::string> fontFiles;             // name, path
    for (auto c : rows) {
        c.resize(5);
        if (c[0] == "font") {
            fontFiles[c[1]] = c[2];
            continue;
        }
        if (c[0] != stem && c[0] != "*") continue;
        // Has to come before the general "complete" case, which would take "help" for a language
        // code and match none.
        if (c[2] == "complete" && c[1] == "help") {
            table.helpComplete = true;
            continue;
        }
        if (c[2] == "complete") {
            for (std::size_t l = 0; l < kLanguages; ++l)
                table.complete[l] = table.complete[l] || c[1] == kLanguageCodes[l];
            continue;
        }
        if (c[2] == "identical") {
            table.identical.push_back(c[1]);
            continue;
        }
        if (c[2] == "wider") {
            spared.emplace_back(c[1], c[4]);
            continue;
        }
        std::vector<std::string> keys;
        // A prefix is expanded now, so it covers the keys English has, while a full key is stored
        // even if English lacks it. Later lines overwrite earlier ones: an exception to a prefix
        // rule belongs below it.
        if (c[1].back() == '*') {
            for (const auto& [key, text] : table.texts[kEnglishRow])
                if (Matches(c[1], key)) keys.push_back(key);
        } else {
            keys.push_back(c[1]);
        }
        std::istringstream limit(c[2]);
        std::size_t number = 0;
        std::string unit, font;
        limit >> number >> unit >> font;
        // A plain number such as "40" is read to the end of the column, which sets eof. Stopping
        // earlier without a unit means the column did not start with a number.
        if (!limit.eof() && unit.empty() && errors) errors->push_back("text-rules.tsv: bad rule \"" + c[2] + "\"");
        if (unit == "px") {
            // "120 px small" gives the limit 120 and the font "small". An empty languages column
            // becomes an empty list, which applies the rule to all languages.
            for (const std::string& key : keys)
                table.widths[key] = {static_cast<int>(number), font, Split(c[3], ','), Split(c[4], ','), {}};
        } else {
            for (const std::string& key : keys) table.lengths[key] = {number, Split(c[3], ','), Split(c[4], ',')};
        }
    }
    for (const auto& [key, languages] : spared) {
        // The key is looked up literally, so a prefix with '*' is not expanded for "wider" lines.
        const auto rule = table.widths.find(key);
        if (rule == table.widths.end()) {
            if (errors) errors->push_back("text-rules.tsv: " + stem + " " + key + " is wider than no width rule");
            continue;
        }
        for (const std::string& code : Split(languages, ',')) rule->second.exceptions.push_back(code);
    }
    // Only the fonts this table's width rules measure with are read.
    for (const auto& [key, rule] : table.widths) {
        const auto file = fontFiles.find(rule.font);
        // Several rules can share a font, which is read once. A font without a "font" line is left
        // out of the table, and CheckTable reports it for the texts it should measure.
        if (file == fontFiles.end() || table.fonts.count(rule.font)) continue;
        FontWidths font = ReadFontWidths(dataDir + "/" + file->second, errors);
        // The name inside the file guards against a "font" line that points to the wrong file. The
        // widths are still stored under the name the rules use.
        if (font.name != rule.font && errors)
            errors->push_back("the font file " + file->second + " holds \"" + font.name + "\", not \"" + rule.font +
                              "\"");
        table.fonts[rule.font] = std::move(font);
    }
    return table;
}

// Needs the table the problem came from. A missing Polish title passes until "pl" is marked
// complete; a missing Polish help text already fails if help is complete and the Polish file
// exists.
bool Fails(const TextTable& table, const TextProblem& p) {
    if (p.kind != Problem::Missing) return true;
    const bool help = table.helpComplete && p.key.rfind("help.", 0) == 0;
    for (std::size_t l = 0; l < kLanguages; ++l)
        if (p.language == kLanguageCodes[l]) return table.complete[l] || (help && table.present[l]);
    // A language code outside the list counts as a failure.
    return true;
}

// The key count is the number of non-empty English texts over all tables and is the same for each
// language, including one without a file.
std::array<Coverage, kLanguages> Summarise(const std::vector<TextTable>& tables,
                                           const std::vector<TextProblem>& problems) {
    std::array<Coverage, kLanguages> coverage{};
    for (const TextTable& t : tables)
        for (const auto& [key, text] : t.texts[kEnglishRow])
            if (!text.empty())
                for (Coverage& c : coverage) ++c.keys;
    // The enumeration value is the array index, so the array in Coverage has to grow with Problem.
    // One text can add to several kinds, for instance Font and Length.
    for (const TextProblem& p : problems)
        for (std::size_t l = 0; l < kLanguages; ++l)
            if (p.language == kLanguageCodes[l]) ++coverage[l].problems[static_cast<std::size_t>(p.kind)];
    return coverage;
}

}  // namespace paramgen
