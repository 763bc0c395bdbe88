// The modules beside the setup: lookup over their compare lengths, the user
// table layout, default images, texts of every record and the live state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "firmware/parameters/ValueRecord.hpp"

namespace {

using namespace vt::params;

// Reports an unknown name as a failure and then returns an empty record, so the test runs on
// instead of following a null pointer. That record is static because a reference to it leaves the
// function.
const Record& Named(const ModuleDesc& m, const char* name) {
    const Record* r = m.FindByName(name);
    EXPECT_NE(r, nullptr) << name;
    static const Record kNone{};
    return r ? *r : kNone;
}

TEST(ParamsModules, LookupComparesEachModulesLength) {
    struct Case {
        const ModuleDesc* module;
        const char* wanted;
        const char* found;
    };
    // Each module compares its names over a length of its own. Calibration stops after eight
    // characters, so CL_CHANNXY finds CL_CHANNEL, while in the main menu the twelfth character of
    // MM_LANGUAGEX is ignored. AM_GW_SCALL and AM_GW_SCALH differ only in the eleventh, which
    // therefore has to count. CL_START_AI, ME_M_OK and CM_EXTRAS are records but not parameters,
    // so a lookup by name misses them.
    const Case cases[] = {
        {&UserManagementModule(), "UM_EDT_LEV", "UM_EDT_LEV"},
        {&UserManagementModule(), "UM_EDT_LOCK", "UM_EDT_LOCK"},
        {&UserManagementModule(), "UM_EDT_LO", nullptr},
        {&UserManagementModule(), "UM_EDT_OLD", nullptr},
        {&MainMenuModule(), "MM_LANGUAGE", "MM_LANGUAGE"},
        {&MainMenuModule(), "MM_LANGUAGEX", "MM_LANGUAGE"},
        {&MainMenuModule(), "MM_N17", nullptr},
        {&MainMenuModule(), "MM_SI_INT_T", nullptr},
        {&OperatingMenuModule(), "AM_GW_SCALL", "AM_GW_SCALL"},
        {&OperatingMenuModule(), "AM_GW_SCALH", "AM_GW_SCALH"},
        {&OperatingMenuModule(), "AM_LI_USER", nullptr},
        {&MathEditorModule(), "ME_CHNOFRM", "ME_CHNOFRM"},
        {&MathEditorModule(), "ME_M_OK", nullptr},
        {&CalibrationModule(), "CL_CHANNEL", "CL_CHANNEL"},
        {&CalibrationModule(), "CL_CHANNXY", "CL_CHANNEL"},
        {&CalibrationModule(), "CL_CHAN", nullptr},
        {&CalibrationModule(), "CL_START_AI", nullptr},
        {&ContextMenuModule(), "CM_EXTRAS", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.module->name) + " " + c.wanted);
        const Record* r = c.module->FindByName(c.wanted);
        if (c.found == nullptr) {
            EXPECT_EQ(r, nullptr);
        } else {
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->Name(), c.found);
        }
    }
    // Ids are unique within a module only: user management and the main menu both start at 89000.
    EXPECT_EQ(UserManagementModule().FindById("89000")->Name(), "UM_LST_YN");
    EXPECT_EQ(MainMenuModule().FindById("89000")->Name(), "MM_LANGUAGE");
    EXPECT_EQ(MainMenuModule().FindById("89365")->Name(), "MM_TST_TELE");
    EXPECT_EQ(CalibrationModule().FindById("99905")->Name(), "CL_RANGE");
    EXPECT_EQ(ContextMenuModule().FindById("00000"), nullptr);
    // Looking a module up by its own name must give the same object back, and strictly ascending
    // neighbours in both indexes rule out duplicate names and ids within it.
    for (const ModuleDesc* m : Modules()) {
        EXPECT_EQ(FindModule(m->name), m);
        for (std::size_t i = 1; i < m->byName.size(); ++i) {
            EXPECT_LT(m->records[m->byName[i - 1]].Name(), m->records[m->byName[i]].Name());
            EXPECT_LT(m->records[m->byId[i - 1]].Id(), m->records[m->byId[i]].Id());
        }
    }
    EXPECT_EQ(FindModule("XX"), nullptr);
}

