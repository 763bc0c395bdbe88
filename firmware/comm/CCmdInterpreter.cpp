/*
 * Turns one text request into one answer: the letters at its start pick a handler from a table,
 * the handler writes through the interpreter's writer, and the result goes to the caller's buffer
 * and to the log of the published supervisor, if there is one. Handlers work in a private copy of
 * the request, which they may cut into fields. The sending client is noted before the handler
 * runs, because the hold checks compare it with the owner of a transfer or an edit. The command
 * table and the test window's echo line are shared by all interpreters.
 */
#include "firmware/comm/CCmdInterpreter.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "firmware/comm/CommandTrace.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/core/ISupervisor.hpp"
#include "firmware/core/StrLib.hpp"
#include "firmware/core/Utility.hpp"

namespace {

// The command table in matching order: the first entry whose name matches
// wins, so no name that takes parameters may be a prefix of a later name.
struct CommandSource {
    const char* name;
    // False: the request must be the name and nothing more. True: whatever follows the name is
    // handed over as parameters, with no separator needed.
    bool takesParams;
    CCmdInterpreter::Handler handler;
};

}  // namespace

// Reaches the private handlers for the table below.
struct CmdTableAccess {
    static const CommandSource* Source();
};

const CommandSource* CmdTableAccess::Source() {
    // "R", "W" and "V" each claim every request that begins with that letter, so a later "RESET"
    // could never be reached. An entry more than kCommandCount does not compile, but one less does
    // and leaves a null name at the end, so change the count together with the list.
    static const CommandSource kSource[CCmdInterpreter::kCommandCount] = {
        {"M0", true, &CCmdInterpreter::CmdM0},
        {"R", true, &CCmdInterpreter::CmdR},
        {"W", true, &CCmdInterpreter::CmdW},
        {"MANZ", false, &CCmdInterpreter::CmdManz},
        {"MCH", true, &CCmdInterpreter::CmdMch},
        {"MGANZ", false, &CCmdInterpreter::CmdMganz},
        {"MGROUP", true, &CCmdInterpreter::CmdMgroup},
        {"ATW", true, &CCmdInterpreter::CmdAtw},
        {"ATR", true, &CCmdInterpreter::CmdAtr},
        {"V", true, &CCmdInterpreter::CmdV},
        {"TAG", false, &CCmdInterpreter::CmdTag},
        {"SPEED", false, &CCmdInterpreter::CmdSpeed},
        {"DB", false, &CCmdInterpreter::CmdDB},
        {"DI", true, &CCmdInterpreter::CmdDI},
        {"DK", true, &CCmdInterpreter::CmdDK},
        {"DM", true, &CCmdInterpreter::CmdDM},
        {"DA", true, &CCmdInterpreter::CmdDA},
        {"DN", true, &CCmdInterpreter::CmdDN},
        {"DR", true, &CCmdInterpreter::CmdDR},
        {"DD", true, &CCmdInterpreter::CmdDD},
        {"DC", true, &CCmdInterpreter::CmdDC},
        {"CC", true, &CCmdInterpreter::CmdCC},
        {"CO", true, &CCmdInterpreter::CmdCO},
        {"KCM", true, &CCmdInterpreter::CmdKcm},
        {"KCI", true, &CCmdInterpreter::CmdKci},
        {"KON", false, &CCmdInterpreter::CmdKon},
        {"KOFF", false, &CCmdInterpreter::CmdKoff},
        {"KCS", true, &CCmdInterpreter::CmdKcs},
        {"KCC", true, &CCmdInterpreter::CmdKcc},
        {"KCV", true, &CCmdInterpreter::CmdKcv},
        {"KCW", true, &CCmdInterpreter::CmdKcw},
        {"KCDR", true, &CCmdInterpreter::CmdKcdr},
        {"KCDI", true, &CCmdInterpreter::CmdKcdi},
        {"KDR", true, &CCmdInterpreter::CmdKdr},
        {"KCT", true, &CCmdInterpreter::CmdKct},
        {"KAOS", true, &CCmdInterpreter::CmdKaos},
        {"KAOP", true, &CCmdInterpreter::CmdKaop},
        {"KAOT", true, &CCmdInterpreter::CmdKaot},
        {"KAOC", true, &CCmdInterpreter::CmdKaoc},
        {"KPO", true, &CCmdInterpreter::CmdKpo},
        {"KDH", true, &CCmdInterpreter::CmdKdh},
        {"KDL", true, &CCmdInterpreter::CmdKdl},
        {"KCF", true, &CCmdInterpreter::CmdKcf},
        {"KLCD", true, &CCmdInterpreter::CmdKlcd},
        {"KKEY", true, &CCmdInterpreter::CmdKkey},
        {"IOCARD", true, &CCmdInterpreter::CmdIocard},
        {"IOHEX", true, &CCmdInterpreter::CmdIohex},
        {"FLASHREAD", true, &CCmdInterpreter::CmdFlashRead},
        {"PX", true, &CCmdInterpreter::CmdPx},
        {"ALR", false, &CCmdInterpreter::CmdALR},
        {"AHR", true, &CCmdInterpreter::CmdAhr},
        {"ALW", true, &CCmdInterpreter::CmdALW},
        {"AHX", false, &CCmdInterpreter::CmdAhx},
        {"AOEM", true, &CCmdInterpreter::CmdAoem},
        {"KDEL", true, &CCmdInterpreter::CmdKdel},
        {"KRC", false, &CCmdInterpreter::CmdKrc},
        {"KRT", true, &CCmdInterpreter::CmdKrt},
        {"KORD", true, &CCmdInterpreter::CmdKord},
        {"KHNO", true, &CCmdInterpreter::CmdKhno},
        {"KSNO", true, &CCmdInterpreter::CmdKsno},
        {"KRS", true, &CCmdInterpreter::CmdKrs},
        {"KPR", true, &CCmdInterpreter::CmdKPR},
        {"KCQ", true, &CCmdInterpreter::CmdKcq},
        {"KMAC", true, &CCmdInterpreter::CmdKmac},
        {"DELDATA", true, &CCmdInterpreter::CmdDelData},
        {"DEFAULT", true, &CCmdInterpreter::CmdDefault},
        {"POWERDOWN", false, &CCmdInterpreter::CmdPowerDown},
        {"ECHO", true, &CCmdInterpreter::CmdEcho},
        {"TIMECHECK", true, &CCmdInterpreter::CmdTimeCheck},
        {"PHY", true, &CCmdInterpreter::CmdPhy},
        {"ERRLOG", true, &CCmdInterpreter::CmdErrLog},
        {"BOOTLOG", true, &CCmdInterpreter::CmdBootLog},
        {"SRAMINFO", true, &CCmdInterpreter::CmdSramInfo},
        {"FILE", true, &CCmdInterpreter::CmdFile},
        {"CPUID", false, &CCmdInterpreter::CmdCpuId},
        {"APSIZE", false, &CCmdInterpreter::CmdApSize},
        {"TASKTIME", true, &CCmdInterpreter::CmdTaskTime},
        {"KLOG", true, &CCmdInterpreter::CmdKlog},
        {"SRF", false, &CCmdInterpreter::CmdSRF},
        {"SRN", true, &CCmdInterpreter::CmdSRN},
        {"SWN", true, &CCmdInterpreter::CmdSWN},
        {"SWF", true, &CCmdInterpreter::CmdSWF},
        {"SWL", true, &CCmdInterpreter::CmdSWL},
        {"CHECKCMD", true, &CCmdInterpreter::CmdCheckCmd},
        {"POOLINFO", true, &CCmdInterpreter::CmdPoolInfo},
        {"SL", true, &CCmdInterpreter::CmdSL},
        {"SC", true, &CCmdInterpreter::CmdSc},
        {"TO", true, &CCmdInterpreter::CmdTo},
        {"TSIA", true, &CCmdInterpreter::CmdTsia},
        {"TSID", true, &CCmdInterpreter::CmdTsid},
        {"TSOA", true, &CCmdInterpreter::CmdTsoa},
        {"TSOD", true, &CCmdInterpreter::CmdTsod},
        {"TC", true, &CCmdInterpreter::CmdTc},
        {"KINFO", true, &CCmdInterpreter::CmdKinfo},
        {"KSEEPROM", true, &CCmdInterpreter::CmdKseeprom},
        {"SHOWEXTRAS", true, &CCmdInterpreter::CmdShowExtras},
        {"KUSB", true, &CCmdInterpreter::CmdKusb},
        {"ARAM", true, &CCmdInterpreter::CmdAram},
        {"SNAPSHOT", false, &CCmdInterpreter::CmdSnapshot},
        {"MEDIA", true, &CCmdInterpreter::CmdMedia},
        {"ANSWERTIME", true, &CCmdInterpreter::CmdAnswerTime},
    };
    return kSource;
}

