/*
 * Puts the log into the boot-log slot on construction; destruction clears the slot only if still
 * its own.
 */
#include "firmware/core/CBootLog.hpp"

#include "firmware/core/Posting.hpp"

CBootLog::CBootLog(CSRAMMgr* store) : CLog(kInstance, store) { RegisterBootLog(this); }

CBootLog::~CBootLog() {
    if (GetRegisteredBootLog() == this) RegisterBootLog(nullptr);
}
