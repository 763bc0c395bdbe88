// The service command interpreter: dispatch by the table, its own commands,
// the shared helpers, the bounded answer and the masked debug trace.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/comm/CommandTrace.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/ISupervisor.hpp"
#include "support/FakeGraphicSysMgr.hpp"
#include "support/RecordingReceiver.hpp"
#include "support/RecordingSupervisor.hpp"

namespace {

// `prefix`, ";" and one to ten digits: an answer with its answer time.
bool IsTimed(const std::string& answer, const std::string& prefix) {
    if (!answer.starts_with(prefix + ";")) return false;
    const std::string digits = answer.substr(prefix.size() + 1);
    // Ten digits are the width of the largest unsigned 32-bit number, 4294967295. The empty rest
    // needs its own check, since find_first_not_of returns npos for it as well.
    return !digits.empty() && digits.size() <= 10 && digits.find_first_not_of("0123456789") == std::string::npos;
}

// The interpreter gets a null module format and no associations, so the answers asked for here
// must come without any manager behind it.
class InterpreterTest : public ::testing::Test {
protected:
    std::string Ask(const std::string& request) {
        char answer[AnswerWriter::kBufferSize];
        // The filler makes a missing terminator visible: the zero at answer[length] can then come
        // only from Dispatch.
        std::memset(answer, 0x5A, sizeof answer);
        const std::uint16_t length = interpreter.Dispatch(request.data(), request.size(), answer, sizeof answer);
        EXPECT_EQ(answer[length], '\0') << request;
        return std::string(answer, length);
    }
    CCmdInterpreter interpreter{nullptr};
};

TEST_F(InterpreterTest, AnswersByTheTable) {
    // The first character of an answer is the status, so "0750" is status 0 with the text 750. A
    // name that takes no parameters must match the whole request, which is why "MANZ1" is refused
    // although "MANZ" is in the table. CHECKCMD answers 0 for a request the table knows and 1 for
    // others, the empty one included. Letter case counts.
    const struct {
        std::string request;
        std::string answer;
    } cases[] = {
        {"MANZ1", "9"},  // an exact name followed by more text
        {"XYZ", "9"},
        {"", "9"},
        {"ECHO", "0"},
        {"ECHOabc", "0abc"},
        {"ECHO;a;b", "0;a;b"},
        {"APSIZE", "0750"},
        {"APSIZE1", "9"},
        {"ANSWERTIME", "00"},
        {"ANSWERTIME1;2", "9"},
        {"CHECKCMDMANZ", "0"},
        {"CHECKCMDMANZ1", "1"},
        {"CHECKCMDRX", "0"},
        {"CHECKCMD", "1"},
        {"MANZ", "9"},  // a family not built yet
        {"SL", "9"},
        {"apsize", "9"},
    };
    for (const auto& c : cases) EXPECT_EQ(Ask(c.request), c.answer) << c.request;
}

TEST_F(InterpreterTest, NamesWithParametersTakeEveryRequestThatBeginsWithThem) {
    // A tab at the end of a table name marks a command with parameters. The length handed back
    // leaves the tab out: for "RLANGUAGE;0" it is 1, so the parameters begin at "LANGUAGE;0".
    std::size_t length = 0;
    for (const char* request : {"R", "RLANGUAGE;0", "R;;;", "RX"}) {
        const auto* entry = CCmdInterpreter::FindEntry(request, &length);
        ASSERT_NE(entry, nullptr) << request;
        EXPECT_STREQ(entry->name, "R\t") << request;
        EXPECT_EQ(length, 1u);
    }
    EXPECT_STREQ(CCmdInterpreter::FindEntry("MANZ")->name, "MANZ");
    EXPECT_STREQ(CCmdInterpreter::FindEntry("MGANZ")->name, "MGANZ");
    EXPECT_EQ(CCmdInterpreter::FindEntry("MANZ1"), nullptr);
}

TEST_F(InterpreterTest, TableHasEveryCommandAndNoShadowedName) {
    const CCmdInterpreter::TCmdEntry* table = CCmdInterpreter::Table();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < CCmdInterpreter::kCommandCount; ++i) {
        ASSERT_NE(table[i].name, nullptr);
        ASSERT_NE(table[i].handler, nullptr);
        names.emplace_back(table[i].name);
    }
    // The fixed first and last names notice an entry added at either end or a table cut short.
    EXPECT_EQ(names.front(), "M0\t");
    EXPECT_EQ(names.back(), "ANSWERTIME\t");
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Every name is found by its own request (nothing earlier shadows it).
        std::string request = names[i];
        if (request.back() == '\t') request.pop_back();
        // Comparing addresses instead of names also catches a name listed twice, because one of
        // the two entries could not be the one found.
        EXPECT_EQ(CCmdInterpreter::FindEntry(request.c_str()), &table[i]) << request;
        // A name without the tab matches just itself and cannot hide a longer one further down.
        if (names[i].back() != '\t') continue;
        const std::string letters = names[i].substr(0, names[i].size() - 1);
        // A name with the tab takes each request that begins with its letters. If "R" with its tab
        // stood before a name "RX", a request "RX" would end at the "R" entry, so longer names
        // have to come first.
        for (std::size_t j = i + 1; j < names.size(); ++j)
            EXPECT_FALSE(names[j].starts_with(letters)) << letters << " shadows " << names[j];
    }
}

