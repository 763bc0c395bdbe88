// Calibration and tests of the I/O cards from production and service: the
// calibration mode ("KON", "KOFF"), the cards' calibration functions, relays,
// digital inputs, the display test, the cards' EEPROM and raw card commands.
// Each forwards to one measurement operation on the caller's thread and turns
// the card's code into the answer; most echo request and answer to the test
// window. Fields are parsed strictly: a field that is no number of its range
// answers the command's refusal and reaches no card.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IFileSystem.hpp"
#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/core/IKeyboard.hpp"
#include "firmware/core/IMeasurement.hpp"
#include "firmware/core/IOCardRecords.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/core/StrLib.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/ModelState.hpp"

namespace {

// The first character of each refusal is its status digit. The parameter refusals differ in digit
// and in capital letter from command to command, so they cannot be merged without changing
// answers.
constexpr const char* kNoMeasurement = "9No measurement";
constexpr const char* kCalibrationOff = "9Calibration not active";
constexpr const char* kInvalid2 = "2Invalid parameter";
constexpr const char* kInvalid9 = "9Invalid parameter";
constexpr const char* kInvalidLower = "9invalid parameter";
constexpr std::uint32_t kU16 = 0xFFFF;
constexpr std::uint32_t kU8 = 0xFF;
// The cards exchange values in sets of four, and the arrays passed to the measurement are sized by
// this.
constexpr std::size_t kValues = 4;
constexpr std::size_t kOutputTextLimit = 23;  // the cards' 24-byte output text
constexpr std::uint32_t kRelays = 12;
constexpr std::uint32_t kDigitalInputs = 14;
constexpr std::uint32_t kTestOutputs = 12;
constexpr std::size_t kKeyStates = 64;
// An answer of n reply bytes takes 1 + 3n characters of the 750 an answer may use.
constexpr std::int16_t kReplyBytesShown = 249;
constexpr std::uint32_t kEventClassTest = 5;
constexpr std::uint16_t kTextSetupChanged = 111;
constexpr std::uint16_t kTextTestModeStarted = 115;
constexpr std::uint16_t kTextTestModeComplete = 116;
// A card reports a missing value as a float at or below this.
constexpr float kInvalidValue = -1e12f;

bool U16(const char* text, std::uint16_t& value) {
    // Parsed in 32 bits with the limit as an argument and narrowed only afterwards, so 65536 is
    // refused and does not wrap to 0. On failure the caller's value is untouched.
    std::uint32_t parsed = 0;
    if (text == nullptr || !StrToUIntStrict(text, kU16, parsed)) return false;
    value = static_cast<std::uint16_t>(parsed);
    return true;
}

bool U8(const char* text, std::uint8_t& value) {
    std::uint32_t parsed = 0;
    if (text == nullptr || !StrToUIntStrict(text, kU8, parsed)) return false;
    value = static_cast<std::uint8_t>(parsed);
    return true;
}

// A finite decimal number and nothing else (no blanks, no hexadecimal, no
// "inf" or "nan", which the cards cannot take).
bool Float(const char* text, float& value) {
    if (text == nullptr || *text == '\0') return false;
    for (const char* p = text; *p != '\0'; ++p) {
        // strtod alone would also take leading blanks, hexadecimal, "inf" and "nan". This filter
        // removes them before it is called.
        if (!IsDigit(*p) && *p != '.' && *p != '-' && *p != '+' && *p != 'e' && *p != 'E') return false;
    }
    char* end = nullptr;
    const double parsed = std::strtod(text, &end);
    // The filter still lets through texts such as "1.5e" or "--1": in the first strtod stops
    // before the end, in the second it reads nothing. The limit of 3.4e38 lies just below the
    // largest float, so the conversion that follows stays finite.
    if (end == text || *end != '\0' || !std::isfinite(parsed) || std::fabs(parsed) > 3.4e38) return false;
    value = static_cast<float>(parsed);
    return true;
}

void PutFormatted(AnswerWriter& out, const char* format, double value) {
    // The longest "%f" text of a float has 47 characters with its sign, so 64 bytes hold it with a
    // separator. The format must consume exactly one double.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    out.Put(text);
}

void PutSigned(AnswerWriter& out, std::int32_t value) {
    // The longest value, -2147483648, needs 11 characters and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    out.Put(text);
}

// Written as a negated comparison so that NaN, which compares false with everything, counts as
// missing too.
bool IsInvalid(float value) { return !(value > kInvalidValue); }

// "0" when the card took it, else the card's status.
void CardAnswer(bool done, const std::uint8_t& code, AnswerWriter& out) {
    // The code is taken by reference because callers write the card call and the code as arguments
    // of one call, whose order of evaluation is open. A copy could be made before the card has
    // filled it in, and the answer would then show 0.
    if (done)
        out.Status('0');
    else
        CCmdInterpreter::StatusText(code, out);
}

// The card's four values after the status, ";" between them; a missing one
// as `missing`.
void PutValues(AnswerWriter& out, const float* values, const char* format, const char* missing) {
    // No separator stands between the status and the first value. With "%.1f" the values 1.5,
    // missing, 2 and 3 follow the status as "1.5;---------;2.0;3.0".
    for (std::size_t i = 0; i < kValues; ++i) {
        if (i > 0) out.Put(';');
        if (IsInvalid(values[i]))
            out.Put(missing);
        else
            PutFormatted(out, format, values[i]);
    }
}

// An event-log entry of the test family in the event-log language.
void PostTestEntry(const vt::params::ModuleFormat* format, std::uint16_t textId) {
    vt::params::Language language = vt::params::kEnglish;
    if (format != nullptr) {
        // The setup lock covers only the reading of the language and is released at the end of
        // this block, before the text is looked up and the event is posted.
        auto lock = vt::params::LockSetup();
        language = format->logLanguage;
    }
    const std::u16string text(vt::params::GuiText(vt::params::DisplayLanguage(language), textId));
    PostEvent(0.0, 0, kEventClassTest, text.c_str(), nullptr, nullptr, 0, nullptr, 0);
}

}  // namespace

