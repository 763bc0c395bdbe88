#pragma once
// The boot log (log instance 0), reachable from anywhere in the firmware
// through the registration slot it fills while it exists (BootLogWrite).

#include "firmware/core/CLog.hpp"

class CBootLog : public CLog {
public:
    static constexpr std::uint32_t kInstance = 0;

    explicit CBootLog(CSRAMMgr* store = nullptr);
    ~CBootLog() override;
};
