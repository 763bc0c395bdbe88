#pragma once
// The messages between the program and its front-panel page (JSON in
// WebSocket text frames; an upload also in a binary frame).
//
// Program to page:
//   {"t":"state","controls":[C...],"modals":[M...]}   full state on connect
//   {"t":"set","list":[C...]}     what changed since this page's last update;
//                                 C carries only the changed properties ("k"
//                                 and "parent" only for a control new to it)
//   either of the two with "more":true: cut, longer texts follow in "set"
//   {"t":"modal",M}               a request waiting for a person
//   {"t":"modal-end","id":N}      the request was answered or cancelled
//   C = {"c":name,"k":kind,"parent":name,"p":{property:value...}}
//   M = "id":N,"kind":"message"|"open"|"options","title":..,"text":..,"choices":[..]
//       and for "options" "focus":name,"lists":[{"name","label","items":[..],
//       "selected":integer|null,"enabled":boolean}...]
// Page to program:
//   {"t":"click","c":name}
//   {"t":"change","c":name,"v":integer|boolean|text}   text: at most kMaxText bytes
//   {"t":"upload","c":name,"size":bytes,"data":base64}   a file the user chose;
//                                 "data" only when size <= kMaxUpload, which
//                                 the program refuses with a message otherwise
//   binary: {"t":"upload","c":name,"size":bytes}, a line feed and the file's
//                                 bytes: the same upload, which the page sends
//                                 without encoding it
//   {"t":"answer","id":N,"ok":boolean,"choice":text,"values":{list:integer|null...}}
//   Input on the device screen, as the window messages the desktop system
//   would send the device window:
//   {"t":"key","m":"keydown"|"keyup"|"char"|"syskeydown"|"syskeyup"|"syschar",
//    "w":code,"s":state}   code: virtual key 1-254, or character 0-65535;
//                          state: keyboard bits (KeyState*), 0-63
//   {"t":"mouse","m":"rbuttondown"|"rbuttonup"}
//   {"t":"mouse","m":"wheel","w":delta}   delta: -32768..32767, not 0
//   {"t":"close-device"}                  the device window's close box
// Anything else is refused with a reason, which the server logs.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Form.hpp"
#include "platform/ModalBroker.hpp"

namespace platform::web {

inline constexpr std::size_t kMaxControlName = 64;
inline constexpr std::size_t kMaxChoice = 255;
// A console command holds up to 4,095 characters of up to three UTF-8
// bytes each; a longer text still arrives, to be refused with a message.
inline constexpr std::size_t kMaxText = 3 * 4096;
inline constexpr std::size_t kMaxUpload = 1024 * 1024;
// The longest message a page may send: an upload of kMaxUpload in base64.
inline constexpr std::size_t kMaxPageMessage = (kMaxUpload + 2) / 3 * 4 + 4096;
inline constexpr std::size_t kMaxAnswerValues = 32;

// Keyboard state bits of a key message from the page.
inline constexpr std::uint8_t kKeyStateShift = 1, kKeyStateCtrl = 2, kKeyStateAlt = 4, kKeyStateCapsLock = 8,
                              kKeyStateNumLock = 16, kKeyStateScrollLock = 32;

struct PageMessage {
    enum class Kind { Click, Change, Answer, Window, Upload, Invalid };
    Kind kind = Kind::Invalid;
    std::string control;
    std::optional<std::int64_t> number;
    std::optional<bool> flag;
    std::optional<std::string> text;  // Upload: the file's bytes (absent when over kMaxUpload)
    std::uint64_t id = 0;
    bool ok = false;
    std::string choice;
    std::map<std::string, ModalValue> values;
    // Window: the device-window message, its wParam, and for key messages
    // the keyboard state that goes with it.
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::uint8_t keyState = 0;
    std::string error;  // why an Invalid message was refused
};

PageMessage ParsePageMessage(std::string_view text);
PageMessage ParseBinaryPageMessage(std::string_view bytes);

// Standard base64 (with padding); nothing for anything else.
std::optional<std::string> Base64Decode(std::string_view text);

// Per-control properties as JSON, keyed by control name.
struct PanelState {
    std::vector<std::string> order;                  // creation order
    std::map<std::string, nlohmann::json> controls;  // {"c","k","parent","p"}
};
PanelState BuildPanelState(const std::vector<Control>& controls);

// The changes that take a page from `sent` to `current`; updates `sent`.
// Empty when nothing changed.
nlohmann::json DiffPanelState(const PanelState& current, PanelState& sent);
// Texts up to this size always go with their control's other changes,
// unless they are a list's parts ("items@FIRST").
inline constexpr std::size_t kShortText = 256;
// The changes as above, of which texts longer than kShortText and a list's
// parts of any size go only while the texts taken (a part with its name)
// hold less than `budget` bytes (so at least one goes): a page parses each
// message in one piece, so a large list reaches it in several. Not
// `complete`: a further call takes the rest.
struct PanelDiff {
    nlohmann::json list;
    bool complete = true;
};
PanelDiff DiffPanelStateWithin(const PanelState& current, PanelState& sent, std::size_t budget);

// Whether a request's Host header or Origin names this server on the
// loopback interface at `port` ("127.0.0.1" or "localhost", in any case;
// the port may be left out only when it is the scheme's default, 80).
bool IsOwnHost(std::string_view host, std::uint16_t port);
bool IsOwnOrigin(std::string_view origin, std::uint16_t port);

// Serialises a message; invalid UTF-8 in texts is replaced.
std::string Dump(const nlohmann::json& message);
// The state message of a page (its controls as DiffPanelStateWithin gives
// them to a page that has none) and an update message; either carries
// "more":true when it was cut.
std::string FullStateMessage(PanelDiff controls, const std::vector<ModalRequest>& modals);
std::string UpdateMessage(PanelDiff changes);
nlohmann::json ModalJson(const ModalRequest& request);

}  // namespace platform::web