// --- the shared steps of the calibration commands -------------------------------

// Checks the measurement and (when asked) the calibration mode; writes the
// refusal and answers null when one fails.
IMeasurement* CCmdInterpreter::CalibrationStart(bool needsMode, AnswerWriter& out) {
    // After a null the answer already holds the refusal. Callers then do nothing more to it and go
    // on to their echo.
    IMeasurement* measurement = itsIMeasurement.Get();
    if (measurement == nullptr) {
        Refuse(kNoMeasurement, out);
        return nullptr;
    }
    if (needsMode && measurement->IsCalibrating() == 0) {
        Refuse(kCalibrationOff, out);
        return nullptr;
    }
    return measurement;
}

void CCmdInterpreter::EchoAnswer(const AnswerWriter& out, const char* arrow) {
    // The writer gives data and a length, so a terminated copy is made for the test window.
    std::string answer(out.Data(), out.Length());
    AddTestText(arrow, answer.c_str(), true);
}

void CCmdInterpreter::Refuse(const char* text, AnswerWriter& out) {
    // Many commands preset a status digit. Without clearing it, a preset '9' and this text would
    // join to "92Invalid parameter".
    out.Clear();
    out.Put(text);
}

// --- calibration values of the cards ---------------------------------------------

void CCmdInterpreter::CmdKcc(char* params, std::size_t, AnswerWriter& out) {
    // KCC, KCDI, KCDR, KCM and KCS check their fields before the measurement and the mode. A bad
    // field is therefore reported as such even while calibration is off.
    out.Status('9');
    AddTestText("KCC", nullptr, false);
    char* fields[kMaxFields];
    std::uint16_t a = 0;
    if (SplitParams(params, fields, kMaxFields) != 1 || !U16(fields[0], a)) {
        Refuse(kInvalid2, out);
    } else if (IMeasurement* m = CalibrationStart(true, out)) {
        std::uint8_t code = 0;
        // When CalibrationStart answers null, this branch is skipped and its refusal is what gets
        // echoed.
        CardAnswer(m->ServiceKCC(a, &code), code, out);
    }
    EchoAnswer(out, " --> ");
}

void CCmdInterpreter::CmdKcdi(char* params, std::size_t, AnswerWriter& out) {
    AddTestText("KCDI", params, false);
    char* fields[kMaxFields];
    std::uint16_t a = 0, b = 0;
    // The count is tested first. If it is wrong, the later tests are not evaluated, and no field
    // that was never filled in is read.
    if (SplitParams(params, fields, kMaxFields) != 2 || !U16(fields[0], a) || !U16(fields[1], b)) {
        Refuse(kInvalid2, out);
    } else if (IMeasurement* m = CalibrationStart(true, out)) {
        std::uint8_t code = 0;
        CardAnswer(m->ServiceKCDI(a, b, &code), code, out);
    }
    EchoAnswer(out, " --> ");
}

void CCmdInterpreter::CmdKcdr(char* params, std::size_t, AnswerWriter& out) {
    AddTestText("KCDR", params, false);
    char* fields[kMaxFields];
    std::uint16_t a = 0;
    if (SplitParams(params, fields, kMaxFields) != 1 || !U16(fields[0], a)) {
        Refuse(kInvalid2, out);
    } else if (IMeasurement* m = CalibrationStart(true, out)) {
        std::uint8_t code = 0;
        std::int32_t words[kValues] = {};
        // The words 10, -5, 0 and 7 give the answer "010;-5;0;7", where the first 0 is the status.
        if (m->ServiceKCDR(a, words, &code)) {
            out.Status('0');
            for (std::size_t i = 0; i < kValues; ++i) {
                if (i > 0) out.Put(';');
                PutSigned(out, words[i]);
            }
        } else {
            StatusText(code, out);
        }
    }
    EchoAnswer(out, " --> ");
}

