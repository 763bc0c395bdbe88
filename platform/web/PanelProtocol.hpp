#pragma once
// The messages between the program and its front-panel page (JSON in
// WebSocket text frames).
//
// Program to page:
//   {"t":"state","controls":[C...],"modals":[M...]}   full state on connect
//   {"t":"set","list":[C...]}     what changed since this page's last update;
//                                 C carries only the changed properties ("k"
//                                 and "parent" only for a control new to it)
//   {"t":"modal",M}               a request waiting for a person
//   {"t":"modal-end","id":N}      the request was answered or cancelled
//   C = {"c":name,"k":kind,"parent":name,"p":{property:value...}}
//   M = "id":N,"kind":"message"|"open","title":..,"text":..,"choices":[..]
// Page to program:
//   {"t":"click","c":name}
//   {"t":"change","c":name,"v":integer|boolean}
//   {"t":"answer","id":N,"ok":boolean,"choice":text}
// Anything else is refused with a reason, which the server logs.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Form.hpp"
#include "platform/ModalBroker.hpp"

namespace platform::web {

inline constexpr std::size_t kMaxControlName = 64;
inline constexpr std::size_t kMaxChoice = 255;

struct PageMessage {
    enum class Kind { Click, Change, Answer, Invalid };
    Kind kind = Kind::Invalid;
    std::string control;
    std::optional<std::int64_t> number;
    std::optional<bool> flag;
    std::uint64_t id = 0;
    bool ok = false;
    std::string choice;
    std::string error;  // why an Invalid message was refused
};

PageMessage ParsePageMessage(std::string_view text);

// Per-control properties as JSON, keyed by control name.
struct PanelState {
    std::vector<std::string> order;  // creation order
    std::map<std::string, nlohmann::json> controls;  // {"c","k","parent","p"}
};
PanelState BuildPanelState(const std::vector<Control>& controls);

// The changes that take a page from `sent` to `current`; updates `sent`.
// Empty when nothing changed.
nlohmann::json DiffPanelState(const PanelState& current, PanelState& sent);

// Serialises a message; invalid UTF-8 in texts is replaced.
std::string Dump(const nlohmann::json& message);
std::string FullStateMessage(const PanelState& state, const std::vector<ModalRequest>& modals);
nlohmann::json ModalJson(const ModalRequest& request);

}  // namespace platform::web
