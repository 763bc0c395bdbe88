#pragma once
// Stand-in of the measurement manager: ready for start whenever it is
// started, running after evMeasurementStart or evMeasurementRestart, stopped
// after evMeasurementStop; logs every event it receives. No measurement.

#include <cstdint>

#include "firmware/core/IMeasurementSysMgr.hpp"

class CMeasurementSysMgr : public IMeasurementSysMgr {
 public:
  CMeasurementSysMgr(std::uint8_t memoryFormatted, std::uint8_t allocationFlag, RtThread* thread);

  bool StartBehaviour() override;
  int DispatchEvent(std::int16_t eventId) override;

  bool CheckRestartResult() override;
  void Init(std::uint8_t) override {}
  void OnRestartCount(std::uint16_t) override {}
  void InitRelations() override {}
  void SystemStarted() override {}
  void StartWaiting() override {}
  void ClearWaiting() override {}
};
