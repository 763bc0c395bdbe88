// Display text, interface text and the text parser of the value library.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ValueTextFuzz.hpp"
#include "ValueTextModule.hpp"
#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/parameters/ValueRecord.hpp"

namespace {

using namespace vt::params;
using vt::menus::test::ValueTextModule;

// Characters outside ASCII become '?', so an unexpected one makes a comparison fail instead of
// being cut to a byte that happens to match.
std::string Narrow(std::u16string_view s) {
    std::string out;
    for (const char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Texts of one instance through a library.
struct Texts {
    std::u16string display;
    std::u16string editor;
    std::u16string interface;
    std::u16string fixed;
    std::uint16_t returned = 0;
    bool interfaceDone = false;
};

// Reads one instance in all four forms. The third argument of FormatValue asks for the zero-padded
// editor form; the last one of FormatValueForInterface asks for the fixed form. One buffer serves
// all calls, so each text is copied before the next call overwrites it.
Texts TextsOf(const CMenuFkts& fkts, const Record* r, std::uint16_t instance) {
    Texts t;
    char16_t buffer[CMenuFkts::kInterfaceTextCapacity];
    t.returned = fkts.FormatValue(r, instance, 0, std::span<char16_t>(buffer, 31));
    t.display = buffer;
    fkts.FormatValue(r, instance, 1, std::span<char16_t>(buffer, 34));
    t.editor = buffer;
    t.interfaceDone = fkts.FormatValueForInterface(r, instance, buffer, false);
    t.interface = buffer;
    fkts.FormatValueForInterface(r, instance, buffer, true);
    t.fixed = buffer;
    return t;
}

// Whole value record and changed bytes, to see what a parse touched.
struct Snapshot {
    std::vector<std::byte> values;
    std::vector<std::uint8_t> changed;
    bool operator==(const Snapshot&) const = default;
};

// Every parameter of this module has two instances, so tests can write to one and watch the other.
struct TypesModule : ::testing::Test {
    ValueTextModule m;
    CMenuFkts& fkts = *m.fkts;

    const Record* P(const char* name) {
        const Record* r = m.Param(name);
        EXPECT_NE(r, nullptr) << name;
        return r;
    }
    Snapshot Take() const {
        return {std::vector<std::byte>(std::begin(m.storage.values), std::end(m.storage.values)),
                std::vector<std::uint8_t>(std::begin(m.storage.changed), std::end(m.storage.changed))};
    }
    // Only the slot of (r, instance) and its changed byte may differ.
    void ExpectOnlySlotChanged(const Snapshot& before, const Record* r, std::uint16_t instance) {
        const Snapshot after = Take();
        const std::size_t slot = r->offset + std::size_t{instance} * r->width;
        for (std::size_t k = 0; k < after.values.size(); ++k)
            if (k < slot || k >= slot + r->width) {
                ASSERT_EQ(after.values[k], before.values[k]) << "byte " << k;
            }
        for (std::size_t k = 0; k < after.changed.size(); ++k)
            if (k != r->changedOffset + instance) {
                ASSERT_EQ(after.changed[k], before.changed[k]) << "changed " << k;
            }
    }
};

// The four texts of one value can differ. 125 with one decimal shows as 12,5 but goes out as the
// plain integer 125. Yes/no shows a word but sends 0 or 1. The fixed form adds the decimals to a
// real that stores them ("12,50;2") and the seconds to a time without them. The editor form fills
// up to the mask: -7 becomes -007.
TEST_F(TypesModule, DisplayAndInterfaceTextsOfEveryForm) {
    fkts.SetValueI16(P("T01"), 0, 125);
    fkts.SetValueI16(P("I16DEC12"), 0, 125);
    fkts.SetValueI32(P("I32V999"), 0, -7);
    fkts.SetValueF64(P("F64V7"), 0, 5);
    fkts.SetValueF64(P("T15"), 0, 1234.5);
    fkts.SetValueF32Dec(P("T12"), 0, 12.5f, 2);
    fkts.SetValueTime(P("T17"), 0, {15, 30});
    fkts.SetValueIP(P("T19"), 0, {192, 168, 1, 10});
    fkts.SetValueU8Changed(P("T20"), 0, 7);
    fkts.SetValueDirectAccess(P("T22"), 0, 42, 1);
    fkts.SetListValue(P("LIST"), 0, 4);
    fkts.SetValueDate(P("T16"), 0, {0, 0, 0});
    fkts.SetValueTimeSec(P("T23"), 0, {7, 5, 9});
    fkts.SetValueI64(P("T03"), 0, -5);
    fkts.SetValueU64(P("T07"), 0, 18446744073709551615ull);

    struct Case {
        const char* name;
        const char* display;
        const char* editor;
        const char* interface;
        const char* fixed;
    };
    const Case cases[] = {
        {"T01", "12,5", "12,5", "125", "125"},
        {"I16DEC12", "125", "125", "125", "125"},  // decimals outside 0-10 count as 0
        {"I32V999", "-7", "-007", "-7", "-7"},
        {"F64V7", "5,00", "+0005,00", "5,00", "5,00"},
        {"T15", "+1,23e+03", "+1,23e+03", "+1,23e+03", "+1,23e+03"},
        {"T12", "12,50", "12,50", "12,50", "12,50;2"},
        {"T17", "15:30", "15:30", "15:30", "15:30:00"},
        {"T19", "192.168.001.010", "192.168.001.010", "192.168.001.010", "192.168.001.010"},
        {"T20", "Yes", "Yes", "1", "1"},
        {"T22", "00042 / 001", "00042 / 001", "00042 / 001", "00042 / 001"},
        {"LIST", "Three", "Three", "0", "0"},  // not in the list: the first entry, read as 0
        {"T16", "", "", "", ""},               // the empty date
        {"T23", "07:05:09", "07:05:09", "07:05:09", "07:05:09"},
        {"T03", "-5", "-5", "-5", "-5"},
        {"T07", "18446744073709551615", "18446744073709551615", "18446744073709551615", "18446744073709551615"},
        {"T00", "0", "0", "0", "0"},
        {"T14", "+0,00e+00", "+0,00e+00", "+0,00e+00", "+0,00e+00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Texts t = TextsOf(fkts, P(c.name), 0);
        EXPECT_EQ(Narrow(t.display), c.display);
        EXPECT_EQ(Narrow(t.editor), c.editor);
        EXPECT_EQ(Narrow(t.interface), c.interface);
        EXPECT_EQ(Narrow(t.fixed), c.fixed);
        EXPECT_TRUE(t.interfaceDone);
    }
    // Lists and yes/no answer with the value, the others with the length.
    EXPECT_EQ(TextsOf(fkts, P("T20"), 0).returned, 7);
    EXPECT_EQ(TextsOf(fkts, P("LIST"), 0).returned, 0);
    // 9 is in the list, unlike the 4 stored before, so it is answered as it stands and shows its
    // own text.
    fkts.SetListValue(P("LIST"), 0, 9);
    EXPECT_EQ(TextsOf(fkts, P("LIST"), 0).returned, 9);
    EXPECT_EQ(Narrow(TextsOf(fkts, P("LIST"), 0).display), "Nine");
    EXPECT_EQ(TextsOf(fkts, P("T19"), 0).returned, 15);
    m.format.language = kGerman;
    EXPECT_EQ(TextsOf(fkts, P("T20"), 0).display, u"Ja");
    EXPECT_EQ(TextsOf(fkts, P("LIST"), 0).display, u"Neun");
}

// A 'v' in the mask reserves a place for the sign and each 9 a digit. The 64-bit value writes a
// plus there, while the 32-bit value fills the place with a zero: 5 under "v99" is 005 and -5 is
// -05.
TEST_F(TypesModule, ZeroPaddedIntegersFollowTheMask) {
    // The masks are changed on copies of the table records. The copies keep their offsets, so the
    // values still go to the slots of T03 and T02.
    Record wide = *P("T03");
    std::strcpy(wide.mask, "v9999");
    Record unsignedWide = *P("T03");
    std::strcpy(unsignedWide.mask, "9999");
    Record narrow = *P("T02");
    std::strcpy(narrow.mask, "v99");
    const std::pair<std::int64_t, const char*> cases[] = {{5, "+0005"}, {-5, "-0005"}};
    for (auto [value, expected] : cases) {
        fkts.SetValueI64(&wide, 0, value);
        EXPECT_EQ(Narrow(TextsOf(fkts, &wide, 0).editor), expected);
    }
    fkts.SetValueI64(&unsignedWide, 0, 42);
    EXPECT_EQ(Narrow(TextsOf(fkts, &unsignedWide, 0).editor), "0042");
    fkts.SetValueI32(&narrow, 0, 5);
    EXPECT_EQ(Narrow(TextsOf(fkts, &narrow, 0).editor), "005");
    fkts.SetValueI32(&narrow, 0, -5);
    EXPECT_EQ(Narrow(TextsOf(fkts, &narrow, 0).editor), "-05");
}

// The answer '0' means stored. '3' means the parameter cannot take a value, '8' a malformed or
// out-of-range text, '9' a wrong date, 'A' a wrong time and 'B' a number that is not in the list.
// Any answer but '0' must leave the record untouched.
TEST_F(TypesModule, ParsingStoresWellFormedTextsAndRefusesTheRest) {
    struct Case {
        const char* name;
        std::u16string text;
        char status;
        const char* stored;  // fixed-form interface text afterwards; null: record unchanged
    };
    // Integers lose their decimal sign and are not scaled, so "12,5" and "125" both store 125. A
    // real with stored decimals takes them after the ';': they are held to 0 to 10 and are 0 when
    // missing, so 12,5 reads back as "13;0". 65539 must not match a list entry even though its low
    // 16 bits are 3.
    const Case cases[] = {
        {"T01", u"12,5", '0', "125"},
        {"T01", u"125", '0', "125"},
        {"T19", u"1.2.3.4", '0', "001.002.003.004"},
        {"T19", u"1.2.3", '8', nullptr},
        {"T19", u"1.2.3.4.5", '8', nullptr},
        {"T19", u"1..3.4", '8', nullptr},
        {"T19", u"1.2.3.", '8', nullptr},
        {"T19", u"256.1.1.1", '8', nullptr},
        {"T19", u"+1.2.3.4", '8', nullptr},
        {"T22", u"00042 / 001", '0', "00042 / 001"},
        {"T22", u"42 / 1", '8', nullptr},
        {"T22", u"0004x / 001", '8', nullptr},
        {"T16", u"31.13.2020", '9', nullptr},
        {"T16", u"abc", '9', nullptr},
        {"T16", u"15.06.2024", '0', "15.06.2024"},
        {"T16", u"", '0', ""},
        {"T17", u"24:00:00", 'A', nullptr},
        {"T18", u"24:00:00", 'A', nullptr},
        {"T17", u"08:15:59", '0', "08:15:00"},
        {"T23", u"08:15:59", '0', "08:15:59"},
        {"T12", u"12,50;2", '0', "12,50;2"},
        {"T12", u"12,5", '0', "13;0"},
        {"T12", u"3;20", '0', "3,0000000000;10"},
        {"T12", u"3;-5", '0', "3;0"},
        {"T12", u";2", '0', "0,00;2"},
        {"T12", u"3;x", '8', nullptr},
        {"T13", u"+1,23e+03;1", '0', "1230,0;1"},
        {"T15", u"+1,23e+03", '0', "+1,23e+03"},
        {"T11", u"   -2,5", '0', "-2,50"},
        {"T20", u"0", '0', "0"},
        {"T20", u"7", '0', "1"},
        {"T20", u"yes", '8', nullptr},
        {"T00", u"abc", '8', nullptr},
        {"T00", u"12x", '8', nullptr},
        {"T00", u"", '8', nullptr},
        {"T00", u"-128", '0', "-128"},
        {"T00", u"128", '8', nullptr},
        {"T04", u"300", '8', nullptr},
        {"T04", u"-1", '8', nullptr},
        {"T04", u"255  ", '0', "255"},
        {"T06", u"4294967296", '8', nullptr},
        {"T07", u"18446744073709551616", '8', nullptr},
        {"T03", u"-9223372036854775808", '0', "-9223372036854775808"},
        {"T10", u"nan", '8', nullptr},
        {"T10", u"inf", '8', nullptr},
        {"T10", u"1e400", '8', nullptr},
        {"T10", u"1e39", '8', nullptr},  // beyond the single range
        {"T11", u"1e39", '0', "1000000000000000000000000000000000000000,00"},
        {"T10", u"0x10", '8', nullptr},
        {"T10", u"1,5 x", '8', nullptr},
        {"LIST", u"5", '0', "5"},
        {"LIST", u"4", 'B', nullptr},
        {"LIST", u"65539", 'B', nullptr},  // not its low 16 bits
        {"LIST", u"5,0", '8', nullptr},
        {"T09", u"Abc  ", '0', "Abc"},
        {"T21", u"A+B", '0', "A+B"},
        {"T99", u"1", '3', nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " \"" + Narrow(c.text) + "\"");
        const Record* r = P(c.name);
        const Snapshot before = Take();
        // Writes to the second instance, so damage to the first one and to the parameters around
        // it is found by the snapshot.
        EXPECT_EQ(fkts.SetValueFromText(r, 1, c.text, true), c.status);
        if (c.stored == nullptr) {
            // The snapshot also covers the changed bytes, so a refused text may not mark a change
            // either.
            EXPECT_TRUE(Take() == before);
        } else {
            ExpectOnlySlotChanged(before, r, 1);
            EXPECT_EQ(Narrow(TextsOf(fkts, r, 1).fixed), c.stored);
        }
    }
}

// Storing the value that is already there answers '0' but does not mark it. Success alone
// therefore does not tell that something changed.
TEST_F(TypesModule, ChangedByteFollowsTheStoredValue) {
    const Record* r = P("T05");
    EXPECT_EQ(fkts.SetValueFromText(r, 0, u"0", true), '0');  // same value: not marked
    std::uint8_t changed = 9;
    fkts.GetChangedFlag(r, 0, &changed);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(fkts.SetValueFromText(r, 0, u"17", true), '0');
    char16_t text[31];
    // Returns the length of "17" and reads the changed byte in the same call.
    EXPECT_EQ(fkts.FormatValueAndChanged(r, 0, 0, text, &changed), 2);
    EXPECT_EQ(changed, 1);
}

TEST_F(TypesModule, ModulePatternsAndDecimalSignApplyWithoutTheFixedForm) {
    // The literal is copied with its terminator, so nothing of the former pattern remains behind
    // it.
    std::memcpy(m.format.datePattern, u"YYYY-MM-DD", sizeof(u"YYYY-MM-DD"));
    m.format.decimalSeparator = '.';
    const Record* date = P("T16");
    EXPECT_EQ(fkts.SetValueFromText(date, 0, u"2024-06-15", false), '0');
    // The display follows the module's pattern, while the fixed form keeps day, month and year
    // with dots. Callers that need a stable text have to ask for the fixed form.
    EXPECT_EQ(Narrow(TextsOf(fkts, date, 0).display), "2024-06-15");
    EXPECT_EQ(Narrow(TextsOf(fkts, date, 0).fixed), "15.06.2024");
    // Without the fixed form only the module's pattern is accepted, so a date in the fixed pattern
    // is refused.
    EXPECT_EQ(fkts.SetValueFromText(date, 0, u"15.06.2024", false), '9');
    const Record* real = P("T11");
    EXPECT_EQ(fkts.SetValueFromText(real, 0, u"2.25", false), '0');
    EXPECT_EQ(Narrow(TextsOf(fkts, real, 0).interface), "2.25");
    // With '.' as the sign, an integer's '.' is the one taken out.
    EXPECT_EQ(fkts.SetValueFromText(P("T01"), 0, u"12.5", false), '0');
    EXPECT_EQ(Narrow(TextsOf(fkts, P("T01"), 0).display), "12.5");
}

// Instance 2 is the first one past the two that exist. Every parameter type must refuse it with
// '3', leave the record as it was, and return an empty text in place of the old buffer content.
TEST_F(TypesModule, InstancesBeyondTheCountAreReported) {
    for (const Record& r : m.Records()) {
        if (!r.IsParameter()) continue;
        SCOPED_TRACE(r.name);
        const Snapshot before = Take();
        EXPECT_EQ(fkts.SetValueFromText(&r, 2, u"1", true), '3');
        EXPECT_TRUE(Take() == before);
        char16_t text[CMenuFkts::kInterfaceTextCapacity] = {u'x'};
        EXPECT_FALSE(fkts.FormatValueForInterface(&r, 2, text, true));
        EXPECT_EQ(text[0], 0);
        text[0] = u'x';
        EXPECT_EQ(fkts.FormatValue(&r, 2, 0, std::span<char16_t>(text, 31)), 0);
        EXPECT_EQ(text[0], 0);
    }
    // A node holds no value: nothing is reported as stored.
    const Record& node = m.Records()[0];
    ASSERT_EQ(node.kind, RecordKind::Node);
    char16_t text[CMenuFkts::kInterfaceTextCapacity];
    EXPECT_EQ(fkts.SetValueFromText(&node, 0, u"1", true), '3');
    EXPECT_FALSE(fkts.FormatValueForInterface(&node, 0, text, true));
}

// The values lie at and beyond the limits of single and double. Each is shown in both display
// buffer sizes and in the interface form, and must neither overrun the buffer nor lose characters
// without notice.
TEST_F(TypesModule, RealsStayWithinTheirDestination) {
    const double specials[] = {1e300,
                               -1e300,
                               static_cast<double>(FLT_MAX),
                               -static_cast<double>(FLT_MAX),
                               std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()};
    const char* reals[] = {"T10", "T11", "T12", "T13", "T14", "T15", "F64V7"};
    for (const char* name : reals) {
        const Record* r = P(name);
        for (const double value : specials) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(value));
            switch (r->type) {
                case kF32:
                case kF32Exp:
                    fkts.SetValueF32(r, 0, static_cast<float>(value));
                    break;
                case kNumber:
                    fkts.SetValueF32Dec(r, 0, static_cast<float>(value), 2);
                    break;
                case kNumber64:
                    fkts.SetValueF64Dec(r, 0, value, 2);
                    break;
                default:
                    fkts.SetValueF64(r, 0, value);
                    break;
            }
            for (const std::size_t capacity : {std::size_t{31}, std::size_t{34}}) {
                for (const std::uint8_t pad : {0, 1}) {
                    // Exactly sized on the heap, so a write past it is caught.
                    const auto buffer = std::make_unique<char16_t[]>(capacity);
                    fkts.FormatValue(r, 0, pad, std::span<char16_t>(buffer.get(), capacity));
                    const std::u16string shown(buffer.get());
                    EXPECT_LT(shown.size(), capacity);
                    const bool single = r->type == kF32 || r->type == kF32Exp || r->type == kNumber;
                    // The value as the parameter can hold it. In a single, 1e300 does not stay
                    // finite, so the check for an exponent is skipped there; FLT_MAX stays finite
                    // and must be shown with one.
                    const double kept = single ? static_cast<double>(static_cast<float>(value)) : value;
                    if (std::isfinite(kept) && std::fabs(kept) > 1e30) {
                        EXPECT_NE(shown.find(u'e'), std::u16string::npos) << Narrow(shown);
                    }
                }
            }
            // The same value is written into a buffer of the normal size and into a much larger
            // one. Equal texts show that the normal size cuts nothing off.
            const auto whole = std::make_unique<char16_t[]>(CMenuFkts::kInterfaceTextCapacity);
            const auto larger = std::make_unique<char16_t[]>(1000);
            fkts.FormatValueForInterface(r, 0, std::span<char16_t>(whole.get(), CMenuFkts::kInterfaceTextCapacity),
                                         true);
            fkts.FormatValueForInterface(r, 0, std::span<char16_t>(larger.get(), 1000), true);
            EXPECT_EQ(std::u16string(whole.get()), std::u16string(larger.get()));
        }
    }
    // Ten decimals at the top of the range still fit the interface buffer.
    Record tenDecimals = *P("T11");
    tenDecimals.decimals = 10;
    fkts.SetValueF64(&tenDecimals, 0, -std::numeric_limits<double>::max());
    char16_t text[CMenuFkts::kInterfaceTextCapacity];
    fkts.FormatValueForInterface(&tenDecimals, 0, text, true);
    const std::u16string whole(text);
    // Sign, 309 digits before the comma, the comma and ten decimals: 321 characters, to which the
    // buffer must add the terminator.
    EXPECT_EQ(whole.size(), 1 + 309 + 1 + 10u);
    // The longest text must also be readable again, here into the other instance.
    EXPECT_EQ(fkts.SetValueFromText(&tenDecimals, 1, whole, true), '0');
}

// The setup with its defaults, as the setup controller sees it.
struct SetupTexts : ::testing::Test {
    std::unique_ptr<ModuleStorage<56576, 6551>> storage = std::make_unique<ModuleStorage<56576, 6551>>();
    ValueRecord record{SetupModule(), *storage};
    ModuleFormat format;
    CMenuFkts fkts{&format, &record, 0};

    SetupTexts() { record.LoadDefaults(); }
};

// Formats each default, parses that text and formats it again. The second text must equal the
// first, and the changed byte must stay 0, which means the parsed value is the very value that was
// stored and nothing was lost in the text.
TEST_F(SetupTexts, EveryInstanceRoundTripsThroughItsInterfaceText) {
    std::size_t instances = 0;
    std::vector<std::string> notInList;
    for (const Record& r : SetupModule().records) {
        if (!r.IsParameter()) continue;
        const auto count = static_cast<std::uint16_t>(fkts.GetInstanceCount(&r));
        for (std::uint16_t i = 0; i < count; ++i) {
            ++instances;
            char16_t text[CMenuFkts::kInterfaceTextCapacity];
            ASSERT_TRUE(fkts.FormatValueForInterface(&r, i, text, true)) << r.name;
            const std::u16string before(text);
            const char status = fkts.SetValueFromText(&r, i, before, true);
            // Such values are collected rather than stopping the test, so one failure message
            // names all of them, with instances counted from 1.
            if (status == 'B' && r.type == kListValue) {
                notInList.push_back(std::string(r.Name()) + ":" + std::to_string(i + 1));
                continue;
            }
            ASSERT_EQ(status, '0') << r.name << ":" << i + 1 << " \"" << Narrow(before) << "\"";
            fkts.FormatValueForInterface(&r, i, text, true);
            ASSERT_EQ(std::u16string(text), before) << r.name << ":" << i + 1;
            std::uint8_t changed = 1;
            fkts.GetChangedFlag(&r, i, &changed);
            EXPECT_EQ(changed, 0) << r.name << ":" << i + 1 << " \"" << Narrow(before) << "\"";
        }
    }
    // Makes sure the loop really visited the whole setup; the number is the same as the size of
    // the changed bytes in the storage.
    EXPECT_EQ(instances, 6551u);
    // Only a list value outside its list may fail; the defaults have none.
    EXPECT_TRUE(notInList.empty()) << ::testing::PrintToString(notInList);
}

// The service needs three different answers: 99 is no language in the list ('B'), instance 40 of
// 40 does not exist ('3'), and instance 39 is the last one that can be written. The two refusals
// must leave all values as they were.
TEST_F(SetupTexts, SetupParametersAnswerAsTheServiceExpects) {
    const Record* language = fkts.FindParameter("LANGUAGE");
    ASSERT_NE(language, nullptr);
    const std::vector<std::byte> before(std::begin(storage->values), std::end(storage->values));
    EXPECT_EQ(fkts.SetValueFromText(language, 0, u"99", true), 'B');
    const Record* name = fkts.FindParameter("A_CHNAME");
    ASSERT_NE(name, nullptr);
    ASSERT_EQ(fkts.GetInstanceCount(name), 40);
    EXPECT_EQ(fkts.SetValueFromText(name, 40, u"Kessel", true), '3');
    EXPECT_TRUE(std::equal(before.begin(), before.end(), std::begin(storage->values)));
    char16_t text[CMenuFkts::kInterfaceTextCapacity] = {u'x'};
    EXPECT_FALSE(fkts.FormatValueForInterface(name, 40, text, true));
    EXPECT_EQ(text[0], 0);
    EXPECT_EQ(fkts.SetValueFromText(name, 39, u"Kessel", true), '0');
    EXPECT_TRUE(fkts.FormatValueForInterface(name, 39, text, true));
    EXPECT_EQ(std::u16string(text), u"Kessel");
}

// Random records, instances and texts: the parser never writes outside the
// instance's slot and changes nothing unless it answers '0'.
TEST(ValueTextFuzz, FixedSeedCorpusHoldsTheContract) {
    // A fixed seed, and remainders in place of library distributions, whose results differ between
    // standard libraries. The same texts therefore come up in every run, and a failure can be
    // repeated.
    std::mt19937 random(55);
    // Mostly the characters that numbers, dates, times and addresses are made of, plus some that
    // invite mistakes: a zero in the middle of the text, control characters, a lone surrogate, and
    // U+0131, whose low byte is the digit 1.
    const char16_t alphabet[] = {u'0',    u'1', u'2', u'5',      u'9',      u',',      u'.',  u';',
                                 u':',    u' ', u'+', u'-',      u'e',      u'/',      u'\0', u'\t',
                                 u'\x1b', u'A', u'x', u'\x0131', u'\xFF0C', u'\xD800', u'n',  u'i'};
    std::size_t stored = 0;
    constexpr int kCases = 2500;
    for (int n = 0; n < kCases; ++n) {
        // Four random bytes come first, then the text with two bytes per character, low byte
        // first.
        std::vector<std::uint8_t> data(4);
        for (auto& b : data) b = static_cast<std::uint8_t>(random());
        // One text in eight may have up to 1000 characters; the others have at most 15, as short
        // texts are more likely to be well formed.
        const std::size_t length = random() % 8 == 0 ? random() % 1001 : random() % 16;
        for (std::size_t k = 0; k < length; ++k) {
            const char16_t c =
                random() % 16 == 0 ? static_cast<char16_t>(random()) : alphabet[random() % std::size(alphabet)];
            data.push_back(static_cast<std::uint8_t>(c & 0xFF));
            data.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        if (ValueTextFuzzOne(data.data(), data.size())) ++stored;
    }
    // The corpus reaches both answers.
    EXPECT_GT(stored, 100u);
    EXPECT_LT(stored, static_cast<std::size_t>(kCases));
}

}  // namespace
