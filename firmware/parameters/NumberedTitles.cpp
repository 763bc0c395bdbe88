/*
 * Fills a number into the title of a setup node or parameter, in the setup's language, and writes
 * the result to the caller's buffer.
 */
#include "firmware/parameters/NumberedTitles.hpp"

#include <string>

#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/SetupValues.hpp"

namespace vt::params {
namespace {
constexpr std::uint16_t kTextActive = 25;
}  // namespace

const char16_t* NumberedNodeTitle(std::string_view node, std::uint32_t number, bool active, std::uint16_t maxLength,
                                  char16_t* buffer) {
    const Record* record = nullptr;
    // The kind is compared as well, so a parameter of the same name is passed over. The loop runs
    // to the end, so the last matching node counts.
    for (const Record& r : SetupModule().records)
        if (r.kind == RecordKind::Node && r.Name() == node) record = &r;
    if (record == nullptr) return nullptr;
    const Language language = SetupLanguage();
    // The length excludes the terminator: a maximum of 56 needs a buffer of 57 units.
    const auto capacity = static_cast<std::uint16_t>(maxLength + 1u);
    FormatBounded(Title(*record, language), number, buffer, capacity);
    if (!active) return buffer;
    // The suffix is added in a separate string, which is then cut to the buffer's capacity.
    std::u16string title(buffer);
    title += u' ';
    title += GuiText(language, kTextActive);
    return CopyBounded(title, buffer, capacity);
}

const char16_t* NumberedParamTitle(std::string_view param, std::uint32_t number, std::uint16_t maxLength,
                                   char16_t* buffer) {
    const Record* r = SetupModule().FindByName(param);
    if (r == nullptr) return nullptr;
    return FormatBounded(Title(*r, SetupLanguage()), number, buffer, static_cast<std::uint16_t>(maxLength + 1u));
}

}  // namespace vt::params