// The mask's characters, first to fourth, set bits 0 to 3 when they are "1".
void CCmdInterpreter::CmdKcm(char* params, std::size_t, AnswerWriter& out) {
    AddTestText("KCM", params, false);
    char* fields[kMaxFields];
    std::uint16_t a = 0;
    if (SplitParams(params, fields, kMaxFields) != 2 || !U16(fields[0], a)) {
        Refuse(kInvalid2, out);
    } else if (IMeasurement* m = CalibrationStart(true, out)) {
        std::uint8_t mask = 0;
        // The mask "1011" sets bits 0, 2 and 3 and gives 13, and "01" gives 2. The loop ends with
        // the text or after four characters, so a short mask leaves the upper bits 0 and further
        // characters are ignored. Characters other than '1' count as 0 and are not refused.
        for (std::size_t i = 0; i < kValues && fields[1][i] != '\0'; ++i) {
            if (fields[1][i] == '1') mask = static_cast<std::uint8_t>(mask | (1u << i));
        }
        std::uint8_t code = 0;
        CardAnswer(m->CalSelectInput(a, mask, &code), code, out);
    }
    EchoAnswer(out, " --> ");
}

void CCmdInterpreter::CmdKci(char* params, std::size_t, AnswerWriter& out) {
    out.Status('2');
    AddTestText("KCI", params, false);
    // Here, as in KCT and KCV, the measurement and the mode are checked before the fields. With
    // calibration off, a faulty request gets "9Calibration not active" and not the parameter
    // refusal.
    if (IMeasurement* m = CalibrationStart(true, out)) {
        char* fields[kMaxFields];
        std::uint16_t card = 0, range = 0;
        std::uint8_t c = 0, d = 0;
        if (SplitParams(params, fields, kMaxFields) != 4 || !U16(fields[0], card) || !U16(fields[1], range) ||
            !U8(fields[2], c) || !U8(fields[3], d)) {
            Refuse(kInvalid2, out);
        } else {
            float values[kValues] = {};
            std::uint8_t states[kValues] = {};
            std::uint8_t code = 0;
            const bool done = m->CalReadInput(card, range, c, d, values, states, &code);
            // On failure the answer is the card's status alone. Values follow only when the card
            // delivered them, so placeholders mean single missing values and not a failed command.
            CardAnswer(done, code, out);
            if (done) PutValues(out, values, "%f", "----------");
        }
    }
    EchoAnswer(out, " --> ");
}

void CCmdInterpreter::CmdKcs(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    AddTestText("KCS", params, false);
    char* fields[kMaxFields];
    std::uint16_t card = 0;
    if (SplitParams(params, fields, kMaxFields) != 2 || !U16(fields[0], card)) {
        Refuse(kInvalid9, out);
    } else if (IMeasurement* m = CalibrationStart(true, out)) {
        std::uint8_t code = 0;
        // The second field goes to the card as text and is not parsed here.
        if (m->CalWriteText(card, fields[1], &code)) {
            out.Status('0');
            // The log entry is posted only after the card took the text, so a refused write leaves
            // no trace in the event log.
            PostTestEntry(formatBlock, kTextSetupChanged);
        } else {
            StatusText(code, out);
        }
    }
    EchoAnswer(out, " --> ");
}

void CCmdInterpreter::CmdKct(char* params, std::size_t, AnswerWriter& out) {
    out.Status('0');
    AddTestText("KCT", params, false);
    if (IMeasurement* m = CalibrationStart(true, out)) {
        char* fields[kMaxFields];
        std::uint16_t a = 0;
        if (SplitParams(params, fields, kMaxFields) != 1 || !U16(fields[0], a)) {
            Refuse(kInvalid9, out);
        } else {
            float values[kValues] = {};
            std::uint8_t code = 0;
            const bool done = m->ServiceKCT(a, values, &code);
            CardAnswer(done, code, out);
            // Printed with one decimal, and the placeholder is one dash shorter than in KCI.
            if (done) PutValues(out, values, "%.1f", "---------");
        }
    }
    EchoAnswer(out, " --> ");
}

// The card answers each point's four results; a result of -1 is missing.
void CCmdInterpreter::CmdKcv(char* params, std::size_t, AnswerWriter& out) {
    out.Status('0');
    AddTestText("KCV", params, false);
    if (IMeasurement* m = CalibrationStart(true, out)) {
        char* fields[kMaxFields];
        std::uint16_t card = 0, range = 0, point = 0;
        float values[kValues] = {};
        // Seven fields are expected: card, range, point and four values.
        bool valid = SplitParams(params, fields, kMaxFields) == 7 && U16(fields[0], card) && U16(fields[1], range) &&
                     U16(fields[2], point);
        // The loop does not start when an earlier test failed, so fields 3 to 6 are read only when
        // all seven exist. It stops at the first value that is no finite number, and nothing is
        // sent to the card then.
        for (std::size_t i = 0; valid && i < kValues; ++i) valid = Float(fields[3 + i], values[i]);
        if (!valid) {
            Refuse(kInvalidLower, out);
        } else {
            float results[kValues] = {};
            std::uint8_t code = 0;
            if (m->CalStorePoint(card, range, point, values, results, &code)) {
                out.Status('0');
                for (std::size_t i = 0; i < kValues; ++i) {
                    if (i > 0) out.Put(';');
                    // Results are answered as whole numbers, with the fraction cut off and not
                    // rounded: 12.9 becomes 12.
                    const float r = results[i];
                    if (IsInvalid(r) || r == -1.0f || !(r < 2147483647.0f))
                        out.Put("---------");
                    else
                        PutSigned(out, static_cast<std::int32_t>(r));
                }
            } else {
                StatusText(code, out);
            }
        }
    }
    EchoAnswer(out, " --> ");
}

