#include "firmware/core/CBootLog.hpp"

#include <atomic>

namespace {

std::atomic<CBootLog*> instance{nullptr};

}  // namespace

CBootLog::CBootLog(CSRAMMgr* store) : CLog(kInstance, store)
{
    instance.store(this);
}

CBootLog::~CBootLog()
{
    CBootLog* self = this;
    instance.compare_exchange_strong(self, nullptr);
}

CBootLog* CBootLog::GetInstance()
{
    return instance.load();
}
