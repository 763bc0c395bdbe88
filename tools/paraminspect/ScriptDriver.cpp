/*
 * Runs a line-based script against the parameter model and writes a transcript. RunScript reads
 * the lines and hands each to one Session, which echoes it, takes the setup lock and dispatches on
 * the first word. Commands act on the currently selected module, through Find for the record,
 * Parse for text to bytes and Format for bytes to text. The session also owns fake options, clock
 * and communication objects that scripts configure and attach. Events posted by the change scan
 * collect in a global list until a command prints them.
 */
#include "ScriptDriver.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "firmware/core/DateTime.hpp"
#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/ChangeScan.hpp"
#include "firmware/parameters/DeviceIdentity.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/FactorySetup.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/parameters/SharedLists.hpp"
#include "platform/Utf.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeCommunication.hpp"
#include "support/FakeOptions.hpp"

namespace paraminspect {

using namespace vt::params;

// A line break is written as a backslash and "n" (or "r"): one report line per item.
std::string Utf8(std::u16string_view s) {
    std::string out;
    for (char c : platform::Utf8(s)) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

namespace {

using platform::Utf16;

struct Posted {
    std::u16string text;
    std::uint32_t eventClass;
    std::uint32_t detail;
};
// Global because the scan poster is a plain function without a context argument; Recorded prints
// and empties it.
std::vector<Posted> gPosted;

void RecordPost(double, std::uint8_t, std::uint32_t eventClass, const char16_t* text, const char16_t*, const char16_t*,
                std::uint8_t, const char16_t*, std::uint32_t detail) {
    // The text is copied, so the entry does not depend on the caller's buffer; a null text is
    // stored as an empty one.
    gPosted.push_back({text != nullptr ? text : u"", eventClass, detail});
}

// State of one script run: the selected module and the fake objects persist from line to line, so
// the order of commands matters. Constructing it installs the scan poster and destroying it takes
// the poster out again.
class Session {
public:
    explicit Session(std::ostream& out) : out_(out) { SetScanPoster(&RecordPost); }
    ~Session() {
        SetScanPoster(nullptr);
        // The fakes are members of this object, so the globals must let go of them before they are
        // destroyed.
        SetOptionsObject(nullptr);
        SetClockObject(nullptr);
        SetCommunicationObject(nullptr);
    }

    // Executes one line and returns whether it was understood. A refusal by a handler is a normal
    // result that goes to the transcript and still returns true; false means an unknown command, a
    // wrong argument count or an argument that does not fit. Number conversions may throw, which
    // RunScript treats like false.
    bool Run(const std::string& line) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command.empty() || command[0] == '#') return true;
        std::vector<std::string> args;
        for (std::string a; in >> a;) args.push_back(a);
        // The instance suffix is cut off before the name is looked up, so "write TA_PIN:1 1234" is
        // echoed as "write TA_PIN:1 ****". This must be decided before the echo, and a new command
        // that takes a secret value has to be added here.
        const bool hidden = (command == "write" || command == "edit" || command == "parse") && !args.empty() &&
                            IsSecret(args[0].substr(0, args[0].find(':')));
        out_ << "> " << (hidden ? command + " " + args[0] + " ****" : line) << "\n";
        // Held until the command returns, so its reads, handler calls and writes run under one
        // lock; the helpers below rely on it and take none themselves.
        auto lock = LockSetup();
        if (command == "options") return Options(args);
        if (command == "serial" && args.size() == 1) {
            options_.SetSerial(args[0].c_str());
            return true;
        }
        if (command == "ordercode" && args.size() == 1) {
            options_.SetOrderCode(args[0].c_str());
            return true;
        }
        if (command == "clock") return Clock(args);
        if (command == "defaults") {
            LoadSetupDefaults(Setup());
            ClearModuleRecordSetup(Setup());
            return true;
        }
        if (command == "factory") {
            LoadFactorySetup(Setup(), kEnglish, !args.empty() && args[0] == "all");
            return true;
        }
        if (command == "identity") {
            PrepareSetupForEdit(Setup());
            UpdateCardConfiguration();
            return true;
        }
        if (command == "module" && args.size() == 1) {
            module_ = FindModule(args[0]);
            // An unknown name selects the setup module and still returns false, so module_ is
            // never null and the script's later commands run against setup.
            if (module_ == nullptr) module_ = &SetupModule();
            return FindModule(args[0]) != nullptr;
        }
        if (command == "write" && args.size() == 2) return Write(args[0], args[1], false, kEnglish);
        if (command == "edit" && (args.size() == 2 || args.size() == 3))
            return Write(args[0], args[1], true, args.size() == 3 ? Lang(args[2]) : kEnglish);
        if (command == "cancel" && args.size() == 1) return Cancel(args[0]);
        if ((command == "enter" || command == "leave") && args.size() == 1) return Node(args[0], command == "enter");
        if (command == "page" && args.size() == 4) return Page(args[0], args[1], args[2], Lang(args[3]));
        if (command == "entries" && args.size() == 2) return Entries(args[0], Lang(args[1]));
        if (command == "show" && args.size() == 1) return Show(args[0]);
        if (command == "format" && args.size() == 1) return FormatTexts(args[0]);
        // The text comes from the raw line because splitting into args would lose its blanks. The
        // args are used only to check that a text is there.
        if (command == "parse" && args.size() >= 2) return ParseText(args[0], TextAfter(line, 2));
        if (command == "scan") {
            // The scan reports through RecordPost, so the events are in gPosted when Recorded
            // prints them, after those left from earlier commands.
            LogSetupChanges();
            return Recorded();
        }
        if (command == "recorded") return Recorded();
        if (command == "direct" && args.size() == 2) return Direct(args[0], args[1]);
        if (command == "comm") return Communication(args);
        if (command == "mac" && args.size() == 1) {
            const std::u16string mac = Utf16(args[0]);
            // Cleared first so that a shorter text leaves no tail of the previous one; at most 17
            // units are copied.
            std::fill(std::begin(options_.mac), std::end(options_.mac), u'\0');
            std::copy_n(mac.begin(), std::min<std::size_t>(mac.size(), 17), options_.mac);
            return true;
        }
        if (command == "flags") {
            out_ << "date/time changed " << IsDateTimeChanged() << ", analysis reset " << IsAnalysisResetDone() << "\n";
            return true;
        }
        return false;
    }

private:
    ValueRecord& Record() { return StateOf(*module_)->record; }
    ValueRecord& Setup() { return StateOf(SetupModule())->record; }
    // atoi yields 0 for text that is no number, so such an argument selects language 0 instead of
    // failing the line.
    static Language Lang(const std::string& s) { return static_cast<Language>(std::atoi(s.c_str())); }

    // Takes "none" to detach the options object, or nine numbers: eight byte values and one 16-bit
    // value. Base 0 lets the script write 0x10 for 16, while a leading zero means octal. The card
    // configuration is updated after either change, so that it follows the new options.
    bool Options(const std::vector<std::string>& a) {
        if (a.size() == 1 && a[0] == "none") {
            SetOptionsObject(nullptr);
            UpdateCardConfiguration();
            return true;
        }
        if (a.size() != 9) return false;
        std::uint8_t d[8];
        for (int i = 0; i < 8; ++i)
            d[i] = static_cast<std::uint8_t>(std::stoul(a[static_cast<std::size_t>(i)], nullptr, 0));
        options_.SetCards(d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7],
                          static_cast<std::uint16_t>(std::stoul(a[8], nullptr, 0)));
        SetOptionsObject(&options_);
        UpdateCardConfiguration();
        return true;
    }

