#pragma once
// The boot log (log instance 0), reachable from anywhere in the firmware
// through its process-wide pointer while it exists.

#include "firmware/core/CLog.hpp"

class CBootLog : public CLog {
public:
    static constexpr std::uint32_t kInstance = 0;

    explicit CBootLog(CSRAMMgr* store = nullptr);
    ~CBootLog() override;

    // The boot log while one exists, else null.
    static CBootLog* GetInstance();
};