TEST(ParamsModules, InstancesOfNestedNodesFollowTheUserTable) {
    ModuleStorage<9160, 590> storage;
    ValueRecord table(UserManagementModule(), storage);
    // An instance here counts over two nested nodes, accounts outside and old passwords inside, so
    // the number of the inner node changes fastest.
    const Record& old = Named(UserManagementModule(), "UM_EDT_PWX");
    ASSERT_EQ(old.instances, 200u);
    // Previous password k of account i is instance 4i + k at 4756 + 88i + 22k.
    EXPECT_EQ(table.WriteText(old, 4 * 7 + 2, u"secret"), ParamStatus::Ok);
    // Twelve bytes are the six units of "secret" at two bytes each.
    EXPECT_EQ(std::memcmp(storage.values + 4756 + 88 * 7 + 22 * 2, u"secret", 12), 0);
    EXPECT_EQ(storage.changed[old.changedOffset + 30], 1);
    // The 200 instances are 50 accounts with four old passwords each, so 199 is the last.
    EXPECT_EQ(table.WriteText(old, 200, u"x"), ParamStatus::InstanceOutOfRange);
    // The id holds eight characters; the ninth and tenth are cut and the status is still Ok.
    EXPECT_EQ(table.WriteText(Named(UserManagementModule(), "UM_EDT_ID"), 0, u"ABCDEFGHIJ"), ParamStatus::Ok);
    EXPECT_EQ(table.ReadText(Named(UserManagementModule(), "UM_EDT_ID"), 0), u"ABCDEFGH");
    EXPECT_EQ(Named(MainMenuModule(), "MM_S_RELAY").instances, 12u);
    EXPECT_EQ(Named(OperatingMenuModule(), "AM_GW_DIG").instances, 100u);
    EXPECT_EQ(Named(OperatingMenuModule(), "AM_GW_DIG").width, 16u);
}

TEST(ParamsDefaults, SetupImageHoldsEveryDefault) {
    // Static, so that some 63,000 bytes stay off the stack.
    static ModuleStorage<56576, 6551> storage;
    // The pattern makes gaps visible: an empty text such as A_I_DIM reads back empty only if the
    // load wrote a zero over it.
    std::memset(storage.values, 0xA5, sizeof storage.values);
    ValueRecord setup(SetupModule(), storage);
    ASSERT_TRUE(setup.LoadDefaults());
    const ModuleDesc& m = SetupModule();
    EXPECT_EQ(setup.ReadText(Named(m, "U_NAME"), 0), u"Device 1");
    // Numbers in the default names start at 1, so instance 6 reads "Analog 7" and the last set
    // point, instance 99, reads "Limit 100".
    EXPECT_EQ(setup.ReadText(Named(m, "A_CHNAME"), 6), u"Analog 7");
    EXPECT_EQ(setup.ReadText(Named(m, "GW_NAME"), 99), u"Limit 100");
    EXPECT_EQ(setup.ReadText(Named(m, "R_CHNAME"), 11), u"Relay 12");
    EXPECT_EQ(setup.ReadText(Named(m, "A_DIM"), 39), u"%");
    EXPECT_EQ(setup.ReadText(Named(m, "BAT_FLD1"), 0), u"QA responsible");
    EXPECT_EQ(setup.ReadText(Named(m, "A_I_DIM"), 0), u"");
    EXPECT_EQ(setup.ReadUnsigned(Named(m, "UTC_TIME"), 0), 14u);
    EXPECT_EQ(setup.ReadUnsigned(Named(m, "A_MODE"), 20), 1u);
    EXPECT_EQ(setup.ReadUnsigned(Named(m, "A_ERROR"), 3), 6u);
    // The address bytes are stored in reading order: 255 comes first and 0 last.
    const auto subnet = setup.Read(Named(m, "SUBNET"), 0);
    ASSERT_EQ(subnet.size(), 4u);
    EXPECT_EQ(std::to_integer<int>(subnet[0]), 255);
    EXPECT_EQ(std::to_integer<int>(subnet[3]), 0);
    const auto factor = setup.Read(Named(m, "A_I_FACT"), 5);  // 1.0 with 4 decimals
    double value = 0;
    // The number is a double in the first eight bytes and the count of decimals follows in byte 8;
    // memcpy is used because a span of bytes promises no alignment for a double.
    std::memcpy(&value, factor.data(), 8);
    EXPECT_EQ(value, 1.0);
    EXPECT_EQ(std::to_integer<int>(factor[8]), 4);
    // Hour and minute take two bytes each with the low byte first, so the hour shows in byte 0 and
    // the minute in byte 2.
    const auto off = setup.Read(Named(m, "LCD_OFF"), 0);  // 20:00 as {hour, minute}
    ASSERT_EQ(off.size(), 4u);
    EXPECT_EQ(std::to_integer<int>(off[0]), 20);
    EXPECT_EQ(std::to_integer<int>(off[2]), 0);
    for (std::uint8_t b : storage.changed) ASSERT_EQ(b, 0);  // defaults leave the changed bytes alone
    // Loading twice gives the same record.
    std::vector<std::byte> first(storage.values, storage.values + sizeof storage.values);
    ASSERT_TRUE(setup.LoadDefaults());
    EXPECT_EQ(std::memcmp(first.data(), storage.values, first.size()), 0);
}

