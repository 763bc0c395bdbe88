#pragma once
// Stand-in of the communication manager: ready when started, stopped after
// evCommStop; logs every event it receives. No communication.

#include <cstdint>

#include "firmware/core/ICommSysMgr.hpp"
#include "firmware/standins/StandInSysMgr.hpp"

class CCommSysMgr : public StandInSysMgr<ICommSysMgr> {
public:
    CCommSysMgr(std::uint8_t memoryFormatted, std::uint8_t allocationFlag, RtThread* thread);

    bool StartBehaviour() override;
    int DispatchEvent(std::int16_t eventId) override;

    int Setup() { return 1; }
};
