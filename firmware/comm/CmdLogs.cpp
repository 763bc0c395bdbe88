// The boot and error logs for service: read line by line from the first, or
// emptied. The log keeps the reading position; the interpreter only keeps
// whether a further line was promised.

#include <cstdint>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/core/ILog.hpp"
#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/StrLib.hpp"

namespace {

// The log's reading position kept for the service interface.
constexpr std::uint32_t kServiceCursor = 1;

}  // namespace

void CCmdInterpreter::ReadLog(ILog* log, bool& more, char* params, AnswerWriter& out) {
    char* fields[kMaxFields];
    std::uint32_t what = 0;
    out.Status('9');
    if (log == nullptr || SplitParams(params, fields, kMaxFields) != 1 || !StrToUIntStrict(fields[0], 2, what)) return;
    if (what == 2) {
        log->Clear();
        more = false;
        out.Status('0');
        return;
    }
    if (what == 1 && !more) {
        out.Status('2');
        return;
    }
    char line[ILog::kLineCapacity + 1] = {};
    std::uint8_t follows = 0;
    if (what == 0) {
        if (!log->ReadFirstLine(kServiceCursor, line, &follows)) {
            more = false;
            out.Status('2');
            return;
        }
    } else if (!log->ReadNextLine(kServiceCursor, line, &follows)) {
        more = false;
        return;
    }
    line[ILog::kLineCapacity] = '\0';
    more = follows != 0;
    out.Status(more ? '1' : '0');
    out.Put(line);
}

void CCmdInterpreter::CmdBootLog(char* params, std::size_t, AnswerWriter& out) {
    IMainSysMgr* main = itsIMainSysMgr.Get();
    ReadLog(main != nullptr ? main->GetBootLog() : nullptr, bootLogMore, params, out);
}

void CCmdInterpreter::CmdErrLog(char* params, std::size_t, AnswerWriter& out) {
    IMainSysMgr* main = itsIMainSysMgr.Get();
    ReadLog(main != nullptr ? main->GetErrorLog() : nullptr, errLogMore, params, out);
}