TEST(ParamsDefaults, UserTableAndCalibrationDefaults) {
    ModuleStorage<9160, 590> storage;
    // Every bit is set first, so each zero found below was written by the load.
    std::memset(storage.values, 0xFF, sizeof storage.values);
    ValueRecord table(UserManagementModule(), storage);
    ASSERT_TRUE(LoadUserManagementDefaults(table));
    const ModuleDesc& um = UserManagementModule();
    EXPECT_EQ(table.ReadUnsigned(Named(um, "UM_ADM_PW"), 0), 5u);
    EXPECT_EQ(table.ReadUnsigned(Named(um, "UM_USR_PW"), 0), 4u);
    EXPECT_EQ(table.ReadUnsigned(Named(um, "UM_LAST_PW"), 0), 5u);
    EXPECT_EQ(table.ReadUnsigned(Named(um, "UM_MSG_LGIN"), 0), 2u);
    EXPECT_EQ(table.ReadUnsigned(Named(um, "UM_AR_SETUP"), 0), 0u);
    // The first three instances differ by default: instance 0 has 1 for these five rights and
    // instances 1 and 2 have 0, while UM_AR_SETUP is 0 even for instance 0.
    for (const char* right : {"UM_AR_LIMIT", "UM_AR_PROT", "UM_AR_CFRM", "UM_AR_BATCH", "UM_AR_RMTE"}) {
        EXPECT_EQ(table.ReadUnsigned(Named(um, right), 0), 1u) << right;
        EXPECT_EQ(table.ReadUnsigned(Named(um, right), 1), 0u) << right;
        EXPECT_EQ(table.ReadUnsigned(Named(um, right), 2), 0u) << right;
    }
    EXPECT_EQ(table.ReadText(Named(um, "UM_EDT_ID"), 49), u"");
    // From byte 62 to the end the image is zero, which takes in the old passwords that start at
    // byte 4756.
    for (std::size_t i = 62; i < 9160; ++i) ASSERT_EQ(std::to_integer<int>(storage.values[i]), 0) << i;
    for (std::uint8_t b : storage.changed) ASSERT_EQ(b, 0);

    // Calibration has four value bytes and two changed bytes. Its default values are all zero, and
    // the 0x11 filled in first shows that the load really writes them.
    ModuleStorage<4, 2> calibration;
    std::memset(calibration.values, 0x11, sizeof calibration.values);
    ValueRecord cl(CalibrationModule(), calibration);
    ASSERT_TRUE(cl.LoadDefaults());
    for (std::byte b : calibration.values) EXPECT_EQ(b, std::byte{0});

    // The menus without a default image are filled by their handlers only.
    ModuleStorage<2896, 96> menu;
    ValueRecord mm(MainMenuModule(), menu);
    EXPECT_FALSE(mm.LoadDefaults());
    // The loader for the user table turns down the record of another module instead of writing
    // user defaults into a menu.
    EXPECT_FALSE(LoadUserManagementDefaults(mm));
}

TEST(ParamsTexts, EveryRecordOfEveryModuleHasTitlesAndEntries) {
    for (const ModuleDesc* m : Modules()) {
        for (const Record& r : m->records) {
            // A separator need not have a title, so it is left out of the check.
            if (r.kind == RecordKind::Separator) continue;
            SCOPED_TRACE(r.name);
            EXPECT_FALSE(Title(r, kEnglish).empty());
            EXPECT_FALSE(Title(r, kGerman).empty());
            EXPECT_FALSE(Title(r, kPolish).empty());
            // Five is one past the last language; an empty text comes back for it, not the text of
            // some other language.
            EXPECT_TRUE(Title(r, 5).empty());
            if (const ListDesc* l = m->ListOf(r))
                for (std::uint16_t p = 0; p < l->count; ++p) {
                    EXPECT_FALSE(l->EntryText(kGerman, p).empty());
                    EXPECT_FALSE(l->EntryText(kEnglish, p).empty());
                }
        }
    }
}

