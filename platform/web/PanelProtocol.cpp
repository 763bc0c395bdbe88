/*
 * Translates between a panel of controls and the web pages that show it. A page's message is
 * parsed and checked for type, names, ranges and sizes, and comes out as a filled PageMessage or
 * as one with an error text. In the other direction the controls become a JSON state, a diff
 * against what a page already has picks the changes that fit a byte budget, and these are wrapped
 * into a message. The caller keeps that record of what was sent and must pass the same one to each
 * diff. Host and origin checks stand apart from both paths.
 */
#include "platform/web/PanelProtocol.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <tuple>

#include "platform/window/Window.hpp"

namespace platform::web {
namespace {

using nlohmann::json;

// The size is counted in bytes. Characters are taken as unsigned because isalnum is undefined for
// negative values, which bytes above 0x7F can be as plain char.
bool ValidName(const std::string& name) {
    if (name.empty() || name.size() > kMaxControlName) return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_') return false;
    return true;
}

PageMessage Refused(std::string why) {
    PageMessage message;
    message.error = std::move(why);
    return message;
}

// An integer member within [low, high], or nothing.
std::optional<std::int64_t> IntegerIn(const json& message, const char* key, std::int64_t low, std::int64_t high) {
    auto value = message.find(key);
    if (value == message.end() || !value->is_number_integer()) return std::nullopt;
    // Tested before the signed read, which would wrap: 18446744073709551615 would become -1 and
    // pass as a wheel delta. The cast needs a `high` that is not negative, as the callers here
    // give.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(high))
        return std::nullopt;
    const std::int64_t number = value->get<std::int64_t>();
    if (number < low || number > high) return std::nullopt;
    return number;
}

PageMessage WindowMessage(std::uint32_t message, std::uintptr_t wParam = 0, std::uint8_t keyState = 0) {
    PageMessage out;
    out.kind = PageMessage::Kind::Window;
    out.message = message;
    out.wParam = wParam;
    out.keyState = keyState;
    return out;
}

PageMessage ParseKey(const json& message) {
    namespace win = platform::window;
    struct Name {
        const char* name;
        std::uint32_t message;
        // Selects the range of "w": a character may be any 16-bit value including 0, a virtual key
        // must be 1 to 254.
        bool character;
    };
    static constexpr Name kNames[] = {{"keydown", win::WM_KEYDOWN, false},   {"keyup", win::WM_KEYUP, false},
                                      {"char", win::WM_CHAR, true},          {"syskeydown", win::WM_SYSKEYDOWN, false},
                                      {"syskeyup", win::WM_SYSKEYUP, false}, {"syschar", win::WM_SYSCHAR, true}};
    auto m = message.find("m");
    if (m == message.end() || !m->is_string()) return Refused("key message without a kind");
    const Name* kind = nullptr;
    for (const Name& name : kNames)
        if (m->get_ref<const std::string&>() == name.name) kind = &name;
    if (!kind) return Refused("unknown key message");
    auto code = kind->character ? IntegerIn(message, "w", 0, 0xFFFF) : IntegerIn(message, "w", 1, 254);
    if (!code) return Refused(kind->character ? "character out of range" : "virtual key out of range");
    // A missing state is refused just like one out of range. The upper bound of 63 leaves six
    // bits, so the cast to a byte below loses nothing.
    auto state = IntegerIn(message, "s", 0, 63);
    if (!state) return Refused("bad keyboard state");
    return WindowMessage(kind->message, static_cast<std::uintptr_t>(*code), static_cast<std::uint8_t>(*state));
}

PageMessage ParseMouse(const json& message) {
    namespace win = platform::window;
    auto m = message.find("m");
    if (m == message.end() || !m->is_string()) return Refused("mouse message without a kind");
    const std::string& kind = m->get_ref<const std::string&>();
    if (kind == "rbuttondown") return WindowMessage(win::WM_RBUTTONDOWN);
    if (kind == "rbuttonup") return WindowMessage(win::WM_RBUTTONUP);
    if (kind != "wheel") return Refused("unknown mouse message");
    // Limited to 16 signed bits because it goes into one word: -120 becomes 0xFF88 and wParam
    // 0xFF880000. The cast through uint16_t keeps the sign from filling the bits above.
    auto delta = IntegerIn(message, "w", -32768, 32767);
    if (!delta || *delta == 0) return Refused("wheel delta out of range");
    // The signed delta in the high word of wParam.
    return WindowMessage(win::WM_MOUSEWHEEL, static_cast<std::uintptr_t>(static_cast<std::uint16_t>(*delta)) << 16);
}

json PropJson(const PropValue& value) {
    // Makes a JSON value of whichever type the variant holds, so numbers and texts keep their own
    // JSON types.
    return std::visit([](const auto& v) { return json(v); }, value);
}

}  // namespace

std::string Dump(const nlohmann::json& message) {
    // Texts from the firmware need not be valid UTF-8: replace, never throw.
    return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// A page message; `attached`: the bytes that followed its text in a binary
// message (only an upload has them).
PageMessage ParseMessage(std::string_view text, std::optional<std::string_view> attached) {
    // With exceptions switched off, malformed text gives a discarded value, which the next line
    // turns into a refusal.
    json message = json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return Refused("not a JSON object");
    auto type = message.find("t");
    if (type == message.end() || !type->is_string()) return Refused("no message type");
    const std::string kind = type->get<std::string>();
    if (attached && kind != "upload") return Refused("no upload");
    PageMessage out;
    if (kind == "answer") {
        auto id = message.find("id");
        auto ok = message.find("ok");
        if (id == message.end() || !id->is_number_unsigned()) return Refused("answer without an id");
        if (ok == message.end() || !ok->is_boolean()) return Refused("answer without ok");
        out.kind = PageMessage::Kind::Answer;
        out.id = id->get<std::uint64_t>();
        out.ok = ok->get<bool>();
        // Choice and values are both optional; a member that is absent leaves its field as it was
        // built, while one of the wrong type refuses the whole answer.
        if (auto choice = message.find("choice"); choice != message.end()) {
            if (!choice->is_string() || choice->get_ref<const std::string&>().size() > kMaxChoice)
                return Refused("bad choice");
            out.choice = choice->get<std::string>();
        }
        if (auto values = message.find("values"); values != message.end()) {
            if (!values->is_object() || values->size() > kMaxAnswerValues) return Refused("bad values");
            for (auto& [name, value] : values->items()) {
                if (!ValidName(name)) return Refused("bad value name");
                ModalValue v;
                if (value.is_null()) {
                    v.kind = ModalValue::Kind::NoSelection;
                } else if (value.is_number_integer() &&
                           !(value.is_number_unsigned() &&
                             value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))) {
                    v.kind = ModalValue::Kind::Integer;
                    v.number = value.get<std::int64_t>();
                } else {
                    v.kind = ModalValue::Kind::Other;  // the dialog refuses it with a reason
                }
                out.values[name] = v;
            }
        }
        return out;
    }
    if (kind == "key") return ParseKey(message);
    if (kind == "mouse") return ParseMouse(message);
    if (kind == "close-device") return WindowMessage(platform::window::WM_CLOSE);
    // From here on the message concerns one control, so the three kinds left share the check of
    // its name.
    if (kind != "click" && kind != "change" && kind != "upload") return Refused("unknown message type");
    auto control = message.find("c");
    if (control == message.end() || !control->is_string() || !ValidName(control->get_ref<const std::string&>()))
        return Refused("bad control name");
    out.control = control->get<std::string>();
    if (kind == "click") {
        out.kind = PageMessage::Kind::Click;
        return out;
    }
    if (kind == "upload") {
        // Any size that is not negative is accepted here, so that a page can announce a file over
        // the limit without sending it.
        auto size = IntegerIn(message, "size", 0, INT64_MAX);
        if (!size) return Refused("upload without a size");
        out.kind = PageMessage::Kind::Upload;
        out.number = size;
        auto data = message.find("data");
        // Such an upload is not an error: it comes out with its size in `number` and no `text`,
        // and the caller can tell it by that. Data sent along with it is refused.
        if (*size > static_cast<std::int64_t>(kMaxUpload)) {
            if (data != message.end() || attached) return Refused("upload data over the limit");
            return out;
        }
        if (attached) {
            if (data != message.end()) return Refused("upload with data twice");
            // Copied, since the view points into the caller's buffer and the message may outlive
            // it.
            out.text = std::string(*attached);
        } else {
            if (data == message.end() || !data->is_string()) return Refused("upload without data");
            out.text = Base64Decode(data->get_ref<const std::string&>());
        }
        // The decoded length must equal the announced one, which catches cut-off data. An empty
        // file passes with size 0 and empty data; text that Base64Decode rejects ends here too.
        if (!out.text || out.text->size() != static_cast<std::size_t>(*size)) return Refused("bad upload data");
        return out;
    }
    auto value = message.find("v");
    if (value == message.end()) return Refused("change without a value");
    // Exactly one of flag, text and number is filled, so the caller learns the value's type from
    // which one is set.
    if (value->is_boolean()) {
        out.flag = value->get<bool>();
    } else if (value->is_string()) {
        if (value->get_ref<const std::string&>().size() > kMaxText) return Refused("text too long");
        out.text = value->get<std::string>();
    } else if (value->is_number_unsigned()) {  // before the signed test, which also holds for unsigned
        if (value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return Refused("value out of range");
        out.number = static_cast<std::int64_t>(value->get<std::uint64_t>());
    } else if (value->is_number_integer()) {
        out.number = value->get<std::int64_t>();
    } else {
        return Refused("value is neither an integer nor a boolean nor a text");
    }
    out.kind = PageMessage::Kind::Change;
    return out;
}

}  // namespace

PageMessage ParsePageMessage(std::string_view text) { return ParseMessage(text, std::nullopt); }

PageMessage ParseBinaryPageMessage(std::string_view bytes) {
    // The first line feed ends the JSON, which must therefore be on one line. Later ones belong to
    // the data: in "{...}\nAB\nC" the attached bytes are "AB\nC". Nothing after the line feed
    // still counts as attached, with length 0.
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) return Refused("no line feed after its text");
    return ParseMessage(bytes.substr(0, end), bytes.substr(end + 1));
}