TEST_F(InterpreterTest, AnswerTimeAppendsTheElapsedMilliseconds) {
    // The request that switches the time on is itself answered without one. The later "ANSWERTIME"
    // reads the switch, so its timed answer begins with status 0 and the value 1.
    EXPECT_EQ(Ask("ANSWERTIME1"), "0");
    EXPECT_TRUE(interpreter.GetAnswerTime());
    EXPECT_TRUE(IsTimed(Ask("APSIZE"), "0750"));
    EXPECT_TRUE(IsTimed(Ask("ANSWERTIME"), "01"));
    // The suffix has room of its own: a full-size echo keeps it whole.
    const std::string full = Ask("ECHO" + std::string(AnswerWriter::kAnnouncedSize - 1, 'x'));
    EXPECT_TRUE(IsTimed(full, "0" + std::string(749, 'x')));
    // The switch acts before the answer is finished, so this one has already lost its suffix.
    EXPECT_EQ(Ask("ANSWERTIME0"), "0");
    EXPECT_EQ(Ask("APSIZE"), "0750");
}

// No answer is longer than the size "APSIZE" announces.
TEST_F(InterpreterTest, EchoIsBoundedByTheAnswerLimit) {
    EXPECT_EQ(Ask("APSIZE"), "0750");
    // The status character counts towards the 750, which leaves 749 for the text. One character
    // more would make 751, and the answer is then a plain refusal, not a shortened echo.
    EXPECT_EQ(Ask("ECHO" + std::string(749, 'a')), "0" + std::string(749, 'a'));
    EXPECT_EQ(Ask("ECHO" + std::string(750, 'a')), "9");
    EXPECT_EQ(Ask("ECHO" + std::string(751, 'a')), "9");
    EXPECT_EQ(Ask("ECHO" + std::string(4000, 'a')), "9");
    EXPECT_EQ(Ask("ECHO" + std::string(5000, 'a')), "9");  // longer than a request can be
}

TEST_F(InterpreterTest, RequestIsTextUpToItsFirstZeroByte) {
    // The explicit length keeps the zero byte inside the string: eight bytes reach as far as the
    // "c", which must not appear in the echo. In the next request the zero comes first, so it is
    // answered like an empty one.
    EXPECT_EQ(Ask(std::string("ECHOab\0cd", 8)), "0ab");
    EXPECT_EQ(Ask(std::string("\0ECHO", 5)), "9");
}

TEST_F(InterpreterTest, TooSmallAnswerBufferGetsNothing) {
    char answer[16] = {};
    // The answer "0750" would fit into 16 bytes, so it is the size of the buffer that is judged,
    // not the length of the answer. Length 0 sets this apart from a refusal, which has at least
    // its status character.
    EXPECT_EQ(interpreter.Dispatch("APSIZE", 6, answer, sizeof answer), 0);
    EXPECT_EQ(interpreter.Dispatch(nullptr, 0, answer, sizeof answer), 0);
}