namespace {

// The entries as the dispatch walks them: a TAB after the letters of a name
// that takes parameters.
struct BuiltTable {
    // Room for the letters, the TAB and the zero: a name with parameters may have 14 letters.
    char names[CCmdInterpreter::kCommandCount][16] = {};
    CCmdInterpreter::TCmdEntry entries[CCmdInterpreter::kCommandCount] = {};
    BuiltTable() {
        const CommandSource* source = CmdTableAccess::Source();
        for (std::size_t i = 0; i < CCmdInterpreter::kCommandCount; ++i) {
            StrCopy(names[i], sizeof names[i], source[i].name);
            if (source[i].takesParams) StrCat(names[i], sizeof names[i], "\t");
            // The entry points into this object's own names, so a copied BuiltTable would still
            // refer to the original's text. Built() therefore hands out a reference to a single
            // static object.
            entries[i] = {names[i], source[i].handler};
        }
    }
};

const BuiltTable& Built() {
    static const BuiltTable table;
    return table;
}

// The echo line of the test window, shared by the three interpreters.
char16_t gTestText[CCmdInterpreter::kTestTextUnits + 1] = {};

// Appends 8-bit text to the echo line, widened, never past its units.
void AppendTestText(const char* text) {
    std::size_t used = WStrLen(gTestText);
    while (*text != '\0' && used < CCmdInterpreter::kTestTextUnits) {
        // Going through unsigned char keeps codes above 127 intact: 0xE4 becomes 0x00E4, where a
        // signed char would be extended to 0xFFE4.
        gTestText[used++] = static_cast<char16_t>(static_cast<unsigned char>(*text++));
    }
    gTestText[used] = u'\0';
}

}  // namespace

