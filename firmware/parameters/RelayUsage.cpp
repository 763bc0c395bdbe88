/*
 * Finds out which other setup parameters already use a relay and writes a message naming them. A
 * fixed table lists the parameters that can hold a relay; its names are resolved to records once,
 * then each check walks all their instances in the live setup. Each user found becomes one line in
 * the shared usage buffer, and a list too long for it ends with a mark. The result is 1 when there
 * is no conflict, otherwise the text id that stands for the buffer. The list callbacks for
 * permitted entries and entry texts use the same relay numbers, counted from 1.
 */
#include "firmware/parameters/RelayUsage.hpp"

#include <algorithm>
#include <array>

#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/SetupValues.hpp"

namespace vt::params {
namespace {

constexpr std::uint16_t kBaseRelays = 6;
constexpr std::uint16_t kUsageHeaderText = 136;
constexpr std::size_t kUsageRoom = kUsageBufferLength - 1;  // 350 units and the terminator
constexpr std::u16string_view kMoreUsers = u"\r- ...";

struct Terminals {
    std::u16string_view first;
    std::u16string_view second;
};
// Indexed by relay number minus 1: relay 7 is element 6, with terminals RA and RB.
constexpr std::array<Terminals, kRelayCount> kTerminals{{{u"11", u"13"},
                                                         {u"21", u"22"},
                                                         {u"31", u"32"},
                                                         {u"41", u"42"},
                                                         {u"51", u"52"},
                                                         {u"61", u"62"},
                                                         {u"RA", u"RB"},
                                                         {u"RC", u"RD"},
                                                         {u"RE", u"RF"},
                                                         {u"RG", u"RH"},
                                                         {u"RI", u"RJ"},
                                                         {u"RK", u"RL"}}};

// Scans the records because the module's name index covers parameters, not nodes.
const Record* NodeNamed(std::string_view name) {
    for (const Record& r : SetupModule().records)
        if (r.kind == RecordKind::Node && r.Name() == name) return &r;
    return nullptr;
}

// How an item names its users: a fixed first text (a node's title, formatted
// with the instance number for the set points) or the channel's name.
enum class FirstText : std::uint8_t { NodeTitle, NumberedNodeTitle, ChannelName };
// Which instances count: all, or those whose gate parameter is not 0 or is 1.
enum class Gate : std::uint8_t { None, NotZero, IsOne };

// Names only; Items() resolves them to records. A null name marks a part the item does not use.
struct ItemDesc {
    const char* param;
    const char* node;  // the node whose title is the first text
    FirstText first;
    const char* nameParam;  // the channel name, for FirstText::ChannelName
    Gate gate;
    const char* gateParam;
};

// The check's order.
constexpr ItemDesc kItemDescs[] = {
    {"RLY_FULL", "M_STORE", FirstText::NodeTitle, nullptr, Gate::None, nullptr},
    {"MSG_RLY", "M_MSG", FirstText::NodeTitle, nullptr, Gate::None, nullptr},
    {"SERUNITM", "M_BASIC", FirstText::NodeTitle, nullptr, Gate::None, nullptr},
    {"SERERR", "M_BASIC", FirstText::NodeTitle, nullptr, Gate::None, nullptr},
    {"A_RELERR", nullptr, FirstText::ChannelName, "A_CHNAME", Gate::NotZero, "A_SIGNAL"},
    {"M_RELAY", nullptr, FirstText::ChannelName, "M_CHNAME", Gate::IsOne, "M_RESULT"},
    {"M_RELERR", nullptr, FirstText::ChannelName, "M_CHNAME", Gate::None, nullptr},
    {"GW_RELAY", "M_GW", FirstText::NumberedNodeTitle, nullptr, Gate::NotZero, "GW_TYPE"},
    {"TARELAIS", "M_TELE", FirstText::NodeTitle, nullptr, Gate::None, nullptr},
};

// A pointer stays null when its name is unused or not found. Without param the item is skipped,
// without node or name the first text is empty, and a gated item without its gate record counts no
// instance.
struct Item {
    const Record* param = nullptr;
    const Record* node = nullptr;
    const Record* name = nullptr;
    const Record* gate = nullptr;
    FirstText first = FirstText::NodeTitle;
    Gate gateKind = Gate::None;
};

// The records of the items, looked up once.
const std::array<Item, std::size(kItemDescs)>& Items() {
    // The static local is initialised on the first call only, and the language guarantees this
    // even when threads race. The pointers refer to the module's constant records, so they stay
    // valid.
    static const auto items = [] {
        std::array<Item, std::size(kItemDescs)> all{};
        const ModuleDesc& m = SetupModule();
        for (std::size_t i = 0; i < all.size(); ++i) {
            const ItemDesc& d = kItemDescs[i];
            all[i].param = m.FindByName(d.param);
            all[i].node = d.node != nullptr ? NodeNamed(d.node) : nullptr;
            all[i].name = d.nameParam != nullptr ? m.FindByName(d.nameParam) : nullptr;
            all[i].gate = d.gateParam != nullptr ? m.FindByName(d.gateParam) : nullptr;
            all[i].first = d.first;
            all[i].gateKind = d.gate;
        }
        return all;
    }();
    return items;
}

bool Counts(const ValueRecord& setup, const Item& item, std::uint32_t instance) {
    if (item.gateKind == Gate::None) return true;
    if (item.gate == nullptr) return false;
    // The gate is read at the same instance as the relay parameter: instance 2 of GW_RELAY depends
    // on instance 2 of GW_TYPE.
    const std::uint32_t v = setup.ReadUnsigned(*item.gate, instance);
    return item.gateKind == Gate::NotZero ? v != 0 : v == 1;
}

// The usage message under construction: lines are appended whole; the start
// of each kept line is remembered so that lines can be taken back to make
// room for the mark of a cut list.
class UsageText {
public:
    explicit UsageText(std::span<char16_t, kUsageBufferLength> buffer) : buffer_(buffer) {
        // Clearing everything up front also terminates the text, since Append never writes the
        // last unit.
        std::fill(buffer_.begin(), buffer_.end(), u'\0');
    }
    void Header(std::u16string_view text) { Append(text); }
    // Adds a line when it fits whole; once one did not, no later line is added.
    void Line(std::u16string_view line) {
        if (cut_) return;
        // With 340 units used, a line of 12 would reach 352, beyond the 350 available, so it is
        // dropped whole and the list marked as cut.
        if (length_ + line.size() > kUsageRoom) {
            cut_ = true;
            return;
        }
        // The start is noted before Append moves length_; Finish returns to it when it takes the
        // line back.
        if (lines_ < starts_.size()) starts_[lines_] = length_;
        ++lines_;
        Append(line);
    }
    // A cut list loses its last lines until the mark fits, then ends with it.
    void Finish() {
        if (!cut_) return;
        // The mark needs 6 units, so lines go until length_ is at most 344. At 348 with a last
        // line starting at 318, that one line is removed and the mark ends at 324. The header has
        // no noted start and is never taken back.
        while (length_ + kMoreUsers.size() > kUsageRoom && lines_ > 0 && lines_ <= starts_.size())
            length_ = starts_[--lines_];
        // Units of the removed lines are still in the buffer and would show behind the mark if it
        // did not cover them.
        std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(length_), buffer_.end(), u'\0');
        Append(kMoreUsers);
    }
    // Removes the header when no user was found; no line has been added by then, so the line count
    // and cut flag need no reset.
    void Clear() {
        std::fill(buffer_.begin(), buffer_.end(), u'\0');
        length_ = 0;
    }

private:
    void Append(std::u16string_view text) {
        // length_ never exceeds kUsageRoom, so the subtraction cannot wrap; text that does not fit
        // is cut.
        const std::size_t n = std::min(text.size(), kUsageRoom - length_);
        std::copy_n(text.data(), n, buffer_.begin() + static_cast<std::ptrdiff_t>(length_));
        length_ += n;
    }

