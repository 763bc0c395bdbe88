#pragma once
// The error log (log instance 1), reachable from anywhere in the firmware
// through the registration slot it fills while it exists (ErrorLogWrite).

#include "firmware/core/CLog.hpp"

class CErrorLog : public CLog {
public:
    static constexpr std::uint32_t kInstance = 1;

    explicit CErrorLog(CSRAMMgr* store = nullptr);
    ~CErrorLog() override;
};
