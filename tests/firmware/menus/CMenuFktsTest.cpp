/*
 * Checks the value library that finds parameters by name and reads and writes their instances in a
 * value record. A test usually looks up a table record, writes an instance through a typed setter,
 * and reads back the value and its changed byte. Tests of that byte clear it or start from fresh
 * defaults, because a write can set it but not clear it. One fixture uses the real setup with its
 * defaults; the other builds a small module for node nesting, yes/no values and decimals sources.
 * In both, the library works on a record the fixture owns, so the record must outlive it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "firmware/parameters/ValueRecord.hpp"
#include "support/TestParamModule.hpp"

namespace {

using namespace vt::params;

// The setup module with its default values, as the menus see it.
struct SetupLibrary : ::testing::Test {
    // Kept on the heap because of its size. The second number equals the count of parameter
    // instances in the setup, one changed byte for each. The members below refer to the ones above
    // them, so their order matters.
    std::unique_ptr<ModuleStorage<56576, 6551>> storage = std::make_unique<ModuleStorage<56576, 6551>>();
    ValueRecord record{SetupModule(), *storage};
    ModuleFormat format;
    CMenuFkts fkts{&format, &record, 0};

    SetupLibrary() { record.LoadDefaults(); }
    const Record* Param(const char* name) {
        const Record* r = fkts.FindParameter(name);
        EXPECT_NE(r, nullptr) << name;
        return r;
    }
    // The first parameter of a type, for the cases that do not care which.
    const Record* FirstOfType(std::uint8_t type) {
        for (const Record& r : SetupModule().records)
            if (r.IsParameter() && r.type == type) return &r;
        ADD_FAILURE() << "no parameter of type " << int{type};
        return nullptr;
    }
};

// Only as many characters as the table name has are compared: "ABWFRM01XYZ" finds ABWFRM01, but
// "ABWFRM0" is one character short. Upper and lower case differ.
TEST_F(SetupLibrary, LookupComparesTheModulesLeadingCharacters) {
    struct Case {
        const char* given;
        const char* found;  // null: not found
    };
    const Case cases[] = {
        {"ABWFRM01", "ABWFRM01"}, {"ABWFRM01XYZ", "ABWFRM01"}, {"ABWFRM0", nullptr},
        {"abwfrm01", nullptr},    {"ZZZZZZZZ", nullptr},       {"", nullptr},
        {"DIRECTAC", "DIRECTAC"}, {"LANGUAGE", "LANGUAGE"},
    };
    for (const Case& c : cases) {
        const Record* r = fkts.FindParameter(c.given);
        if (c.found == nullptr) {
            EXPECT_EQ(r, nullptr) << c.given;
        } else {
            ASSERT_NE(r, nullptr) << c.given;
            EXPECT_EQ(r->Name(), c.found) << c.given;
        }
    }
    // Every indexed name finds its own record.
    for (std::uint16_t index : SetupModule().byName) {
        const Record& r = SetupModule().records[index];
        EXPECT_EQ(fkts.FindParameter(r.Name()), &r) << r.Name();
    }
    // Without a value record there is no module to search, so each lookup gives null.
    CMenuFkts unbound(&format, nullptr, 0);
    EXPECT_EQ(unbound.FindParameter("ABWFRM01"), nullptr);
    EXPECT_EQ(unbound.FindParameter(""), nullptr);
}

TEST_F(SetupLibrary, InstanceCountsAreTheProductOfTheNodesAbove) {
    EXPECT_EQ(fkts.GetInstanceCount(Param("DIRECTAC")), 1);  // directly under the root
    for (const Record& r : SetupModule().records) {
        if (r.IsParameter()) {
            // The count worked out from the nodes must agree with the count stored in the table
            // for the same parameter.
            EXPECT_EQ(fkts.GetInstanceCount(&r), static_cast<std::int16_t>(r.instances)) << r.Name();
        }
    }
}

TEST_F(SetupLibrary, ChangedByteIsSetByADifferenceAndNeverCleared) {
    const Record* r = Param("ABWFRM01");
    std::uint16_t stored = 0;
    fkts.GetListValue(r, 0, &stored);
    // Starts at 9 so that a getter that writes nothing is noticed.
    std::uint8_t changed = 9;
    const auto changedNow = [&] {
        fkts.GetChangedFlag(r, 0, &changed);
        return changed;
    };
    fkts.SetListValue(r, 0, stored);
    EXPECT_EQ(changedNow(), 0);
    fkts.SetListValue(r, 0, static_cast<std::uint16_t>(stored + 1));
    EXPECT_EQ(changedNow(), 1);
    std::uint16_t now = 0;
    fkts.GetListValue(r, 0, &now);
    EXPECT_EQ(now, stored + 1);
    // Going back to the original value is again a difference to what is stored, so the byte stays
    // 1. It tells that something was written, not that the value now differs from the start.
    fkts.SetListValue(r, 0, stored);
    EXPECT_EQ(changedNow(), 1);
    fkts.GetListValue(r, 0, &now);
    EXPECT_EQ(now, stored);
}

// A short text is compared before its trailing blanks are cut. "ABC " therefore marks a change
// over "ABC", although both read back as the same three characters.
TEST_F(SetupLibrary, TextsAreTrimmedAndComparedAsGiven) {
    const Record* r = FirstOfType(kText);
    ASSERT_NE(r, nullptr);
    ASSERT_GE(r->TextLength(), 3u);
    const std::uint16_t n = static_cast<std::uint16_t>(r->TextLength());
    fkts.SetText(r, 0, u"ABC", n);
    // The first write may differ from the default and set the byte, so it is cleared before the
    // comparison that counts.
    record.ClearChanged();
    std::uint8_t changed = 0;
    fkts.SetText(r, 0, u"ABC", n);
    fkts.GetChangedFlag(r, 0, &changed);
    EXPECT_EQ(changed, 0);
    fkts.SetText(r, 0, u"ABC ", n);
    fkts.GetChangedFlag(r, 0, &changed);
    EXPECT_EQ(changed, 1);
    char16_t text[40];
    EXPECT_EQ(fkts.FormatText(r, 0, text), 3);
    EXPECT_EQ(std::u16string(text), u"ABC");
    // A longer text than the slot is cut to it, whatever maximum is passed.
    fkts.SetText(r, 0, u"0123456789012345678901234567890123456789", 60);
    EXPECT_EQ(fkts.FormatText(r, 0, text), n);
    // A buffer smaller than the text gets what fits and its terminator.
    char16_t small[2];
    EXPECT_EQ(fkts.FormatText(r, 0, small), 1);
    EXPECT_EQ(small[1], 0);
}

TEST_F(SetupLibrary, LongTextsKeepTheLowBytesWithoutTrailingBlanks) {
    const Record* r = FirstOfType(kFormula);
    ASSERT_NE(r, nullptr);
    // Each character is stored as one byte. The trailing tab and blank are dropped, which leaves
    // seven characters.
    fkts.SetLongText(r, 0, u"K1+K2 \u0141\t ", 200);
    char text[201];
    EXPECT_EQ(fkts.GetLongText(r, 0, text), 7);
    EXPECT_EQ(std::string(text), "K1+K2 A");  // U+0141 keeps its low byte 0x41
    record.ClearChanged();
    // Unlike the short texts, long texts are compared after trimming, so the three extra blanks do
    // not count as a change.
    fkts.SetLongTextAnsi(r, 0, "K1+K2 A   ", 200);
    std::uint8_t changed = 1;
    fkts.GetChangedFlag(r, 0, &changed);
    EXPECT_EQ(changed, 0);
    char16_t wide[201];
    EXPECT_EQ(fkts.GetLongTextW(r, 0, wide), 7);
    EXPECT_EQ(std::u16string(wide), u"K1+K2 A");
}

TEST_F(SetupLibrary, RealsMarkOnlyRealDifferences) {
    const Record* r = FirstOfType(kNumber);
    ASSERT_NE(r, nullptr);
    fkts.SetValueF32Dec(r, 0, 1.5f, 1);
    record.ClearChanged();
    std::uint8_t changed = 0;
    struct Step {
        float value;
        std::int8_t decimals;
        std::uint8_t changed;
    };
    // The same number with the same decimals is no change, and NaN is not marked either. A
    // different number of decimals alone is a change, as it is stored with the value.
    const Step steps[] = {{1.5f, 1, 0}, {NAN, 1, 0}, {1.5f, 2, 1}};
    for (const Step& s : steps) {
        // Puts 1.5 with one decimal back before each step, so every step is compared with the same
        // stored value.
        fkts.SetValueF32Dec(r, 0, 1.5f, 1);
        record.ClearChanged();
        fkts.SetValueF32Dec(r, 0, s.value, s.decimals);
        fkts.GetChangedFlag(r, 0, &changed);
        EXPECT_EQ(changed, s.changed) << s.value << " " << int{s.decimals};
    }
    // The last step leaves 1.5 with two decimals, so both parts of the value were stored.
    TValueF32Dec stored{};
    fkts.GetValueF32Dec(r, 0, &stored);
    EXPECT_EQ(stored.value, 1.5f);
    EXPECT_EQ(stored.decimals, 2);
}

// The language is read from the format block at each call, so a change works at once. An unknown
// text number or language gives an empty text.
TEST_F(SetupLibrary, GuiTextsFollowTheLanguage) {
    format.language = kEnglish;
    EXPECT_EQ(fkts.GetGuiText(14), u"Yes");
    EXPECT_EQ(fkts.GetGuiText(500), u"");
    format.language = kGerman;
    EXPECT_EQ(fkts.GetGuiText(14), u"Ja");
    format.language = 5;
    EXPECT_EQ(fkts.GetGuiText(14), u"");
}

// The first instance past the end, one far beyond it, and a null record are all refused. The whole
// value record is compared, so a write that landed in some other parameter would show too.
TEST_F(SetupLibrary, InstancesBeyondTheCountReadZerosAndStoreNothing) {
    const Record* r = Param("ABWFRM01");
    const std::uint16_t count = static_cast<std::uint16_t>(fkts.GetInstanceCount(r));
    std::vector<std::byte> before(record.Bytes().begin(), record.Bytes().end());
    fkts.SetListValue(r, count, 77);
    fkts.SetText(FirstOfType(kText), 60000, u"X", 30);
    fkts.SetLongTextAnsi(FirstOfType(kFormula), 60000, "X", 200);
    fkts.SetValueF64(nullptr, 0, 1.0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), record.Bytes().begin()));
    // The outputs start with other values, so the zeros must come from the getters: a refused read
    // still writes its result.
    std::uint16_t value = 5;
    fkts.GetListValue(r, count, &value);
    EXPECT_EQ(value, 0);
    std::uint8_t changed = 5;
    fkts.GetChangedFlag(r, count, &changed);
    EXPECT_EQ(changed, 0);
    char16_t text[4] = {u'x', u'x', 0, 0};
    EXPECT_EQ(fkts.FormatText(FirstOfType(kText), 60000, text), 0);
    EXPECT_EQ(text[0], 0);
}

// A module of our own for the node nesting, yes/no values and decimals
// sources the setup does not have.
struct SmallModule : ::testing::Test {
    TestParamModule tables;
    std::unique_ptr<CMenuFkts> fkts;

    SmallModule() {
        const std::int16_t outer = tables.AddNode("OUTER", 10);
        const std::int16_t inner = tables.AddNode("INNER", 4, outer);
        const std::int16_t dec64 = tables.AddParam("DEC64", kI64, 8);
        const std::int16_t decU8 = tables.AddParam("DECU8", kU8, 1);
        tables.AddParam("DEEP", kU16, 2, inner);
        const std::int16_t fixed = tables.AddParam("FIXED", kF32, 4);
        const std::int16_t val64 = tables.AddParam("VAL64", kF64, 8);
        const std::int16_t valU8 = tables.AddParam("VALU8", kF64, 8);
        tables.AddParam("YESNO", kYesNo, 1);
        // Source 2 takes the decimals from the parameter named in decimalsParam, source 1 from the
        // record's own decimals field. These edits come before Finish, which completes the tables
        // and gives the value record.
        tables.At(val64).decimalsSource = 2;
        tables.At(val64).decimalsParam = dec64;
        tables.At(valU8).decimalsSource = 2;
        tables.At(valU8).decimalsParam = decU8;
        tables.At(fixed).decimalsSource = 1;
        tables.At(fixed).decimals = 0x03;
        fkts = std::make_unique<CMenuFkts>(nullptr, &tables.Finish(), 0);
    }
};

// Ten outer times four inner nodes give 40 instances, numbered 0 to 39.
TEST_F(SmallModule, NestedNodesMultiplyTheirCounts) {
    EXPECT_EQ(fkts->GetInstanceCount(fkts->FindParameter("DEEP")), 40);
    EXPECT_EQ(fkts->GetInstanceCount(fkts->FindParameter("DEC64")), 1);
    // The last instance is reachable, the next is not.
    fkts->SetValueU16(fkts->FindParameter("DEEP"), 39, 0x1234);
    fkts->SetValueU16(fkts->FindParameter("DEEP"), 40, 0x5678);
    std::uint16_t value = 0;
    fkts->GetValueU16(fkts->FindParameter("DEEP"), 39, &value);
    EXPECT_EQ(value, 0x1234);
    // FIXED was added right after DEEP and must still read 0 after the refused write to instance
    // 40.
    float next = 1;
    fkts->GetValueF32(fkts->FindParameter("FIXED"), 0, &next);
    EXPECT_EQ(next, 0.0f);
}

// Any value other than 0 is a yes; the test does not require that 2 is turned into 1.
TEST_F(SmallModule, YesNoHoldingTwoReadsAsYes) {
    const Record* r = fkts->FindParameter("YESNO");
    fkts->SetValueU8Changed(r, 0, 2);
    std::uint8_t value = 0;
    fkts->GetValueU8(r, 0, &value);
    EXPECT_NE(value, 0);
}

// The decimals byte is read as signed: 0xFE gives -2. Values up to 10 pass, 12 gives -1. A 64-bit
// parameter is not accepted as a source, so VAL64 gives -1 although DEC64 holds 2. A parameter
// without a source also gives -1.
TEST_F(SmallModule, DecimalsBySource) {
    struct Case {
        const char* value;
        std::uint8_t decimalsU8;
        std::int64_t decimals64;
        std::int8_t expected;
    };
    const Case cases[] = {
        {"VALU8", 3, 0, 3},     {"VALU8", 10, 0, 10}, {"VALU8", 12, 0, -1},
        {"VALU8", 0xFE, 0, -2}, {"VAL64", 0, 2, -1},  {"FIXED", 0, 0, 3},
    };
    for (const Case& c : cases) {
        fkts->SetValueU8(fkts->FindParameter("DECU8"), 0, c.decimalsU8);
        fkts->SetValueI64(fkts->FindParameter("DEC64"), 0, c.decimals64);
        EXPECT_EQ(fkts->GetDecimals(fkts->FindParameter(c.value), 0), c.expected)
            << c.value << " " << int{c.decimalsU8};
    }
    EXPECT_EQ(fkts->GetDecimals(fkts->FindParameter("DEEP"), 0), -1);
    EXPECT_EQ(fkts->GetGuiText(14), u"");  // no format block
}

}  // namespace
