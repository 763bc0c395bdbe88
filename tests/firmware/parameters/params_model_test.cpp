/*
 * Checks the parameter model of the setup module and the text tables: lookup by name and id,
 * record layout, value reads and writes with their changed bytes, lists, texts and languages. A
 * lookup turns a name or id into a record, and ValueRecord uses that record's offset, width and
 * instance count to find the bytes in a ModuleStorage. Titles, help and list entries are reached
 * from the same record. Tests that write values get a fresh storage from SetupFixture, so they
 * cannot disturb each other. The usage buffer behind text 999 is shared, so the tests fill it just
 * before they read it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "firmware/parameters/DeviceGuiTextTable.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "firmware/parameters/ValueRecord.hpp"

namespace {

using namespace vt::params;

const ModuleDesc& SetupTables() { return SetupModule(); }

// The storage sizes are the module's record size and changed size, checked further down as 56576
// and 6551. record refers to storage, so storage has to be declared first. The tests rely on new
// storage being all zero.
struct SetupFixture : ::testing::Test {
    ModuleStorage<56576, 6551> storage;
    ValueRecord record{SetupTables(), storage};
    const Record& Param(const char* name) {
        const Record* r = SetupTables().FindByName(name);
        EXPECT_NE(r, nullptr) << name;
        return *r;
    }
};

TEST(ParamsLookup, NamesCompareOverTheModuleLength) {
    struct Case {
        const char* wanted;
        const char* found;
    };
    // Names are compared over eight characters: LANGUAGEX still finds LANGUAGE, while the shorter
    // LANGUAG and the lower-case form find nothing. GRPBLUE shows that a full name of seven
    // characters works. M_BASIC is a record but not a parameter, and the name index holds
    // parameters only.
    const Case cases[] = {
        {"LANGUAGE", "LANGUAGE"},
        {"LANGUAGEX", "LANGUAGE"},
        {"LANGUAG", nullptr},
        {"language", nullptr},
        {"GRPBLUE", "GRPBLUE"},
        {"GRP_ALRM", "GRP_ALRM"},
        {"ABWFRM01", "ABWFRM01"},
        {"A_CHNAME", "A_CHNAME"},
        {"A_SIGNAL", "A_SIGNAL"},
        {"SER_MODE", "SER_MODE"},
        {"", nullptr},
        {"ZZZZZZZZ", nullptr},
        {"SZ_INFO", nullptr},
        {"L_01", nullptr},
        {"A_OFF", nullptr},
        {"N01", nullptr},
        {"M_BASIC", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        const Record* r = SetupTables().FindByName(c.wanted);
        if (c.found == nullptr) {
            EXPECT_EQ(r, nullptr);
        } else {
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->Name(), c.found);
        }
    }
}

TEST(ParamsLookup, IndexesAreSortedInByteOrderAndComplete) {
    const ModuleDesc& m = SetupTables();
    ASSERT_EQ(m.byName.size(), 457u);
    ASSERT_EQ(m.byId.size(), 457u);
    // Strictly ascending neighbours prove both the order and that no name or id occurs twice.
    for (std::size_t i = 1; i < m.byName.size(); ++i) {
        EXPECT_LT(m.records[m.byName[i - 1]].Name(), m.records[m.byName[i]].Name());
        EXPECT_LT(m.records[m.byId[i - 1]].Id(), m.records[m.byId[i]].Id());
    }
    // '_' sorts after letters and digits.
    EXPECT_LT(std::string("GRPBLUE"), std::string("GRP_ALRM"));
    for (std::uint16_t i : m.byName) EXPECT_EQ(m.FindByName(m.records[i].Name()), &m.records[i]);
}

TEST(ParamsLookup, ById) {
    ASSERT_NE(SetupTables().FindById("10000"), nullptr);
    EXPECT_EQ(SetupTables().FindById("10000")->Name(), "LANGUAGE");
    EXPECT_EQ(SetupTables().FindById("00000")->Name(), "DIRECTAC");
    EXPECT_EQ(SetupTables().FindById("99075")->Name(), "LST_DAY");
    EXPECT_EQ(SetupTables().FindById("12345"), nullptr);
    EXPECT_EQ(SetupTables().FindById("1000"), nullptr);
}

TEST(ParamsLayout, InstancesAreTheProductOfTheEnclosingNodes) {
    struct Case {
        const char* name;
        std::uint32_t instances, width;
    };
    // The instance count multiplies over the nodes around a record, and the width is in bytes per
    // instance. A text takes two bytes a unit and one unit more for the terminator: A_CHNAME has
    // 16 characters, so (16 + 1) x 2 = 34, and TA_SEND has 30, so 62.
    const Case cases[] = {{"DIRECTAC", 1, 8},   {"A_SIGNAL", 40, 2},  {"RWTOFFST", 40, 8},  {"A_CHNAME", 40, 34},
                          {"TA_SEND", 1, 62},   {"M_FORMEL", 8, 201}, {"A_I_FACT", 40, 16}, {"L_VALX32", 20, 8},
                          {"GW_NAME", 100, 34}, {"FBUS_OTM", 48, 2},  {"TAEMPN03", 20, 2},  {"ACT_DATE", 1, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Record* r = SetupTables().FindByName(c.name);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->instances, c.instances);
        EXPECT_EQ(r->width, c.width);
    }
    EXPECT_EQ(SetupTables().recordSize, 56576u);
    EXPECT_EQ(SetupTables().changedSize, 6551u);
}

TEST_F(SetupFixture, WriteSetsTheChangedByteOnlyOnADifference) {
    const Record& signal = Param("A_SIGNAL");
    EXPECT_EQ(record.WriteUnsigned(signal, 6, 3), ParamStatus::Ok);
    EXPECT_EQ(record.ReadUnsigned(signal, 6), 3u);
    EXPECT_EQ(record.Changed(signal, 6), 1);
    EXPECT_EQ(record.Changed(signal, 5), 0);
    // Channel 7 lies at values + 6 x width.
    EXPECT_EQ(record.Read(signal, 6).data(), storage.values + signal.offset + 6 * signal.width);
    EXPECT_EQ(storage.changed[signal.changedOffset + 6], 1);

    record.ClearChanged();
    EXPECT_EQ(record.WriteUnsigned(signal, 6, 3), ParamStatus::Ok);  // the stored value again
    EXPECT_EQ(record.Changed(signal, 6), 0);
    // Marked by hand: a write of the stored value must not clear a mark either, or an earlier
    // change would be lost before anyone had picked it up.
    storage.changed[signal.changedOffset + 6] = 1;
    EXPECT_EQ(record.WriteUnsigned(signal, 6, 3), ParamStatus::Ok);
    EXPECT_EQ(record.Changed(signal, 6), 1);  // left as it was
}

TEST_F(SetupFixture, BadInputTouchesNothing) {
    const Record* r = nullptr;
    EXPECT_EQ(record.Find("NOSUCH", r), ParamStatus::UnknownName);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(record.FindId("77777", r), ParamStatus::UnknownId);
    const Record& signal = Param("A_SIGNAL");
    // A_SIGNAL has 40 instances, 0 to 39, so 40 is the first one outside: the write is refused and
    // the read gives an empty span.
    EXPECT_EQ(record.WriteUnsigned(signal, 40, 1), ParamStatus::InstanceOutOfRange);
    EXPECT_TRUE(record.Read(signal, 40).empty());
    const std::uint8_t big[4] = {1, 2, 3, 4};
    EXPECT_EQ(record.Write(signal, 0, std::as_bytes(std::span(big))), ParamStatus::WrongSize);
    // Any text line will do, so the loop simply keeps the last one; such a record holds no value
    // and refuses a write.
    const Record* text = nullptr;
    for (const Record& x : SetupTables().records)
        if (x.kind == RecordKind::Text) text = &x;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(record.WriteUnsigned(*text, 0, 1), ParamStatus::NotAParameter);
    for (std::uint8_t b : storage.changed) ASSERT_EQ(b, 0);
    for (std::byte b : storage.values) ASSERT_EQ(b, std::byte{0});
    EXPECT_FALSE(Describe(ParamStatus::UnknownName).empty());
}

TEST_F(SetupFixture, TextsAreCutToTheMaskWidthAndTerminated) {
    const Record& name = Param("A_CHNAME");  // 16 characters
    ASSERT_EQ(name.TextLength(), 16u);
    // Instance 39 is the last channel, so an overlong name here would spill into the bytes after
    // A_CHNAME. The text is cut to 16 characters, and unit 16 holds the terminator.
    EXPECT_EQ(record.WriteText(name, 39, u"A name that is much longer than sixteen"), ParamStatus::Ok);
    EXPECT_EQ(record.ReadText(name, 39), u"A name that is m");
    const auto* raw = reinterpret_cast<const char16_t*>(record.Read(name, 39).data());
    EXPECT_EQ(raw[16], u'\0');
    EXPECT_EQ(record.WriteText(name, 0, u"Boiler"), ParamStatus::Ok);
    EXPECT_EQ(record.ReadText(name, 0), u"Boiler");
    EXPECT_EQ(Param("TA_SEND").TextLength(), 30u);
    EXPECT_EQ(Param("TA_SEND").width, 62u);
}

TEST_F(SetupFixture, ListValuesOutsideTheListShowTheFirstEntry) {
    const Record& language = Param("LANGUAGE");
    const ListDesc* list = SetupTables().ListOf(language);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 27);
    // The stored value and the position in the list differ: position 15 stands for value 27, and
    // value 24 has no position. The 27 entries take positions 0 to 26, so position 27 is outside.
    EXPECT_EQ(list->IndexOf(27), 15);
    EXPECT_EQ(list->IndexOf(24), -1);
    EXPECT_EQ(list->ValueAt(15), 27);
    EXPECT_EQ(list->ValueAt(27), -1);
    EXPECT_EQ(list->EntryText(kEnglish, 27), u"");
    record.WriteUnsigned(language, 0, 13);
    EXPECT_EQ(record.ListValueText(language, 0, kEnglish), u"Русский");
    // The write does not check the value against the list. 24 is kept, has position -1 and is
    // shown as the first entry, Deutsch.
    record.WriteUnsigned(language, 0, 24);
    EXPECT_EQ(record.ListPosition(language, 0), -1);
    EXPECT_EQ(record.ListValueText(language, 0, kEnglish), u"Deutsch");
}

TEST(ParamsTexts, TitlesAndListEntriesInBothLanguages) {
    const ModuleDesc& m = SetupTables();
    for (const Record& r : m.records) {
        if (r.kind == RecordKind::Separator) continue;
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(Title(r, kEnglish).empty());
        EXPECT_FALSE(Title(r, kGerman).empty());
        EXPECT_FALSE(Title(r, 1).empty());  // Czech has its own texts
        // Languages run from 0 to 4; 5 is the first one without texts and gives an empty title.
        EXPECT_TRUE(Title(r, 5).empty());
        if (const ListDesc* l = m.ListOf(r)) {
            for (std::uint16_t p = 0; p < l->count; ++p) {
                EXPECT_FALSE(l->EntryText(kGerman, p).empty());
                // A text cut at a literal quote would end in the blank before it.
                for (Language language : {kGerman, kEnglish})
                    EXPECT_FALSE(l->EntryText(language, p).ends_with(u' ')) << p;
            }
        }
    }
    EXPECT_EQ(m.ListOf(*m.FindByName("GW_CHANG"))->EntryText(kEnglish, 1), u"Also in menu \"Extras\"");
    EXPECT_EQ(Title(*m.FindByName("D_HIGH"), kEnglish), u"Description `H`");
    EXPECT_EQ(Title(*m.FindByName("A_FILTER"), kGerman), u"Dämpfung / Filter");
    const ListDesc* yn = m.ListOf(*m.FindByName("DHCP"));
    EXPECT_EQ(yn->EntryText(kGerman, 1), u"ja");
    EXPECT_EQ(m.ListOf(*m.FindByName("A_SIGRNG"))->EntryText(kEnglish, 7), u"±150 mV");
    EXPECT_EQ(m.ListOf(*m.FindByName("ABW_HN"))->EntryText(kEnglish, 1), u"From ¼-hourly average values");
    EXPECT_EQ(UnitText(*m.FindByName("RWTOFFST"), kEnglish), u"°C");
    // The hidden carriers of the shared lists have help like every record.
    EXPECT_EQ(std::u16string_view(Help(*m.FindByName("LST_YN"), kGerman)),
              u"Gemeinsame Auswahlliste (Ja/Nein) anderer Einstellungen. Sie wird im Menü nicht angezeigt; ihr "
              u"eigener Wert hat keine Wirkung.");
}

// Polish set-point texts short of room abbreviate the term the set points
// carry ("Wartość graniczna": "WG"), never the replaced "wartość zadana"
// ("WZ"), in any text of any module.
TEST(ParamsTexts, PolishSetPointTextsAbbreviateTheirOwnTerm) {
    const ModuleDesc& m = SetupTables();
    std::u16string initials;
    bool wordStart = true;
    // Collects the first letter of each word, raised to a capital if it is a to z, so "Wartość
    // graniczna" gives W and G. Taking the initials from the title ties the checks below to the
    // term in use.
    for (const char16_t c : Title(*m.FindByName("GW_ANLG"), kPolish)) {
        if (wordStart && c != u' ') initials += c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
        wordStart = c == u' ';
    }
    ASSERT_EQ(initials, u"WG");
    const auto holds = [&](std::u16string_view text) { return text.find(initials) != std::u16string_view::npos; };
    for (const char* name : {"GW_QMSG", "GW_TXT1", "GW_TXT0", "GW_SAVED"})
        EXPECT_TRUE(holds(Title(*m.FindByName(name), kPolish))) << name;
    EXPECT_TRUE(holds(m.ListOf(*m.FindByName("D_CTRL"))->EntryText(kPolish, 7)));
    EXPECT_TRUE(holds(m.ListOf(*m.FindByName("GW_ROFF"))->EntryText(kPolish, 0)));

    // Everything from 0xC0 up counts as a letter, which takes in the Polish letters outside ASCII;
    // digits do not count.
    const auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c >= 0xC0; };
    // Finds WZ only as a whole word, with no letter on either side: "WZ 1" and "(WZ)" match, "WZG"
    // does not. After a hit inside a longer word the search goes on one unit further, so a whole
    // word later in the text is still found.
    const auto word = [&](std::u16string_view text) {
        for (std::size_t at = text.find(u"WZ"); at != std::u16string_view::npos; at = text.find(u"WZ", at + 1)) {
            const bool before = at == 0 || !letter(text[at - 1]);
            const bool after = at + 2 >= text.size() || !letter(text[at + 2]);
            if (before && after) return true;
        }
        return false;
    };
    for (const ModuleDesc* module : Modules())
        for (const Record& r : module->records) {
            SCOPED_TRACE(r.name);
            EXPECT_FALSE(word(Title(r, kPolish)));
            if (const char16_t* help = Help(r, kPolish)) {
                EXPECT_FALSE(word(help));
            }
            if (const ListDesc* l = r.kind == RecordKind::Separator ? nullptr : module->ListOf(r)) {
                for (std::uint16_t p = 0; p < l->count; ++p) EXPECT_FALSE(word(l->EntryText(kPolish, p))) << p;
            }
        }
}

TEST(ParamsTexts, GuiTexts) {
    EXPECT_EQ(GuiText(kEnglish, 0), u"Main menu");
    EXPECT_EQ(GuiText(kGerman, 0), u"Hauptmenü");
    EXPECT_EQ(GuiText(kGerman, 12), u"Abbrechen");
    EXPECT_EQ(GuiText(kEnglish, 3), u"\uE000 Setup");
    EXPECT_EQ(GuiText(kEnglish, 13), u"✗ Cancel");
    EXPECT_EQ(GuiText(kEnglish, 242), u"↲ = OK");
    EXPECT_EQ(GuiText(kEnglish, 8), u"Digital channel %d  : %d");
    EXPECT_EQ(GuiText(kEnglish, 145), u"SD card was not removed using the function \"Safe SD card removal\"!");
    EXPECT_EQ(GuiText(kEnglish, 163),
              u"You only have the user rights required to change limit values.\nAll other parameters cannot be "
              u"changed!\nContinue?");
    EXPECT_EQ(GuiText(kEnglish, 104), u"");
    EXPECT_EQ(GuiText(5, 0), u"");
    EXPECT_EQ(GuiText(kEnglish, 392), u"");
    EXPECT_EQ(GuiText(kEnglish, 998), u"");
    auto buffer = UsageBuffer();
    // Text 999 is read from the usage buffer. The view returned points into that buffer and is not
    // a copy, so it is good only until the buffer is next filled.
    buffer[0] = u'X';
    buffer[1] = 0;
    EXPECT_EQ(GuiText(kEnglish, 999), u"X");
    EXPECT_EQ(GuiText(kEnglish, 999).data(), buffer.data());
    // A handler that fills every unit leaves no terminator: the text ends with the buffer.
    std::fill(buffer.begin(), buffer.end(), u'y');
    EXPECT_EQ(GuiText(kEnglish, 999), std::u16string(kUsageBufferLength, u'y'));
    // Leaves an empty text behind, since the buffer outlives the test.
    buffer[0] = 0;
}

// FNV-1a over every unit of a language's texts with a separator after each:
// the GUI table, then every record's title and help and every list's entries
// and entry help, module by module.
std::uint32_t LanguageHash(Language language) {
    std::uint32_t hash = 2166136261u;
    const auto add = [&](std::u16string_view text) {
        for (char16_t c : text) hash = (hash ^ c) * 16777619u;
        // The separator keeps the borders between texts in the hash: without it "ab", "c" and "a",
        // "bc" would hash alike.
        hash = (hash ^ 0xFFFFu) * 16777619u;
    };
    for (std::uint16_t id = 0; id < kGuiTextCount; ++id) add(GuiText(language, id));
    for (const ModuleDesc* m : Modules()) {
        for (const Record& r : m->records) {
            add(Title(r, language));
            const char16_t* help = Help(r, language);
            add(help ? help : u"");
        }
        for (const ListDesc* l : m->lists) {
            if (l == nullptr) continue;
            for (std::uint16_t p = 0; p < l->count; ++p) {
                add(l->EntryText(language, p));
                const char16_t* help = l->EntryHelp(language, p);
                add(help ? help : u"");
            }
        }
    }
    return hash;
}

// The texts after review: an edit to any language's tables changes its hash.
// The firmware's text service hands out the generated texts themselves, and
// for 999 whatever the usage buffer holds when it is asked.
TEST(ParamsTexts, TheTextServiceReadsTheTableAndTheUsageBufferAsTheyAre) {
    const DeviceGuiTextTable table;
    // Comparing addresses shows that the service returns the table's own text, not a copy.
    EXPECT_EQ(table.GetGuiText(kEnglish, 175), GuiText(kEnglish, 175).data());
    EXPECT_EQ(std::u16string(table.GetGuiText(kEnglish, 175)), u"Set point outside measurement range");
    // An unknown language or id has to give an empty string, not null, because the result is read
    // up to its terminator.
    EXPECT_EQ(std::u16string(table.GetGuiText(kLanguageCount, 175)), u"");
    EXPECT_EQ(std::u16string(table.GetGuiText(kEnglish, 5000)), u"");
    const auto usage = UsageBuffer();
    for (const char16_t* text : {u"Relay 3 is used by set point 2", u"Value must be <= 60."}) {
        const std::u16string_view given(text);
        std::ranges::copy(given, usage.begin());
        // The terminator matters on the second pass: its 20 units cover only the start of the
        // first text's 30, and the rest would otherwise still be read.
        usage[given.size()] = u'\0';
        EXPECT_EQ(std::u16string(table.GetGuiText(kEnglish, kUsageBufferTextId)), text);
    }
}

TEST(ParamsTexts, HashPerLanguageCatchesEdits) {
    std::uint32_t gui = 2166136261u;  // the English GUI table alone, as first reviewed
    for (std::uint16_t id = 0; id < kGuiTextCount; ++id) {
        for (char16_t c : GuiText(kEnglish, id)) gui = (gui ^ c) * 16777619u;
        gui = (gui ^ 0xFFFFu) * 16777619u;
    }
    EXPECT_EQ(gui, 665724345u) << std::hex << gui;
    // These values follow from every text in the tables; an intended edit needs the new hash of
    // its language entered here.
    const std::pair<Language, std::uint32_t> pinned[] = {
        {kGerman, 2773054929u}, {kCzech, 209979980u},    {kEnglish, 3269375507u},
        {kPolish, 823593004u},  {kRussian, 3640465311u},
    };
    for (auto [language, hash] : pinned) EXPECT_EQ(LanguageHash(language), hash) << int(language);
}

TEST(ParamsLanguages, MappingTable) {
    struct Case {
        std::uint16_t value;
        Language language, log;
    };
    // Each row runs from the setting's value to the device language and on to the log language.
    // German logs in German, the other four in English: value 7 gives language 1, Czech, and log
    // language 2. Values 1 and 27 have no device language and give 255.
    const Case cases[] = {{0, 0, 0}, {7, 1, 2}, {8, 2, 2}, {10, 3, 2}, {13, 4, 2}, {1, 255, 255}, {27, 255, 255}};
    for (const Case& c : cases) {
        EXPECT_EQ(LanguageOfValue(c.value), c.language) << c.value;
        EXPECT_EQ(LogLanguageOf(c.language), c.log) << c.value;
        if (c.language != kNoLanguage) {
            EXPECT_EQ(ValueOfLanguage(c.language), c.value);
        }
    }
    EXPECT_EQ(ValueOfLanguage(5), 255);
    // The argument is a language, not a setting value: 7 lies past the last language and so falls
    // back to English, although the setting value 7 stands for Czech.
    EXPECT_EQ(DisplayLanguage(7), kEnglish);
    EXPECT_EQ(DisplayLanguage(0), kGerman);
}

TEST(ParamsLanguages, FormatBlockStartsEnglishAndFallsBackToEnglish) {
    ModuleFormat f;
    EXPECT_EQ(f.language, 2);
    EXPECT_EQ(f.logLanguage, 2);
    EXPECT_EQ(f.releaseCode, 0);
    EXPECT_EQ(f.setPointCode, 0);
    EXPECT_EQ(f.decimalSeparator, ',');
    EXPECT_EQ(std::u16string_view(f.datePattern), u"DD.MM.YYYY");
    EXPECT_EQ(std::u16string_view(f.shortTimePattern), u"HH:NN");
    EXPECT_EQ(std::u16string_view(f.longTimePattern), u"HH:NN:SS");
    // One call sets both languages by the mapping tested above; 13 further down gives Russian for
    // the display and English for the log.
    f.SetLanguageFromValue(0);
    EXPECT_EQ(f.language, 0);
    EXPECT_EQ(f.logLanguage, 0);
    f.SetLanguageFromValue(3);  // French: no device language
    EXPECT_EQ(f.language, 2);
    EXPECT_EQ(f.logLanguage, 2);
    f.SetLanguageFromValue(13);
    EXPECT_EQ(f.language, 4);
    EXPECT_EQ(f.logLanguage, 2);
}

}  // namespace