// Calling Built() here has the table ready before the first request, so that its construction
// never counts in an answer time.
CCmdInterpreter::CCmdInterpreter(vt::params::ModuleFormat* formatBlock) : formatBlock(formatBlock) { Built(); }

CCmdInterpreter::~CCmdInterpreter() { ClearItsIInstantValue(); }

const CCmdInterpreter::TCmdEntry* CCmdInterpreter::Table() { return Built().entries; }

// Compares letter by letter and takes the first entry that fits. "R12" stops at the TAB of "R"
// with i = 1, so the name length is 1 and the parameters are "12". "KONX" finds nothing, since
// "KON" takes no parameters and the request goes on after it. An empty request matches no entry.
const CCmdInterpreter::TCmdEntry* CCmdInterpreter::FindEntry(const char* request, std::size_t* nameLength) {
    for (const TCmdEntry& entry : Built().entries) {
        std::size_t i = 0;
        while (entry.name[i] != '\0' && entry.name[i] != '\t' && entry.name[i] == request[i]) ++i;
        const bool matches = entry.name[i] == '\t' || (entry.name[i] == '\0' && request[i] == '\0');
        if (matches) {
            if (nameLength != nullptr) *nameLength = i;
            return &entry;
        }
    }
    return nullptr;
}

std::uint16_t CCmdInterpreter::Dispatch(ClientId client, const char* request, std::size_t requestLength, char* answer,
                                        std::size_t capacity) {
    // A refused buffer is left untouched, without even a terminating zero, so a caller must look
    // at the returned 0 before reading it.
    if (answer == nullptr || capacity < AnswerWriter::kBufferSize) return 0;
    // Must be set before the handler runs: Take() and HeldByAnother() read the client from here
    // and not from a parameter.
    currentClient = client;
    if (request == nullptr) requestLength = 0;
    // A longer request is cut without notice; the copy has room for the limit and the zero set
    // below.
    if (requestLength > kRequestLimit) requestLength = kRequestLimit;
    // Copied by length and not as a string, because the data of a setup write may contain zero
    // bytes.
    if (requestLength > 0) std::memcpy(requestCopy, request, requestLength);
    requestCopy[requestLength] = '\0';

    writer.Clear();
    // The trace keeps the request's beginning as it came, before the
    // handler splits it in place.
    std::string traceRequest;
    if (GetPublishedSupervisor() != nullptr)
        traceRequest.assign(requestCopy, std::min(std::strlen(requestCopy), CommandTrace::kRequestChars));
    std::size_t nameLength = 0;
    const TCmdEntry* entry = FindEntry(requestCopy, &nameLength);
    if (entry == nullptr) {
        writer.Status('9');
    } else {
        const std::uint32_t start = answerTime ? GetTickCountMs() : 0;
        // Remembers the setting from before the handler, since "ANSWERTIME" changes it. With the
        // time on, "APSIZE" that took 3 ms answers "0750;3".
        const bool timed = answerTime;
        (this->*entry->handler)(requestCopy + nameLength, requestLength - nameLength, writer);
        // Switching the answer time on or off answers without a time: its
        // start was not taken, or the client asked for none.
        if (timed && answerTime) writer.AppendElapsed(GetTickCountMs() - start);
    }
    // Runs after the time suffix is appended, so the log shows the answer as the client receives
    // it.
    if (!traceRequest.empty() || GetPublishedSupervisor() != nullptr) Trace(traceRequest.c_str(), writer);
    // At most 752 answer bytes and 11 of suffix, 763 in all, so the zero still fits into the 764
    // bytes demanded above.
    std::memcpy(answer, writer.Data(), writer.Length());
    answer[writer.Length()] = '\0';
    return static_cast<std::uint16_t>(writer.Length());
}

