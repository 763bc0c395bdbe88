/*
 * Puts the log into the error-log slot on construction; destruction clears the slot only if still
 * its own.
 */
#include "firmware/core/CErrorLog.hpp"

#include "firmware/core/Posting.hpp"

CErrorLog::CErrorLog(CSRAMMgr* store) : CLog(kInstance, store) { RegisterErrorLog(this); }

CErrorLog::~CErrorLog() {
    if (GetRegisteredErrorLog() == this) RegisterErrorLog(nullptr);
}