TEST(CmdHelpers, SplitParams) {
    // At most n fields are made, and the last one keeps the rest with its semicolons, so data such
    // as "da;ta" survives as one field. An empty text has no field at all, while a lone ";"
    // separates two empty ones.
    const struct {
        std::string text;
        std::size_t n;
        std::vector<std::string> fields;
    } cases[] = {
        {"", 15, {}},
        {"a", 15, {"a"}},
        {"a;b;;d", 15, {"a", "b", "", "d"}},
        {";", 15, {"", ""}},
        {"1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20",
         15,
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15;16;17;18;19;20"}},
        {"seq;len;da;ta", 3, {"seq", "len", "da;ta"}},
    };
    for (const auto& c : cases) {
        // SplitParams takes a writable, zero-terminated text, so each case gets a copy of its own.
        std::vector<char> text(c.text.begin(), c.text.end());
        text.push_back('\0');
        char* fields[15];
        ASSERT_EQ(CCmdInterpreter::SplitParams(text.data(), fields, c.n), c.fields.size()) << c.text;
        for (std::size_t i = 0; i < c.fields.size(); ++i) EXPECT_EQ(fields[i], c.fields[i]) << c.text << " #" << i;
        // The pointers left over up to n must be null, so a handler can test for a field that was
        // not given.
        for (std::size_t i = c.fields.size(); i < c.n; ++i) EXPECT_EQ(fields[i], nullptr);
    }
}

TEST(CmdHelpers, ParseTypedValue) {
    struct Case {
        const char* text;
        std::uint8_t type;
        std::uint32_t integer;  // the value read back in its type's width
    };
    // The letter in either case picks the type: b gives 0, w gives 2 and l gives 4. A number
    // without a letter is read as a byte, so 300 keeps its low eight bits, 300 - 256 = 44. An
    // unknown letter gives a byte of 0.
    const Case cases[] = {
        {"b200", 0, 200}, {"B7", 0, 7},  {"w65535", 2, 65535}, {"W1", 2, 1},   {"l4000000000", 4, 4000000000u},
        {"L12", 4, 12},   {"x12", 0, 0}, {"12", 0, 12},        {"300", 0, 44}, {"", 0, 0},
    };
    for (const Case& c : cases) {
        unsigned char out[24] = {};
        ASSERT_EQ(CCmdInterpreter::ParseTypedValue(c.text, out), c.type) << c.text;
        std::uint32_t value = 0;
        if (c.type == 0) value = out[0];
        // Two-byte values are expected with the low byte first, whatever the order of the machine.
        if (c.type == 2) value = static_cast<std::uint32_t>(out[0] | (out[1] << 8));
        if (c.type == 4) std::memcpy(&value, out, 4);
        EXPECT_EQ(value, c.integer) << c.text;
    }
    unsigned char out[24];
    std::memset(out, 0x7E, sizeof out);
    ASSERT_EQ(CCmdInterpreter::ParseTypedValue("f-2.5", out), 6);
    float number = 0;
    std::memcpy(&number, out, sizeof number);
    EXPECT_EQ(number, -2.5f);
    std::memset(out, 0x7E, sizeof out);
    // Of the 23 letters 19 are kept. With the terminator they fill out[0] to out[19], so the
    // filler in out[20] must survive.
    ASSERT_EQ(CCmdInterpreter::ParseTypedValue("\"ABCDEFGHIJKLMNOPQRSTUVW\"", out), 7);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(out[20], 0x7E);  // nothing written past the text and its terminator
    // The text ends at its closing quote, and what follows is dropped.
    ASSERT_EQ(CCmdInterpreter::ParseTypedValue("\"ab\"cd", out), 7);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "ab");
}