TEST(ParamsTexts, SpecialCharactersOfTheMenusSurvive) {
    struct Case {
        const ModuleDesc* module;
        const char* name;
        Language language;
        const char16_t* title;
    };
    const Case cases[] = {
        {&MainMenuModule(), "MM_SETUP", kEnglish, u" Setup"},
        // The German titles of the top level carry their icon character before the blank.
        {&MainMenuModule(), "MM_SERVICE", kGerman, u"\uE003 Diagnose / Simulation"},
        {&MainMenuModule(), "MM_SIGNAL", kGerman, u"\uE002 Anzeige / Betrieb"},
        {&MainMenuModule(), "MM_SETUP", kGerman, u"\uE000 Setup"},
        {&MainMenuModule(), "MM_EXPERT", kGerman, u"\uE001 Experte"},
        {&MainMenuModule(), "MM_USRMNGR", kGerman, u"\uE101 Benutzerverwaltung"},
        {&OperatingMenuModule(), "AM_SIGNAL", kGerman, u"\uE002 Anzeige / Betrieb"},
        {&MainMenuModule(), "MM_SI_DMMYI", kEnglish, u"Größe"},
        {&MainMenuModule(), "MM_M_AOUT", kGerman, u"Analog-/ Impulsausgänge"},
        {&OperatingMenuModule(), "AM_ST_OK", kEnglish, u"✓ Accept"},
        {&OperatingMenuModule(), "AM_ST_OK", kGerman, u"✓ Übernehmen"},
        {&OperatingMenuModule(), "AM_USB_FD", kEnglish, u"Date \"from\""},
        {&OperatingMenuModule(), "AM_USB_TT", kGerman, u"Zeit \"bis\""},
        {&UserManagementModule(), "UM_AR_MUSER", kEnglish, u"User %"},
        {&UserManagementModule(), "UM_EDT_EXPR", kEnglish, u"Passwort läuft ab am"},
        {&MathEditorModule(), "ME_M_OK", kGerman, u"✓ Übernehmen"},
        {&CalibrationModule(), "CL_START_AI", kGerman, u"Kanal abgleichen"},
    };
    for (const Case& c : cases) {
        const Record* r = nullptr;
        // Goes through the records directly because FindByName knows parameters only; CL_START_AI
        // and ME_M_OK would not be found that way. Names are compared in full here.
        for (const Record& x : c.module->records)
            if (x.Name() == c.name) r = &x;
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(Title(*r, c.language), c.title) << c.name;
    }
    const ListDesc* range = CalibrationModule().ListOf(Named(CalibrationModule(), "CL_RANGE"));
    EXPECT_EQ(range->EntryText(kEnglish, 1), u"±75 mV");
    const ListDesc* language = MainMenuModule().ListOf(Named(MainMenuModule(), "MM_LANGUAGE"));
    // The value 27 sits at position 15, as in the setup's LANGUAGE list.
    EXPECT_EQ(language->IndexOf(27), 15);
    EXPECT_EQ(language->EntryText(kGerman, 11), u"日本語");
    const ListDesc* channel = OperatingMenuModule().ListOf(Named(OperatingMenuModule(), "AM_GW_CH"));
    ASSERT_EQ(channel->count, 63);
    // The table returns %d as it stands; no channel number is filled in at this level.
    EXPECT_EQ(channel->EntryText(kGerman, 62), u"Mathe %d");
    EXPECT_EQ(GuiText(kGerman, 18), u"✗ Zurück");
    // This text has a line break and a % that is no placeholder, and both have to come through
    // unchanged.
    EXPECT_EQ(GuiText(kGerman, 259), u"Das Passwort muss Sonderzeichen (z.B.: +\n%$@!) enthalten!");
    EXPECT_EQ(GuiText(kGerman, 37), u"Akutelles Jahr");
    // The device's component names, which the service protocol takes in German.
    EXPECT_EQ(GuiText(kGerman, 63), u"Analog %d..%d");
    EXPECT_EQ(GuiText(kGerman, 64), u"Digital %d..%d");
    EXPECT_EQ(GuiText(kGerman, 65), u"Kommunikation");
    EXPECT_EQ(GuiText(kGerman, 66), u"Netzteil");
}