void CCmdInterpreter::CmdKcw(char* params, std::size_t, AnswerWriter& out) {
    out.Status('0');
    AddTestText("KCW", params, false);
    // The mode is not required here, so this command also works while calibration is off. Only a
    // missing measurement refuses it.
    if (IMeasurement* m = CalibrationStart(false, out)) {
        char* fields[kMaxFields];
        std::uint16_t a = 0, b = 0, c = 0;
        if (SplitParams(params, fields, kMaxFields) != 3 || !U16(fields[0], a) || !U16(fields[1], b) ||
            !U16(fields[2], c)) {
            Refuse(kInvalidLower, out);
        } else {
            float value1 = 0.0f, value2 = 0.0f;
            std::int32_t word1 = 0, word2 = 0;
            // Cleared first, so the text is a valid empty string if the card leaves it alone.
            char text[21] = {};
            std::uint8_t code = 0;
            if (m->ServiceKCW(a, b, c, &value1, &word1, &value2, &word2, text, &code)) {
                out.Status('0');
                // The separator belongs to the value's format, while the words get theirs
                // separately. A value of 1.5 becomes "1.500000;", which just fills the width of 8,
                // and a missing one becomes eight dashes and the semicolon.
                auto putValue = [&out](float v) {
                    if (IsInvalid(v))
                        out.Put("--------;");
                    else
                        PutFormatted(out, "%8f;", v);
                };
                putValue(value1);
                PutSigned(out, word1);
                out.Put(';');
                putValue(value2);
                PutSigned(out, word2);
                out.Put(text);
            } else {
                StatusText(code, out);
            }
        }
    }
    EchoAnswer(out, "--> ");
}

void CCmdInterpreter::CmdKcq(char* params, std::size_t, AnswerWriter& out) {
    out.Status('2');
    AddTestText("KCQ", params, false);
    // Needs a measurement but no calibration mode. The measurement is checked before the fields,
    // so without one the answer is the missing measurement whatever the fields hold.
    if (IMeasurement* m = CalibrationStart(false, out)) {
        char* fields[kMaxFields];
        std::uint16_t a = 0, b = 0;
        if (SplitParams(params, fields, kMaxFields) != 2 || !U16(fields[0], a) || !U16(fields[1], b)) {
            Refuse(kInvalid9, out);
        } else {
            // The buffer has the size shared with IOHEX and starts cleared, so it is terminated
            // even if nothing is written to it.
            char text[kCardTextSize] = {};
            std::uint8_t code = 0;
            if (m->ServiceKCQ(a, b, text, &code)) {
                out.Status('0');
                out.Put(text);
            } else {
                StatusText(code, out);
            }
        }
    }
    EchoAnswer(out, " --> ");
}

// --- the analog outputs -----------------------------------------------------------

// A text that does not fit the cards' 24 bytes is refused, not cut.
void CCmdInterpreter::CmdKaoc(char* params, std::size_t, AnswerWriter& out) {
    out.Status('2');
    AddTestText("KAOC", params, false);
    if (IMeasurement* m = CalibrationStart(false, out)) {
        char* fields[kMaxFields];
        // 23 characters and the terminator make up the 24 bytes, so a text of 24 characters is
        // already refused.
        if (SplitParams(params, fields, kMaxFields) != 1 || StrLen(fields[0]) > kOutputTextLimit) {
            Refuse(kInvalid9, out);
        } else {
            std::uint8_t code = 0;
            // The analog output commands and KPO reduce the result to '0' or '9'. The code has to
            // be passed to the call, but it does not reach the answer.
            out.Status(m->ServiceKAOC(fields[0], &code) ? '0' : '9');
        }
    }
    EchoAnswer(out, " --> ");
}

void CCmdInterpreter::CmdKaop(char* params, std::size_t, AnswerWriter& out) {
    out.Status('2');
    AddTestText("KAOP", params, false);
    if (IMeasurement* m = CalibrationStart(false, out)) {
        char* fields[kMaxFields];
        std::uint16_t a = 0;
        std::uint8_t b = 0;
        float value = 0.0f;
        // The tests run from left to right and stop at the first failure, so the output is
        // addressed only when all three fields are valid.
        if (SplitParams(params, fields, kMaxFields) != 3 || !U16(fields[0], a) || !U8(fields[1], b) ||
            !Float(fields[2], value)) {
            Refuse(kInvalid9, out);
        } else {
            std::uint8_t code = 0;
            out.Status(m->ServiceKAOP(a, b, value, &code) ? '0' : '9');
        }
    }
    EchoAnswer(out, " --> ");
}