    bool Clock(const std::vector<std::string>& a) {
        if (a.size() == 1 && a[0] == "none") {
            SetClockObject(nullptr);
            return true;
        }
        int y = 0, mo = 0, d = 0, h = 0, mi = 0;
        if (a.size() != 2 || std::sscanf(a[0].c_str(), "%d-%d-%d", &y, &mo, &d) != 3 ||
            std::sscanf(a[1].c_str(), "%d:%d", &h, &mi) != 2)
            return false;
        // The time is a day count plus a fraction of a day: 18:00 gives (18 * 60 + 0) / 1440 =
        // 0.75. The clock stands still at this value as far as the script sets it, until the next
        // clock command.
        clock_.now = EncodeDateDays(static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(mo),
                                    static_cast<std::uint16_t>(d)) +
                     (h * 60.0 + mi) / 1440.0;
        SetClockObject(&clock_);
        return true;
    }

    // NAME or NAME:N (N from 1) → record and instance.
    const vt::params::Record* Find(const std::string& spec, std::uint16_t& instance, bool nodes = false) {
        const auto colon = spec.find(':');
        const std::string name = spec.substr(0, colon);
        // Scripts count instances from 1 and the model from 0: "NAME:2" gives 1, and a name
        // without a colon gives 0. The transcript adds the 1 back when it prints.
        instance = colon == std::string::npos ? 0 : static_cast<std::uint16_t>(std::stoul(spec.substr(colon + 1)) - 1);
        for (const vt::params::Record& r : module_->records)
            if (r.Name() == name && (nodes == (r.kind == RecordKind::Node))) return &r;
        out_ << "unknown " << name << "\n";
        return nullptr;
    }

