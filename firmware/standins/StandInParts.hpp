#pragma once
// The parts of a build whose subsystems do not exist yet: the stand-in
// storage, graphic and communication managers and the measurement manager,
// run by the framework's main thread, and English texts for the start
// reports. Parts without a stand-in are left out.

#include <cstdint>

#include "firmware/core/IMainControlParts.hpp"

namespace standins {

class StandInParts : public IMainControlParts {
 public:
  const std::uint8_t* FormatBlock() override { return format; }
  IGraphicSysMgr* NewGraphicSysMgr(std::uint32_t number, std::uint8_t sramCleared, std::uint8_t allocFlag) override;
  IStorageSysMgr* NewStorageSysMgr(std::uint8_t sramCleared, std::uint8_t allocFlag) override;
  ICommSysMgr* NewCommSysMgr(std::uint8_t sramCleared, std::uint8_t allocFlag) override;
  IMeasurementSysMgr* NewMeasurementSysMgr(std::uint8_t sramCleared, std::uint8_t allocFlag) override;
  // The measurement learns which inputs its cards have.
  void WireBaseObjects(const MainControlPartSet& parts) override;

 private:
  std::uint8_t format[2] = {2, 2};  // display and event texts in English
};

}  // namespace standins
