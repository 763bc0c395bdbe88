/*
 * Expands the records under a menu node into page lines and works out each line's mode and title.
 * ForEachLine produces the MenuLine values; LineMode and LineTitle take such a line and pass its
 * instance on to the handlers of its record. Nothing is kept between calls, so a page reflects
 * what the handlers answer at that moment.
 */
#include "firmware/parameters/MenuLines.hpp"

namespace vt::params {

namespace {

constexpr std::uint16_t kParamTitleLength = 25;
constexpr std::uint16_t kNodeTitleLength = 56;

// The limit is tested before the unit is read, so a text that fills the whole limit needs no
// terminator.
std::u16string_view Terminated(const char16_t* text, std::size_t limit) {
    std::size_t n = 0;
    while (n < limit && text[n] != u'\0') ++n;
    return {text, n};
}

}  // namespace

std::uint16_t LineAlwaysHidden(std::uint16_t) { return kLineHidden; }
std::uint16_t LineAlwaysEditable(std::uint16_t) { return kLineEditable; }
std::uint16_t LineAlwaysShown(std::uint16_t) { return kLineShown; }
std::uint16_t NodeAlwaysHidden(std::uint16_t, std::uint16_t) { return kLineHidden; }
std::uint16_t NodeAlwaysEditable(std::uint16_t, std::uint16_t) { return kLineEditable; }
std::uint16_t AcceptAnyInput(std::uint16_t, const void*) { return 1; }

void ForEachLine(const ModuleDesc& module, const Record* node, std::uint16_t parentInstance,
                 const std::function<void(const MenuLine&)>& visit) {
    const std::span<const std::uint16_t> children = node != nullptr ? module.ChildrenOf(*node) : module.roots;
    for (std::uint16_t index : children) {
        // A child index past the record table is skipped, and the remaining children still get
        // their lines.
        if (index >= module.records.size()) continue;
        const Record& child = module.records[index];
        if (child.kind == RecordKind::Node) {
            // An instance count of 0 is taken as 1. With parent instance 2 and a count of 4, the
            // node gives the instances 8 to 11 with the sub-indices 0 to 3, so lines under
            // different parents do not share an instance.
            const std::uint32_t count = child.nodeInstances == 0 ? 1 : child.nodeInstances;
            for (std::uint32_t k = 0; k < count; ++k)
                visit({&child, static_cast<std::uint16_t>(parentInstance * count + k), static_cast<std::uint16_t>(k)});
        } else {
            visit({&child, parentInstance, 0});
        }
    }
}

std::uint16_t LineMode(const ModuleDesc& module, const MenuLine& line, std::uint8_t accessLevel,
                       const AccessGrants& grants) {
    const Record& r = *line.record;
    // The access checks come before the handler, so an isVisible that answers editable cannot
    // bring back a line the user has no access to.
    if (r.requiredLevel > accessLevel) return kLineHidden;
    if (r.accessMode == 3 && !grants.service) return kLineHidden;
    // Mode 4 is met by either of the two grants, mode 3 above by the service grant alone.
    if (r.accessMode == 4 && !grants.fourth && !grants.service) return kLineHidden;
    if (r.kind == RecordKind::Node) {
        const NodeHandlers* h = NodeHandlersOf(module, r);
        return h != nullptr && h->isVisible != nullptr ? h->isVisible(line.instance, line.subIndex) : kLineEditable;
    }
    const ParamHandlers* h = ParamHandlersOf(module, r);
    return h != nullptr && h->isVisible != nullptr ? h->isVisible(line.instance) : kLineEditable;
}

std::u16string_view LineTitle(const ModuleDesc& module, const MenuLine& line, Language language, char16_t* buffer) {
    const Record& r = *line.record;
    // Emptied first, so a handler that returns the buffer without writing to it counts as having
    // no title and the record's own title is used.
    buffer[0] = u'\0';
    const char16_t* computed = nullptr;
    if (r.kind == RecordKind::Node) {
        const NodeHandlers* h = NodeHandlersOf(module, r);
        if (h != nullptr && h->getTitle != nullptr)
            computed = h->getTitle(line.instance, line.subIndex, kNodeTitleLength, buffer);
        if (computed != nullptr && computed[0] != u'\0') return Terminated(computed, kNodeTitleLength);
    } else {
        const ParamHandlers* h = ParamHandlersOf(module, r);
        if (h != nullptr && h->computeValue != nullptr)
            computed = h->computeValue(line.instance, kParamTitleLength, buffer);
        if (computed != nullptr && computed[0] != u'\0') return Terminated(computed, kParamTitleLength);
    }
    return Title(r, language);
}

}  // namespace vt::params
