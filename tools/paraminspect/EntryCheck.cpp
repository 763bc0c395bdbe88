/*
 * Finds list entries whose text still holds a printf placeholder after the handler had its chance
 * to fill it. The overload without arguments walks the records of all modules and passes each to
 * the three-argument one, which tries the languages in turn. Handlers receive only an instance, a
 * value and a buffer, so the language reaches them through the shared module states; a guard
 * object sets it there and restores it on return. Describe turns one finding into a report line.
 */
#include "EntryCheck.hpp"

#include "firmware/parameters/ModelState.hpp"
#include "platform/Utf.hpp"

namespace paraminspect {

using namespace vt::params;

namespace {

// Indexed by Language in Describe, so the order must follow the language numbers.
constexpr const char* kCodes[kLanguageCount] = {"de", "cs", "en", "pl", "ru"};

// Sets every module's language for the handlers and restores it.
class ModuleLanguages {
public:
    ModuleLanguages() {
        for (const ModuleDesc* m : Modules()) {
            const ModuleState* state = StateOf(*m);
            // A module without state still gets a slot, which keeps saved_ aligned with Modules()
            // for the restore by index.
            saved_.push_back(state != nullptr ? state->format.language : 0);
        }
    }
    ~ModuleLanguages() {
        for (std::size_t i = 0; i < Modules().size(); ++i)
            if (ModuleState* state = StateOf(*Modules()[i])) state->format.language = saved_[i];
    }
    void Set(Language language) {
        for (const ModuleDesc* m : Modules())
            if (ModuleState* state = StateOf(*m)) state->format.language = language;
    }

private:
    std::vector<std::uint8_t> saved_;
};

}  // namespace

bool HasPlaceholder(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') continue;
        std::size_t j = i + 1;
        // Skips flags, width, precision and length to reach the conversion character: in "%5.1f" j
        // stops at 'f', a placeholder. In "%%" it stops at the second '%', and i = j makes the
        // loop step past the pair. A '%' followed only by skipped characters up to the end counts
        // as none.
        while (j < text.size() && std::u16string_view(u"+-0123456789.l# ").find(text[j]) != std::u16string_view::npos)
            ++j;
        if (j < text.size() && text[j] != u'%') return true;
        i = j;
    }
    return false;
}

std::vector<UnfilledEntry> UnfilledEntries(const ModuleDesc& module, const Record& record,
                                           const ParamHandlers* handlers) {
    std::vector<UnfilledEntry> unfilled;
    const ListDesc* list = record.IsParameter() ? module.ListOf(record) : nullptr;
    if (list == nullptr) return unfilled;
    ModuleLanguages languages;
    for (Language language = 0; language < kLanguageCount; ++language) {
        languages.Set(language);
        for (std::uint16_t p = 0; p < list->count; ++p) {
            const std::u16string_view text = list->EntryText(language, p);
            if (!HasPlaceholder(text)) continue;
            const auto value = static_cast<std::uint16_t>(list->values[p]);
            const bool filler = handlers != nullptr && handlers->getEntryText != nullptr;
            // A handler may leave an entry it does not offer now (an empty
            // account position, an analysis that is off): no editor shows it.
            if (filler && handlers->isEntryAllowed != nullptr && handlers->isEntryAllowed(0, value) != 1) continue;
            char16_t buffer[kEntryTextCapacity] = {};
            const char16_t* given = filler ? handlers->getEntryText(0, value, kEntryTextCapacity, buffer) : nullptr;
            const std::u16string shown = given != nullptr ? given : u"";
            // Without a text handler shown stays empty, so the entry is always reported.
            if (shown.empty() || HasPlaceholder(shown))
                unfilled.push_back({&module, &record, value, language, std::u16string(text), shown});
        }
    }
    return unfilled;
}

std::vector<UnfilledEntry> UnfilledEntries() {
    std::vector<UnfilledEntry> unfilled;
    for (const ModuleDesc* m : Modules())
        for (const Record& r : m->records) {
            const auto found = UnfilledEntries(*m, r, ParamHandlersOf(*m, r));
            unfilled.insert(unfilled.end(), found.begin(), found.end());
        }
    return unfilled;
}

std::string Describe(const UnfilledEntry& e) {
    std::string line = std::string(e.module->name) + " " + e.record->name + " " + std::to_string(e.value) + " [" +
                       kCodes[e.language] + "]: \"" + platform::Utf8(e.listText) + "\"";
    line += e.shown.empty() ? " has no handler text" : " shown as \"" + platform::Utf8(e.shown) + "\"";
    return line;
}

}  // namespace paraminspect