    // The bytes of a value given as text, for the types the scripts use.
    static bool Parse(const vt::params::Record& r, const std::string& text, std::vector<std::byte>& bytes) {
        // Starts with the full stored width in zeros, so a short text or a number leaves no
        // undefined bytes behind its own. False means the text does not fit the type or the type
        // has no text form here.
        bytes.assign(r.width, std::byte{0});
        if (r.type == kText) {
            const std::u16string t = Utf16(text == "\"\"" ? std::string() : text);
            // Copies two bytes per UTF-16 unit and cuts the text at the parameter's length. A pair
            // of quotes stands for the empty text, since a blank argument would vanish when the
            // line is split.
            std::memcpy(bytes.data(), t.data(), std::min<std::size_t>(t.size(), r.TextLength()) * 2);
            return true;
        }
        if (r.type == kNumber) {
            float value = 0;
            int decimals = 0;
            // "12.5/1" is the value 12.5 with 1 decimal: the float goes to bytes 0 to 3 and the
            // decimals to byte 4 as a signed byte. Without a slash the decimals are 0.
            const auto slash = text.find('/');
            value = std::stof(text.substr(0, slash));
            if (slash != std::string::npos) decimals = std::stoi(text.substr(slash + 1));
            std::memcpy(bytes.data(), &value, 4);
            const auto d = static_cast<std::int8_t>(decimals);
            std::memcpy(bytes.data() + 4, &d, 1);
            return true;
        }
        if (r.type == kDate || r.type == kTime) {
            std::uint16_t units[3] = {};
            const int n = r.type == kDate ? std::sscanf(text.c_str(), "%hu-%hu-%hu", &units[0], &units[1], &units[2])
                                          : std::sscanf(text.c_str(), "%hu:%hu", &units[0], &units[1]);
            // A date needs three fields and a time two; fewer make the line fail instead of
            // storing a partial value.
            if (n != (r.type == kDate ? 3 : 2)) return false;
            std::memcpy(bytes.data(), units, r.width);
            return true;
        }
        if (r.type == kIpAddress) {
            unsigned a[4] = {};
            if (std::sscanf(text.c_str(), "%u.%u.%u.%u", &a[0], &a[1], &a[2], &a[3]) != 4) return false;
            for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::byte>(a[i]);
            return true;
        }
        if (r.width == 1 || r.width == 2 || r.width == 4) {
            // Base 0 accepts decimal, hex and octal. A negative value keeps its two's complement
            // low bytes, so -1 in a one-byte parameter is stored as FF.
            const auto v = static_cast<std::uint32_t>(std::stol(text, nullptr, 0));
            std::memcpy(bytes.data(), &v, r.width);  // little-endian: the low bytes
            return true;
        }
        return false;
    }

