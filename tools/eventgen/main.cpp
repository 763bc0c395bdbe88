// eventgen: turns the firmware's event table (events.tsv) into Events.hpp, the
// single definition of every event class, and EventsCatalogue.hpp, a table of
// the classes that the tests walk to check ids and field order.
//
// Usage: eventgen <events.tsv> <output folder> <framework event header>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Field {
    std::string type;  // as written in the table
    std::string name;
    int count = 0;  // words[N] and char16[N]
};

struct Event {
    int package = 0;
    std::string name;
    int id = 0;
    std::vector<Field> fields;
    bool defaultCtor = false;
    int line = 0;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    std::cerr << "eventgen: " << where << ": " << what << '\n';
    std::exit(1);
}

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) parts.push_back(part);
    if (!s.empty() && s.back() == sep) parts.emplace_back();
    return parts;
}

bool IsIdentifier(const std::string& s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

int ParseInt(const std::string& s, const std::string& where) {
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) Fail(where, "not a number: " + s);
    return std::atoi(s.c_str());
}

const std::map<std::string, std::string> kScalars = {
    {"u8", "std::uint8_t"},  {"u16", "std::uint16_t"}, {"u32", "std::uint32_t"},      {"u64", "std::uint64_t"},
    {"i16", "std::int16_t"}, {"f64", "double"},        {"text16", "const char16_t*"}, {"reactive", "RtReactive*"},
    {"addr", "const void*"}, {"buffer", "void*"}};
const std::set<std::string> kRecords = {"TDisplayMsg", "TEventEntry", "TGroupRecord"};

Field ParseField(const std::string& text, const std::string& where) {
    const auto space = text.find(' ');
    if (space == std::string::npos) Fail(where, "field needs a type and a name: " + text);
    Field f;
    f.type = Trim(text.substr(0, space));
    f.name = Trim(text.substr(space + 1));
    if (!IsIdentifier(f.name)) Fail(where, "bad field name: " + f.name);
    const auto bracket = f.type.find('[');
    if (bracket != std::string::npos) {
        const std::string base = f.type.substr(0, bracket);
        if ((base != "words" && base != "char16") || f.type.back() != ']') Fail(where, "bad array type: " + f.type);
        f.count = ParseInt(f.type.substr(bracket + 1, f.type.size() - bracket - 2), where);
        if (f.count < 1 || f.count > 4096) Fail(where, "array size out of range: " + f.type);
        f.type = base;
    } else if (!kScalars.count(f.type) && !kRecords.count(f.type)) {
        Fail(where, "unknown field type: " + f.type);
    }
    return f;
}

std::vector<Event> ReadTable(const std::string& path) {
    std::ifstream in(path);
    if (!in) Fail(path, "cannot open");
    std::vector<Event> events;
    std::set<std::string> names;
    std::set<int> ids;
    std::string line;
    int lineNo = 0;
    bool header = true;
    while (std::getline(in, line)) {
        ++lineNo;
        const std::string where = path + ":" + std::to_string(lineNo);
        if (Trim(line).empty() || line[0] == '#') continue;
        if (header) {  // the column names
            header = false;
            continue;
        }
        const auto cols = Split(line, '\t');
        if (cols.size() < 3 || cols.size() > 5) Fail(where, "expected 3 to 5 tab-separated columns");
        Event ev;
        ev.line = lineNo;
        ev.package = ParseInt(Trim(cols[0]), where);
        ev.name = Trim(cols[1]);
        ev.id = ParseInt(Trim(cols[2]), where);
        if (!IsIdentifier(ev.name)) Fail(where, "bad class name: " + ev.name);
        const int n = ev.id - ev.package * 100;
        if (n < 1 || n > 99 || ev.id > 32767) Fail(where, "id is not package * 100 + (1..99): " + cols[2]);
        if (!names.insert(ev.name).second) Fail(where, "class name used twice: " + ev.name);
        if (!ids.insert(ev.id).second) Fail(where, "id used twice: " + cols[2]);
        if (cols.size() >= 4) {
            std::set<std::string> fieldNames;
            for (const auto& part : Split(cols[3], ';')) {
                if (Trim(part).empty()) continue;
                Field f = ParseField(Trim(part), where);
                if (!fieldNames.insert(f.name).second) Fail(where, "field name used twice: " + f.name);
                ev.fields.push_back(f);
            }
        }
        if (cols.size() == 5) {
            const std::string option = Trim(cols[4]);
            if (option == "default-ctor")
                ev.defaultCtor = true;
            else if (!option.empty())
                Fail(where, "unknown option: " + option);
        }
        events.push_back(ev);
    }
    if (events.empty()) Fail(path, "no events");
    return events;
}