void CCmdInterpreter::CmdKaos(char* params, std::size_t, AnswerWriter& out) {
    out.Status('2');
    AddTestText("KAOS", params, false);
    if (IMeasurement* m = CalibrationStart(false, out)) {
        char* fields[kMaxFields];
        std::uint16_t a = 0, c = 0;
        std::uint8_t b = 0;
        // The middle field is limited to 255 and the outer two to 65535, matching the types of the
        // card call.
        if (SplitParams(params, fields, kMaxFields) != 3 || !U16(fields[0], a) || !U8(fields[1], b) ||
            !U16(fields[2], c)) {
            Refuse(kInvalid9, out);
        } else {
            std::uint8_t code = 0;
            out.Status(m->ServiceKAOS(a, b, c, &code) ? '0' : '9');
        }
    }
    EchoAnswer(out, " --> ");
}

void CCmdInterpreter::CmdKaot(char* params, std::size_t, AnswerWriter& out) {
    out.Status('2');
    AddTestText("KAOT", params, false);
    if (IMeasurement* m = CalibrationStart(false, out)) {
        char* fields[kMaxFields];
        std::uint16_t output = 0;
        float current = 0.0f;
        // The current may be any finite number that fits a float, including a negative one. No
        // range of the output is checked here, so limits are left to the measurement and the card.
        if (SplitParams(params, fields, kMaxFields) != 2 || !U16(fields[0], output) || !Float(fields[1], current)) {
            Refuse(kInvalid9, out);
        } else {
            std::uint8_t code = 0;
            out.Status(m->CalSetAnalogOutput(output, current, &code) ? '0' : '9');
        }
    }
    EchoAnswer(out, " --> ");
}

void CCmdInterpreter::CmdKpo(char* params, std::size_t, AnswerWriter& out) {
    out.Status('2');
    AddTestText("KPO", params, false);
    if (IMeasurement* m = CalibrationStart(false, out)) {
        char* fields[kMaxFields];
        std::uint16_t a = 0, b = 0;
        if (SplitParams(params, fields, kMaxFields) != 2 || !U16(fields[0], a) || !U16(fields[1], b)) {
            Refuse(kInvalid9, out);
        } else {
            std::uint8_t code = 0;
            // Any number above zero is passed on as 1, so a second field of 7 acts like 1.
            out.Status(m->ServiceKPO(a, b > 0 ? 1 : 0, &code) ? '0' : '9');
        }
    }
    EchoAnswer(out, " --> ");
}

// --- calibration mode ------------------------------------------------------------

// Waits up to 200 ms for the measurement's thread (on the caller's thread).
void CCmdInterpreter::CmdKon(char*, std::size_t, AnswerWriter& out) {
    // This status stands for each early return below: no measurement, no graphics or a mode that
    // did not start. The three cases cannot be told apart in the answer.
    out.Status('9');
    IMeasurement* measurement = itsIMeasurement.Get();
    IGraphicSysMgr* graphic = GetItsIGraphicSysMgr();
    // The order matters: the mode is started only when both partners exist, so a missing graphics
    // manager does not leave the measurement in calibration with no display informed.
    if (measurement == nullptr || graphic == nullptr || !measurement->StartCalibration()) return;
    auto* event = new evSetTestModeOn();
    // If the event is not accepted it is deleted here. The answer is still '0', because the
    // measurement is in calibration mode by then.
    if (!graphic->GenerateEvent(event, RtOSEventGenerationParams())) delete event;
    PostTestEntry(formatBlock, kTextTestModeStarted);
    out.Status('0');
}

void CCmdInterpreter::CmdKoff(char*, std::size_t, AnswerWriter& out) {
    out.Status('9');
    IMeasurement* measurement = itsIMeasurement.Get();
    IGraphicSysMgr* graphic = GetItsIGraphicSysMgr();
    // Mirrors the start: without a graphics manager the mode is not stopped and the answer stays
    // '9'.
    if (measurement == nullptr || graphic == nullptr || !measurement->StopCalibration()) return;
    auto* event = new evSetTestModeOff();
    if (!graphic->GenerateEvent(event, RtOSEventGenerationParams())) delete event;
    // Reached only when the measurement did stop, so the log pairs each entry with a real change
    // of mode.
    PostTestEntry(formatBlock, kTextTestModeComplete);
    out.Status('0');
}

// --- relays, digital inputs and the display ---------------------------------------

// Digits only, 0 (all relays) to 12; anything else switches nothing.
void CCmdInterpreter::RelayCommand(const char* name, bool on, char* params, AnswerWriter& out) {
    out.Status('9');
    AddTestText(name, params, false);
    if (IMeasurement* m = CalibrationStart(true, out)) {
        std::uint32_t relay = 0;
        // A relay of 13 or an empty text skips this block and leaves the bare '9' set above,
        // without a refusal text.
        if (StrToUIntStrict(params, kRelays, relay)) {
            std::uint8_t code = 0;
            // Shared by KDH and KDL, which differ only in this choice and in the echoed name.
            CardAnswer(on ? m->CalRelayOn(relay, &code) : m->CalRelayOff(relay, &code), code, out);
        }
    }
    EchoAnswer(out, " --> ");
}

