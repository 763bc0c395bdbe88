#pragma once
// Stand-in of the communication manager: ready when started, stopped after
// evCommStop; logs every event it receives. No communication.

#include <cstdint>

#include "firmware/core/ICommSysMgr.hpp"

class CCommSysMgr : public ICommSysMgr {
 public:
  CCommSysMgr(std::uint8_t memoryFormatted, std::uint8_t allocationFlag, RtThread* thread);

  bool StartBehaviour() override;
  int DispatchEvent(std::int16_t eventId) override;

  bool CheckRestartResult() override;
  void Init(std::uint8_t) override {}
  void OnRestartCount(std::uint16_t) override {}
  void InitRelations() override {}
  void SystemStarted() override {}
  void StartWaiting() override {}
  void ClearWaiting() override {}

  int Setup() { return 1; }
};