std::string MemberType(const Field& f) {
    if (f.type == "words") return "std::uint32_t";
    if (f.type == "char16") return "char16_t";
    if (kRecords.count(f.type)) return f.type;
    return kScalars.at(f.type);
}

std::string ParamType(const Field& f) {
    if (f.type == "words") return "const std::uint32_t*";
    if (f.type == "char16") return "const char16_t*";
    if (kRecords.count(f.type)) return "const " + f.type + "&";
    return kScalars.at(f.type);
}

void WriteClass(std::ostream& o, const Event& ev) {
    o << "// " << ev.name << " (" << ev.id << ", package " << ev.package << ")\n";
    o << "class " << ev.name << " final : public RtEvent {\n public:\n";
    o << "  static constexpr std::int16_t kId = " << ev.id << ";\n\n";
    for (const auto& f : ev.fields) {
        o << "  " << MemberType(f) << ' ' << f.name;
        if (f.count) o << '[' << f.count << ']';
        o << "{};\n";
    }
    if (!ev.fields.empty()) o << '\n';

    // Constructor in field order. Addresses, records and copied arrays as the
    // table gives them; a null array source leaves the field zero.
    o << "  " << (ev.fields.size() == 1 ? "explicit " : "") << ev.name << '(';
    for (std::size_t i = 0; i < ev.fields.size(); ++i)
        o << (i ? ", " : "") << ParamType(ev.fields[i]) << ' ' << ev.fields[i].name << "_";
    o << ")";
    std::vector<std::string> inits;
    for (const auto& f : ev.fields)
        if (!f.count) inits.push_back(f.name + "(" + f.name + "_)");
    for (std::size_t i = 0; i < inits.size(); ++i) o << (i ? ", " : " : ") << inits[i];
    o << " {\n    SetId(kId);\n";
    for (const auto& f : ev.fields) {
        if (f.type == "words") {
            o << "    if (" << f.name << "_ != nullptr) std::memcpy(" << f.name << ", " << f.name << "_, sizeof "
              << f.name << ");\n";
        } else if (f.type == "char16") {
            // Copies at most N - 1 units: the field always ends with a terminator.
            o << "    if (" << f.name << "_ != nullptr)\n"
              << "      for (std::size_t i = 0; i + 1 < " << f.count << " && " << f.name << "_[i] != 0; ++i) " << f.name
              << "[i] = " << f.name << "_[i];\n";
        }
    }
    o << "  }\n";
    if (ev.defaultCtor && !ev.fields.empty()) o << "  " << ev.name << "() { SetId(kId); }\n";
    o << "  ~" << ev.name << "() override = default;\n";
    o << "  bool IsTypeOf(std::int16_t id) const override { return id == kId; }\n";
    o << "};\n\n";
}

void WriteEvents(const std::string& path, const std::vector<Event>& events, const std::string& baseHeader) {
    std::ofstream o(path);
    if (!o) Fail(path, "cannot write");
    o << "#pragma once\n// Generated by tools/eventgen from firmware/core/events.tsv. Do not edit.\n"
      << "// Every firmware event: fields public in table order, one constructor in that\n"
      << "// order, IsTypeOf true for the class's own id only.\n\n"
      << "#include <cstddef>\n#include <cstdint>\n#include <cstring>\n\n"
      << "#include \"" << baseHeader << "\"\n#include \"firmware/core/EventRecords.hpp\"\n\n"
      << "class RtReactive;\n\n";
    for (const auto& ev : events) WriteClass(o, ev);
    o << "inline constexpr int kEventClassCount = " << events.size() << ";\n";
}

// Probe value of field i for the field-order check (distinct per field).
std::string ProbeArg(const Field& f, std::size_t i) {
    const std::string k = std::to_string(i + 1);
    if (f.type == "f64") return k + ".5";
    if (f.type == "text16") return "&probeText[" + k + "]";
    if (f.type == "reactive") return "reinterpret_cast<RtReactive*>(&probeBytes[" + k + "])";
    if (f.type == "addr" || f.type == "buffer") return "&probeBytes[" + k + "]";
    if (f.type == "words") return "ProbeWords<" + std::to_string(f.count) + ">(" + k + ").data()";
    if (f.type == "char16") return "&probeText[" + k + "]";
    if (f.type == "TDisplayMsg") return "ProbeDisplayMsg(" + k + ")";
    if (f.type == "TEventEntry") return "ProbeEventEntry(" + k + ")";
    if (f.type == "TGroupRecord") return "ProbeGroupRecord(" + k + ")";
    return "static_cast<" + kScalars.at(f.type) + ">(" + k + ")";
}