TEST(CmdHelpers, StatusText) {
    // Codes up to 251 are written as plain decimal numbers. The four above them become a 9 with a
    // text, so a caller sees an ordinary refusal.
    const struct {
        std::uint8_t code;
        const char* text;
    } cases[] = {{0, "0"},     {3, "3"},          {9, "9"},          {10, "10"},        {100, "100"},
                 {251, "251"}, {252, "9Bad BCC"}, {253, "9Not ETX"}, {254, "9Timeout"}, {255, "9Bad Frame"}};
    for (const auto& c : cases) {
        AnswerWriter out;
        // Text already in the writer shows that StatusText replaces the content and does not
        // append to it.
        out.Put("old");
        CCmdInterpreter::StatusText(c.code, out);
        EXPECT_EQ(std::string(out.Data(), out.Length()), c.text) << int(c.code);
    }
}

TEST(CmdHelpers, HexToInt) {
    EXPECT_EQ(CCmdInterpreter::HexToInt("1F", 2), 0x1Fu);
    EXPECT_EQ(CCmdInterpreter::HexToInt("00A0FFFF", 8), 0xA0FFFFu);
    // The second argument limits the digits read: four of the six here, giving ABCD.
    EXPECT_EQ(CCmdInterpreter::HexToInt("ABCDEF", 4), 0xABCDu);
    EXPECT_EQ(CCmdInterpreter::HexToInt("A", 4), 0xAu);  // stops at the text's end
}

class TestWindowGraphic : public FakeGraphicSysMgr {
public:
    RecordingReceiver window;
    bool shown = true;
    // A null result is how the graphic manager says that no test window is open.
    RtReactive* GetTestMode() override { return shown ? &window : nullptr; }
};

TEST(CmdHelpers, AddTestTextStaysInItsUnitsAndReachesTheTestWindow) {
    CCmdInterpreter interpreter(nullptr);
    TestWindowGraphic graphic;
    interpreter.StoreItsIGraphicSysMgr(&graphic);
    interpreter.AddTestText("KCM", "1;2", false);
    // TestText is asked of the class, not of this interpreter: the text is shared and outlives the
    // object.
    EXPECT_EQ(std::u16string(CCmdInterpreter::TestText()), u"KCM1;2");
    EXPECT_EQ(graphic.window.ReceivedCount(), 0u);
    interpreter.AddTestText(" --> ", "0", true);
    ASSERT_EQ(graphic.window.ReceivedCount(), 1u);
    EXPECT_EQ(std::u16string(graphic.window.Last<evTMAddTxt>()->text), u"KCM1;2 --> 0");

    const std::string longText(150, 'x');
    // The 300 characters offered are cut to 100 units. The text that was sent before is gone, so a
    // new one does not join it.
    interpreter.AddTestText(longText.c_str(), longText.c_str(), false);
    EXPECT_EQ(std::u16string(CCmdInterpreter::TestText()), std::u16string(100, u'x'));
    interpreter.AddTestText(longText.c_str(), "more", true);
    EXPECT_EQ(std::u16string(CCmdInterpreter::TestText()).size(), 100u);
    graphic.shown = false;
    interpreter.AddTestText("a", nullptr, true);  // no window: nothing to send
    // Two texts were sent while the window was shown, and the third call added none.
    EXPECT_EQ(graphic.window.ReceivedCount(), 2u);
}

TEST(CommandTrace, WritesTheRequestAndAnswerOfEachDispatch) {
    RecordingSupervisor supervisor;
    PublishSupervisor(&supervisor);
    CCmdInterpreter interpreter(nullptr);
    char answer[AnswerWriter::kBufferSize];
    const std::string request = "ECHO" + std::string(40, 'e');
    interpreter.Dispatch(request.data(), request.size(), answer, sizeof answer);
    interpreter.Dispatch("XY", 2, answer, sizeof answer);
    // Withdrawn while the recorder still exists, since the published pointer refers to this local
    // object.
    PublishSupervisor(nullptr);
    interpreter.Dispatch("APSIZE", 6, answer, sizeof answer);  // debug mode off: no trace
    const auto lines = supervisor.Lines();
    ASSERT_EQ(lines.size(), 2u);
    // The logged request stops at 29 characters, here "ECHO" and 25 of the 40 letters. The answer
    // of 41 characters is kept whole.
    EXPECT_EQ(lines[0].first, request.substr(0, 29));
    EXPECT_EQ(lines[0].second, "0" + std::string(40, 'e'));
    EXPECT_EQ(lines[1], std::make_pair(std::string("XY"), std::string("9")));
}

