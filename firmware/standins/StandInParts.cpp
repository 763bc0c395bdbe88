#include "firmware/standins/StandInParts.hpp"

#include "firmware/comm/CCommSysMgr.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/measurement/CMeasurementSysMgr.hpp"
#include "firmware/standins/CGraphicSysMgr.hpp"
#include "firmware/standins/CStorageSysMgr.hpp"

namespace standins {

IGraphicSysMgr* StandInParts::NewGraphicSysMgr(std::uint32_t number, std::uint8_t sramCleared, std::uint8_t allocFlag) {
    return TaggedNewObject<CGraphicSysMgr>("CMainControlSysMgr::cGraphicSysMgr", allocFlag, number, sramCleared,
                                           allocFlag);
}

IStorageSysMgr* StandInParts::NewStorageSysMgr(std::uint8_t sramCleared, std::uint8_t allocFlag) {
    return TaggedNewObject<CStorageSysMgr>("CMainControlSysMgr::cStorageSysMgr", allocFlag, sramCleared, allocFlag,
                                           nullptr);
}

ICommSysMgr* StandInParts::NewCommSysMgr(std::uint8_t sramCleared, std::uint8_t allocFlag) {
    return TaggedNewObject<CCommSysMgr>("CMainControlSysMgr::cCommSysMgr", allocFlag, sramCleared, allocFlag, nullptr);
}

IMeasurementSysMgr* StandInParts::NewMeasurementSysMgr(std::uint8_t sramCleared, std::uint8_t allocFlag) {
    return TaggedNewObject<CMeasurementSysMgr>("CMainControlSysMgr::cMeasurementSysMgr", allocFlag, sramCleared,
                                               allocFlag, nullptr);
}

void StandInParts::WireBaseObjects(const MainControlPartSet& parts) {
    DeviceParts::WireBaseObjects(parts);
    if (auto* measurement = dynamic_cast<CMeasurementSysMgr*>(parts.measurement)) measurement->MarkAvailableChannels();
}

void StandInParts::GraphicOnSecond(IGraphicSysMgr* graphic) {
    if (graphic != nullptr) static_cast<CGraphicSysMgr*>(graphic)->OnSecond();
}

std::uint8_t StandInParts::GraphicActivityFlag(IGraphicSysMgr* graphic) {
    return graphic != nullptr ? static_cast<CGraphicSysMgr*>(graphic)->GetActivityFlag() : 0;
}

void StandInParts::MarkSetupChanged(IGraphicSysMgr* graphic) {
    if (graphic != nullptr) static_cast<CGraphicSysMgr*>(graphic)->MarkSetupChanged();
}

void StandInParts::UpdateDebugMode(IGraphicSysMgr* graphic) {
    if (graphic != nullptr) static_cast<CGraphicSysMgr*>(graphic)->UpdateDebugMode();
}

}  // namespace standins