void CCmdInterpreter::CmdKdh(char* params, std::size_t, AnswerWriter& out) { RelayCommand("KDH", true, params, out); }
void CCmdInterpreter::CmdKdl(char* params, std::size_t, AnswerWriter& out) { RelayCommand("KDL", false, params, out); }

void CCmdInterpreter::CmdKdr(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    AddTestText("KDR", params, false);
    if (IMeasurement* m = CalibrationStart(true, out)) {
        // Takes no parameters. If one is given, the inputs are not read and the answer stays '9'.
        if (params[0] == '\0') {
            std::uint32_t mask = 0;
            std::uint8_t code = 0;
            if (m->CalReadDigitalInputs(&mask, &code)) {
                out.Status('0');
                // Input 0 comes first, so the text reads opposite to the binary number: a mask of
                // 5 gives "10100000000000".
                for (std::uint32_t i = 0; i < kDigitalInputs; ++i) out.Put((mask >> i & 1u) != 0 ? '1' : '0');
            } else {
                StatusText(code, out);
            }
        }
    }
    EchoAnswer(out, " --> ");
}

// Reserved: answers its fixed texts and deletes nothing.
void CCmdInterpreter::CmdKdel(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    AddTestText("KDEL", params, false);
    if (CalibrationStart(true, out) != nullptr) {
        std::uint32_t n = 0;
        if (!StrToUIntStrict(params, kU16, n)) {
            Refuse(kInvalidLower, out);
        } else {
            out.Status(n <= 2 ? '?' : '0');
            out.Put("TODO");
        }
    }
    EchoAnswer(out, " --> ");
}

void CCmdInterpreter::CmdKrc(char*, std::size_t, AnswerWriter& out) {
    // Only reports whether calibration mode is active. It addresses no card and, unlike most
    // commands here, writes nothing to the test window.
    IMeasurement* measurement = itsIMeasurement.Get();
    if (measurement == nullptr) {
        Refuse(kNoMeasurement, out);
    } else if (measurement->IsCalibrating() == 0) {
        Refuse(kCalibrationOff, out);
    } else {
        out.Status('0');
    }
}

// Patterns 0 to 3 go to the test window at full brightness; 4 darkens, 5
// sets the given brightness (100 when absent).
void CCmdInterpreter::CmdKlcd(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    IMeasurement* measurement = itsIMeasurement.Get();
    IGraphicSysMgr* graphic = GetItsIGraphicSysMgr();
    // Each failed check in this command leaves the plain '9' from above, without a text that names
    // the reason.
    if (measurement == nullptr || graphic == nullptr || measurement->IsCalibrating() == 0) return;
    char* fields[kMaxFields];
    const std::size_t count = SplitParams(params, fields, kMaxFields);
    std::uint32_t mode = 0;
    if (count < 1 || count > 2 || !StrToUIntStrict(fields[0], 5, mode)) return;
    if (mode <= 3) {
        RtReactive* target = graphic->GetTestMode();
        // Checked before the brightness is changed, so a refused pattern leaves the display as it
        // was. A second field is allowed for mode 5 only.
        if (count != 1 || target == nullptr) return;
        measurement->SetDisplayBrightness(100);
        auto* event = new evTMDisplayTest(static_cast<std::uint8_t>(mode));
        // An event the test window does not accept is deleted here, and the command still answers
        // '0' with the brightness already raised.
        if (!target->GenerateEvent(event, RtOSEventGenerationParams())) delete event;
    } else if (mode == 4) {
        if (count != 1) return;
        measurement->SetDisplayBrightness(0);
    } else {
        // Mode 5 alone sets 100, and with a second field of 40 it sets 40. The field is checked
        // only against 255, and a larger number is refused before the display is touched.
        std::uint8_t brightness = 100;
        if (count == 2 && !U8(fields[1], brightness)) return;
        measurement->SetDisplayBrightness(brightness);
    }
    out.Status('0');
}

void CCmdInterpreter::CmdKkey(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    IMeasurement* measurement = itsIMeasurement.Get();
    IKeyboard* keyboard = itsIKeyboard.Get();
    // The command takes no parameters and needs calibration mode. Any failed condition gives the
    // plain '9'.
    if (params[0] != '\0' || measurement == nullptr || keyboard == nullptr || measurement->IsCalibrating() == 0) return;
    char states[kKeyStates] = {};
    keyboard->GetKeyStates(states);
    // The last slot is given up for the terminator, so the answer carries at most 63 states and
    // Put cannot run past the array.
    states[kKeyStates - 1] = '\0';
    out.Status('0');
    out.Put(states);
}