TEST(CommandTrace, NoSecretReachesTheLog) {
    // Masking keeps what tells the commands apart and replaces the rest by "***": the name, and
    // for KPR, SWF, SWN and SWL also the leading fields. In an answer the status character stays,
    // so a bare "0" or "9" is unchanged. Parameter names are compared without regard to case, as
    // "Rta_pin" shows. RREL_CODEX is masked like RREL_CODE, but RTA_PINX is not.
    const struct {
        std::string request;
        std::string answer;
        std::string loggedRequest;
        std::string loggedAnswer;
    } cases[] = {
        {"SLI1234;secret", "0", "SLI***", "0"},
        {"SLPW0admin;pw", "0STAMP123", "SLPW0***", "0***"},
        {"SLPW3 0;id;name;1;pw;0;0;0;a;b;c;d", "0", "SLPW3***", "0"},
        {"SLC", "0ID;Name", "SLC", "0***"},
        {"SLzzz", "9", "SL***", "9"},
        {"CCstamp", "0", "CC***", "0"},
        {"CC", "9", "CC", "9"},
        {"KPR1;0739", "0", "KPR1;***", "0"},
        {"KPR1", "9", "KPR1", "9"},
        {"DEFAULT0739", "0", "DEFAULT***", "0"},
        {"V1234", "0QTX003A", "V***", "0QTX003A"},
        {"V", "0QTX003A", "V", "0QTX003A"},
        {"PX0962", "0", "PX***", "0"},
        {"SRF", "10\x01\x02image", "SRF", "10***"},
        {"SRN1;750", "01data", "SRN1;750", "01***"},
        {"SWF0;4;ab;d", "0", "SWF0;4;***", "0"},
        {"SWN1;2;xy", "0", "SWN1;2;***", "0"},
        {"SWL2;2;zz", "0", "SWL2;2;***", "0"},
        {"RREL_CODE;0", "01234", "RREL_CODE;0", "0***"},
        {"RREL_CODEX;0", "01234", "RREL_CODEX;0", "0***"},
        {"Rta_pin;0", "01234", "Rta_pin;0", "0***"},
        {"RTA_PINX;0", "09", "RTA_PINX;0", "09"},
        {"RLANGUAGE;0", "08", "RLANGUAGE;0", "08"},
        {"WWEB_PASS;0;hunter2", "0", "WWEB_PASS;0;***", "0"},
        {"WGW_CODE;0;1", "0", "WGW_CODE;0;***", "0"},
        {"WTA_USER;0", "E", "WTA_USER;0", "E"},
        {"WLANGUAGE;0;8", "0", "WLANGUAGE;0;8", "0"},
        {"ECHO0739", "00739", "ECHO0739", "00739"},
        {"SWF0;700;" + std::string(700, 'p'), "0", "SWF0;700;***", "0"},
    };
    for (const auto& c : cases) {
        std::string request, answer;
        CommandTrace::Build(c.request.c_str(), c.answer.c_str(), c.answer.size(), request, answer);
        EXPECT_EQ(request, c.loggedRequest) << c.request;
        EXPECT_EQ(answer, c.loggedAnswer) << c.request;
    }
}

TEST(CommandTrace, RequestIsCutAfterMasking) {
    std::string request, answer;
    CommandTrace::Build(("WTA_PASSW;0;" + std::string(40, 's')).c_str(), "0", 1, request, answer);
    // The 40 letters shrink to "***" and leave 15 characters, below the limit of 29. The next
    // request has nothing to mask and is cut from 60 to 29.
    EXPECT_EQ(request, "WTA_PASSW;0;***");
    CommandTrace::Build(std::string(60, 'Q').c_str(), "9", 1, request, answer);
    EXPECT_EQ(request.size(), 29u);
}

}  // namespace
