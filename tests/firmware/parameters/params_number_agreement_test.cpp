// Texts formatted with a number, in every language and with every number
// that their list handler or caller fills in, against the reviewed table
// golden/number-agreement.txt: the noun after the number must agree with it
// (or the text must need no agreement) for each of those numbers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "HandlerFixture.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "platform/Utf.hpp"

namespace {

using namespace params_test;

using platform::Utf8;

const char* const kCodes[] = {"de", "cs", "en", "pl", "ru"};

TEST_F(HandlerFixture, TextsWithANumberReadRightForEveryNumberTheyAreFormattedWith) {
    std::ostringstream shown;
    // List entries that their handlers fill with a number (chart speed,
    // batches, password history, validity, lockout, automatic logout).
    const std::pair<const ModuleDesc*, const char*> lists[] = {
        {&SetupModule(), "BATCOUNT"},
        {&SetupModule(), "C_SPEED"},
        {&UserManagementModule(), "UM_LAST_PW"},
        {&UserManagementModule(), "UM_ADM_VALD"},
        {&UserManagementModule(), "UM_ADM_LCK"},
        {&UserManagementModule(), "UM_ID_ALOG"},
    };
    // The handlers read the setup's or the main menu's language.
    const ModuleFormat mainMenuFormat = StateOf(MainMenuModule())->format;
    for (Language language = 0; language < kLanguageCount; ++language) {
        StateOf(SetupModule())->format.language = language;
        StateOf(MainMenuModule())->format.language = language;
        for (const auto& [module, name] : lists) {
            const Record* r = module->FindByName(name);
            ASSERT_NE(r, nullptr) << name;
            const ListDesc* list = module->ListOf(*r);
            const ParamHandlers* h = ParamHandlersOf(*module, *r);
            ASSERT_TRUE(list != nullptr && h != nullptr && h->getEntryText != nullptr) << name;
            for (std::uint16_t p = 0; p < list->count; ++p) {
                const auto value = static_cast<std::uint16_t>(list->values[p]);
                char16_t buffer[kEntryTextCapacity] = {};
                const char16_t* text = h->getEntryText(0, value, kEntryTextCapacity, buffer);
                if (text == nullptr || text[0] == u'\0') continue;
                shown << name << " " << value << " " << kCodes[language] << "\t" << Utf8(text) << "\n";
            }
        }
        // The power supply's inputs and relays on the hardware page: one
        // digital input on its own hardware, six with the digital-input
        // option; six relays with either.
        for (const std::uint8_t option : {0, 1}) {
            options.SetCards(0, 0, 0, 0, 0, option, 0, 0, 0);
            const Record* r = MainMenuModule().FindByName("MM_POWRSPLY");
            ASSERT_NE(r, nullptr);
            const ParamHandlers* h = ParamHandlersOf(MainMenuModule(), *r);
            ASSERT_TRUE(h != nullptr && h->getEntryText != nullptr);
            char16_t buffer[kEntryTextCapacity] = {};
            const char16_t* text = h->getEntryText(0, 0, kEntryTextCapacity, buffer);
            ASSERT_NE(text, nullptr);
            shown << "MM_POWRSPLY option " << int(option) << " " << kCodes[language] << "\t" << Utf8(text) << "\n";
        }
        // The operating time in hours of the device information.
        for (const std::uint32_t hours : {1u, 2u, 5u, 22u}) {
            char16_t buffer[64] = {};
            FormatBounded(GuiText(language, 71), hours, buffer, 64);
            shown << "gui 71 " << hours << " " << kCodes[language] << "\t" << Utf8(buffer) << "\n";
        }
        // The attempts left after a wrong password, before the account is
        // locked after 3 or 5 (one left has a text of its own).
        for (std::uint32_t attempts = 2; attempts <= 4; ++attempts) {
            char16_t buffer[400] = {};
            FormatBounded(GuiText(language, 274), attempts, buffer, 400);
            std::string line = Utf8(buffer);
            for (std::size_t at = line.find('\n'); at != std::string::npos; at = line.find('\n', at))
                line.replace(at, 1, "\\n");
            shown << "gui 274 " << attempts << " " << kCodes[language] << "\t" << line << "\n";
        }
        // The login dialog's warning that the password expires in 1 to 5
        // days (the user management warns from 5 days before the expiry).
        for (std::uint32_t days = 1; days <= 5; ++days) {
            char16_t buffer[400] = {};
            FormatBounded(GuiText(language, 284), days, buffer, 400);
            shown << "gui 284 " << days << " " << kCodes[language] << "\t" << Utf8(buffer) << "\n";
        }
    }
    StateOf(MainMenuModule())->format = mainMenuFormat;
    const char* src = std::getenv("VT_SOURCE_DIR");
    const std::string path = std::string(src ? src : ".") + "/tests/firmware/parameters/golden/number-agreement";
    std::ifstream in(path + ".txt");
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(shown.str(), golden.str()) << "the texts as shown are in " << path << ".actual.txt";
    if (shown.str() != golden.str()) std::ofstream(path + ".actual.txt") << shown.str();
}

}  // namespace