// Only the request is echoed: the answer follows the card's EEPROM write.
void CCmdInterpreter::CmdKseeprom(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    AddTestText("KSEEPROM", params, false);
    AddTestText(nullptr, nullptr, true);
    IMeasurement* measurement = itsIMeasurement.Get();
    std::uint16_t selector = 0;
    // The whole parameter text must be one number, since it is not split into fields. Calibration
    // mode is not asked for, but a graphics manager must be linked.
    if (measurement == nullptr || GetItsIGraphicSysMgr() == nullptr || !U16(params, selector)) return;
    std::uint8_t code = 0;
    if (measurement->ServiceKSEEPROM(selector, &code)) out.Status('0');
}

// Touches neither the parameters nor the measurement, so the answer is the same for any request.
void CCmdInterpreter::CmdKusb(char*, std::size_t, AnswerWriter& out) { out.Status('9'); }

// The medium test: writes, reads back and compares a small file.
void CCmdInterpreter::CmdKcf(char* params, std::size_t, AnswerWriter& out) {
    AddTestText("KCF", nullptr, false);
    char* fields[kMaxFields];
    // Media are counted from 0 in the request and from 1 in the file system links: field 0 selects
    // link 1 and field 1 selects link 2. Without exactly one field, link 1 is used.
    std::uint32_t medium = 1;
    if (SplitParams(params, fields, kMaxFields) == 1) {
        std::uint32_t m = 0;
        if (!StrToUIntStrict(fields[0], 1, m)) {
            Refuse("9Invalid media", out);
            // This early return skips the common echo at the end, so the refusal is echoed here.
            EchoAnswer(out, " --> ");
            return;
        }
        medium = m + 1;
    }
    IMeasurement* measurement = itsIMeasurement.Get();
    IFileSystem* fileSystem = itsIFileSystem.Get(static_cast<int>(medium));
    // The medium is looked up before the mode is checked, so a missing file system is reported
    // even while calibration is off.
    if (measurement == nullptr || fileSystem == nullptr) {
        Refuse("9No measurement or filesystem", out);
    } else if (measurement->IsCalibrating() == 0) {
        Refuse(kCalibrationOff, out);
    } else {
        const std::uint32_t result = fileSystem->TestWrite();
        // The results 0 and 1 both mean failure and are answered as "90" and "91". Any other
        // number is a success and follows the status, so 25 gives "025".
        if (result == 0 || result == 1) {
            out.Status('9');
            out.Put(result == 0 ? '0' : '1');
        } else {
            out.Status('0');
            out.PutUnsigned(result);
        }
    }
    EchoAnswer(out, " --> ");
}

// --- card tests --------------------------------------------------------------------

void CCmdInterpreter::CmdTc(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    AddTestText("TC", params, false);
    if (IMeasurement* m = CalibrationStart(false, out)) {
        // The cards are tested only when no parameter is given. Calibration mode is not needed.
        if (params[0] != '\0') {
            Refuse(kInvalid2, out);
        } else {
            std::uint8_t code = 0;
            m->TestCards(&code);
            // The outcome is taken from the code alone, so the card's status is the answer whether
            // the test passed or not.
            StatusText(code, out);
        }
    } else {
        out.Status('9');  // no measurement: no card is addressed
    }
    EchoAnswer(out, " --> ");
}

void CCmdInterpreter::CmdTo(char* params, std::size_t, AnswerWriter& out) {
    AddTestText("TO", params, false);
    // Does not ask the measurement at all: an empty request is simply acknowledged, even when no
    // measurement is linked.
    if (params[0] != '\0')
        Refuse(kInvalid2, out);
    else
        out.Status('0');
    EchoAnswer(out, " --> ");
}

void CCmdInterpreter::CmdTsia(char* params, std::size_t, AnswerWriter& out) {
    AddTestText("TSIA", params, false);
    char* fields[kMaxFields];
    std::uint16_t channel = 0;
    float values[kValues] = {};
    // One channel and four values are expected. The fields are checked before the measurement, so
    // a faulty request is refused as such even when none is linked.
    bool valid = SplitParams(params, fields, kMaxFields) == 5 && U16(fields[0], channel);
    for (std::size_t i = 0; valid && i < kValues; ++i) valid = Float(fields[1 + i], values[i]);
    IMeasurement* measurement = itsIMeasurement.Get();
    if (!valid) {
        Refuse(kInvalid2, out);
    } else if (measurement == nullptr) {
        out.Status('9');
    } else {
        std::uint8_t code = 0;
        // No calibration mode is required for the test inputs, and the answer is built from the
        // code alone.
        measurement->SetTestInputs(channel, values, &code);
        StatusText(code, out);
    }
    EchoAnswer(out, " --> ");
}