std::optional<std::string> Base64Decode(std::string_view text) {
    // Padding is required and blanks or line breaks are not skipped. An empty text is valid and
    // gives an empty string.
    if (text.size() % 4 != 0) return std::nullopt;
    const auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Padding is counted in the last group alone; a '=' in an earlier one has no value and is
        // refused below.
        const int padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
        // Catches a last group such as "ab=c", where the one '=' stands before a character.
        if (padding == 1 && text[i + 2] == '=') return std::nullopt;
        std::uint32_t group = 0;
        for (int k = 0; k < 4; ++k) {
            // Padding places count as zero bits. "TWE=" gives 19, 22, 4 and 0, together 0x4D6100;
            // with one padding character the first two bytes go out, "Ma".
            const int v = k >= 4 - padding ? 0 : value(text[i + static_cast<std::size_t>(k)]);
            if (v < 0) return std::nullopt;
            group = (group << 6) | static_cast<std::uint32_t>(v);
        }
        out += static_cast<char>(group >> 16);
        if (padding < 2) out += static_cast<char>((group >> 8) & 0xFF);
        if (padding < 1) out += static_cast<char>(group & 0xFF);
    }
    return out;
}

PanelState BuildPanelState(const std::vector<Control>& controls) {
    PanelState state;
    for (const Control& control : controls) {
        json props = json::object();
        for (const auto& [key, value] : control.props) props[key] = PropJson(value);
        // JSON objects here sort their keys, so the controls' own order is kept separately.
        state.order.push_back(control.name);
        state.controls[control.name] =
            json{{"c", control.name}, {"k", control.kind}, {"parent", control.parent}, {"p", std::move(props)}};
    }
    return state;
}