void CCmdInterpreter::ClientClosed(ClientId client) {
    // The console has no connection that could end, so its holds run out only by time.
    if (client == kLocalClient) return;
    if (transferHold.client == client) {
        transferHold = THold{};
        // The pointers refer into this vector and have to be reset with it. A setupPtr left behind
        // would also keep TransferRunning() true for a transfer that no longer exists.
        setupImage.clear();
        setupPtr = nullptr;
        setupRemaining = 0;
        setupLastPtr = nullptr;
        setupLastLength = 0;
        setupSeq = 0xFFFF;
        setupLoadStatus = '\0';
    }
    if (editHold.client == client) {
        editHold = THold{};
        editSession = false;
    }
    if (uploadHold.client == client) uploadHold = THold{};
}

bool CCmdInterpreter::HeldByAnother(const THold& hold, bool inUse) const {
    // The unsigned difference stays right when the tick wraps: from 0xFFFFFF00 to 0x00000100 it
    // gives 512 ms. The inUse test is needed because an empty hold has the client kNoClient and
    // the time 0, and would look like another client's during the first 60 s of the tick. At
    // exactly 60000 ms the hold is free.
    return inUse && hold.client != currentClient && tickSource() - hold.lastUse < kHoldLimitMs;
}

void CCmdInterpreter::Trace(const char* request, const AnswerWriter& answer) const {
    ISupervisor* supervisor = GetPublishedSupervisor();
    if (supervisor == nullptr) return;
    std::string requestText;
    std::string answerText;
    CommandTrace::Build(request, answer.Data(), answer.Length(), requestText, answerText);
    supervisor->WriteLog(requestText.c_str(), answerText.c_str(), 0);
}

// --- the interpreter's own commands --------------------------------------------

void CCmdInterpreter::CmdAnswerTime(char* params, std::size_t, AnswerWriter& out) {
    char* fields[kMaxFields];
    const std::size_t count = SplitParams(params, fields, kMaxFields);
    if (count == 0) {
        out.Status('0');
        out.Put(answerTime ? '1' : '0');
    } else if (count == 1) {
        answerTime = StrToInt(fields[0]) != 0;
        out.Status('0');
    } else {
        out.Status('9');
    }
}

void CCmdInterpreter::CmdApSize(char*, std::size_t, AnswerWriter& out) {
    out.Status('0');
    out.PutUnsigned(AnswerWriter::kAnnouncedSize);
}

void CCmdInterpreter::CmdCheckCmd(char* params, std::size_t, AnswerWriter& out) {
    // Looks the text up as if it were a request, without running it: "CHECKCMDR12" answers "0"
    // because "R" accepts what follows it.
    out.Status(FindEntry(params) != nullptr ? '0' : '1');
}

// The status character counts towards the limit: 749 characters are echoed, 750 are refused.
void CCmdInterpreter::CmdEcho(char* params, std::size_t, AnswerWriter& out) {
    out.Status('0');
    out.Put(params);
    // An echo longer than "APSIZE" announces is refused whole rather than cut.
    if (out.Overflowed() || out.Length() > AnswerWriter::kAnnouncedSize) out.Status('9');
}

void CCmdInterpreter::CmdNotBuilt(char*, std::size_t, AnswerWriter& out) { out.Status('9'); }

// --- shared helpers ----------------------------------------------------------------