TEST(ParamsTexts, HelpAndEntryHelpWhereGiven) {
    const ModuleDesc& m = SetupModule();
    EXPECT_EQ(std::u16string_view(Help(Named(m, "GW_TIME"), kEnglish)), u"Note: Max. 60 seconds.");
    EXPECT_EQ(std::u16string_view(Help(Named(m, "GW_TIME"), kGerman)), u"Hinweis: Max. 60 Sekunden.");
    EXPECT_EQ(std::u16string_view(Help(Named(m, "UTC_TIME"), kEnglish)),
              u"Set your UTC - time zone (UTC = coordinated universal time).\nThis setting is only needed for the Web "
              u"server.");
    // Language 5 does not exist; the result is an empty string and not null, unlike the null that
    // the setup's text lines give.
    EXPECT_EQ(std::u16string_view(Help(Named(m, "GW_CHANG"), 5)), u"");
    const Record* direct = m.FindById("00000");
    EXPECT_EQ(std::u16string_view(Help(*direct, kEnglish)), u"Direct access to parameters (rapid access).");
    // Entry texts and entry help are asked for by position in the list, not by stored value, just
    // as in the loops that run up to count.
    const ListDesc* mode = m.ListOf(Named(m, "A_MODE"));
    EXPECT_EQ(std::u16string_view(mode->EntryHelp(kGerman, 4)),
              u"Minimal- und Maximalwert werden gespeichert (benötigt mehr Speicherplatz).");
    EXPECT_EQ(std::u16string_view(mode->EntryHelp(kEnglish, 7)), u"");  // past the end
    const ListDesc* action = m.ListOf(Named(m, "D_CTRL"));
    EXPECT_EQ(std::u16string_view(action->EntryHelp(kEnglish, 12)),
              u"Resets the automatically generated batch number to 0 (for Low -> High change)");
    // A list in which some entries have help gives an empty string for the others, but the list of
    // A_SIGNAL below gives null even for its first entry. Code that reads entry help must allow
    // for both.
    EXPECT_EQ(std::u16string_view(action->EntryHelp(kEnglish, 9)), u"");  // entries without help
    EXPECT_EQ(action->EntryText(kEnglish, 9), u"Start/stop analysis %d");
    const ListDesc* type = m.ListOf(Named(m, "GW_TYPE"));
    EXPECT_EQ(std::u16string_view(type->EntryHelp(kEnglish, 4)), u"");
    EXPECT_EQ(type->EntryText(kGerman, 6), u"Auswertung %d");
    EXPECT_EQ(m.ListOf(Named(m, "A_SIGNAL"))->EntryHelp(kEnglish, 0), nullptr);
}

// The help window shows a record's help and, for a selection, each entry's
// text and help after it; all of it must fit the window's 1,500 units.
std::size_t HelpWindowUnits(const ModuleDesc& m, const Record& r, Language language) {
    // The help must not be null here, since length reads up to the terminator; the tests assert
    // that before they call this.
    std::size_t units = std::char_traits<char16_t>::length(Help(r, language));
    if (const ListDesc* list = m.ListOf(r)) {
        for (std::uint16_t p = 0; p < list->count; ++p) {
            // Each entry with help costs its text, its help and four units more: 100 units of
            // record help and one entry with a text of 10 and a help of 50 make 100 + 4 + 10 + 50
            // = 164. Entries without help add nothing.
            const char16_t* entry = list->EntryHelp(language, p);
            if (entry == nullptr || *entry == u'\0') continue;
            units += 4 + list->EntryText(language, p).size() + std::char_traits<char16_t>::length(entry);
        }
    }
    return units;
}

// Any record by name, nodes included (the name index holds parameters only).
const Record* AnyNamed(const ModuleDesc& m, std::string_view name) {
    // Compares the whole name, not just the module's compare length, and gives null if no record
    // has it.
    for (const Record& r : m.records)
        if (name == r.name) return &r;
    return nullptr;
}

