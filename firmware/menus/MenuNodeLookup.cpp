/*
 * Searches a module's record tree depth first, in child order, and returns the first node whose
 * name matches.
 */
#include "firmware/menus/MenuNodeLookup.hpp"

#include <span>

namespace vt::menus {
namespace {

using vt::params::ModuleDesc;
using vt::params::Record;
using vt::params::RecordKind;

const Record* Search(const ModuleDesc& module, std::span<const std::uint16_t> level, std::string_view name, int depth) {
    for (const std::uint16_t index : level) {
        if (index >= module.records.size()) continue;  // a damaged table never reads outside the records
        const Record& record = module.records[index];
        if (record.kind != RecordKind::Node) continue;
        if (record.Name() == name) return &record;
        // The node's own name is compared before this test, so a node at depth 5 can still match
        // while its children are skipped. The limit also ends the recursion when damaged child
        // lists form a loop.
        if (depth >= kMaxMenuDepth || record.firstChild + record.childCount > module.children.size()) continue;
        if (const Record* found = Search(module, module.ChildrenOf(record), name, depth + 1)) return found;
    }
    return nullptr;
}

}  // namespace

const Record* FindMenuNode(const ModuleDesc& module, std::string_view name) {
    if (name.empty()) return nullptr;
    return Search(module, module.roots, name, 1);
}

}  // namespace vt::menus
