/*
 * Passes an event to the graphic system manager and takes it over: a refused event is deleted, so
 * callers must not reuse it.
 */
#include "firmware/parameters/MenuEvents.hpp"

#include "firmware/core/IGraphicSysMgr.hpp"

namespace vt::params {

bool SendToGraphic(RtEvent* event) {
    IGraphicSysMgr* graphic = GraphicSysMgrObject();
    if (event == nullptr) return false;
    if (graphic == nullptr || !static_cast<RtReactive*>(graphic)->GenerateDefaultEvent(event)) {
        delete event;
        return false;
    }
    return true;
}

}  // namespace vt::params