std::string ProbeCheck(const Field& f, std::size_t i) {
    const std::string k = std::to_string(i + 1);
    const std::string m = "e." + f.name;
    if (f.type == "f64") return m + " == " + k + ".5";
    if (f.type == "text16") return m + " == &probeText[" + k + "]";
    if (f.type == "reactive") return "reinterpret_cast<const void*>(" + m + ") == &probeBytes[" + k + "]";
    if (f.type == "addr" || f.type == "buffer") return m + " == &probeBytes[" + k + "]";
    if (f.type == "words")
        return m + "[0] == " + k + "u && " + m + "[" + std::to_string(f.count - 1) + "] == " + k + "u";
    if (f.type == "char16")
        return m + "[0] == probeText[" + k + "] && " + m + "[" + std::to_string(f.count - 1) + "] == 0";
    if (f.type == "TDisplayMsg") return m + ".limit == " + k;
    if (f.type == "TEventEntry") return m + ".detail == " + k + "u";
    if (f.type == "TGroupRecord") return m + ".entries[7].status == " + k;
    return m + " == " + k;
}

void WriteCatalogue(const std::string& path, const std::vector<Event>& events) {
    std::ofstream o(path);
    if (!o) Fail(path, "cannot write");
    o << "#pragma once\n// Generated by tools/eventgen from firmware/core/events.tsv. Do not edit.\n"
      << "// For tests: every event class with a factory and a check that its\n"
      << "// constructor stores each argument in the field of the same place.\n\n"
      << "#include <array>\n#include <memory>\n\n#include \"firmware/core/Events.hpp\"\n\n"
      << "namespace events_catalogue {\n\n"
      << "inline char probeBytes[64];\n"
      << "inline char16_t probeText[64] = u\"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\";\n"
      << "template <std::size_t N> std::array<std::uint32_t, N> ProbeWords(std::uint32_t k) {\n"
      << "  std::array<std::uint32_t, N> w{};\n  w.fill(k);\n  return w;\n}\n"
      << "inline TDisplayMsg ProbeDisplayMsg(int k) { TDisplayMsg m{}; m.limit = static_cast<std::int16_t>(k); return "
         "m; }\n"
      << "inline TEventEntry ProbeEventEntry(int k) { TEventEntry e{}; e.detail = static_cast<std::uint32_t>(k); "
         "return e; }\n"
      << "inline TGroupRecord ProbeGroupRecord(int k) { TGroupRecord r{}; r.entries[7].status = "
         "static_cast<std::uint8_t>(k); return r; }\n\n"
      << "struct Entry {\n  const char* name;\n  int package;\n  std::int16_t id;\n  int fieldCount;\n"
      << "  std::unique_ptr<RtEvent> (*make)();\n  bool (*fieldsInOrder)();\n};\n\n"
      << "inline const Entry kEntries[] = {\n";
    for (const auto& ev : events) {
        o << "    {\"" << ev.name << "\", " << ev.package << ", " << ev.id << ", " << ev.fields.size() << ",\n";
        o << "     []() -> std::unique_ptr<RtEvent> { return std::make_unique<" << ev.name << ">(";
        for (std::size_t i = 0; i < ev.fields.size(); ++i) o << (i ? ", " : "") << ProbeArg(ev.fields[i], i);
        o << "); },\n     []() {\n";
        o << "       const " << ev.name << " e{";
        for (std::size_t i = 0; i < ev.fields.size(); ++i) o << (i ? ", " : "") << ProbeArg(ev.fields[i], i);
        o << "};\n       return e.GetId() == " << ev.name << "::kId";
        for (std::size_t i = 0; i < ev.fields.size(); ++i) o << "\n           && " << ProbeCheck(ev.fields[i], i);
        o << ";\n     }},\n";
    }
    o << "};\n\n}  // namespace events_catalogue\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: eventgen <events.tsv> <output folder> <framework event header>\n";
        return 2;
    }
    const auto events = ReadTable(argv[1]);
    const std::string out = argv[2];
    WriteEvents(out + "/Events.hpp", events, argv[3]);
    WriteCatalogue(out + "/EventsCatalogue.hpp", events);
    return 0;
}
