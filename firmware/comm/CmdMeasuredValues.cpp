// The measured-value commands: the instant values' lines for PC software.
// Without the instant-value service every one answers "9".

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/core/IInstantValue.hpp"
#include "firmware/core/StrLib.hpp"

namespace {

// The single field of a request, or null when there is not exactly one.
char* OnlyField(char* params) {
    char* fields[CCmdInterpreter::kMaxFields];
    return CCmdInterpreter::SplitParams(params, fields, CCmdInterpreter::kMaxFields) == 1 ? fields[0] : nullptr;
}

// The line of a query that wrote its own "9" on failure.
void PutLine(const char* line, AnswerWriter& out) {
    out.Clear();
    out.Put(line);
}

}  // namespace

void CCmdInterpreter::CmdM0(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    const char* id = OnlyField(params);
    IInstantValue* values = itsIInstantValue.load();
    if (values == nullptr || id == nullptr) return;
    char line[IInstantValue::kLineSize];
    if (values->GetValueLineById(id, line, sizeof line)) PutLine(line, out);
}

void CCmdInterpreter::CmdManz(char*, std::size_t, AnswerWriter& out) {
    out.Status('9');
    IInstantValue* values = itsIInstantValue.load();
    if (values == nullptr) return;
    out.Status('0');
    out.PutUnsigned(values->GetItemCount());
}

void CCmdInterpreter::CmdMganz(char*, std::size_t, AnswerWriter& out) {
    out.Status('9');
    IInstantValue* values = itsIInstantValue.load();
    if (values == nullptr) return;
    out.Status('0');
    out.PutUnsigned(values->GetGroupCount());
}

// The number is checked against the count by the line query itself, under
// the service's lock, so a rebuild between check and line cannot slip in.
void CCmdInterpreter::CmdMch(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    const char* field = OnlyField(params);
    std::uint32_t index = 0;
    IInstantValue* values = itsIInstantValue.load();
    if (values == nullptr || field == nullptr || !StrToUIntStrict(field, 0xFFFF, index)) return;
    char line[IInstantValue::kLineSize];
    if (values->GetItemLine(static_cast<std::uint16_t>(index), line, sizeof line)) PutLine(line, out);
}

void CCmdInterpreter::CmdMgroup(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    const char* field = OnlyField(params);
    std::uint32_t group = 0;
    IInstantValue* values = itsIInstantValue.load();
    if (values == nullptr || field == nullptr || !StrToUIntStrict(field, 0xFFFF, group)) return;
    char line[IInstantValue::kLineSize];
    if (values->GetGroupLine(static_cast<std::uint16_t>(group), line, sizeof line)) PutLine(line, out);
}
