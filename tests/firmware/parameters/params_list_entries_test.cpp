// The list entries whose texts hold a number or a name to fill: the check
// that the build runs over them, on seeded cases, and what the handlers fill
// in, first and last entry of every such list.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "HandlerFixture.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "platform/Utf.hpp"
#include "tools/paraminspect/EntryCheck.hpp"

namespace {

using namespace params_test;
using paraminspect::HasPlaceholder;
using paraminspect::UnfilledEntries;
using platform::Utf8;

struct ListEntriesTest : HandlerFixture {
    std::vector<std::uint8_t> applied = std::vector<std::uint8_t>(SetupModule().recordSize);
    std::vector<std::uint8_t> savedLanguages;

    void SetUp() override {
        HandlerFixture::SetUp();
        auto lock = LockSetup();
        // The running device: its setup applied, as the operating menu reads it.
        const auto bytes = setup.Bytes();
        std::copy(bytes.begin(), bytes.end(), reinterpret_cast<std::byte*>(applied.data()));
        SetActiveSetupRecord(applied.data());
        for (const ModuleDesc* m : Modules()) savedLanguages.push_back(StateOf(*m)->format.language);
    }
    void TearDown() override {
        {
            auto lock = LockSetup();
            SetActiveSetupRecord(nullptr);
            for (std::size_t i = 0; i < Modules().size(); ++i)
                StateOf(*Modules()[i])->format.language = savedLanguages[i];
        }
        HandlerFixture::TearDown();
    }
    static void SetLanguage(Language language) {
        for (const ModuleDesc* m : Modules()) StateOf(*m)->format.language = language;
    }
    // The texts its handler gives the entries whose list text holds a
    // placeholder, in list order.
    static std::vector<std::string> Filled(const ModuleDesc& module, const char* name, Language language) {
        std::vector<std::string> texts;
        const Record* r = module.FindByName(name);
        const ListDesc* list = r != nullptr ? module.ListOf(*r) : nullptr;
        const ParamHandlers* h = r != nullptr ? ParamHandlersOf(module, *r) : nullptr;
        if (list == nullptr) return texts;
        SetLanguage(language);
        for (std::uint16_t p = 0; p < list->count; ++p) {
            if (!HasPlaceholder(list->EntryText(language, p))) continue;
            char16_t buffer[kEntryTextCapacity] = {};
            const char16_t* given = h != nullptr && h->getEntryText != nullptr
                                        ? h->getEntryText(0, list->values[p], kEntryTextCapacity, buffer)
                                        : nullptr;
            texts.push_back(given != nullptr && given[0] != u'\0' ? Utf8(given) : "(none)");
        }
        return texts;
    }
};

// The check the build runs: a list entry with a placeholder and no handler
// fails, a handler that fills it passes, and one that leaves it or gives it
// back unfilled fails; an entry the handler does not offer is not asked.
TEST_F(ListEntriesTest, TheCheckFindsEveryEntryNoHandlerFills) {
    auto lock = LockSetup();
    const Record& grid = Param("GRP_RAST");
    const auto none = UnfilledEntries(SetupModule(), grid, nullptr);
    ASSERT_EQ(none.size(), 20u * kLanguageCount);
    EXPECT_EQ(paraminspect::Describe(none.front()), "Setup GRP_RAST 1 [de]: \"%d\" has no handler text");
    EXPECT_EQ(paraminspect::Describe(none.back()), "Setup GRP_RAST 20 [ru]: \"%d\" has no handler text");
    EXPECT_TRUE(UnfilledEntries(SetupModule(), grid, ParamHandlersOf(SetupModule(), grid)).empty());

    // A handler that hands the list's own text back fills nothing; entries
    // it does not offer are left alone.
    const ParamHandlers echo{
        .isEntryAllowed = [](std::uint16_t, std::uint16_t entry) -> std::uint16_t { return entry <= 2 ? 1 : 0; },
        .getEntryText = [](std::uint16_t, std::uint16_t, std::uint16_t capacity,
                           char16_t* buffer) { return CopyBounded(u"Batch %d", buffer, capacity); }};
    const auto echoed = UnfilledEntries(SetupModule(), Param("GRPCHARG"), &echo);
    ASSERT_EQ(echoed.size(), kLanguageCount);
    EXPECT_EQ(paraminspect::Describe(echoed[kEnglish]), "Setup GRPCHARG 2 [en]: \"Batch %d\" shown as \"Batch %d\"");
    EXPECT_EQ(echoed[kCzech].listText, u"Šarže %d");

    // Over every module with the bound handlers: nothing left.
    std::string unfilled;
    for (const auto& e : UnfilledEntries()) unfilled += paraminspect::Describe(e) + "\n";
    EXPECT_EQ(unfilled, "");
}

// Every list with a number to fill in, its first and last filled entry in
// English and German, as the choice editor and the value line show them.
TEST_F(ListEntriesTest, EveryNumberedListShowsItsNumbers) {
    const struct Row {
        const ModuleDesc& (*module)();
        const char* name;
        const char *firstEn, *lastEn, *firstDe, *lastDe;
    } rows[] = {
        {&SetupModule, "LST_RELY", "Relay 1 (Term. 11-13)", "Relay 12 (Term. RK-RL)", "Relais 1 (Kl. 11-13)",
         "Relais 12 (Kl. RK-RL)"},
        {&SetupModule, "LST_CH", "Analog 1", "Math 8", "Analog 1", "Math 8"},
        {&SetupModule, "LST_GW", "Set point 1", "Set point 100", "Grenzwert 1", "Grenzwert 100"},
        {&SetupModule, "BATCOUNT", "2 batches simult. per device", "4 batches simult. per device",
         "2 Chargen parallel pro Gerät", "4 Chargen parallel pro Gerät"},
        {&SetupModule, "ANLYRSET", "Analysis 1", "Analysis 4", "Auswertung 1", "Auswertung 4"},
        {&SetupModule, "A_COPY", "To analog input 1", "To analog input 40", "in Analogeingang 1",
         "in Analogeingang 40"},
        {&SetupModule, "D_CTRL", "Start/stop analysis 1", "Reset batch number 4", "Auswertung 1 starten/stoppen",
         "Chargennr. 4 rücksetzen"},
        {&SetupModule, "D_GROUP", "Group 1", "Group 10", "Gruppe 1", "Gruppe 10"},
        {&SetupModule, "D_COPY", "To digital input 1", "To digital input 14", "in Digitaleingang 1",
         "in Digitaleingang 14"},
        {&SetupModule, "M_COPY", "In maths. channel 1", "In maths. channel 8", "in Mathekanal 1", "in Mathekanal 8"},
        {&SetupModule, "L_COUNT", "0", "32", "0", "32"},
        {&SetupModule, "GW_TYPE", "Analysis 1", "Analysis 4", "Auswertung 1", "Auswertung 4"},
        {&SetupModule, "GW_COPY", "in set point 1", "in set point 100", "in Grenzwert 1", "in Grenzwert 100"},
        {&SetupModule, "GRP_RAST", "1", "20", "1", "20"},
        {&SetupModule, "GRP_S1MD", "Analysis 1", "Analysis 4", "Auswertung 1", "Auswertung 4"},
        {&SetupModule, "GRPCHARG", "Batch 1", "Batch 4", "Charge 1", "Charge 4"},
        {&SetupModule, "C_SPEED", "2 hours", "7 days", "2 Stunden", "7 Tage"},
        {&SetupModule, "TA_AUSL", "Set point 1", "Maths 8", "Grenzwert 1", "Mathe 8"},
        {&SetupModule, "TAEMPN01", "0123 456", "alarm@plant.example", "0123 456", "alarm@plant.example"},
        {&SetupModule, "TA_COPY", "In alarm 1", "In alarm 20", "in Alarm 1", "in Alarm 20"},
        {&UserManagementModule, "UM_ADM_VALD", "30 days", "120 days", "30 Tage", "120 Tage"},
        {&UserManagementModule, "UM_ADM_LCK", "After 3 incorrect entries", "After 5 incorrect entries",
         "nach 3 Fehleingaben", "nach 5 Fehleingaben"},
        {&UserManagementModule, "UM_LAST_PW", "The last 2 passwords", "The last 5 passwords",
         "die letzten 2 Passwörter", "die letzten 5 Passwörter"},
        {&UserManagementModule, "UM_ID_ALOG", "After 2 minutes", "After 10 minutes", "nach 2 Minuten",
         "nach 10 Minuten"},
        {&UserManagementModule, "UM_ADD_LEV", "User level 1", "User level 2", "Anwender Level 1", "Anwender Level 2"},
        {&OperatingMenuModule, "AM_ACTGROUP", "Group 1", "Group 10", "Gruppe 1", "Gruppe 10"},
        {&OperatingMenuModule, "AM_ANLY_TYP", "Analysis 1", "Analysis 4", "Auswertung 1", "Auswertung 4"},
        {&OperatingMenuModule, "AM_GW_CH", "Analog 1", "Math 8", "Analog 1", "Math 8"},
        {&OperatingMenuModule, "AM_GW_TYPE", "Analysis 1", "Analysis 4", "Auswertung 1", "Auswertung 4"},
        {&MainMenuModule, "MM_ACTGROUP", "Group 1", "Group 10", "Gruppe 1", "Gruppe 10"},
        {&MainMenuModule, "MM_POWRSPLY", "1 digital, 6 relay", "1 digital, 6 relay", "1 Digital, 6 Relais",
         "1 Digital, 6 Relais"},
        {&MainMenuModule, "MM_TST_TELE", "Alarm 1", "Alarm 20", "Alarm 1", "Alarm 20"},
        {&MainMenuModule, "MM_SI_INT_S", "0 MB", "0 MB", "0 MB", "0 MB"},
        {&CalibrationModule, "CL_CHANNEL", "Analog 1", "Analog 20", "Analog 1", "Analog 20"},
    };
    auto lock = LockSetup();
    // Analyses 1 and 4 on (the analysis search offers them), a first phone
    // number and a last e-mail address (an alarm's recipients name them).
    PresetValue(setup, "ANALYSE1", 0, 1);
    PresetValue(setup, "ANALYSE4", 0, 1);
    PresetTextValue(setup, "TA_TEL01", 0, u"0123 456");
    PresetTextValue(setup, "TAMAIL20", 0, u"alarm@plant.example");
    const auto bytes = setup.Bytes();
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<std::byte*>(applied.data()));

    std::set<std::pair<const ModuleDesc*, std::int16_t>> covered;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ModuleDesc& module = row.module();
        const Record* r = module.FindByName(row.name);
        ASSERT_NE(r, nullptr);
        covered.emplace(&module, r->list);
        const auto en = Filled(module, row.name, kEnglish);
        const auto de = Filled(module, row.name, kGerman);
        ASSERT_FALSE(en.empty());
        ASSERT_FALSE(de.empty());
        EXPECT_EQ(std::vector<std::string>({en.front(), en.back(), de.front(), de.back()}),
                  std::vector<std::string>({row.firstEn, row.lastEn, row.firstDe, row.lastDe}));
    }
    // The table names every list with a "%d" entry.
    for (const ModuleDesc* m : Modules())
        for (const Record& r : m->records) {
            const ListDesc* list = r.IsParameter() ? m->ListOf(r) : nullptr;
            if (list == nullptr || covered.count({m, r.list})) continue;
            for (std::uint16_t p = 0; p < list->count; ++p)
                EXPECT_EQ(list->EntryText(kEnglish, p).find(u"%d"), std::u16string_view::npos)
                    << m->name << " " << r.name << " is missing from the table";
        }
}

}  // namespace