std::size_t CCmdInterpreter::SplitParams(char* text, char** fields, std::size_t n) {
    // Fields that the request did not supply stay null, even when 0 is returned, so a handler can
    // test them directly.
    for (std::size_t i = 0; i < n; ++i) fields[i] = nullptr;
    if (text == nullptr || *text == '\0' || n == 0) return 0;
    std::size_t count = 1;
    fields[0] = text;
    for (char* p = text; *p != '\0'; ++p) {
        // With n = 2, "a;b;c" gives "a" and "b;c": once all fields are used, further separators
        // stay in the text. Neighbouring separators give empty fields, not null ones.
        if (*p != ';' || count >= n) continue;
        *p = '\0';
        fields[count++] = p + 1;
    }
    return count;
}

std::uint8_t CCmdInterpreter::ParseTypedValue(const char* text, void* out) {
    // Skips the type letter, but not the terminating zero of an empty field, which would read past
    // the text.
    const std::uint32_t value = static_cast<std::uint32_t>(StrToInt(text + (*text == '\0' ? 0 : 1)));
    switch (*text) {
        case 'b':
        case 'B': {
            // Keeps the low 8 bits, so 300 becomes 44. Each case writes only its type's bytes and
            // leaves the rest of `out` as it was.
            const auto byte = static_cast<std::uint8_t>(value);
            std::memcpy(out, &byte, sizeof byte);
            return 0;
        }
        case 'w':
        case 'W': {
            const auto word = static_cast<std::uint16_t>(value);
            std::memcpy(out, &word, sizeof word);
            return 2;
        }
        case 'l':
        case 'L':
            std::memcpy(out, &value, sizeof value);
            return 4;
        case 'f':
        case 'F': {
            const float number = static_cast<float>(std::strtod(text + 1, nullptr));
            std::memcpy(out, &number, sizeof number);
            return 6;
        }
        case '"': {
            char* target = static_cast<char*>(out);
            std::size_t i = 0;
            // Ends at the closing quote, at the end of the text or after 19 characters; with the
            // zero that fills the 20 bytes of `out`.
            for (const char* p = text + 1; *p != '\0' && *p != '"' && i < kTypedTextLimit; ++p) target[i++] = *p;
            target[i] = '\0';
            return 7;
        }
        default: {
            // The whole field, type character included, as a decimal byte.
            const auto byte = static_cast<std::uint8_t>(StrToInt(text));
            std::memcpy(out, &byte, sizeof byte);
            return 0;
        }
    }
}

void CCmdInterpreter::StatusText(std::uint8_t code, AnswerWriter& out) {
    // Drops whatever the handler has written so far, so the status text is the whole answer.
    out.Clear();
    switch (code) {
        case 252:
            out.Put("9Bad BCC");
            break;
        case 253:
            out.Put("9Not ETX");
            break;
        case 254:
            out.Put("9Timeout");
            break;
        case 255:
            out.Put("9Bad Frame");
            break;
        default:
            out.PutUnsigned(code);
            break;
    }
}

std::uint32_t CCmdInterpreter::HexToInt(const char* text, std::size_t n) {
    std::uint32_t value = 0;
    // Stops early at the end of the text, so "1F" with n = 4 gives 31. Any character other than
    // 0-9 and A-F counts as the digit 0, and beyond eight digits the leading ones are shifted out.
    for (std::size_t i = 0; i < n && text[i] != '\0'; ++i) {
        const char c = text[i];
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        value = (value << 4) | digit;
    }
    return value;
}

void CCmdInterpreter::AddTestText(const char* text, const char* more, bool send) {
    // A call without `send` starts a new line, and one with `send` adds to it. A command can so
    // put down its request first and send it together with the answer later.
    if (!send) gTestText[0] = u'\0';
    if (text != nullptr) AppendTestText(text);
    if (more != nullptr) AppendTestText(more);
    if (!send) return;
    IGraphicSysMgr* graphic = GetItsIGraphicSysMgr();
    RtReactive* target = graphic != nullptr ? graphic->GetTestMode() : nullptr;
    // Without a graphic manager or a test mode object the line is still kept and can be read
    // through TestText().
    if (target == nullptr) return;
    auto* event = new evTMAddTxt(gTestText);
    // An event that was not accepted still belongs to this method and is deleted here; an accepted
    // one must not be touched again.
    if (!target->GenerateEvent(event, RtOSEventGenerationParams())) delete event;
}

// Points at the shared line itself, so the text changes with the next AddTestText() of any
// interpreter.
const char16_t* CCmdInterpreter::TestText() { return gTestText; }
