#include "firmware/core/CErrorLog.hpp"

#include <atomic>

namespace {

std::atomic<CErrorLog*> instance{nullptr};

}  // namespace

CErrorLog::CErrorLog(CSRAMMgr* store) : CLog(kInstance, store)
{
    instance.store(this);
}

CErrorLog::~CErrorLog()
{
    CErrorLog* self = this;
    instance.compare_exchange_strong(self, nullptr);
}

CErrorLog* CErrorLog::GetInstance()
{
    return instance.load();
}