// Every node and parameter record has help in every language; text and
// separator lines keep none.
void ExpectHelpOnEveryNodeAndParameter(const ModuleDesc& m) {
    for (const Record& r : m.records) {
        // The comparison below works both ways: it fails if a text or separator line has help and
        // also if a node or parameter has none. It looks at null only; the sample loops check for
        // empty texts.
        const bool line = r.kind == RecordKind::Text || r.kind == RecordKind::Separator;
        for (Language language = 0; language < kLanguageCount; ++language)
            EXPECT_EQ(Help(r, language) == nullptr, line) << m.name << " " << r.name << " " << int(language);
    }
}

TEST(ParamsTexts, SetupHelpInEveryLanguageFitsTheHelpWindow) {
    const ModuleDesc& m = SetupModule();
    // Nodes such as M_BASIC stand beside parameters here, which is why the lookup goes through
    // AnyNamed.
    const char* sample[] = {"M_BASIC",  "LANGUAGE", "M_DATE",   "SZ_MONTH", "SC_GUARD", "M_ETHERN", "SUBNET",
                            "FB_TOUT",  "BAT_NO",   "MEM_FMT",  "MODE_LCD", "M_ANLGCH", "A_SIGNAL", "A_MODE",
                            "A_SCAL_L", "A_I_FAC2", "M_DIGCH",  "D_FKT",    "D_CTRL",   "D_IMPULS", "M_MATHCH",
                            "M_ERROR",  "GRP_S1MD", "GRPBLUE",  "L_VALX17", "L_VALY32", "APPTXT30", "TAMAIL20",
                            "GW_TIME",  "AO_START", "LISTEN",   "LST_BAUD", "SC_ADMIN", "FBUS_CHO", "FBUS_OTM",
                            "M_OUTPUT", "AO_CH",    "AO_ERROR", "M_RELAYX", "APP_SK2",  "M_TALG",   "TAEMPN03",
                            "M_ABWAS",  "ABWRUB04", "M_FTP",    "SER_MODE"};
    // The samples go further than the check at the end of the test: their help has to be non-empty
    // and has to fit the window in each language.
    for (const char* name : sample) {
        const Record* r = AnyNamed(m, name);
        // ASSERT ends the test here, because the lines below dereference the record.
        ASSERT_NE(r, nullptr) << name;
        for (Language language = 0; language < kLanguageCount; ++language) {
            const char16_t* help = Help(*r, language);
            ASSERT_NE(help, nullptr) << name << " " << int(language);
            EXPECT_NE(*help, u'\0') << name << " " << int(language);
            EXPECT_LE(HelpWindowUnits(m, *r, language), 1500u) << name << " " << int(language);
        }
    }
    // Help texts the device quotes word for word.
    const std::pair<const char*, std::u16string_view> quoted[] = {
        {"BATCOUNT",
         u"The device can record up to 4 batches simultaneously.\nConfigure how many batches the device should "
         u"process simultaneously."},
        {"ANALYSE1",
         u"For the set timeframe, determines the minimum, maximum and average value or quantities and operating "
         u"times.\nControlled externally: analysis is started and stopped by means of a digital input (set the "
         u"digital input to the \"Control input\" function and the effect to \"Analysis x\")."},
        {"A_MODE",
         u"The analog inputs are scanned in a 100ms cycle. Dependent on the store cycle the selected data is "
         u"selected and stored from the scanned values:"},
        {"M_MODE", u"The mathematics channels are recalculated every 100 ms."},
        {"GRPBRWN",
         u"The system only saves the channels that have been assigned to a group.\nChannels can only be assigned "
         u"to multiple groups if these groups have the same save and alarm cycles (except if save and alarm "
         u"cycles are set to \"Off\")."},
        {"AO_START", u"Configure what value corresponds to 0/4 mA."},
        {"FB_TOUT",
         u"If a measurement is not received from the Bus within the preset time it can be assumed that the Bus "
         u"system is faulty (or wrong settings). The unit indicates this on the display. No measured values are "
         u"stored."},
        {"SER_MODE",
         u"Normal operation: Unit plots the signals from the connected measurement points. Simulation: Instead of "
         u"operating with the real measurement points the signals are simulated (using the actual settings)."},
        {"SZNZ_MOD",
         u"Function for summer/normal time changeover. Automatic: Changes to the local regional regulations; "
         u"Manual: Changeover times can be set in the following addresses ; Off: No changeover times required."},
    };
    // Only the English wording is pinned. Named is enough for the lookup, as all of these are
    // parameters.
    for (const auto& [name, text] : quoted)
        EXPECT_EQ(std::u16string_view(Help(Named(m, name), kEnglish)), text) << name;
    ExpectHelpOnEveryNodeAndParameter(m);
}

