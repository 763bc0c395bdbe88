// Batch mode (node M_BATCH), present with the batch application only.
#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/SetupValues.hpp"

namespace vt::params {
namespace {

constexpr std::uint16_t kFirstNumberedCount = 2;
constexpr std::uint16_t kLastBatchCount = 4;

std::uint16_t BatchNodeVisible(std::uint16_t, std::uint16_t) {
    return IsBatchApplication() ? kLineEditable : kLineHidden;
}

// The visibility tests build on one another. A batch count other than 0 shows the printout and
// number lines, a communication card in addition shows BAT_READ, and BAT_READ other than 0 then
// shows the reader's address and port.
bool BatchesOn() { return ReadValue(LiveSetup(), "BATCOUNT") != 0; }
bool ReadoutPossible() { return BatchesOn() && CurrentCards().communicationCard != 0; }

std::uint16_t WithBatches(std::uint16_t) { return BatchesOn() ? kLineEditable : kLineHidden; }
std::uint16_t ReadoutVisible(std::uint16_t) { return ReadoutPossible() ? kLineEditable : kLineHidden; }
std::uint16_t ReaderVisible(std::uint16_t) {
    return ReadoutPossible() && ReadValue(LiveSetup(), "BAT_READ") != 0 ? kLineEditable : kLineHidden;
}
// Appears under the same condition as BAT_IP, but with kLineShown where the address gets
// kLineEditable.
std::uint16_t ReaderPortVisible(std::uint16_t instance) {
    return ReaderVisible(instance) == kLineEditable ? kLineShown : kLineHidden;
}

// Formats entries 2 to 4 with their own number, so entry 3 is formatted with 3. For 0, 1 and
// anything above 4 it returns null and writes nothing to the buffer.
const char16_t* BatchCountText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    if (entry < kFirstNumberedCount || entry > kLastBatchCount) return nullptr;
    return FormatListEntry("BATCOUNT", entry, entry, capacity, buffer);
}

// "Printout: Field %d" with the field's number.
template <std::uint16_t Field>
const char16_t* FieldTitle(std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    // Field must be 1 to 3, because it indexes this array as Field - 1: FieldTitle<2> takes
    // BAT_FLD2.
    static constexpr const char* kNames[] = {"BAT_FLD1", "BAT_FLD2", "BAT_FLD3"};
    const Record* r = SetupModule().FindByName(kNames[Field - 1]);
    if (r == nullptr) return nullptr;
    // FormatBounded takes the size of the whole buffer, while maxLength leaves out the terminator,
    // hence the 1 added: a maxLength of 20 is passed on as 21. The sum is wider than 16 bits and
    // is cast back.
    return FormatBounded(Title(*r, SetupLanguage()), Field, buffer, static_cast<std::uint16_t>(maxLength + 1u));
}

// The title, field and copy lines are always hidden here, whatever the batch count. The title and
// field records still carry their input check, and the fields their numbered titles.
constexpr ParamBinding kBatchParams[] = {
    {"BATCOUNT", {.getEntryText = &BatchCountText}},
    {"BATPRINT", {.isVisible = &WithBatches}},
    {"BATTITLE", {.isVisible = &LineAlwaysHidden, .validateInput = &CheckNameInput}},
    {"BAT_FLD1", {.computeValue = &FieldTitle<1>, .isVisible = &LineAlwaysHidden, .validateInput = &CheckNameInput}},
    {"BAT_FLD2", {.computeValue = &FieldTitle<2>, .isVisible = &LineAlwaysHidden, .validateInput = &CheckNameInput}},
    {"BAT_FLD3", {.computeValue = &FieldTitle<3>, .isVisible = &LineAlwaysHidden, .validateInput = &CheckNameInput}},
    {"BATCOPY", {.isVisible = &LineAlwaysHidden}},
    {"BAT_NO", {.isVisible = &WithBatches}},
    {"BAT_READ", {.isVisible = &ReadoutVisible}},
    {"BAT_IP", {.isVisible = &ReaderVisible, .validateInput = &AcceptAnyInput}},
    {"BAT_PORT", {.isVisible = &ReaderPortVisible}},
};

constexpr NodeBinding kBatchNodes[] = {
    {"M_BATCH", {.isVisible = &BatchNodeVisible}},
};

}  // namespace

namespace areas {
extern const HandlerArea kBatchSettings{"batch", &SetupModule, kBatchParams, kBatchNodes};
}  // namespace areas

}  // namespace vt::params