    // Codes and passwords never reach the transcript: a set one shows as one
    // '*' per mask character, as the menu shows it, and a command that
    // writes one is echoed without its value.
    static bool IsSecret(std::string_view name) {
        static constexpr std::string_view kSecrets[] = {"REL_CODE", "GW_CODE",   "WEB_PASS",  "TA_PASSW",
                                                        "TA_PIN",   "UM_ADD_PW", "UM_EDT_PW", "UM_EDT_PWX"};
        return std::find(std::begin(kSecrets), std::end(kSecrets), name) != std::end(kSecrets);
    }

    // Text form of a stored value for the transcript. The secret check comes first so that no type
    // branch below can print such a value. A type whose byte count differs from what its branch
    // expects falls through to the plain unsigned number at the end.
    std::string Format(const vt::params::Record& r, std::uint16_t instance) {
        ValueRecord& record = Record();
        if (IsSecret(r.Name())) {
            const auto bytes = record.Read(r, instance);
            const bool set = std::any_of(bytes.begin(), bytes.end(), [](std::byte b) { return b != std::byte{0}; });
            // Set means that at least one byte is not zero. The minimum of one star keeps a set
            // value with an empty mask distinguishable from an unset one.
            if (set) return std::string(std::max<std::size_t>(r.Mask().size(), 1), '*');
            return r.type == kText ? "\"\"" : "0";
        }
        if (r.type == kText) return "\"" + Utf8(record.ReadText(r, instance)) + "\"";
        const auto bytes = record.Read(r, instance);
        if (r.type == kNumber && bytes.size() == 8) {
            float v;
            std::int8_t d;
            std::memcpy(&v, bytes.data(), 4);
            std::memcpy(&d, bytes.data() + 4, 1);
            char text[48];
            // Decimals outside 0 to 10 are printed as 0 decimals, which bounds the precision given
            // to snprintf.
            std::snprintf(text, sizeof text, "%.*f", d < 0 || d > 10 ? 0 : d, static_cast<double>(v));
            return text;
        }
        if (r.type == kTime && bytes.size() == 4) {
            std::uint16_t hm[2];
            std::memcpy(hm, bytes.data(), 4);
            char text[16];
            std::snprintf(text, sizeof text, "%02u:%02u", hm[0], hm[1]);
            return text;
        }
        if (r.type == kDate && bytes.size() == 6) {
            std::uint16_t d[3];
            std::memcpy(d, bytes.data(), 6);
            char text[24];
            std::snprintf(text, sizeof text, "%04u-%02u-%02u", d[0], d[1], d[2]);
            return text;
        }
        if (r.type == kIpAddress && bytes.size() == 4) {
            const auto octet = [&](int i) {
                return std::to_string(std::to_integer<int>(bytes[static_cast<std::size_t>(i)]));
            };
            return octet(0) + "." + octet(1) + "." + octet(2) + "." + octet(3);
        }
        // List parameters show the number followed by the entry text in quotes. An empty or null
        // handler text falls back to the list's English text.
        std::string s = std::to_string(record.ReadUnsigned(r, instance));
        if (module_->ListOf(r) != nullptr) {
            // The line shows the handler's entry text where it gives one.
            const ParamHandlers* h = ParamHandlersOf(*module_, r);
            char16_t buffer[kEntryTextCapacity] = {};
            const char16_t* text =
                h != nullptr && h->getEntryText != nullptr
                    ? h->getEntryText(instance, static_cast<std::uint16_t>(record.ReadUnsigned(r, instance)),
                                      kEntryTextCapacity, buffer)
                    : nullptr;
            s +=
                " \"" +
                (text != nullptr && text[0] != u'\0' ? Utf8(text) : Utf8(record.ListValueText(r, instance, kEnglish))) +
                "\"";
        }
        return s;
    }