// A sample of each further module: help in five languages that fits the
// help window, and help on every node and parameter record.
TEST(ParamsTexts, ModuleHelpInEveryLanguageFitsTheHelpWindow) {
    const std::pair<const ModuleDesc*, std::vector<const char*>> samples[] = {
        {&UserManagementModule(),
         {"UM_LST_YN", "UM_UM_STG", "UM_ADM_VALD", "UM_USR_PW", "UM_PW_SPEC", "UM_AR_MUSER", "UM_AR_LIMIT",
          "UM_MSG_LGIN", "UM_USERADD", "UM_ADD_ID", "UM_DEL_SLCT", "UM_USER_X", "UM_EDT_PW", "UM_EDT_PWX",
          "UM_PRESET"}},
        {&MathEditorModule(), {"ME_CHKIND", "ME_CHTYP", "ME_CHNO", "ME_CHNOTO", "ME_M_OK"}},
        {&CalibrationModule(), {"CL_CHANNEL", "CL_RANGE", "CL_START_AI"}},
        {&ContextMenuModule(), {"CM_EXTRAS", "CM_LOCK", "CM_UNLOCK"}},
    };
    // The steps are those of the setup test, with the module as a further variable. The two menus
    // are left to the next test, which goes through all their lines instead of a sample.
    for (const auto& [m, names] : samples) {
        for (const char* name : names) {
            const Record* r = AnyNamed(*m, name);
            ASSERT_NE(r, nullptr) << name;
            for (Language language = 0; language < kLanguageCount; ++language) {
                const char16_t* help = Help(*r, language);
                ASSERT_NE(help, nullptr) << name << " " << int(language);
                EXPECT_NE(*help, u'\0') << name << " " << int(language);
                EXPECT_LE(HelpWindowUnits(*m, *r, language), 1500u) << name << " " << int(language);
            }
        }
        ExpectHelpOnEveryNodeAndParameter(*m);
    }
    EXPECT_EQ(std::u16string_view(Help(Named(UserManagementModule(), "UM_ADM_PW"), kEnglish)),
              u"Minimum number of characters of an administrator's password (1 to 10).");
}

// Every line of the menus that a user can select has help in each language
// that fits the help window, and separators and text lines keep none.
TEST(ParamsTexts, MenuHelpInEveryLanguage) {
    const ModuleDesc& extras = OperatingMenuModule();
    const ModuleDesc& main = MainMenuModule();
    for (const ModuleDesc* m : {&extras, &main}) {
        for (const Record& r : m->records) {
            const bool selectable = r.kind == RecordKind::Node || r.IsParameter();
            for (Language language = 0; language < kLanguageCount; ++language) {
                const char16_t* help = Help(r, language);
                // Text and separator lines may give null or an empty string here, while
                // ExpectHelpOnEveryNodeAndParameter demands null from them.
                if (!selectable) {
                    EXPECT_TRUE(help == nullptr || *help == u'\0') << r.name;
                    continue;
                }
                // Has to stop at null, since the next lines read through the pointer.
                ASSERT_NE(help, nullptr) << r.name << " " << int(language);
                EXPECT_NE(*help, u'\0') << r.name << " " << int(language);
                EXPECT_LE(HelpWindowUnits(*m, r, language), 1500u) << r.name << " " << int(language);
            }
        }
    }
    struct Sample {
        const ModuleDesc* module;
        const char* name;
        Language language;
        std::u16string_view text;
    };
    // The wording is compared in full, so a change to one of these texts in its language has to be
    // made here as well.
    const Sample samples[] = {
        {&extras, "AM_LOGOUT", kEnglish, u"Logs the current user off."},
        {&extras, "AM_LOGOUT", kGerman, u"Meldet den aktuellen Benutzer ab."},
        {&extras, "AM_LOGOUT", kRussian, u"Выполняет выход текущего пользователя."},
        {&extras, "AM_S_PERIOD", kEnglish, u"How far back the search goes."},
        {&extras, "AM_GW_TIME", kEnglish,
         u"Time span dt in seconds within which the signal change dy counts as an alarm. It must not be 0."},
        {&main, "MM_SETUP", kEnglish, u"Opens the setup, where the settings of the device are viewed and changed."},
        {&main, "MM_IV_A20", kEnglish, u"Physical value measured at this analog input."},
        {&main, "MM_SI_EXT_H", kEnglish,
         u"Recording time of the SD card with the current settings: the hours beyond the full days."},
        {&main, "MM_S_RELAY", kPolish,
         u"\"Wył.\": przekaźnik pracuje normalnie. \"otwarty\" lub \"zamknięty\": przekaźnik pozostaje w tym "
         u"stanie, dopóki nie zostanie wybrane \"Wył.\" lub strona nie zostanie opuszczona."},
    };
    for (const Sample& sample : samples)
        EXPECT_EQ(std::u16string_view(Help(*AnyNamed(*sample.module, sample.name), sample.language)), sample.text)
            << sample.name << " " << int(sample.language);
    // The display lines read alike in both menus.
    for (Language language = 0; language < kLanguageCount; ++language)
        EXPECT_EQ(std::u16string_view(Help(*AnyNamed(main, "MM_FULLDISP"), language)),
                  std::u16string_view(Help(*AnyNamed(extras, "AM_FULLDISP"), language)))
            << int(language);
}