namespace {

// Where a property goes among its control's: (name before the '@', whether
// a number follows it, the number). A list's part ("items@FIRST") has one.
std::tuple<std::string_view, int, std::uint64_t> PropertyPlace(const std::string& key) {
    // Searches for the last '@', so a name may contain others. The returned view points into
    // `key`, which must outlive the tuple.
    const std::size_t at = key.rfind('@');
    std::uint64_t number = 0;
    if (at != std::string::npos && at + 1 < key.size()) {
        const char* end = key.data() + key.size();
        auto [last, error] = std::from_chars(key.data() + at + 1, end, number);
        // The digits must reach the end of the key: "items@12x" and a number too large for 64 bits
        // count as plain names.
        if (error == std::errc() && last == end) return std::tuple(std::string_view(key).substr(0, at), 1, number);
    }
    return std::tuple(std::string_view(key), 0, std::uint64_t{0});
}

bool IsListPart(const std::string& key) { return std::get<1>(PropertyPlace(key)) == 1; }

// A control's properties in the order their changes go to a page: by name,
// the parts of a list ("items@FIRST") by their first line, so that a page
// that has a list's later lines has the earlier ones too.
std::vector<std::string> PropertyOrder(const json& props) {
    std::vector<std::string> keys;
    keys.reserve(props.size());
    for (const auto& [key, value] : props.items()) keys.push_back(key);
    // Numbers are compared as numbers, so "items@9" comes before "items@10", which text order
    // would reverse. A plain "items" comes before its parts because its middle member is 0.
    std::sort(keys.begin(), keys.end(),
              [](const std::string& a, const std::string& b) { return PropertyPlace(a) < PropertyPlace(b); });
    return keys;
}

}  // namespace