    // Shared path of "write" (menu false) and "edit" (menu true). A write stores the parsed bytes
    // directly; an edit first goes through the menu's steps in order: title, beforeEdit, the check
    // that the entry is offered, then validateInput. If one of the two checks fails, the record
    // stays unwritten, though beforeEdit has already run.
    bool Write(const std::string& spec, const std::string& text, bool menu, Language language) {
        std::uint16_t instance = 0;
        const vt::params::Record* r = Find(spec, instance);
        if (r == nullptr || !r->IsParameter()) return false;
        std::vector<std::byte> bytes;
        if (!Parse(*r, text, bytes)) return false;
        const ParamHandlers* h = ParamHandlersOf(*module_, *r);
        const ParamHandlers none{};
        // An empty table stands in for missing handlers, so the code below tests only the single
        // function pointers.
        if (h == nullptr) h = &none;
        if (menu) {
            char16_t title[64];
            const MenuLine line{r, instance, 0};
            LineTitle(*module_, line, language, title);  // the line is drawn first
            if (h->beforeEdit != nullptr) h->beforeEdit(instance, 0);
            if (const ListDesc* list = module_->ListOf(*r)) {
                std::uint32_t entry = 0;
                // Entry values are 16 bits wide, so at most two bytes are taken; for a one-byte
                // parameter the upper byte stays zero. The entry must be in the list and, if there
                // is an isEntryAllowed handler, be allowed by it for this instance.
                std::memcpy(&entry, bytes.data(), std::min<std::size_t>(bytes.size(), 2));
                const bool offered = list->IndexOf(static_cast<std::uint16_t>(entry)) >= 0 &&
                                     (h->isEntryAllowed == nullptr ||
                                      h->isEntryAllowed(instance, static_cast<std::uint16_t>(entry)) == 1);
                if (!offered) {
                    out_ << "not offered\n";
                    return true;
                }
            }
            if (h->validateInput != nullptr) {
                // Texts reach the check terminated within 31 units; numbers as
                // the menu's numeric editor offers them, one f64.
                char16_t entered[kEnteredTextUnits] = {};
                const void* value = bytes.data();
                // The bytes go to the handler as they are stored, except for number types, which
                // are passed as a double, and texts, which are passed in a terminated buffer. Both
                // locals live until the call below is done.
                const double number = StoredNumberAsProposed(r->type, bytes);
                if (IsNumberType(r->type)) value = &number;
                if (r->type == kText) {
                    std::u16string t = Utf16(text == "\"\"" ? std::string() : text);
                    // Stopping one unit short keeps the last zero of the buffer as the terminator.
                    std::memcpy(entered, t.data(), std::min<std::size_t>(t.size(), kEnteredTextUnits - 1) * 2);
                    value = entered;
                }
                // Only 1 accepts the input. Any other answer is also the id of the text that tells
                // the user why.
                const std::uint16_t answer = h->validateInput(instance, value);
                if (answer != 1) {
                    out_ << "refused " << answer << " \"" << Utf8(GuiText(language, answer)) << "\"\n";
                    return true;
                }
            }
        }
        Record().Write(*r, instance, bytes);
        // An edit always notifies the handler, a plain write only for parameters with valueKind 2.
        // The call comes after Write, so the handler finds the new value in the record.
        if ((menu || r->valueKind == 2) && h->onChanged != nullptr) {
            const std::int16_t answer = h->onChanged(instance);
            if (answer != 1) {
                // The handler answers with a signed number, while text ids are unsigned; the cast
                // keeps the 16 bits. The transcript prints the signed form, so an id above 32767
                // appears negative there. The value stays written whatever the answer is.
                const std::uint16_t id = static_cast<std::uint16_t>(answer);
                std::u16string message(GuiText(language, id));
                out_ << "message " << answer << " \"" << Utf8(message) << "\"\n";
            }
        }
        // Read back from the record after onChanged, so an adjustment made by the handler shows
        // here instead of the script's input.
        out_ << r->name << ":" << instance + 1 << " = " << Format(*r, instance) << " changed "
             << int{Record().Changed(*r, instance)} << "\n";
        return true;
    }

