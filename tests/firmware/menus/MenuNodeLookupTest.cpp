// The lookup of a menu page by its node name: the operating menu's medium
// entries, the depth limit and the names that find nothing.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "firmware/menus/MenuNodeLookup.hpp"

namespace {

using vt::menus::FindMenuNode;
using vt::params::ModuleDesc;
using vt::params::Record;
using vt::params::RecordKind;

TEST(MenuNodeLookup, FindsTheOperatingMenuPagesOfTheMedia) {
    const ModuleDesc& module = vt::params::OperatingMenuModule();
    for (const char* name : {"AM_CF", "AM_USBSTICK", "AM_CF_UPDAT"}) {
        SCOPED_TRACE(name);
        const Record* node = FindMenuNode(module, name);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->Name(), name);
        EXPECT_EQ(node->kind, RecordKind::Node);
        EXPECT_GE(node, module.records.data());
        EXPECT_LT(node, module.records.data() + module.records.size()) << "the module's own record";
    }
    // AM_C is the beginning of AM_CF and must not match it: names are compared whole.
    for (const char* name : {"", "AM_NOPE", "AM_C", "AM_N8"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FindMenuNode(module, name), nullptr) << "unknown, a prefix or not a node: the top page";
    }
}

// A chain of seven nested nodes N1 .. N7, each the only child of the one before.
struct Chain {
    // Seven records need six child entries, because the last node has no child; the single root is
    // record 0.
    std::array<Record, 7> records{};
    std::array<std::uint16_t, 6> children{};
    std::array<std::uint16_t, 1> roots{0};
    ModuleDesc module{};

    // Zero leaves the chain whole; another value replaces the child link of N2 only.
    explicit Chain(std::uint16_t brokenFirstChild = 0) {
        for (std::uint16_t i = 0; i < records.size(); ++i) {
            std::snprintf(records[i].name, sizeof records[i].name, "N%u", i + 1u);
            records[i].kind = RecordKind::Node;
            if (i + 1u < records.size()) {
                children[i] = static_cast<std::uint16_t>(i + 1);
                // firstChild is a position in the child table, not a record index. For N1 it is 0,
                // and children[0] holds 1, the record of N2.
                records[i].firstChild = i;
                records[i].childCount = 1;
            }
        }
        if (brokenFirstChild != 0) records[1].firstChild = brokenFirstChild;
        // The descriptor only views these arrays, so a copied Chain would still look into the
        // original.
        module.records = records;
        module.roots = roots;
        module.children = children;
    }
};

TEST(MenuNodeLookup, LooksFiveLevelsDeepAndNoFurther) {
    Chain chain;
    for (int level = 1; level <= 7; ++level) {
        const std::string name = "N" + std::to_string(level);
        SCOPED_TRACE(name);
        // N6 and N7 are present and properly linked, so a null result for them comes from the
        // depth limit alone.
        const Record* node = FindMenuNode(chain.module, name);
        if (level <= vt::menus::kMaxMenuDepth)
            EXPECT_EQ(node, &chain.records[static_cast<std::size_t>(level - 1)]);
        else
            EXPECT_EQ(node, nullptr);
    }
}

TEST(MenuNodeLookup, AChildTableEntryOutsideTheModuleIsNotFollowed) {
    Chain chain(100);
    // N2 is still found, since it is reached through the intact link of N1. Only its own link
    // points to entry 100 of a table of six, so the search ends there.
    EXPECT_EQ(FindMenuNode(chain.module, "N2"), &chain.records[1]);
    EXPECT_EQ(FindMenuNode(chain.module, "N3"), nullptr);
}

}  // namespace