    // Borrowed from the caller, whose storage must outlive this object.
    std::span<char16_t, kUsageBufferLength> buffer_;
    std::size_t length_ = 0;
    bool cut_ = false;
    std::size_t lines_ = 0;
    // A line takes at least 10 units ("\r- : ( / )"), so 35 starts cover 350 units.
    std::array<std::size_t, 40> starts_{};
};

// "\r- " first ": " second " (" id " / " instance ")", cut to the line buffer.
std::u16string_view BuildLine(std::u16string_view first, std::u16string_view second, std::string_view id,
                              std::uint32_t instance, std::span<char16_t> out) {
    // The returned view points into `out` and is not terminated, so it must be used before the
    // next call with the same buffer.
    std::size_t n = 0;
    const auto put = [&](std::u16string_view part) {
        for (char16_t unit : part) {
            if (n == out.size()) return;
            out[n++] = unit;
        }
    };
    put(u"\r- ");
    put(first);
    if (!second.empty()) {
        put(u": ");
        put(second);
    }
    put(u" (");
    for (char c : id) {
        // Going through unsigned char keeps a byte from 0x80 up from being sign-extended into a
        // different 16-bit unit.
        const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(c));
        put({&unit, 1});
    }
    put(u" / ");
    char16_t digits[12];
    // The instance is printed from 0, unlike the numbered node titles, which count from 1.
    FormatBounded(u"%d", instance, digits, 12);
    put(digits);
    put(u")");
    return {out.data(), n};
}

}  // namespace