PanelDiff DiffPanelStateWithin(const PanelState& current, PanelState& sent, std::size_t budget) {
    // Walks the controls in order and records in `sent` exactly what goes into the list, so what
    // waits still differs at the next call. A control or property absent from `current` yields no
    // change; a value that goes away must be present as an emptied one to reach a page.
    PanelDiff diff{json::array(), true};
    std::size_t used = 0;
    // Whether a property goes now: a long text, and a list's part however
    // short (a list of short lines has thousands of them), only while the
    // budget lasts (so the first always, and each call makes progress). A
    // part counts with its name, so that even a list's emptied parts come
    // in messages of bounded size.
    auto take = [&](const std::string& key, const json& value) {
        const std::size_t size = value.is_string() ? value.get_ref<const std::string&>().size() : 0;
        const bool part = IsListPart(key);
        // Compared before the size is added, so the last item may overshoot. With a budget of 1000
        // and parts that count 600 each, two go, at 0 and 600 used, and the third waits at 1200.
        if ((part || size > kShortText) && used >= budget) {
            diff.complete = false;
            return false;
        }
        used += part ? key.size() + size : size;
        return true;
    };
    for (const std::string& name : current.order) {
        const json& now = current.controls.at(name);
        auto before = sent.controls.find(name);
        // A control's changes go in the order of PropertyOrder: once one
        // waits, the ones after it wait too (a list's end of run comes after
        // its lines, its last lines after the ones before them).
        bool held = false;
        // Once held, take is no longer asked, so nothing more is counted for this control. The
        // flag is per control: short properties of the next one still go when the budget is used
        // up.
        auto takeNext = [&](const std::string& key, const json& value) { return !(held = held || !take(key, value)); };
        const json& nowProps = now["p"];
        // A control the page does not know goes out with its kind and parent even if properties
        // have to wait. These are left out of the copy in `sent` too, and a later call sends them
        // as changes.
        if (before == sent.controls.end()) {
            json control = now;
            json& props = control["p"];
            props = json::object();
            for (const std::string& key : PropertyOrder(nowProps))
                if (const json& value = nowProps[key]; takeNext(key, value)) props[key] = value;
            diff.list.push_back(control);
            sent.order.push_back(name);
            sent.controls[name] = std::move(control);
            continue;
        }
        json changed = json::object();
        json& oldProps = before->second["p"];
        for (const std::string& key : PropertyOrder(nowProps)) {
            const json& value = nowProps[key];
            auto old = oldProps.find(key);
            // The comparison comes first, so an unchanged property uses no budget and cannot hold
            // back the ones after it.
            if ((old == oldProps.end() || *old != value) && takeNext(key, value)) {
                changed[key] = value;
                oldProps[key] = value;
            }
        }
        if (!changed.empty()) diff.list.push_back(json{{"c", name}, {"p", std::move(changed)}});
    }
    return diff;
}

json DiffPanelState(const PanelState& current, PanelState& sent) {
    // With this budget nothing waits in practice, so the complete flag can be dropped.
    return DiffPanelStateWithin(current, sent, SIZE_MAX).list;
}

json ModalJson(const ModalRequest& request) {
    json out{{"t", "modal"},           {"id", request.id},     {"kind", request.kind},
             {"title", request.title}, {"text", request.text}, {"choices", request.choices}};
    // Lists and focus are left out when empty. A list without a selection has null as "selected",
    // the same sign that an answer's values use for no selection.
    if (!request.lists.empty()) {
        json lists = json::array();
        for (const ModalList& list : request.lists)
            lists.push_back(json{{"name", list.name},
                                 {"label", list.label},
                                 {"items", list.items},
                                 {"selected", list.selected ? json(*list.selected) : json(nullptr)},
                                 {"enabled", list.enabled}});
        out["lists"] = std::move(lists);
    }
    if (!request.focus.empty()) out["focus"] = request.focus;
    return out;
}

std::string FullStateMessage(PanelDiff controls, const std::vector<ModalRequest>& modals) {
    json pending = json::array();
    for (const auto& request : modals) pending.push_back(ModalJson(request));
    json message{{"t", "state"}, {"controls", std::move(controls.list)}, {"modals", std::move(pending)}};
    // "more" is present only when something waits, and tells the page that this is not yet the
    // whole state. The modals do not count against the budget and go in full.
    if (!controls.complete) message["more"] = true;
    return Dump(message);
}

std::string UpdateMessage(PanelDiff changes) {
    json message{{"t", "set"}, {"list", std::move(changes.list)}};
    if (!changes.complete) message["more"] = true;
    return Dump(message);
}

namespace {

bool SameNoCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

bool IsOwnHost(std::string_view host, std::uint16_t port) {
    for (std::string_view name : {"127.0.0.1", "localhost"}) {
        // Browsers leave the default port out of the host, so port 80 matches with and without it.
        // With port 8080 "LOCALHOST:8080" matches, but "localhost" does not.
        if (port == 80 && SameNoCase(host, name)) return true;
        std::string withPort(name);
        withPort += ':';
        withPort += std::to_string(port);
        if (SameNoCase(host, withPort)) return true;
    }
    return false;
}

bool IsOwnOrigin(std::string_view origin, std::uint16_t port) {
    constexpr std::string_view scheme = "http://";
    return origin.size() > scheme.size() && SameNoCase(origin.substr(0, scheme.size()), scheme) &&
           IsOwnHost(origin.substr(scheme.size()), port);
}

}  // namespace platform::web
