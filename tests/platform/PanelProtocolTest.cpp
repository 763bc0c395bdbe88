/*
 * Checks both directions of the messages between a page and the program. Text from the page goes
 * through ParsePageMessage, which gives a typed PageMessage or the kind Invalid with a reason;
 * ParseBinaryPageMessage takes uploads with raw bytes. The other way, a list of controls becomes a
 * state, and a diff against what was sent before gives the next update. The diff calls record in
 * that earlier state what they hand out, so it must be kept from call to call. The last test
 * decides which Host and Origin texts belong to the server itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <string>

#include "platform/web/PanelProtocol.hpp"
#include "platform/window/Window.hpp"

using platform::web::PageMessage;
using platform::web::ParsePageMessage;

TEST(PanelProtocol, PageMessagesAreShapedOrRefusedWithAReason) {
    // One row per rule of the parser. 18446744073709551615 is the largest unsigned 64-bit number,
    // valid JSON but too large for a signed integer, so it is refused as out of range and not cut
    // down.
    struct Case {
        const char* text;
        PageMessage::Kind kind;
        // Looked for as a part of the error, so a row need not give the full wording. The empty
        // text of the accepted rows is found in any string and checks nothing.
        const char* error;
    } cases[] = {
        {R"({"t":"click","c":"btn_SK2"})", PageMessage::Kind::Click, ""},
        {R"({"t":"change","c":"tb_Analog4","v":730})", PageMessage::Kind::Change, ""},
        {R"({"t":"change","c":"chk_SD","v":true})", PageMessage::Kind::Change, ""},
        {R"({"t":"answer","id":3,"ok":true,"choice":"a.rpd"})", PageMessage::Kind::Answer, ""},
        {R"({"t":"change","c":"ed_AddErrorLog","v":"ErrorLog 7"})", PageMessage::Kind::Change, ""},
        {R"({"t":"change","c":"ed_AddErrorLog","v":""})", PageMessage::Kind::Change, ""},
        {R"({"t":"change","c":"tb_Analog4","v":7.5})", PageMessage::Kind::Invalid, "neither an integer"},
        {R"({"t":"change","c":"tb_Analog4","v":18446744073709551615})", PageMessage::Kind::Invalid, "out of range"},
        {R"({"t":"change","c":"tb_Analog4"})", PageMessage::Kind::Invalid, "without a value"},
        {R"({"t":"change","c":"../x","v":1})", PageMessage::Kind::Invalid, "bad control name"},
        {R"({"t":"click","c":""})", PageMessage::Kind::Invalid, "bad control name"},
        {R"({"t":"click"})", PageMessage::Kind::Invalid, "bad control name"},
        {R"({"t":"answer","id":-1,"ok":true})", PageMessage::Kind::Invalid, "without an id"},
        {R"({"t":"answer","id":1})", PageMessage::Kind::Invalid, "without ok"},
        {R"({"t":"answer","id":1,"ok":true,"values":[1]})", PageMessage::Kind::Invalid, "bad values"},
        {R"({"t":"answer","id":1,"ok":true,"values":{"a b":1}})", PageMessage::Kind::Invalid, "bad value name"},
        {R"({"t":"keys"})", PageMessage::Kind::Invalid, "unknown message type"},
        {R"({"c":"x"})", PageMessage::Kind::Invalid, "no message type"},
        {"[1,2]", PageMessage::Kind::Invalid, "not a JSON object"},
        {"{\"t\":\"click\",\"c\":\"\xff\"}", PageMessage::Kind::Invalid, "not a JSON object"},
        {"", PageMessage::Kind::Invalid, "not a JSON object"},
    };
    for (const auto& c : cases) {
        PageMessage m = ParsePageMessage(c.text);
        EXPECT_EQ(m.kind, c.kind) << c.text;
        EXPECT_NE(m.error.find(c.error), std::string::npos) << c.text << " → " << m.error;
    }
    EXPECT_EQ(ParsePageMessage(R"({"t":"change","c":"tb_Analog4","v":-100})").number, -100);
    // Sent as a JSON string, so it stays text and keeps its leading zero; read as a number it
    // would be 6928.
    EXPECT_EQ(ParsePageMessage(R"({"t":"change","c":"ed_Password","v":"06928"})").text, "06928");
    // A text up to the limit is taken; one byte more is refused.
    const std::string longest(platform::web::kMaxText, 'x');
    EXPECT_EQ(ParsePageMessage(R"({"t":"change","c":"e","v":")" + longest + "\"}").text, longest);
    EXPECT_NE(ParsePageMessage(R"({"t":"change","c":"e","v":")" + longest + "x\"}").error.find("too long"),
              std::string::npos);
    // Control names have a limit of their own, far below that for texts: 65 letters are too many
    // even though each letter is permitted.
    EXPECT_EQ(ParsePageMessage(std::string(R"({"t":"click","c":")") + std::string(65, 'a') + "\"}").kind,
              PageMessage::Kind::Invalid);
}

// An uploaded file: its bytes in base64 up to the limit, only its size beyond.
TEST(PanelProtocol, UploadsCarryTheirBytesOrOnlyTheSizeOverTheLimit) {
    // The size must agree with the decoded bytes: "QQ==" is one byte, so size 1 passes and size 2
    // is refused. Padding has to stand complete at the end, which rules out "Q=Q=" and "QQ=".
    struct Case {
        std::string text;
        PageMessage::Kind kind;
        // An empty string and no string mean different things. Size 0 gives an empty file, while
        // 1048577, one byte over the limit, gives no bytes at all but is still an upload, so the
        // receiver can tell that the file was too large.
        std::optional<std::string> bytes;
    } cases[] = {
        {R"({"t":"upload","c":"btn_Load","size":6,"data":"TUFOWg0K"})", PageMessage::Kind::Upload, "MANZ\r\n"},
        {R"({"t":"upload","c":"btn_Load","size":3,"data":"AOQK"})", PageMessage::Kind::Upload,
         std::string("\0\xE4\n", 3)},
        {R"({"t":"upload","c":"btn_Load","size":1,"data":"QQ=="})", PageMessage::Kind::Upload, "A"},
        {R"({"t":"upload","c":"btn_Load","size":0,"data":""})", PageMessage::Kind::Upload, ""},
        {R"({"t":"upload","c":"btn_Load","size":1048577})", PageMessage::Kind::Upload, std::nullopt},
        {R"({"t":"upload","c":"btn_Load","size":1048577,"data":"QQ=="})", PageMessage::Kind::Invalid, std::nullopt},
        {R"({"t":"upload","c":"btn_Load","size":2,"data":"QQ=="})", PageMessage::Kind::Invalid, std::nullopt},
        {R"({"t":"upload","c":"btn_Load","size":1,"data":"Q=Q="})", PageMessage::Kind::Invalid, std::nullopt},
        {R"({"t":"upload","c":"btn_Load","size":1,"data":"QQ="})", PageMessage::Kind::Invalid, std::nullopt},
        {R"({"t":"upload","c":"btn_Load","size":1,"data":"Q*=="})", PageMessage::Kind::Invalid, std::nullopt},
        {R"({"t":"upload","c":"btn_Load","size":6})", PageMessage::Kind::Invalid, std::nullopt},
        {R"({"t":"upload","c":"btn_Load","data":"QQ=="})", PageMessage::Kind::Invalid, std::nullopt},
    };
    for (const auto& c : cases) {
        PageMessage m = ParsePageMessage(c.text);
        EXPECT_EQ(m.kind, c.kind) << c.text << " → " << m.error;
        // Content is compared for uploads alone; the refused rows carry no bytes to expect.
        if (m.kind == PageMessage::Kind::Upload) {
            EXPECT_EQ(m.text, c.bytes) << c.text;
        }
    }
}

// The same upload as a binary message: its text, a line feed and the bytes
// as they are (the page sends a file so without encoding it).
TEST(PanelProtocol, BinaryUploadsCarryTheBytesAfterTheirText) {
    using namespace std::string_literals;
    // The first line feed ends the text, and whatever follows is data, including further line
    // feeds and zero bytes as in the second row. The s suffix keeps those zero bytes, where a
    // plain literal would end at the first one.
    struct Case {
        std::string bytes;
        PageMessage::Kind kind;
        // Unlike the text form, a size over the limit is refused here, because the bytes have come
        // along. A "data" member beside raw bytes is refused too.
        std::optional<std::string> text;
    } cases[] = {
        {R"({"t":"upload","c":"btn_Load","size":6})"s + "\nMANZ\r\n", PageMessage::Kind::Upload, "MANZ\r\n"},
        {R"({"t":"upload","c":"btn_Load","size":4})"s + "\n\0\n\xE4\n"s, PageMessage::Kind::Upload, "\0\n\xE4\n"s},
        {R"({"t":"upload","c":"btn_Load","size":0})"s + "\n", PageMessage::Kind::Upload, ""},
        {R"({"t":"upload","c":"btn_Load","size":1048576})"s + "\n" + std::string(1048576, 'A'),
         PageMessage::Kind::Upload, std::string(1048576, 'A')},
        {R"({"t":"upload","c":"btn_Load","size":1048577})"s + "\n" + std::string(1048577, 'A'),
         PageMessage::Kind::Invalid, std::nullopt},
        {R"({"t":"upload","c":"btn_Load","size":5})"s + "\nMANZ\r\n", PageMessage::Kind::Invalid, std::nullopt},
        {R"({"t":"upload","c":"btn_Load","size":1,"data":"QQ=="})"s + "\nA", PageMessage::Kind::Invalid, std::nullopt},
        {R"({"t":"click","c":"btn_Load"})"s + "\n", PageMessage::Kind::Invalid, std::nullopt},
        // Only an upload comes as a binary message.
        {R"({"t":"key","m":"char","w":113,"s":0})"s + "\n", PageMessage::Kind::Invalid, std::nullopt},
        {R"({"t":"mouse","m":"rbuttondown"})"s + "\n", PageMessage::Kind::Invalid, std::nullopt},
        {R"({"t":"answer","id":1,"ok":true})"s + "\n", PageMessage::Kind::Invalid, std::nullopt},
        {R"({"t":"close-device"})"s + "\n", PageMessage::Kind::Invalid, std::nullopt},
        {R"({"t":"upload","c":"btn_Load","size":6})"s, PageMessage::Kind::Invalid, std::nullopt},
        {"\x01\x02", PageMessage::Kind::Invalid, std::nullopt},
    };
    for (const auto& c : cases) {
        PageMessage m = platform::web::ParseBinaryPageMessage(c.bytes);
        // Some rows hold a mebibyte of data, so a failure prints no more than the first 60 bytes.
        const std::string head = c.bytes.substr(0, 60);
        EXPECT_EQ(m.kind, c.kind) << head << " → " << m.error;
        if (m.kind == PageMessage::Kind::Upload) {
            EXPECT_EQ(m.control, "btn_Load");
            EXPECT_EQ(m.text, c.text) << head;
        }
    }
}

// A dialog's values: no selection, an integer, or something the dialog refuses.
TEST(PanelProtocol, AnswerValuesKeepWhatThePageSent) {
    using Kind = platform::ModalValue::Kind;
    // One odd value does not spoil the whole answer. A string, a fraction and a number beyond the
    // signed range are each kept as Other, so the dialog can refuse that field by name; a change
    // message with such a number is refused outright.
    PageMessage m = ParsePageMessage(
        R"({"t":"answer","id":4,"ok":true,"values":{"cb_Slot1":0,"cb_Anybus":null,"cb_Comm":"1","cb_Slot2":-3,)"
        R"("cb_Slot3":1.5,"cb_Slot4":18446744073709551615}})");
    ASSERT_EQ(m.kind, PageMessage::Kind::Answer) << m.error;
    ASSERT_EQ(m.values.size(), 6u);
    EXPECT_EQ(m.values["cb_Slot1"], (platform::ModalValue{Kind::Integer, 0}));
    // JSON null is a valid state, a list with nothing chosen, and must stay apart from both index
    // 0 and a value of the wrong type.
    EXPECT_EQ(m.values["cb_Anybus"].kind, Kind::NoSelection);
    EXPECT_EQ(m.values["cb_Comm"].kind, Kind::Other);
    EXPECT_EQ(m.values["cb_Slot2"], (platform::ModalValue{Kind::Integer, -3}));
    EXPECT_EQ(m.values["cb_Slot3"].kind, Kind::Other);
    EXPECT_EQ(m.values["cb_Slot4"].kind, Kind::Other);

    // The two lists cover both forms of a selection: none becomes null in the JSON, and index 0
    // stays the number 0 and is not taken for none.
    platform::ModalRequest request{7, "options", "Options", "", {}, {}, "cb_Slot3"};
    request.lists.push_back({"cb_Anybus", "Anybus:", {"none", "Profibus DP"}, std::nullopt, true});
    request.lists.push_back({"cb_PowerSupply", "Power Supply:", {"a", "b", ""}, 0, false});
    const auto json = platform::web::ModalJson(request);
    EXPECT_EQ(json["focus"], "cb_Slot3");
    EXPECT_TRUE(json["lists"][0]["selected"].is_null());
    EXPECT_EQ(json["lists"][1]["selected"], 0);
    EXPECT_EQ(json["lists"][1]["enabled"], false);
    // The empty third item has to be sent as well, since the page answers with indexes into this
    // list.
    EXPECT_EQ(json["lists"][1]["items"].size(), 3u);
}

TEST(PanelProtocol, DiffSendsOnlyWhatChangedAndWholeNewControls) {
    std::vector<platform::Control> controls = {
        {"lbl_AnalogOut0",
         "label",
         "pnl_DigitalCard1",
         {{"caption", std::string("0.0 mA")}, {"left", std::int64_t{10}}}},
        {"led_Relay0", "led", "pnl_DigitalCard0", {{"on", false}}},
    };
    // Starts empty, as for a page that has nothing yet, so the first diff brings both controls
    // whole, with their kind under "k".
    platform::web::PanelState sent;
    auto first = platform::web::DiffPanelState(platform::web::BuildPanelState(controls), sent);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0]["k"], "label");
    // The first call brought the sent state up to date, so the same controls now give no
    // difference.
    EXPECT_TRUE(platform::web::DiffPanelState(platform::web::BuildPanelState(controls), sent).empty());
    controls[0].props["caption"] = std::string("   12.00 mA");
    controls.push_back({"led_SD", "led", "pnl_Client", {{"on", true}}});
    auto next = platform::web::DiffPanelState(platform::web::BuildPanelState(controls), sent);
    ASSERT_EQ(next.size(), 2u);
    // A known control comes with its changed property alone: no kind, and no "left", which is
    // still 10. The new lamp behind it comes whole.
    EXPECT_EQ(next[0].dump(), R"({"c":"lbl_AnalogOut0","p":{"caption":"   12.00 mA"}})");
    EXPECT_EQ(next[1]["k"], "led");
    // A text that is not UTF-8 never breaks the message.
    controls[0].props["caption"] = std::string("\xff mA");
    // The JSON library's own dump throws by default on text that is not UTF-8, so the message has
    // to be written through Dump.
    auto odd = platform::web::DiffPanelState(platform::web::BuildPanelState(controls), sent);
    EXPECT_FALSE(platform::web::Dump(odd).empty());
}

// A page parses each message in one piece: a long list reaches it in
// messages that stay near the budget, whether its parts are long (8 KiB)
// or short (128 one-letter lines: a list of one mebibyte has 2,731 of
// them); other controls' short properties come at once, the list's own in
// the order of their names; the messages together bring the whole state,
// the last one says it is complete.
TEST(PanelProtocol, ALargeStateGoesInMessagesOfBoundedSize) {
    struct Case {
        const char* what;
        std::size_t parts;
        // A part is 128 lines, so 128 letters and 127 line feeds between them make 255 bytes. The
        // first case comes to 1,048,576 bytes of text and the second to 696,405.
        std::size_t partSize;  // bytes of one part's text
    } cases[] = {
        {"parts of 8 KiB", 128, 8192},
        {"parts of 128 one-letter lines", 2731, 255},
    };
    constexpr std::size_t kBudget = 32 * 1024;
    constexpr std::size_t kLinesPerPart = 128;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<platform::Control> controls = {{"lst_Seriell", "cmdlist", "tab_Communication", {}},
                                                   {"lbl_Seriell", "label", "tab_Communication", {}}};
        // Rewrites each property except the count, which depends on the case and not on the
        // letter. A page with the older state therefore needs everything but the count again.
        auto fill = [&](char letter) {
            controls[0].props["count"] = static_cast<std::int64_t>(c.parts * kLinesPerPart);
            for (std::size_t part = 0; part < c.parts; ++part)
                controls[0].props["items@" + std::to_string(part * kLinesPerPart)] = std::string(c.partSize, letter);
            controls[0].props["selection"] = std::string(1, letter);
            controls[1].props["caption"] = std::string(1, letter);
        };
        for (bool fresh : {true, false}) {
            SCOPED_TRACE(fresh ? "a page that has nothing" : "a page that has the older state");
            platform::web::PanelState sent;
            if (!fresh) {
                fill('A');
                // The unbounded diff is called for its effect on the sent state, which then holds
                // the whole of the 'A' version.
                platform::web::DiffPanelState(platform::web::BuildPanelState(controls), sent);
            }
            fill('B');
            const platform::web::PanelState current = platform::web::BuildPanelState(controls);
            std::map<std::string, nlohmann::json> got;
            std::size_t messages = 0;
            std::size_t longest = 0;
            int lastPart = -1;  // the list's last part a message brought so far
            // The bound of 1000 ends the loop if no diff ever calls itself complete; about 34
            // messages are the most either case should need.
            for (bool complete = false; !complete && messages < 1000; ++messages) {
                platform::web::PanelDiff diff = platform::web::DiffPanelStateWithin(current, sent, kBudget);
                complete = diff.complete;
                const std::string text = platform::web::UpdateMessage(diff);
                longest = std::max(longest, text.size());
                // The page learns from "more" that the state is still partial, so the mark must be
                // there in each message but the last.
                EXPECT_EQ(text.find(R"("more":true)") != std::string::npos, !complete);
                if (messages == 0) {
                    // The short properties come at once.
                    ASSERT_EQ(diff.list.size(), 2u);
                    // The count was already sent with the older state and has not changed, so it
                    // is expected on a fresh page alone.
                    if (fresh) {
                        EXPECT_EQ(diff.list[0]["p"]["count"], c.parts * kLinesPerPart);
                    }
                    EXPECT_EQ(diff.list[1]["p"]["caption"], "B");
                }
                // The parts come in the order of their lines (a part's name
                // sorts "items@1024" before "items@128").
                int firstPart = INT_MAX;
                int endPart = lastPart;
                for (const auto& control : diff.list)
                    for (auto& [key, value] : control["p"].items()) {
                        got[control["c"].get<std::string>() + "." + key] = value;
                        if (key.starts_with("items@")) {
                            // Turns a name back into a part number: items@256 gives 256 / 128 = 2.
                            const int part = std::stoi(key.substr(6)) / static_cast<int>(kLinesPerPart);
                            firstPart = std::min(firstPart, part);
                            endPart = std::max(endPart, part);
                        }
                    }
                // A message may bring no part of the list, and then INT_MAX is still here and
                // there is no order to check.
                if (firstPart != INT_MAX) {
                    EXPECT_GT(firstPart, lastPart) << "message " << messages;
                }
                lastPart = endPart;
                // A list's properties after its lines wait for them.
                EXPECT_EQ(got.count("lst_Seriell.selection"), complete ? 1u : 0u);
            }
            // Each message holds the budget and at most one more part.
            EXPECT_LT(longest, kBudget + c.partSize + 1024);
            // The parts' texts and names in messages of about the budget.
            const std::size_t bytes = c.parts * c.partSize;
            // For the parts of 8 KiB, 1,048,576 / 32,768 gives at least 32 messages, and with 16
            // bytes of name for each part at most 34. For the short parts the bounds are 21 and
            // 24.
            EXPECT_GE(messages, bytes / kBudget);
            EXPECT_LE(messages, (bytes + c.parts * 16) / kBudget + 2);
            // Each part once, with the selection and the caption, and the count on a fresh page.
            EXPECT_EQ(got.size(), c.parts + (fresh ? 3u : 2u));
            for (std::size_t part = 0; part < c.parts; ++part)
                EXPECT_EQ(got["lst_Seriell.items@" + std::to_string(part * kLinesPerPart)],
                          std::string(c.partSize, 'B'));
            // The messages together have brought the sent state level with the current one, so
            // nothing is left to send.
            EXPECT_TRUE(platform::web::DiffPanelStateWithin(current, sent, kBudget).list.empty());
        }
    }
}

TEST(PanelProtocol, DeviceScreenInputBecomesWindowMessagesOrIsRefused) {
    namespace win = platform::window;
    // The limits are tested on both sides: virtual keys run from 1 to 254, characters from 0 to
    // 65535 and the keyboard state from 0 to 63, which is six bits.
    struct Case {
        const char* text;
        std::uint32_t message;  // 0: refused
        // For the wheel the delta sits in the upper 16 bits, as Windows has it. A delta of 120
        // becomes 120 << 16, and -120 becomes 0xFF88 there. So 32768, which no signed 16-bit
        // number can hold, is refused, and so is 0.
        std::uintptr_t wParam;
        std::uint8_t keyState;
        const char* error;
    } cases[] = {
        {R"({"t":"key","m":"keydown","w":112,"s":0})", win::WM_KEYDOWN, 112, 0, ""},
        {R"({"t":"key","m":"keyup","w":254,"s":63})", win::WM_KEYUP, 254, 63, ""},
        {R"({"t":"key","m":"char","w":0,"s":1})", win::WM_CHAR, 0, 1, ""},
        {R"({"t":"key","m":"char","w":65535,"s":2})", win::WM_CHAR, 65535, 2, ""},
        {R"({"t":"key","m":"syskeydown","w":115,"s":4})", win::WM_SYSKEYDOWN, 115, 4, ""},
        {R"({"t":"key","m":"syskeyup","w":18,"s":0})", win::WM_SYSKEYUP, 18, 0, ""},
        {R"({"t":"key","m":"syschar","w":120,"s":4})", win::WM_SYSCHAR, 120, 4, ""},
        {R"({"t":"mouse","m":"rbuttondown"})", win::WM_RBUTTONDOWN, 0, 0, ""},
        {R"({"t":"mouse","m":"rbuttonup"})", win::WM_RBUTTONUP, 0, 0, ""},
        {R"({"t":"mouse","m":"wheel","w":120})", win::WM_MOUSEWHEEL, 120u << 16, 0, ""},
        {R"({"t":"mouse","m":"wheel","w":-120})", win::WM_MOUSEWHEEL, 0xFF88u << 16, 0, ""},
        {R"({"t":"close-device"})", win::WM_CLOSE, 0, 0, ""},
        {R"({"t":"key","m":"keydown","w":0,"s":0})", 0, 0, 0, "virtual key out of range"},
        {R"({"t":"key","m":"keydown","w":255,"s":0})", 0, 0, 0, "virtual key out of range"},
        {R"({"t":"key","m":"keydown","w":-1,"s":0})", 0, 0, 0, "virtual key out of range"},
        {R"({"t":"key","m":"keydown","w":13.5,"s":0})", 0, 0, 0, "virtual key out of range"},
        {R"({"t":"key","m":"char","w":65536,"s":0})", 0, 0, 0, "character out of range"},
        {R"({"t":"key","m":"char","w":18446744073709551615,"s":0})", 0, 0, 0, "character out of range"},
        {R"({"t":"key","m":"char","w":"a","s":0})", 0, 0, 0, "character out of range"},
        {R"({"t":"key","m":"keydown","w":65,"s":64})", 0, 0, 0, "bad keyboard state"},
        {R"({"t":"key","m":"keydown","w":65,"s":true})", 0, 0, 0, "bad keyboard state"},
        {R"({"t":"key","m":"keydown","w":65})", 0, 0, 0, "bad keyboard state"},
        {R"({"t":"key","m":"press","w":65,"s":0})", 0, 0, 0, "unknown key message"},
        {R"({"t":"key","w":65,"s":0})", 0, 0, 0, "without a kind"},
        {R"({"t":"mouse","m":"wheel","w":0})", 0, 0, 0, "wheel delta out of range"},
        {R"({"t":"mouse","m":"wheel","w":32768})", 0, 0, 0, "wheel delta out of range"},
        {R"({"t":"mouse","m":"wheel"})", 0, 0, 0, "wheel delta out of range"},
        {R"({"t":"mouse","m":"lbuttondown"})", 0, 0, 0, "unknown mouse message"},
        {R"({"t":"mouse","m":7})", 0, 0, 0, "without a kind"},
    };
    for (const auto& c : cases) {
        PageMessage m = ParsePageMessage(c.text);
        // A refused row is checked for its reason and then left, because its other columns are
        // mere zeros.
        if (c.message == 0) {
            EXPECT_EQ(m.kind, PageMessage::Kind::Invalid) << c.text;
            EXPECT_NE(m.error.find(c.error), std::string::npos) << c.text << " → " << m.error;
            continue;
        }
        EXPECT_EQ(m.kind, PageMessage::Kind::Window) << c.text << " → " << m.error;
        EXPECT_EQ(m.message, c.message) << c.text;
        EXPECT_EQ(m.wParam, c.wParam) << c.text;
        EXPECT_EQ(m.keyState, c.keyState) << c.text;
    }
}

TEST(PanelProtocol, OnlyTheServerItselfIsAnAllowedHostOrOrigin) {
    using platform::web::IsOwnHost;
    using platform::web::IsOwnOrigin;
    // The port may be missing only where it is 80, the default for http; with 18000 the bare
    // address is refused. Upper case makes no difference, and the text must end after the port, so
    // "18000.evil" does not pass.
    struct Case {
        const char* text;
        std::uint16_t port;
        bool host, origin;  // as Host, as Origin with "http://" before it
    } cases[] = {
        {"127.0.0.1:18000", 18000, true, true},
        {"LOCALHOST:18000", 18000, true, true},
        {"127.0.0.1", 18000, false, false},
        {"127.0.0.1:18001", 18000, false, false},
        {"127.0.0.1", 80, true, true},
        {"localhost:80", 80, true, true},
        {"evil.example:18000", 18000, false, false},
        {"127.0.0.1:18000.evil", 18000, false, false},
        {"", 18000, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsOwnHost(c.text, c.port), c.host) << c.text << " port " << c.port;
        EXPECT_EQ(IsOwnOrigin(std::string("http://") + c.text, c.port), c.origin) << c.text;
    }
    // The host and port match here, and the scheme alone is what rules it out. Browsers send
    // "null" for a page without an origin of its own.
    EXPECT_FALSE(IsOwnOrigin("https://127.0.0.1:18000", 18000));
    EXPECT_FALSE(IsOwnOrigin("null", 18000));
}