// Entries 0 to 6 are permitted without asking the card configuration. Later ones are asked for by
// zero-based number, so entry 7 queries relay 6.
std::uint16_t RelayEntryAllowed(std::uint16_t, std::uint16_t entry) {
    if (entry <= kBaseRelays) return 1;
    if (entry <= kRelayCount) return IsRelayAvailable(static_cast<std::uint16_t>(entry - 1)) ? 1 : 0;
    return 0;
}

const char16_t* RelayEntryText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    // Entry 0 has no terminals, and the test also keeps entry - 1 inside the table.
    if (entry == 0 || entry > kRelayCount) return nullptr;
    const Terminals& t = kTerminals[entry - 1u];
    return FormatListEntry("LST_RELY", entry, entry, capacity, buffer, t.first, t.second);
}

// Returns 1 when no other parameter uses the relay, otherwise kUsageBufferTextId with the message
// left in the usage buffer. The lock is held throughout, so the values cannot change between
// finding a user and naming it, provided writers take it too.
std::uint16_t CheckRelayUsage(const Record& edited, std::uint16_t instance, std::uint16_t relay) {
    auto lock = LockSetup();
    // Constructed before the range test, so even an early return leaves the buffer empty rather
    // than holding an earlier message.
    UsageText text(UsageBuffer());
    if (relay == 0 || relay > kRelayCount) return 1;
    const ValueRecord& setup = LiveSetup();
    const Language language = SetupLanguage();
    text.Header(GuiText(language, kUsageHeaderText));
    bool used = false;
    // Backing storage for the views built in the loop; it can be reused each round because Line
    // copies the text into the usage buffer.
    char16_t numbered[64];
    char16_t line[kUsageBufferLength];
    for (const Item& item : Items()) {
        if (item.param == nullptr) continue;
        for (std::uint32_t i = 0; i < item.param->instances; ++i) {
            // The edited instance would otherwise report itself. Records are compared by address,
            // so `edited` must be the module's own record, not a copy.
            if (item.param == &edited && i == instance) continue;
            if (setup.ReadUnsigned(*item.param, i) != relay || !Counts(setup, item, i)) continue;
            // Set before the line is added, so a user whose line no longer fits still counts as a
            // conflict.
            used = true;
            std::u16string_view first;
            switch (item.first) {
                case FirstText::NodeTitle:
                    if (item.node != nullptr) first = Title(*item.node, language);
                    break;
                case FirstText::NumberedNodeTitle:
                    if (item.node != nullptr)
                        first = FormatBounded(Title(*item.node, language), i + 1, numbered, std::size(numbered));
                    break;
                case FirstText::ChannelName:
                    if (item.name != nullptr) first = setup.ReadText(*item.name, i);
                    break;
            }
            text.Line(BuildLine(first, Title(*item.param, language), item.param->Id(), i, line));
        }
    }
    if (!used) {
        text.Clear();
        return 1;
    }
    text.Finish();
    return kUsageBufferTextId;
}

// Checks the relay number already stored in the live setup for this parameter. An unknown name
// gives 1, the same as no conflict.
std::int16_t RelayChoiceChanged(std::string_view name, std::uint16_t instance) {
    // CheckRelayUsage takes this lock again while it is held here, so the setup lock has to allow
    // nesting within a thread.
    auto lock = LockSetup();
    const ValueRecord& setup = LiveSetup();
    const Record* r = ParamOf(setup, name);
    if (r == nullptr) return 1;
    return static_cast<std::int16_t>(
        CheckRelayUsage(*r, instance, static_cast<std::uint16_t>(setup.ReadUnsigned(*r, instance))));
}

}  // namespace vt::params
