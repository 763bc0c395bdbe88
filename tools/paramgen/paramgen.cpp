// paramgen: reads the reviewed parameter data files of one module and writes
// a C++ source with its constant records, lists, texts, indexes and layout.
//
//   vt_paramgen MODULE OUT.cpp RECORDS LISTS TEXTS_EN TEXTS_DE [key=value...]
//
// The key=value pairs are totals the module must reproduce (params, texts,
// separators, nodes, changed, size, and offset.NAME), and sizes=FILE, the
// table of every parameter's value width and offset by module and name; any
// mismatch, missing row, duplicate,
// unsorted index, over-long name, default outside its list or placeholder
// difference between languages fails the run, and with it the build. The
// texts of the other languages lie beside the English file
// ("<stem>-texts.<code>.tsv") and pass the text checks (TextCheck.hpp).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/paramgen/TextCheck.hpp"

namespace {

using paramgen::DecodeUtf8;
using paramgen::kLanguageCodes;
using paramgen::kLanguages;

int gErrors = 0;
void Fail(const std::string& what) {
    std::cerr << "paramgen: " << what << "\n";
    ++gErrors;
}

// The rows of a data file; `where` (when given) receives "FILE:LINE" of each
// row, so that a complaint names the row.
std::vector<std::vector<std::string>> ReadTsv(const std::string& path, std::vector<std::string>* where = nullptr) {
    std::ifstream in(path);
    if (!in) {
        Fail("cannot read " + path);
        return {};
    }
    std::vector<std::vector<std::string>> rows;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        if (where) where->push_back(path + ":" + std::to_string(number));
        std::vector<std::string> cells;
        std::size_t start = 0;
        for (;;) {
            auto tab = line.find('\t', start);
            cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

// UTF-8 text with the escapes \n, \r, \t and \\ into a u"..." literal.
std::string U16Literal(const std::string& s) {
    std::string out = "u\"";
    const std::u32string cps = DecodeUtf8(s);
    for (std::size_t i = 0; i < cps.size(); ++i) {
        char32_t cp = cps[i];
        if (cp == '\\' && i + 1 < cps.size()) {
            char32_t e = cps[++i];
            out += e == 'n' ? "\\n" : e == 'r' ? "\\r" : e == 't' ? "\\t" : "\\\\";
        } else if (cp == '"') {
            out += "\\\"";
        } else if (cp < 0x80 && cp >= 0x20) {
            out += static_cast<char>(cp);
        } else {
            char buf[16];
            if (cp > 0xFFFF)
                std::snprintf(buf, sizeof buf, "\\U%08X", static_cast<unsigned>(cp));
            else
                std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(cp));
            out += buf;
        }
    }
    return out + "\"";
}

struct Record {
    std::string where;  // "FILE:LINE" of its row
    std::string kind, name, parent, id, mask, list, def, unit, decimals;
    int instances = 1, type = 0, valueKind = 0, access = 0, level = 0, placeholder = 0, nodeKind = 1, flag = 0;
    int index = 0, depth = 0;
    long total = 1;  // instance count of a parameter
    long offset = 0, width = 0, changed = 0;
};

int Int(const std::string& s, int fallback = 0) { return s.empty() ? fallback : std::stoi(s); }

int TextLength(const std::string& mask) {
    int n = 0;
    for (char c : mask) n += (c == 'c' || c == 's' || c == 'x' || c == 'v' || c == '9');
    return std::min(n, 30);
}

long Width(const Record& r) {
    switch (r.type) {
        case 0:
        case 4:
        case 20:
            return 1;
        case 1:
        case 5:
        case 8:
            return 2;
        case 2:
        case 6:
        case 10:
        case 14:
        case 17:
        case 18:
        case 19:
            return 4;
        case 3:
        case 7:
        case 11:
        case 15:
        case 12:
        case 22:
            return 8;
        case 13:
            return 16;
        case 9:
            return 2L * (TextLength(r.mask) + 1);
        case 16:
        case 23:
            return 6;
        case 21:
            return 201;
    }
    Fail(r.where + ": unknown type " + std::to_string(r.type) + " of " + r.name);
    return 1;
}

long Align(const Record& r) {
    switch (r.type) {
        case 0:
        case 4:
        case 20:
        case 21:
            return 1;
        case 2:
        case 6:
        case 10:
        case 14:
        case 12:
        case 22:
            return 4;
        case 3:
        case 7:
        case 11:
        case 15:
        case 13:
            return 8;
        default:
            return 2;
    }
}

// Splits "a<sep>b<sep>c" into numbers; false when a part is not a number.
bool Numbers(const std::string& s, char sep, std::vector<long double>& out) {
    out.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = s.find(sep, start);
        const std::string part = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty()) return false;
        try {
            std::size_t used = 0;
            out.push_back(std::stold(part, &used));
            if (used != part.size()) return false;
        } catch (...) {
            return false;
        }
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

template <typename T>
void Put(std::vector<unsigned char>& image, long at, T value) {
    std::memcpy(image.data() + at, &value, sizeof value);
}

// The default value of one instance, in the record's little-endian layout.
void PutDefault(std::vector<unsigned char>& image, const Record& r, long at, long instance) {
    const std::string& d = r.def;
    if (r.type == 9) {
        std::string text = d;
        const auto mark = text.find("%d");
        if (mark != std::string::npos) text.replace(mark, 2, std::to_string(instance + 1));
        std::u16string units;
        for (const char32_t cp : DecodeUtf8(text)) {
            if (cp > 0xFFFF) {
                Fail("default text of " + r.name + " is outside the basic plane");
                return;
            }
            units.push_back(static_cast<char16_t>(cp));
        }
        if (static_cast<long>(units.size()) > r.width / 2 - 1)
            Fail("default text of " + r.name + " is longer than its mask");
        for (std::size_t i = 0; i < units.size() && static_cast<long>(i) < r.width / 2 - 1; ++i)
            Put<char16_t>(image, at + 2 * static_cast<long>(i), units[i]);
        return;
    }
    if (d.empty() || r.type == 21) return;
    std::vector<long double> v;
    auto bad = [&] { Fail("default of " + r.name + " cannot be read: " + d); };
    switch (r.type) {
        case 0:
        case 4:
        case 20:
            if (!Numbers(d, '/', v) || v.size() != 1) return bad();
            Put<std::uint8_t>(image, at, static_cast<std::uint8_t>(static_cast<long long>(v[0])));
            return;
        case 1:
        case 5:
        case 8:
            if (!Numbers(d, '/', v) || v.size() != 1) return bad();
            Put<std::uint16_t>(image, at, static_cast<std::uint16_t>(static_cast<long long>(v[0])));
            return;
        case 2:
        case 6:
            if (!Numbers(d, '/', v) || v.size() != 1) return bad();
            Put<std::uint32_t>(image, at, static_cast<std::uint32_t>(static_cast<long long>(v[0])));
            return;
        case 3:
        case 7:
            if (!Numbers(d, '/', v) || v.size() != 1) return bad();
            Put<std::uint64_t>(image, at, static_cast<std::uint64_t>(static_cast<long long>(v[0])));
            return;
        case 10:
        case 14:
            if (!Numbers(d, '/', v) || v.size() != 1) return bad();
            Put<float>(image, at, static_cast<float>(v[0]));
            return;
        case 11:
        case 15:
            if (!Numbers(d, '/', v) || v.size() != 1) return bad();
            Put<double>(image, at, static_cast<double>(v[0]));
            return;
        case 12:
        case 13: {
            // "value" or "value/decimals"; without decimals a fixed decimal count of the record applies.
            if (!Numbers(d, '/', v) || v.size() > 2) return bad();
            const int decimals = v.size() == 2 ? static_cast<int>(v[1])
                                               : (!r.decimals.empty() && r.decimals[0] != '=' ? Int(r.decimals) : 0);
            if (r.type == 12)
                Put<float>(image, at, static_cast<float>(v[0]));
            else
                Put<double>(image, at, static_cast<double>(v[0]));
            Put<std::int8_t>(image, at + (r.type == 12 ? 4 : 8), static_cast<std::int8_t>(decimals));
            return;
        }
        case 16:  // "0" or "YYYY-MM-DD"
            if (d == "0") return;
            if (!Numbers(d, '-', v) || v.size() != 3) return bad();
            for (int k = 0; k < 3; ++k) Put<std::uint16_t>(image, at + 2 * k, static_cast<std::uint16_t>(v[k]));
            return;
        case 17:
        case 18:
        case 23:  // "H:MM" or "H:MM:SS"
            if (d == "0") return;
            if (!Numbers(d, ':', v) || v.size() != (r.type == 23 ? 3u : 2u)) return bad();
            for (std::size_t k = 0; k < v.size(); ++k)
                Put<std::uint16_t>(image, at + 2 * static_cast<long>(k), static_cast<std::uint16_t>(v[k]));
            return;
        case 19:  // "a.b.c.d", first octet first
            if (!Numbers(d, '.', v) || v.size() != 4) return bad();
            for (int k = 0; k < 4; ++k) {
                if (v[k] < 0 || v[k] > 255) return bad();
                Put<std::uint8_t>(image, at + k, static_cast<std::uint8_t>(v[k]));
            }
            return;
        case 22:
            if (d != "0") return bad();
            return;
    }
    bad();
}

// The texts of a table in the five languages, checked; a language still
// being written reads as English where it has no text yet.
paramgen::TextTable CheckedTexts(const std::string& englishPath, const std::string& records = "") {
    const std::string suffix = "-texts.en.tsv";
    const auto slash = englishPath.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : englishPath.substr(0, slash);
    std::string stem = englishPath.substr(slash == std::string::npos ? 0 : slash + 1);
    if (stem.size() > suffix.size() && stem.compare(stem.size() - suffix.size(), suffix.size(), suffix) == 0)
        stem.resize(stem.size() - suffix.size());
    else
        Fail(englishPath + ": an English text file is named <stem>" + suffix);
    std::vector<std::string> errors;
    paramgen::TextTable table = paramgen::LoadTable(dir, stem, &errors, records);
    for (const std::string& e : errors) Fail(e);
    for (const paramgen::TextProblem& p : paramgen::CheckTable(table))
        if (paramgen::Fails(table, p))
            Fail(p.table + " " + p.key + " [" + p.language + "]: " + paramgen::ProblemName(p.kind) +
                 (p.detail.empty() ? "" : ": " + p.detail));
    return table;
}

// A text in a language, English where that language has none yet; "nullptr"
// when English has none either.
std::string LanguageText(const paramgen::TextTable& t, std::size_t language, const std::string& key) {
    const auto& texts = t.texts[language];
    auto it = texts.find(key);
    if (it == texts.end() || it->second.empty()) {
        it = t.texts[paramgen::kEnglishRow].find(key);
        if (it == t.texts[paramgen::kEnglishRow].end()) return "nullptr";
    }
    return U16Literal(it->second);
}

// "{de, cs, en, pl, ru}" of a key.
std::string LanguageRow(const paramgen::TextTable& t, const std::string& key) {
    std::string row = "{{";
    for (std::size_t l = 0; l < kLanguages; ++l) row += (l ? ", " : "") + LanguageText(t, l, key);
    return row + "}}";
}

}  // namespace

// The GUI text table: ids 0..count-1 in the five languages.
int GenerateGuiTexts(const std::string& outPath, const std::string& enPath, int count) {
    std::map<int, std::string> en;
    for (auto& r : ReadTsv(enPath)) {
        r.resize(2);
        if (!en.emplace(Int(r[0]), r[1]).second) Fail("duplicate GUI id " + r[0]);
    }
    if (static_cast<int>(en.size()) != count || en.rbegin()->first != count - 1) Fail("GUI text table is not complete");
    const paramgen::TextTable texts = CheckedTexts(enPath);
    std::ostringstream o;
    o << "// Generated by vt_paramgen from the GUI text files. Do not edit.\n"
      << "#include \"firmware/parameters/DeviceTexts.hpp\"\n\nnamespace vt::params::generated {\n"
      << "extern const char16_t* const kGuiTexts[" << kLanguages << "][" << count << "];\n"
      << "const char16_t* const kGuiTexts[" << kLanguages << "][" << count << "] = {\n";
    for (std::size_t l = 0; l < kLanguages; ++l) {
        o << "  {  // " << kLanguageCodes[l] << "\n";
        for (int i = 0; i < count; ++i) o << LanguageText(texts, l, std::to_string(i)) << ",\n";
        o << "  },\n";
    }
    o << "};\n}  // namespace vt::params::generated\n";
    if (gErrors) return 1;
    std::ifstream old(outPath);
    std::stringstream oldText;
    oldText << old.rdbuf();
    if (oldText.str() != o.str()) std::ofstream(outPath) << o.str();
    return 0;
}

// The signal-range and totalisation-factor presets: 3 units x 39 ranges, and
// 11 factors. Numbers are written "value/decimals".
int GeneratePresets(const std::string& outPath, const std::string& rangePath, const std::string& factorPath) {
    std::ostringstream o;
    o << "// Generated by vt_paramgen from the preset files. Do not edit.\n"
      << "#include \"firmware/parameters/SignalRangePresets.hpp\"\n\nnamespace vt::params::generated {\n"
      << "extern const SignalRangePreset kSignalRangePresets[3][39];\n"
      << "const SignalRangePreset kSignalRangePresets[3][39] = {\n";
    const auto number = [](const std::string& cell, const std::string& what) {
        std::vector<long double> v;
        if (!Numbers(cell, '/', v) || v.size() != 2) Fail("preset number cannot be read: " + what + " " + cell);
        v.resize(2);
        std::ostringstream n;
        n << "{" << std::showpoint << std::setprecision(9) << static_cast<double>(v[0]) << "f, "
          << static_cast<int>(v[1]) << "}";
        return n.str();
    };
    int expected = 0;
    for (auto& c : ReadTsv(rangePath)) {
        c.resize(9);
        const int unit = Int(c[0]), range = Int(c[1]);
        if (unit * 39 + range != expected++) Fail("signal-range presets out of order at " + c[0] + "/" + c[1]);
        if (range == 0) o << "  {\n";
        o << "    {" << U16Literal(c[2]) << ", " << Int(c[3]) << ", " << Int(c[4]) << ", " << number(c[5], c[1]) << ", "
          << number(c[6], c[1]) << ", " << Int(c[7]) << ", " << number(c[8], c[1]) << "},\n";
        if (range == 38) o << "  },\n";
    }
    if (expected != 3 * 39) Fail("signal-range presets: 117 rows expected");
    o << "};\nextern const PresetNumber kFactorPresets[11];\nconst PresetNumber kFactorPresets[11] = {\n";
    int factors = 0;
    for (auto& c : ReadTsv(factorPath)) {
        o << "  " << number(c[0], "factor") << ",\n";
        ++factors;
    }
    if (factors != 11) Fail("factor presets: 11 rows expected");
    o << "};\n}  // namespace vt::params::generated\n";
    if (gErrors) return 1;
    std::ifstream old(outPath);
    std::stringstream oldText;
    oldText << old.rdbuf();
    if (oldText.str() != o.str()) std::ofstream(outPath) << o.str();
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--presets") return GeneratePresets(argv[2], argv[3], argv[4]);
    if (argc == 5 && std::string(argv[1]) == "--gui") return GenerateGuiTexts(argv[2], argv[3], std::stoi(argv[4]));
    if (argc < 7) {
        std::cerr << "usage: vt_paramgen MODULE OUT.cpp RECORDS LISTS TEXTS_EN TEXTS_DE [key=value...]\n";
        return 2;
    }
    const std::string module = argv[1];
    const std::string outPath = argv[2];
    std::map<std::string, std::string> expect;
    for (int i = 7; i < argc; ++i) {
        std::string kv = argv[i];
        auto eq = kv.find('=');
        expect[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    const int compareLength = Int(expect.count("compare") ? expect["compare"] : "8");
    // Names may be longer than the compare length (the calibration module
    // compares 8 of up to 11 characters) but never longer than 11.
    const std::size_t maxName =
        static_cast<std::size_t>(Int(expect.count("maxname") ? expect["maxname"] : "", compareLength));
    const bool withImage = expect.count("image") && expect["image"] == "1";
    if (maxName > 11) Fail("names longer than 11 characters do not fit the records");

    std::vector<Record> recs;
    std::map<std::string, int> byName;
    std::vector<std::string> rowWhere;
    auto recordRows = ReadTsv(argv[3], &rowWhere);
    for (std::size_t row = 0; row < recordRows.size(); ++row) {
        auto& c = recordRows[row];
        c.resize(18);
        // The numeric columns: a row whose number cannot be read is refused, not guessed.
        bool readable = true;
        for (int column : {4, 6, 8, 9, 10, 15, 16, 17}) {
            const std::string& cell = c[static_cast<std::size_t>(column)];
            const std::size_t digits = cell.find_first_not_of("0123456789", cell.rfind('-', 0) == 0 ? 1 : 0);
            if (!cell.empty() && (digits != std::string::npos || cell == "-")) {
                Fail(rowWhere[row] + ": column " + std::to_string(column + 1) + " of " + c[2] + " is not a number: \"" +
                     cell + "\"");
                readable = false;
            }
        }
        if (!readable) continue;
        Record r;
        r.where = rowWhere[row];
        r.kind = c[1];
        r.name = c[2];
        r.parent = c[3];
        r.instances = Int(c[4], 1);
        r.id = c[5];
        r.type = Int(c[6]);
        r.mask = c[7];
        r.valueKind = Int(c[8]);
        r.access = Int(c[9]);
        r.level = Int(c[10]);
        r.list = c[11];
        r.def = c[12];
        r.unit = c[13];
        r.decimals = c[14];
        r.placeholder = Int(c[15]);
        r.nodeKind = Int(c[16], 1);
        r.flag = Int(c[17]);
        r.index = static_cast<int>(recs.size());
        if (r.kind != "param" && r.kind != "node" && r.kind != "text" && r.kind != "sep")
            Fail(r.where + ": unknown kind \"" + r.kind + "\" of " + r.name);
        if (r.name.size() > (r.kind == "param" ? maxName : std::size_t{11}))
            Fail(r.where + ": name too long: " + r.name);
        if (!byName.emplace(r.name, r.index).second) Fail(r.where + ": duplicate name " + r.name);
        if (r.kind == "param" && r.id.size() != 5) Fail(r.where + ": id of " + r.name + " is not five digits");
        if (r.mask.size() > 31) Fail(r.where + ": mask too long: " + r.name);
        recs.push_back(r);
    }
    // Parents, depths and instance counts; the rows are in menu order, so a
    // parent always precedes its children.
    for (auto& r : recs) {
        long total = 1;
        int depth = 0;
        if (!r.parent.empty()) {
            auto it = byName.find(r.parent);
            if (it == byName.end() || recs[it->second].kind != "node" || it->second >= r.index) {
                Fail(r.where + ": bad parent of " + r.name);
                continue;
            }
            const Record& p = recs[it->second];
            total = p.total * (p.instances == 0 ? 1 : p.instances);
            depth = p.depth + 1;
        }
        r.total = total;
        r.depth = depth;
    }
    // Lists.
    struct ListRow {
        int first, last, value;
    };
    std::map<std::string, std::vector<ListRow>> lists;
    std::vector<std::string> listOrder;
    for (auto& c : ReadTsv(argv[4])) {
        c.resize(4);
        if (!lists.count(c[0])) listOrder.push_back(c[0]);
        lists[c[0]].push_back({Int(c[1]), Int(c[2]), Int(c[3])});
    }
    const paramgen::TextTable texts = CheckedTexts(argv[5], argv[3]);
    const std::map<std::string, std::string>& en = texts.texts[paramgen::kEnglishRow];
    // Every help text belongs to a record, every entry help to a list row.
    for (auto& [k, v] : en) {
        if (k.rfind("help.", 0) == 0 && !byName.count(k.substr(5))) Fail("help text of no record: " + k);
        if (k.rfind("entryhelp.", 0) == 0 && !en.count("list." + k.substr(10))) Fail("entry help of no list row: " + k);
    }

    // Layout.
    long offset = 0, changed = 0;
    int nParams = 0, nTexts = 0, nSeps = 0, nNodes = 0;
    for (auto& r : recs) {
        if (r.kind == "node") {
            ++nNodes;
            continue;
        }
        if (r.kind == "text") {
            ++nTexts;
            continue;
        }
        if (r.kind == "sep") {
            ++nSeps;
            continue;
        }
        ++nParams;
        r.width = Width(r);
        long a = Align(r);
        offset = (offset + a - 1) / a * a;
        r.offset = offset;
        offset += r.width * r.total;
        r.changed = changed;
        changed += r.total;
        if (r.type == 8) {
            if (!lists.count(r.list))
                Fail(r.where + ": list missing for " + r.name);
            else if (!r.def.empty()) {
                int v = Int(r.def);
                bool found = false;
                for (auto& lr : lists[r.list]) found |= v >= lr.value && v <= lr.value + (lr.last - lr.first);
                if (!found) Fail(r.where + ": default of " + r.name + " is not in its list");
            }
        }
    }
    const long used = offset;
    // The record ends with the last value, rounded up to the module's stated
    // granularity (the setup record to 8 bytes, the user table to 4).
    const long round = expect.count("round") ? std::stol(expect["round"]) : 1;
    const long size = (offset + round - 1) / round * round;
    auto check = [&](const std::string& key, long got) {
        if (expect.count(key) && std::stol(expect[key]) != got)
            Fail(module + ": " + key + " is " + std::to_string(got) + ", expected " + expect[key]);
    };
    check("params", nParams);
    check("texts", nTexts);
    check("separators", nSeps);
    check("nodes", nNodes);
    check("changed", changed);
    check("size", size);
    check("used", used);
    // Each value's width and offset against the reviewed layout table: a text
    // mask one character short, a list typed as a byte or two rows swapped
    // shift later values and may still meet the totals. Every parameter of the
    // module has its row, so a new one cannot slip past the check.
    if (expect.count("sizes")) {
        std::vector<std::string> sizeWhere;
        const auto sizeRows = ReadTsv(expect["sizes"], &sizeWhere);
        std::map<std::string, std::size_t> rowOf;  // parameter name -> its row of the size table
        for (std::size_t i = 0; i < sizeRows.size(); ++i) {
            const auto& c = sizeRows[i];
            if (c[0] != module) continue;
            auto it = byName.find(c.size() > 1 ? c[1] : "");
            if (c.size() < 5)
                Fail(sizeWhere[i] + ": five columns expected");
            else if (it == byName.end() || recs[it->second].kind != "param")
                Fail(sizeWhere[i] + ": no parameter " + c[1] + " in " + module);
            else if (!rowOf.emplace(c[1], i).second)
                Fail(sizeWhere[i] + ": " + c[1] + " is listed twice");
        }
        // In record order, so that a shifted value is reported where the shift begins.
        bool shifted = false;
        for (const Record& r : recs) {
            if (r.kind != "param") continue;
            auto row = rowOf.find(r.name);
            if (row == rowOf.end()) {
                Fail(r.where + ": " + r.name + " has no row in the size table " + expect["sizes"]);
                continue;
            }
            const auto& c = sizeRows[row->second];
            const std::string given = " (" + c[4] + ", " + sizeWhere[row->second] + ")";
            if (std::to_string(r.width) != c[2]) {
                Fail(r.where + ": " + r.name + " is " + std::to_string(r.width) + " bytes wide; the size table gives " +
                     c[2] + given);
            } else if (std::to_string(r.offset) != c[3] && !shifted) {
                // Every later value moves with this one: one report is enough.
                Fail(r.where + ": " + r.name + " lies at byte " + std::to_string(r.offset) + "; the size table gives " +
                     c[3] + given);
                shifted = true;
            }
        }
    }
    for (auto& [k, v] : expect) {
        if (k.rfind("offset.", 0) != 0) continue;
        auto it = byName.find(k.substr(7));
        if (it == byName.end())
            Fail("no record " + k.substr(7));
        else
            check(k, recs[it->second].offset);
    }

    // Default image: every instance of every parameter at its default.
    std::vector<unsigned char> image(withImage ? static_cast<std::size_t>(size) : 0);
    if (withImage)
        for (auto& r : recs)
            if (r.kind == "param")
                for (long i = 0; i < r.total; ++i) PutDefault(image, r, r.offset + i * r.width, i);

    // Indexes.
    std::vector<int> nameIdx, idIdx;
    for (auto& r : recs)
        if (r.kind == "param") {
            nameIdx.push_back(r.index);
            idIdx.push_back(r.index);
        }
    std::sort(nameIdx.begin(), nameIdx.end(), [&](int a, int b) { return recs[a].name < recs[b].name; });
    std::sort(idIdx.begin(), idIdx.end(), [&](int a, int b) { return recs[a].id < recs[b].id; });
    for (std::size_t i = 1; i < idIdx.size(); ++i)
        if (recs[idIdx[i]].id == recs[idIdx[i - 1]].id)
            Fail(recs[idIdx[i]].where + ": duplicate id " + recs[idIdx[i]].id + " (also " + recs[idIdx[i - 1]].name +
                 ")");
    for (std::size_t i = 1; i < nameIdx.size(); ++i) {
        // Names that agree over the compare length cannot be told apart.
        const std::size_t n = static_cast<std::size_t>(compareLength);
        if (recs[nameIdx[i]].name.substr(0, n) == recs[nameIdx[i - 1]].name.substr(0, n))
            Fail("names equal over the compare length: " + recs[nameIdx[i]].name);
    }

    // Output.
    std::ostringstream o;
    o << "// Generated by vt_paramgen from the parameter data files. Do not edit.\n"
      << "#include \"firmware/parameters/ParamModel.hpp\"\n\nnamespace vt::params::generated {\nnamespace {\n\n";
    // List data.
    std::map<std::string, int> listIndex;
    int li = 0;
    for (auto& ln : listOrder) {
        listIndex[ln] = li;
        auto& rows = lists[ln];
        std::vector<int> values;
        std::array<std::vector<std::string>, kLanguages> entryTexts, entryHelp;
        bool help = false;
        for (auto& lr : rows) {
            std::string key = "list." + ln + "." + std::to_string(lr.first);
            if (!en.count(key)) Fail("no English text for " + key);
            std::string hkey = "entryhelp." + ln + "." + std::to_string(lr.first);
            help |= en.count(hkey) > 0;
            for (int p = lr.first; p <= lr.last; ++p) {
                if (p != static_cast<int>(values.size()))
                    Fail("list " + ln + " has a gap at position " + std::to_string(p));
                values.push_back(lr.value + (p - lr.first));
                for (std::size_t l = 0; l < kLanguages; ++l) {
                    entryTexts[l].push_back(LanguageText(texts, l, key));
                    // Entries without help in a list with entry help read as empty texts.
                    entryHelp[l].push_back(en.count(hkey) ? LanguageText(texts, l, hkey) : "u\"\"");
                }
            }
        }
        o << "constexpr std::uint16_t kListValues" << li << "[] = {";
        for (auto v : values) o << v << ",";
        o << "};\n";
        const auto rowsOf = [&](const char* what, const std::array<std::vector<std::string>, kLanguages>& rows) {
            for (std::size_t l = 0; l < kLanguages; ++l) {
                o << "constexpr const char16_t* k" << what << kLanguageCodes[l] << li << "[] = {";
                for (auto& t : rows[l]) o << t << ",";
                o << "};\n";
            }
        };
        const auto refsOf = [&](const char* what) {
            o << "{";
            for (std::size_t l = 0; l < kLanguages; ++l) o << (l ? ", " : "") << "k" << what << kLanguageCodes[l] << li;
            o << "}";
        };
        rowsOf("List", entryTexts);
        if (help) rowsOf("ListHelp", entryHelp);
        o << "constexpr ListDesc kList" << li << "{" << values.size() << ", kListValues" << li << ", ";
        refsOf("List");
        o << ", ";
        if (help)
            refsOf("ListHelp");
        else
            o << "{}";
        o << "};\n";
        ++li;
    }
    o << "constexpr const ListDesc* kLists[] = {";
    for (int i = 0; i < li; ++i) o << "&kList" << i << ",";
    if (li == 0) o << "nullptr";
    o << "};\n\n";

    // Children of every node and the root list.
    std::map<std::string, std::vector<int>> children;
    std::vector<int> roots;
    for (auto& r : recs) (r.parent.empty() ? roots : children[r.parent]).push_back(r.index);
    std::vector<int> childTable;
    std::map<std::string, std::pair<int, int>> childSpan;
    for (auto& r : recs) {
        if (r.kind != "node") continue;
        auto& ch = children[r.name];
        childSpan[r.name] = {static_cast<int>(childTable.size()), static_cast<int>(ch.size())};
        childTable.insert(childTable.end(), ch.begin(), ch.end());
    }
    o << "constexpr std::uint16_t kChildren[] = {";
    for (int c : childTable) o << c << ",";
    if (childTable.empty()) o << "0";
    o << "};\nconstexpr std::uint16_t kRoots[] = {";
    for (int c : roots) o << c << ",";
    o << "};\n\n";

    // Records.
    auto quoted = [](const std::string& s) { return "\"" + s + "\""; };
    o << "constexpr Record kRecords[] = {\n";
    for (auto& r : recs) {
        const bool param = r.kind == "param";
        const char* kind = r.kind == "node"   ? "RecordKind::Node"
                           : r.kind == "text" ? "RecordKind::Text"
                           : r.kind == "sep"  ? "RecordKind::Separator"
                                              : "RecordKind::Parameter";
        int unitSource = 0, unitParam = -1, decSource = 0, decimals = 0, decParam = -1;
        if (!r.unit.empty()) {
            if (r.unit[0] == '=') {
                unitSource = 2;
                auto it = byName.find(r.unit.substr(1));
                if (it == byName.end())
                    Fail("unit parameter missing for " + r.name);
                else
                    unitParam = it->second;
            } else {
                unitSource = 1;
            }
        }
        if (!r.decimals.empty()) {
            if (r.decimals[0] == '=') {
                decSource = 2;
                auto it = byName.find(r.decimals.substr(1));
                if (it == byName.end())
                    Fail("decimals parameter missing for " + r.name);
                else
                    decParam = it->second;
            } else {
                decSource = 1;
                decimals = Int(r.decimals);
            }
        }
        int parent = r.parent.empty() ? -1 : byName[r.parent];
        auto span = childSpan.count(r.name) ? childSpan[r.name] : std::pair<int, int>{0, 0};
        std::string defText = "nullptr";
        if (param && r.type == 9) defText = U16Literal(r.def);
        std::string key = "title." + r.name, hkey = "help." + r.name;
        if (r.kind != "sep" && !en.count(key)) Fail("no English title for " + r.name);
        const std::string titles = r.kind == "sep" ? "{{u\"\", u\"\", u\"\", u\"\", u\"\"}}" : LanguageRow(texts, key);
        const std::string helps = LanguageRow(texts, hkey);
        std::string unitText = unitSource == 1 ? U16Literal(r.unit) : "nullptr";
        o << "  {" << quoted(r.name) << ", " << quoted(param ? r.id : "") << ", " << kind << ", "
          << (param ? r.type : 0) << ", " << r.total << ", " << (r.kind == "node" ? r.instances : 1) << ", "
          << unitSource << ", " << unitParam << ", " << unitText << ", " << quoted(r.mask) << ", " << decSource << ", "
          << decimals << ", " << decParam << ", " << r.valueKind << ", " << r.access << ", " << r.level << ", "
          << r.placeholder << ", " << r.depth * 0x100 << ", " << r.offset << ", " << r.width << ", " << r.changed
          << ", " << (param && r.type == 8 && listIndex.count(r.list) ? listIndex[r.list] : -1) << ", " << parent
          << ", " << r.nodeKind << ", " << r.flag << ", " << span.first << ", " << span.second << ", " << defText
          << ", " << (r.def.empty() || r.type == 9 ? "nullptr" : quoted(r.def)) << ", " << titles << ", " << helps
          << "},\n";
    }
    o << "};\n\nconstexpr std::uint16_t kByName[] = {";
    for (int i : nameIdx) o << i << ",";
    if (nameIdx.empty()) o << "0";
    o << "};\nconstexpr std::uint16_t kById[] = {";
    for (int i : idIdx) o << i << ",";
    if (idIdx.empty()) o << "0";
    o << "};\n\n";
    if (withImage) {
        o << "alignas(8) constexpr std::uint8_t kDefaultImage[" << size << "] = {";
        for (std::size_t i = 0; i < image.size(); ++i)
            o << (i % 40 == 0 ? "\n" : "") << static_cast<int>(image[i]) << ",";
        o << "};\n\n";
    }
    o << "}  // namespace\n\n";
    o << "extern const ModuleDesc k" << module << "Module;\n"
      << "const ModuleDesc k" << module << "Module{\"" << module << "\", " << compareLength << ", kRecords, "
      << "std::span<const std::uint16_t>(kByName, " << nameIdx.size() << "), "
      << "std::span<const std::uint16_t>(kById, " << idIdx.size() << "), kRoots, "
      << "std::span<const std::uint16_t>(kChildren, " << childTable.size() << "), "
      << "std::span<const ListDesc* const>(kLists, " << li << "), " << size << ", " << changed << ", "
      << (withImage ? "kDefaultImage" : "nullptr") << "};\n\n"
      << "}  // namespace vt::params::generated\n";

    if (gErrors) return 1;
    std::ifstream old(outPath);
    std::stringstream oldText;
    oldText << old.rdbuf();
    if (oldText.str() != o.str()) std::ofstream(outPath) << o.str();
    return 0;
}
