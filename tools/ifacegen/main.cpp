// ifacegen: turns the association table of the firmware's interfaces
// (interfaces.tsv) into InterfaceLinks.hpp, one macro per interface that
// declares its association members, their accessors and CleanUpRelations, and
// InterfaceLinks.cpp, which tells every two-way end where its peer's end is.
//
// Usage: ifacegen <interfaces.tsv> <output folder>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Member {
    std::string peer;
    std::string kind;  // one two array1 array2 hidden hiddenarray
    int count = 0;
};

struct Interface {
    std::string name;
    std::vector<Member> members;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    std::cerr << "ifacegen: " << where << ": " << what << '\n';
    std::exit(1);
}

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

bool IsIdentifier(const std::string& s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

bool IsArray(const std::string& kind) { return kind == "array1" || kind == "array2" || kind == "hiddenarray"; }

std::vector<Interface> ReadTable(const std::string& path) {
    std::ifstream in(path);
    if (!in) Fail(path, "cannot open");
    std::vector<Interface> table;
    std::set<std::string> names;
    std::string line;
    int lineNo = 0;
    bool header = true;
    const std::set<std::string> kinds = {"one", "two", "array1", "array2", "hidden", "hiddenarray"};
    while (std::getline(in, line)) {
        ++lineNo;
        const std::string where = path + ":" + std::to_string(lineNo);
        if (Trim(line).empty() || line[0] == '#') continue;
        if (header) {
            header = false;
            continue;
        }
        const auto tab = line.find('\t');
        Interface iface;
        iface.name = Trim(line.substr(0, tab));
        if (!IsIdentifier(iface.name)) Fail(where, "bad interface name");
        if (!names.insert(iface.name).second) Fail(where, "interface listed twice");
        std::set<std::string> peers;
        if (tab != std::string::npos) {
            std::istringstream list(line.substr(tab + 1));
            std::string item;
            while (std::getline(list, item, ';')) {
                std::istringstream words(Trim(item));
                Member m;
                if (!(words >> m.peer)) continue;
                if (!(words >> m.kind) || !kinds.count(m.kind)) Fail(where, "bad association: " + item);
                if (IsArray(m.kind) && !(words >> m.count)) Fail(where, "array without size: " + item);
                if (IsArray(m.kind) && (m.count < 1 || m.count > 64)) Fail(where, "array size out of range: " + item);
                if (!IsIdentifier(m.peer)) Fail(where, "bad peer name: " + m.peer);
                if (!peers.insert(m.peer).second) Fail(where, "peer listed twice: " + m.peer);
                iface.members.push_back(m);
            }
        }
        table.push_back(iface);
    }
    return table;
}

const Member* Find(const Interface& iface, const std::string& peer) {
    for (const auto& m : iface.members)
        if (m.peer == peer) return &m;
    return nullptr;
}

// Every two-way member whose peer is an interface of the table needs a
// two-way member (or a two-way array) back.
void CheckPairs(const std::vector<Interface>& table, const std::map<std::string, const Interface*>& byName) {
    for (const auto& iface : table)
        for (const auto& m : iface.members) {
            if (m.kind != "two" && m.kind != "array2") continue;
            const auto peer = byName.find(m.peer);
            if (peer == byName.end()) continue;
            const Member* back = Find(*peer->second, iface.name);
            if (back == nullptr || (back->kind != "two" && back->kind != "array2"))
                Fail(iface.name, "two-way link to " + m.peer + " has no two-way link back");
            if (m.kind == "array2" && back->kind == "array2") Fail(iface.name, "array on both sides of " + m.peer);
        }
}

std::string PeerType(const Member& m) { return m.peer == "Reserved" ? "void" : m.peer; }

std::string MemberType(const std::string& self, const Member& m) {
    const std::string peer = PeerType(m);
    if (m.kind == "one" || m.kind == "hidden") return "OneWayLink<" + peer + ">";
    if (m.kind == "two") return "TwoWayLink<" + self + ", " + peer + ">";
    if (m.kind == "array1" || m.kind == "hiddenarray")
        return "OneWayArray<" + peer + ", " + std::to_string(m.count) + ">";
    return "TwoWayArray<" + self + ", " + peer + ", " + std::to_string(m.count) + ">";
}

void WriteHeader(const std::string& path, const std::vector<Interface>& table,
                 const std::map<std::string, const Interface*>& byName) {
    std::ofstream o(path);
    if (!o) Fail(path, "cannot write");
    o << "#pragma once\n// Generated by tools/ifacegen from firmware/core/interfaces.tsv. Do not edit.\n"
      << "// VT_LINKS_<interface>: the association members of that interface in member\n"
      << "// order, their accessors and CleanUpRelations. Placed at the end of the\n"
      << "// interface's class body; the members are public.\n\n"
      << "#include <cstddef>\n\n#include \"firmware/core/Associations.hpp\"\n\n";
    std::set<std::string> declared;
    for (const auto& iface : table) declared.insert(iface.name);
    for (const auto& iface : table)
        for (const auto& m : iface.members) declared.insert(m.peer);
    declared.erase("Reserved");
    for (const auto& name : declared) o << "class " << name << ";\n";
    o << '\n';
    for (const auto& iface : table) {
        const std::string& self = iface.name;
        o << "#define VT_LINKS_" << self << " \\\n public: \\\n";
        for (const auto& m : iface.members) {
            const bool interfacePeer = byName.count(m.peer) != 0;
            o << "  " << MemberType(self, m) << " its" << m.peer;
            if (m.kind == "two" || m.kind == "array2") {
                if (interfacePeer)
                    o << "{this, &" << self << "::PeerEndOf" << m.peer << "}";
                else
                    o << "{this}";
            }
            o << "; \\\n";
            if (m.kind == "one") o << "  VT_ONE_WAY_ACCESSORS(" << m.peer << ") \\\n";
            if (m.kind == "two") o << "  VT_TWO_WAY_ACCESSORS(" << m.peer << ") \\\n";
            if (m.kind == "array1" || m.kind == "array2") o << "  VT_ARRAY_ACCESSORS(" << m.peer << ") \\\n";
        }
        o << "  /* Clears every association in member order; the destructor calls it. */ \\\n"
          << "  void CleanUpRelations() { \\\n";
        for (const auto& m : iface.members) o << "    its" << m.peer << ".CleanUp(); \\\n";
        o << "  } \\\n\\\n private: \\\n";
        for (const auto& m : iface.members)
            if ((m.kind == "two" || m.kind == "array2") && byName.count(m.peer))
                o << "  static LinkEnd<" << self << ">& PeerEndOf" << m.peer << "(" << m.peer << "& peer); \\\n";
        o << "\\\n public:\n\n";
    }
}

void WriteSource(const std::string& path, const std::vector<Interface>& table,
                 const std::map<std::string, const Interface*>& byName) {
    std::ofstream o(path);
    if (!o) Fail(path, "cannot write");
    o << "// Generated by tools/ifacegen from firmware/core/interfaces.tsv. Do not edit.\n"
      << "// Where each two-way end finds its peer's end for its own side.\n\n";
    for (const auto& iface : table) o << "#include \"firmware/core/" << iface.name << ".hpp\"\n";
    o << '\n';
    for (const auto& iface : table)
        for (const auto& m : iface.members)
            if ((m.kind == "two" || m.kind == "array2") && byName.count(m.peer))
                o << "LinkEnd<" << iface.name << ">& " << iface.name << "::PeerEndOf" << m.peer << "(" << m.peer
                  << "& peer) { return peer.its" << iface.name << "; }\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: ifacegen <interfaces.tsv> <output folder>\n";
        return 2;
    }
    const auto table = ReadTable(argv[1]);
    std::map<std::string, const Interface*> byName;
    for (const auto& iface : table) byName[iface.name] = &iface;
    CheckPairs(table, byName);
    WriteHeader(std::string(argv[2]) + "/InterfaceLinks.hpp", table, byName);
    WriteSource(std::string(argv[2]) + "/InterfaceLinks.cpp", table, byName);
    return 0;
}