    // Calls only the cancel handler and restores nothing itself. A parameter without such a
    // handler still counts as understood, and the transcript gets no result line.
    bool Cancel(const std::string& spec) {
        std::uint16_t instance = 0;
        const vt::params::Record* r = Find(spec, instance);
        if (r == nullptr) return false;
        if (const ParamHandlers* h = ParamHandlersOf(*module_, *r); h != nullptr && h->onEditCancelled != nullptr)
            h->onEditCancelled(instance);
        return true;
    }

    // Asks the node's handlers about entering or leaving. Without a handler, entering answers 0
    // and leaving answers 1. The answer is only printed: the session keeps no current node, so a
    // refusal does not affect later commands.
    bool Node(const std::string& spec, bool enter) {
        std::uint16_t instance = 0;
        const vt::params::Record* r = Find(spec, instance, true);
        if (r == nullptr) return false;
        const NodeHandlers* h = NodeHandlersOf(*module_, *r);
        if (enter) {
            const std::int32_t answer = h != nullptr && h->onEnter != nullptr ? h->onEnter(instance) : 0;
            out_ << "entered " << r->name << " " << answer << "\n";
        } else {
            const std::uint16_t answer = h != nullptr && h->mayLeave != nullptr ? h->mayLeave(instance, 0) : 1;
            out_ << "leave " << r->name << " " << answer << "\n";
        }
        return true;
    }

    bool Page(const std::string& spec, const std::string& level, const std::string& codes, Language language) {
        const vt::params::Record* node = nullptr;
        std::uint16_t instance = 0;
        // For "root" node stays null and the instance 0, which is how ForEachLine is asked for the
        // top level.
        if (spec != "root") {
            node = Find(spec, instance, true);
            if (node == nullptr) return false;
        }
        AccessGrants grants;
        // Each letter grants one right on its own, in any order: "rs" sets release and service. A
        // word with none of the four letters grants nothing, which gives the script a way to fill
        // the argument.
        grants.release = codes.find('r') != std::string::npos;
        grants.setPoint = codes.find('p') != std::string::npos;
        grants.service = codes.find('s') != std::string::npos;
        grants.fourth = codes.find('f') != std::string::npos;
        const auto accessLevel = static_cast<std::uint8_t>(std::stoul(level));
        ForEachLine(*module_, node, instance, [&](const MenuLine& line) {
            char16_t title[64];
            const std::uint16_t mode = LineMode(*module_, line, accessLevel, grants);
            // Hidden lines are left out entirely, so a change of level or grants shows up as lines
            // that appear or vanish.
            if (mode == kLineHidden) return;
            const std::u16string_view text = LineTitle(*module_, line, language, title);
            out_ << "  " << line.instance + 1 << " " << line.record->name << " \"" << Utf8(text) << "\" mode " << mode;
            if (line.record->IsParameter()) out_ << " = " << Format(*line.record, line.instance);
            out_ << "\n";
        });
        return true;
    }

