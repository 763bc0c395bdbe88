// paraminspect: prints the parameter model for review.
//
//   vt_paraminspect layout MODULE          every parameter with id, type, instances, offset, width
//   vt_paraminspect param MODULE NAME      one parameter record
//   vt_paraminspect tree MODULE LANGUAGE   the menu tree with titles and list entries (language index 0..4)
//   vt_paraminspect gui LANGUAGE ID        one GUI text
//   vt_paraminspect guitable LANGUAGE      the whole GUI text table
//   vt_paraminspect coverage DATA_DIR      per language: keys, missing texts and every kind of text fault
//   vt_paraminspect script FILE|-          a scripted session of handler runs (ScriptDriver.hpp)
//   vt_paraminspect entries check          every list entry with a placeholder that no handler fills
//                                          (EntryCheck.hpp); fails when there is one
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "EntryCheck.hpp"
#include "ScriptDriver.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/FactorySetup.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "tools/paramgen/TextCheck.hpp"

using namespace vt::params;
using paraminspect::Utf8;

namespace {

// Walks the records in table order and prints a row for parameters alone; the other kinds are just
// counted for the summary. The switch has no default, so a further record kind would need its own
// case to be printed or counted. Header and summary start with "#", which sets them apart from the
// tab-separated rows.
int Layout(const ModuleDesc& m) {
    std::printf("# name\tid\ttype\tinstances\toffset\twidth\n");
    std::size_t params = 0, texts = 0, seps = 0, nodes = 0;
    for (const Record& r : m.records) {
        switch (r.kind) {
            case RecordKind::Parameter:
                ++params;
                std::printf("%s\t%s\t%u\t%u\t%u\t%u\n", r.name, r.id, r.type, r.instances, r.offset, r.width);
                break;
            case RecordKind::Text:
                ++texts;
                break;
            case RecordKind::Separator:
                ++seps;
                break;
            case RecordKind::Node:
                ++nodes;
                break;
        }
    }
    std::printf("# parameters %zu, text lines %zu, separators %zu, nodes %zu, changed bytes %u, record %u bytes\n",
                params, texts, seps, nodes, m.changedSize, m.recordSize);
    return 0;
}

// Looks the record up by name and prints its fields, leaving out the lines for optional ones that
// are absent. The result becomes the exit status: 1 for an unknown name, otherwise 0.
int Param(const ModuleDesc& m, std::string_view name) {
    const Record* r = m.FindByName(name);
    if (r == nullptr) {
        // A string_view need not end in a null character, so the length is passed as the
        // precision, which printf expects as an int.
        std::fprintf(stderr, "unknown parameter %.*s\n", static_cast<int>(name.size()), name.data());
        return 1;
    }
    std::printf("name %s\nid %s\ntype %u\ninstances %u\noffset %u\nwidth %u\nchanged %u\nmask \"%s\"\n", r->name, r->id,
                r->type, r->instances, r->offset, r->width, r->changedOffset, r->mask);
    // A negative parent index marks a record without a parent and prints as "-"; the test has to
    // come before At, which would otherwise be given that index.
    std::printf("value kind %u\naccess %u\nlevel %u\nparent %s\n", r->valueKind, r->accessMode, r->requiredLevel,
                r->parent < 0 ? "-" : m.At(r->parent).name);
    std::printf("title.en %s\ntitle.de %s\n", Utf8(Title(*r, kEnglish)).c_str(), Utf8(Title(*r, kGerman)).c_str());
    if (const char16_t* help = Help(*r, kEnglish)) std::printf("help.en %s\n", Utf8(help).c_str());
    // Source 1 takes the unit from the record's own text, source 2 names the parameter that
    // unitParam points to. With other values no unit line appears.
    if (r->unitSource == 1) std::printf("unit %s\n", Utf8(UnitText(*r, kEnglish)).c_str());
    if (r->unitSource == 2) std::printf("unit = %s\n", m.At(r->unitParam).name);
    // Both defaults are optional pointers tested independently, so a record may print either line,
    // both or neither.
    if (r->defaultText) std::printf("default \"%s\"\n", Utf8(r->defaultText).c_str());
    if (r->defaultValue) std::printf("default %s\n", r->defaultValue);
    // Prints the position in the list and then the value belonging to it, as the two can differ:
    // with values 3 and 7 the second entry reads "entry 1 = 7".
    if (const ListDesc* l = m.ListOf(*r)) {
        for (std::uint16_t p = 0; p < l->count; ++p)
            std::printf("entry %u = %u\t%s\t%s\n", p, l->values[p], Utf8(l->EntryText(kEnglish, p)).c_str(),
                        Utf8(l->EntryText(kGerman, p)).c_str());
    }
    return 0;
}

// Prints one record, then its list entries, then its children by calling itself one level deeper,
// so a parent always precedes its subtree. The recursion has no depth limit and relies on the
// child lists never leading back to an ancestor.
void Tree(const ModuleDesc& m, std::uint16_t index, int depth, Language language) {
    const Record& r = m.records[index];
    // The record kind is decided first; nodeKind is consulted only once text, separator and
    // parameter are ruled out. Node kinds other than 0 and 2 print as "node".
    const char* kind = r.kind == RecordKind::Text        ? "text"
                       : r.kind == RecordKind::Separator ? "sep"
                       : r.kind == RecordKind::Parameter ? "param"
                       : r.nodeKind == 0                 ? "action"
                       : r.nodeKind == 2                 ? "start"
                                                         : "node";
    // Padding an empty string to depth * 2 gives the indentation: depth 3 yields six spaces, depth
    // 0 none.
    std::printf("%*s%s %s", depth * 2, "", kind, r.name);
    if (r.kind == RecordKind::Node && r.nodeInstances != 1) std::printf(" x%u", r.nodeInstances);
    std::printf(" \"%s\"\n", Utf8(Title(r, language)).c_str());
    // Entries are indented one level below their record, so at depth 1 they start after four
    // spaces, in line with where children would start.
    if (const ListDesc* l = m.ListOf(r))
        for (std::uint16_t p = 0; p < l->count; ++p)
            std::printf("%*s= %u \"%s\"\n", depth * 2 + 2, "", l->values[p], Utf8(l->EntryText(language, p)).c_str());
    if (r.kind == RecordKind::Node)
        for (std::uint16_t c : m.ChildrenOf(r)) Tree(m, c, depth + 1, language);
}

// The coverage report over the text files of every table: a line per
// language, then every fault with its table, key and language.
int Coverage(const std::string& dataDir) {
    std::vector<paramgen::TextTable> tables;
    std::vector<paramgen::TextProblem> problems;
    std::vector<std::string> errors;
    for (const char* stem : {"gui", "setup", "user-management", "operating-menu", "main-menu", "math-editor",
                             "calibration", "context-menu"}) {
        // Load errors are collected rather than ending the loop, so one run reports the errors of
        // all tables.
        tables.push_back(paramgen::LoadTable(dataDir, stem, &errors));
        const auto found = paramgen::CheckTable(tables.back());
        problems.insert(problems.end(), found.begin(), found.end());
    }
    for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
    // Stops before anything reaches standard output, so a report never rests on tables that failed
    // to load.
    if (!errors.empty()) return 1;
    const auto coverage = paramgen::Summarise(tables, problems);
    std::printf("# language\tkeys\tmissing\tno English\tplaceholders\tnot identical\tfont\tlength\n");
    for (std::size_t l = 0; l < paramgen::kLanguages; ++l) {
        std::printf("%s\t%zu", paramgen::kLanguageCodes[l], coverage[l].keys);
        // These counts fill the columns after "keys" in array order, so the header's column names
        // must keep the same order as the problem kinds.
        for (std::size_t n : coverage[l].problems) std::printf("\t%zu", n);
        std::printf("\n");
    }
    for (const auto& p : problems)
        std::printf("%s %s [%s]: %s%s%s\n", p.table.c_str(), p.key.c_str(), p.language.c_str(),
                    paramgen::ProblemName(p.kind), p.detail.empty() ? "" : ": ", p.detail.c_str());
    // Text faults are reported but do not change the exit status; only load errors do.
    return 0;
}

// The list entries that would show a placeholder, asked with the factory
// setup, applied as the running device's setup, and no options or clock.
int Entries() {
    // Held until the function returns, so filling, copying and checking the setup all happen under
    // the one lock.
    auto lock = LockSetup();
    ValueRecord& setup = StateOf(SetupModule())->record;
    LoadFactorySetup(setup, kEnglish, false);
    // Static because SetActiveSetupRecord gets a bare pointer to this storage, which therefore
    // stays valid after the function returns.
    static std::vector<std::uint8_t> applied(SetupModule().recordSize);
    const auto bytes = setup.Bytes();
    // Takes a separate copy of the record, which must follow LoadFactorySetup to contain the
    // factory values. The cast only bridges the differing byte types of source and destination.
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<std::byte*>(applied.data()));
    SetActiveSetupRecord(applied.data());
    const auto unfilled = paraminspect::UnfilledEntries();
    for (const auto& e : unfilled) std::fprintf(stderr, "%s\n", paraminspect::Describe(e).c_str());
    if (!unfilled.empty())
        std::fprintf(stderr, "%zu list entries hold a placeholder that no GetEntryText handler fills\n",
                     unfilled.size());
    return unfilled.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Every command needs at least one argument, and this check is what allows argv[2] to be read
    // below. Status 2 means wrong usage, 1 a command that failed.
    if (argc < 3) {
        std::fprintf(stderr, "usage: vt_paraminspect layout|param|tree|gui|guitable|coverage|script|entries ...\n");
        return 2;
    }
    const std::string_view command = argv[1];
    if (command == "script" && argc == 3) {
        if (std::string_view(argv[2]) == "-") return paraminspect::RunScript(std::cin, std::cout);
        std::ifstream file(argv[2]);
        if (!file) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
        return paraminspect::RunScript(file, std::cout);
    }
    if (command == "coverage") return Coverage(argv[2]);
    if (command == "entries" && std::string_view(argv[2]) == "check") return Entries();
    if (command == "guitable") {
        const auto language = static_cast<Language>(std::atoi(argv[2]));
        for (std::uint16_t id = 0; id < kGuiTextCount; ++id)
            std::printf("%u\t%s\n", id, Utf8(GuiText(language, id)).c_str());
        return 0;
    }
    if (command == "gui" && argc == 4) {
        std::printf("%s\n", Utf8(GuiText(static_cast<Language>(std::atoi(argv[2])),
                                         static_cast<std::uint16_t>(std::atoi(argv[3]))))
                                .c_str());
        return 0;
    }
    // The commands above give argv[2] other meanings and return before this point; from here on it
    // is a module name. An unknown command therefore gets the module error first if its argument
    // names no module.
    const ModuleDesc* m = FindModule(argv[2]);
    if (m == nullptr) {
        std::fprintf(stderr, "unknown module %s\n", argv[2]);
        return 1;
    }
    if (command == "layout") return Layout(*m);
    if (command == "param" && argc == 4) return Param(*m, argv[3]);
    if (command == "tree" && argc == 4) {
        for (std::uint16_t root : m->roots) Tree(*m, root, 0, static_cast<Language>(std::atoi(argv[3])));
        return 0;
    }
    // Reached with a valid module but an unknown command or a wrong argument count, such as
    // "param" without a parameter name.
    std::fprintf(stderr, "bad arguments\n");
    return 2;
}