TEST(ParamsState, EveryModuleHasItsLiveRecord) {
    // StateOf gives the live records, which the tests in this program share, so the lock is held
    // to the end of the test.
    const auto lock = LockSetup();
    for (const ModuleDesc* m : Modules()) {
        ModuleState* state = StateOf(*m);
        ASSERT_NE(state, nullptr) << m->name;
        // Guards against a state tied to the tables of another module, whose offsets would not
        // fit.
        EXPECT_EQ(&state->record.Module(), m);
        EXPECT_EQ(state->format.language, kEnglish);
    }
    // The live records span the whole module: the last value of each can be written.
    ModuleState& setup = *StateOf(SetupModule());
    const Record& last = Named(SetupModule(), "SER_MODE");
    // SER_MODE lies at the end of the setup, so storage that is too short would show here. The
    // second write puts 0 in place of the 1.
    EXPECT_EQ(setup.record.WriteUnsigned(last, 0, 1), ParamStatus::Ok);
    EXPECT_EQ(setup.record.WriteUnsigned(last, 0, 0), ParamStatus::Ok);
    ModuleState& um = *StateOf(UserManagementModule());
    EXPECT_EQ(um.record.Preset(Named(UserManagementModule(), "UM_PRESET"), 0, 0), ParamStatus::Ok);
    ModuleState& me = *StateOf(MathEditorModule());
    EXPECT_EQ(me.record.WriteUnsigned(Named(MathEditorModule(), "ME_CHNOTO"), 0, 3), ParamStatus::Ok);
    EXPECT_EQ(me.record.ReadUnsigned(Named(MathEditorModule(), "ME_CHNOTO"), 0), 3u);
    // The writes above marked live values as changed; clearing the marks keeps them from reaching
    // later tests.
    setup.record.ClearChanged();
    me.record.ClearChanged();
}

TEST(ParamsState, WritersAndReadersTakeTheSetupLock) {
    const ModuleDesc& m = SetupModule();
    const Record& signal = Named(m, "A_SIGNAL");
    std::vector<std::thread> threads;
    // Four threads make 500 passes each. Thread t writes only to its own instances, t x 10 to t x
    // 10 + 9, so the final values are fixed whatever the order in which the threads run.
    for (std::uint32_t t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (std::uint32_t n = 0; n < 500; ++n) {
                // Taken anew in each pass and held for the whole of it, as the write, the read of
                // the next thread's first instance and text 999 from the shared usage buffer all
                // touch common data.
                const auto lock = LockSetup();
                ValueRecord& record = StateOf(m)->record;
                record.WriteUnsigned(signal, t * 10 + n % 10, n % 8);
                (void)record.ReadUnsigned(signal, (t + 1) % 4 * 10);
                (void)GuiText(StateOf(m)->format, 999);
            }
        });
    // The joins come before this thread takes the lock. Holding it while waiting would block the
    // workers for good.
    for (auto& th : threads) th.join();
    const auto lock = LockSetup();
    // The last write to instance t x 10 + 9 comes at n = 499, since 499 % 10 = 9, and its value is
    // 499 % 8 = 3.
    for (std::uint32_t t = 0; t < 4; ++t) EXPECT_EQ(StateOf(m)->record.ReadUnsigned(signal, t * 10 + 9), 499u % 8);
    StateOf(m)->record.ClearChanged();
}

}  // namespace