    // Prints what the editor would offer for a list parameter, in list order, without the entries
    // the handler disallows at the moment. The language applies only to the list's own texts; a
    // handler text is taken as it comes.
    bool Entries(const std::string& spec, Language language) {
        std::uint16_t instance = 0;
        const vt::params::Record* r = Find(spec, instance);
        const ListDesc* list = r != nullptr ? module_->ListOf(*r) : nullptr;
        if (list == nullptr) return false;
        const ParamHandlers* h = ParamHandlersOf(*module_, *r);
        for (std::uint16_t p = 0; p < list->count; ++p) {
            const auto value = static_cast<std::uint16_t>(list->values[p]);
            if (h != nullptr && h->isEntryAllowed != nullptr && h->isEntryAllowed(instance, value) != 1) continue;
            char16_t buffer[kEntryTextCapacity] = {};
            const char16_t* text = h != nullptr && h->getEntryText != nullptr
                                       ? h->getEntryText(instance, value, kEntryTextCapacity, buffer)
                                       : nullptr;
            const std::u16string_view shown =
                text != nullptr && text[0] != u'\0' ? std::u16string_view(text) : list->EntryText(language, p);
            out_ << "  " << value << " \"" << Utf8(shown) << "\"\n";
        }
        return true;
    }

    bool Show(const std::string& spec) {
        std::uint16_t instance = 0;
        const vt::params::Record* r = Find(spec, instance);
        if (r == nullptr || !r->IsParameter()) return false;
        out_ << r->name << ":" << instance + 1 << " = " << Format(*r, instance) << " changed "
             << int{Record().Changed(*r, instance)} << "\n";
        return true;
    }

    // The rest of the line after `skip` words: a text with its blanks; "" is the empty text.
    static std::string TextAfter(const std::string& line, int skip) {
        std::size_t at = 0;
        for (int k = 0; k < skip; ++k) {
            at = line.find_first_not_of(' ', at);
            at = line.find(' ', at);
        }
        std::string text = at == std::string::npos ? std::string() : line.substr(at + 1);
        return text == "\"\"" ? std::string() : text;
    }

    // Built anew for each command, so it follows the selected module and works on that module's
    // live format and record instead of a copy.
    CMenuFkts Library() {
        ModuleState* state = StateOf(*module_);
        return CMenuFkts(&state->format, &state->record, module_->compareLength);
    }

    // Two uppercase hex digits per byte in stored order, so 0A and FF give "0AFF"; a value without
    // bytes gives "-" to keep the column filled.
    std::string Bytes(const vt::params::Record& r, std::uint16_t instance) {
        std::string out;
        char hex[4];
        for (const std::byte b : Record().Read(r, instance)) {
            std::snprintf(hex, sizeof hex, "%02X", std::to_integer<unsigned>(b));
            out += hex;
        }
        return out.empty() ? "-" : out;
    }

    // format NAME[:N]: display text (menu line and editor) in the module's
    // language, fixed-form interface text and changed byte.
    bool FormatTexts(const std::string& spec) {
        std::uint16_t instance = 0;
        const vt::params::Record* r = Find(spec, instance);
        if (r == nullptr || !r->IsParameter()) return false;
        const CMenuFkts fkts = Library();
        char16_t line[31];
        char16_t editor[34];
        char16_t interface[CMenuFkts::kInterfaceTextCapacity];
        std::uint8_t changed = 0;
        // The same formatter is asked twice: the argument 0 gives the menu line and 1 the editor
        // text, each into its own buffer. The first call also delivers the changed byte.
        fkts.FormatValueAndChanged(r, instance, 0, line, &changed);
        fkts.FormatValue(r, instance, 1, editor);
        const bool done = fkts.FormatValueForInterface(r, instance, interface, true);
        const auto shown = [&](const char16_t* text) {
            // Four stars whatever the length, so the transcript does not tell how long the value
            // is; an empty text stays visible as empty.
            return IsSecret(r->Name()) && text[0] != 0 ? std::string("****") : Utf8(text);
        };
        out_ << r->name << ":" << instance + 1 << " display \"" << shown(line) << "\" editor \"" << shown(editor)
             << "\" interface " << (done ? "\"" + shown(interface) + "\"" : std::string("none")) << " changed "
             << int{changed} << "\n";
        return true;
    }