// Field i equal to "1" sets input i; missing fields leave theirs at 0.
void CCmdInterpreter::CmdTsid(char* params, std::size_t, AnswerWriter& out) {
    AddTestText("TSID", params, false);
    char* fields[kMaxFields];
    const std::size_t count = SplitParams(params, fields, kMaxFields);
    IMeasurement* measurement = itsIMeasurement.Get();
    // The upper limit keeps the index inside the array of 14 states filled below.
    if (count < 1 || count > kDigitalInputs) {
        Refuse(kInvalid2, out);
    } else if (measurement == nullptr) {
        out.Status('9');
    } else {
        std::uint8_t states[kDigitalInputs] = {};
        // Only the exact text "1" sets an input, so "01" or "2" count as 0 and are not refused.
        // The fields 1, 0, 1 set inputs 0 and 2, and the other eleven stay 0.
        for (std::size_t i = 0; i < count; ++i) states[i] = StrCmp(fields[i], "1") == 0 ? 1 : 0;
        std::uint8_t code = 0;
        measurement->SetTestDigitalInputs(states, &code);
        StatusText(code, out);
    }
    EchoAnswer(out, " --> ");
}

void CCmdInterpreter::CmdTsoa(char* params, std::size_t, AnswerWriter& out) {
    AddTestText("TSOA", params, false);
    IMeasurement* measurement = itsIMeasurement.Get();
    if (params[0] != '\0') {
        Refuse(kInvalid2, out);
    } else if (measurement == nullptr) {
        out.Status('9');
    } else {
        float currents[2] = {};
        // The two currents follow the status in either case, so the answer keeps its form when the
        // reading fails. They start at zero. Currents of 4 and 12.5 give "04.00;12.500", the first
        // with two decimals and the second with three.
        out.Status(measurement->GetOutputCurrents(currents) ? '0' : '9');
        PutFormatted(out, "%.2f;", currents[0]);
        PutFormatted(out, "%.3f", currents[1]);
    }
    EchoAnswer(out, " --> ");
}

void CCmdInterpreter::CmdTsod(char* params, std::size_t, AnswerWriter& out) {
    AddTestText("TSOD", params, false);
    IMeasurement* measurement = itsIMeasurement.Get();
    if (params[0] != '\0') {
        Refuse(kInvalid2, out);
    } else if (measurement == nullptr) {
        out.Status('9');
    } else {
        // The array has room for the 14 states of the call, while the answer shows the first 12
        // only. It must not be shrunk to the number shown.
        std::uint8_t states[kDigitalInputs] = {};
        out.Status(measurement->GetDigitalInputStates(states) ? '0' : '9');
        // The states follow the status digit in either case, so a failed reading still has twelve
        // fields.
        for (std::uint32_t i = 0; i < kTestOutputs; ++i) {
            if (i > 0) out.Put(';');
            out.PutUnsigned(states[i]);
        }
    }
    EchoAnswer(out, " --> ");
}

// --- raw card commands -------------------------------------------------------------

// A card number and up to 14 typed values; the reply's bytes in hexadecimal.
// A reply longer than the answer can show is refused, never cut.
void CCmdInterpreter::CmdIocard(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    IMeasurement* measurement = itsIMeasurement.Get();
    if (measurement == nullptr) return;
    char* fields[kMaxFields];
    const std::size_t count = SplitParams(params, fields, kMaxFields);
    // The '9' set above stays in front, so this answer is "9No parameters".
    if (count == 0) {
        out.Put("No parameters");
        return;
    }
    std::uint8_t card = 0;
    if (!U8(fields[0], card)) return;
    // The first field is the card, so there is one value fewer than there are fields, and field i
    // lands in slot i - 1.
    TTypedValue values[kMaxFields - 1] = {};
    // The type found by the parser travels with each value. Nothing is refused at this point.
    for (std::size_t i = 1; i < count; ++i) values[i - 1].type = ParseTypedValue(fields[i], values[i - 1].value);
    std::int16_t length = 0;
    std::uint8_t reply[kCardReplyCapacity] = {};
    measurement->ServiceIOCARD(card, static_cast<std::uint8_t>(count - 1), values, &length, reply);
    // A negative length is an error number and is shown after the preset '9', so -3 gives "9-3".
    // It must be handled before the loop and the size check, which expect a count.
    if (length < 0) {
        PutSigned(out, length);
        return;
    }
    // 249 bytes need 748 characters, while 250 would need 751 and pass the limit of 750. The
    // answer is then the bare '9'.
    if (length > kReplyBytesShown) return;
    out.Status('0');
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (std::int16_t i = 0; i < length; ++i) {
        // The high half of the byte comes first: 3F hexadecimal is written as "3F" and a blank.
        // The blank also follows the last byte, which is why each byte counts for three
        // characters.
        out.Put(kDigits[reply[i] >> 4]);
        out.Put(kDigits[reply[i] & 0x0F]);
        out.Put(' ');
    }
}

void CCmdInterpreter::CmdIohex(char* params, std::size_t, AnswerWriter& out) {
    IMeasurement* measurement = itsIMeasurement.Get();
    if (measurement == nullptr) {
        // The spelling differs from the shared refusal text in its capital M, so the constant
        // cannot stand in for it.
        Refuse("9No Measurement", out);
        return;
    }
    char answer[kCardTextSize] = {};
    // The parameters go to the measurement as one unsplit text, so their form is checked there and
    // not here. Neither the request nor the answer is echoed.
    if (!measurement->ServiceIOHEX(params, answer)) {
        out.Status('9');
        return;
    }
    out.Status('0');
    out.Put(answer);
}
