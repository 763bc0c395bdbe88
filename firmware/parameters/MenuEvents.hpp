// The menus start every screen, dialog and job by sending an event to the
// graphic manager (service link); they never open a window themselves.
#pragma once

#include <cstdint>
#include <utility>

#include "firmware/parameters/ServiceLinks.hpp"

class RtEvent;

namespace vt::params {

// Hands an event to the registered graphic manager; an event that finds no
// manager, or that the manager refuses, is deleted. True when it was taken.
bool SendToGraphic(RtEvent* event);

// Builds the event only when a graphic manager is registered.
template <class Event, class... Args>
bool SendToGraphic(Args&&... args) {
    if (GraphicSysMgrObject() == nullptr) return false;
    return SendToGraphic(new Event(std::forward<Args>(args)...));
}

// An action line's OnEnter that sends one event without parameters; answers 1.
template <class Event>
std::int32_t SendOnEnter(std::uint16_t) {
    SendToGraphic<Event>();
    return 1;
}

}  // namespace vt::params