    // parse NAME[:N] TEXT: the status character and the value bytes and
    // changed byte before and after.
    bool ParseText(const std::string& spec, const std::string& text) {
        std::uint16_t instance = 0;
        const vt::params::Record* r = Find(spec, instance);
        if (r == nullptr || !r->IsParameter()) return false;
        CMenuFkts fkts = Library();
        const bool secret = IsSecret(r->Name());
        // Both values must be taken before SetValueFromText, which works on the same record. The
        // line then shows whether a rejected text left the value alone.
        const std::string bytesBefore = secret ? "****" : Bytes(*r, instance);
        const int changedBefore = Record().Changed(*r, instance);
        const char status = fkts.SetValueFromText(r, instance, Utf16(text), true);
        out_ << r->name << ":" << instance + 1 << " status " << status << " bytes " << bytesBefore << " -> "
             << (secret ? "****" : Bytes(*r, instance)) << " changed " << changedBefore << " -> "
             << int{Record().Changed(*r, instance)} << "\n";
        return true;
    }

    // Prints the collected events in the order they were posted and empties the list, so a second
    // "recorded" right after prints nothing.
    bool Recorded() {
        for (const Posted& p : gPosted)
            out_ << "event type " << p.eventClass << " extra " << p.detail << " \"" << Utf8(p.text) << "\"\n";
        gPosted.clear();
        return true;
    }

    // direct ID INSTANCE: what the direct-access editor opens (instance from 0).
    bool Direct(const std::string& id, const std::string& instance) {
        // A null record means the access was refused, which is printed as a result and does not
        // fail the line.
        const vt::params::Record* r = ResolveDirectAccess(id, static_cast<std::uint32_t>(std::stoul(instance)));
        out_ << "direct " << id << " " << instance << " -> " << (r != nullptr ? r->name : "refused") << "\n";
        return true;
    }

    // comm none | comm IP MASK GATEWAY (the addresses the link answers) | comm silent
    bool Communication(const std::vector<std::string>& a) {
        if (a.size() == 1 && a[0] == "none") {
            SetCommunicationObject(nullptr);
            return true;
        }
        // With three addresses the link has a configuration to answer; with "silent" the object is
        // attached but hasIpConfig is false. That differs from "none", where no object is attached
        // at all.
        communication_.hasIpConfig = a.size() == 3;
        if (a.size() == 3) {
            for (std::size_t k = 0; k < 3; ++k) {
                unsigned v[4] = {};
                if (std::sscanf(a[k].c_str(), "%u.%u.%u.%u", &v[0], &v[1], &v[2], &v[3]) != 4) return false;
                for (int i = 0; i < 4; ++i) communication_.ipConfig[k][i] = static_cast<std::uint8_t>(v[i]);
            }
        } else if (a.size() != 1 || a[0] != "silent") {
            return false;
        }
        SetCommunicationObject(&communication_);
        return true;
    }

    std::ostream& out_;
    const ModuleDesc* module_ = &SetupModule();
    // These objects are attached to the globals by pointer, so a later serial, ordercode or mac
    // command changes the attached options in place, without another options command.
    FakeOptions options_;
    FakeClock clock_;
    FakeCommunication communication_;
};

}  // namespace

// Runs the script to its end even after a failed line and returns 1 if at least one line failed,
// otherwise 0. Blank lines and comments count in the line number, so it matches the script as an
// editor shows it.
int RunScript(std::istream& in, std::ostream& out) {
    Session session(out);
    int status = 0;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        bool ok = false;
        try {
            ok = session.Run(line);
        } catch (const std::exception&) {
            ok = false;
        }
        if (!ok) {
            out << "line " << number << ": not understood\n";
            status = 1;
        }
    }
    return status;
}

}  // namespace paraminspect
