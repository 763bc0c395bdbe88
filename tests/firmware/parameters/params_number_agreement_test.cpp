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
    for (Language language = 0; language < kLanguageCount; ++language) {
        StateOf(SetupModule())->format.language = language;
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
        // The login dialog's warning that the password expires in 1 to 5
        // days (the user management warns from 5 days before the expiry).
        for (std::uint32_t days = 1; days <= 5; ++days) {
            char16_t buffer[400] = {};
            FormatBounded(GuiText(language, 284), days, buffer, 400);
            shown << "gui 284 " << days << " " << kCodes[language] << "\t" << Utf8(buffer) << "\n";
        }
    }
    const char* src = std::getenv("VT_SOURCE_DIR");
    const std::string path = std::string(src ? src : ".") + "/tests/firmware/parameters/golden/number-agreement";
    std::ifstream in(path + ".txt");
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(shown.str(), golden.str()) << "the texts as shown are in " << path << ".actual.txt";
    if (shown.str() != golden.str()) std::ofstream(path + ".actual.txt") << shown.str();
}

}  // namespace
