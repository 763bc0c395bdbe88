#pragma once
// The two-way link of a measurement part (the engine, an analog or a digital
// channel) to the fieldbus module, with its accessors. The module keeps the
// engine in a single link and the channels in lists; whichever side goes
// first, the other is left holding no pointer to it.

#include <type_traits>

#include "firmware/core/I_HAL_Anybus.hpp"

class CAnalogCh;
class CDigitalCh;
class CMeasurement;

template <class Self>
class FieldbusLink {
public:
    I_HAL_Anybus* GetItsI_HAL_Anybus() const { return itsI_HAL_Anybus.Get(); }
    // Sets the link; neither the old nor the new module is told.
    I_HAL_Anybus* ReplaceItsI_HAL_Anybus(I_HAL_Anybus* module) { return itsI_HAL_Anybus.Store(module); }
    // The old module lets go of this part, then the link is set (the new
    // module is not told).
    void LinkItsI_HAL_Anybus(I_HAL_Anybus* module) { itsI_HAL_Anybus.Replace(module); }
    // The new module takes this part, then the link is set: both ways.
    void AttachItsI_HAL_Anybus(I_HAL_Anybus* module) { itsI_HAL_Anybus.Link(module); }

    TwoWayLink<Self, I_HAL_Anybus> itsI_HAL_Anybus;

protected:
    explicit FieldbusLink(Self* owner) : itsI_HAL_Anybus(owner, &ModuleEnd) {}
    ~FieldbusLink() = default;

private:
    // The module's end that points back at parts of this kind.
    static LinkEnd<Self>& ModuleEnd(I_HAL_Anybus& module) {
        if constexpr (std::is_same_v<Self, CAnalogCh>) {
            return module.itsCAnalogCh;
        } else if constexpr (std::is_same_v<Self, CDigitalCh>) {
            return module.itsCDigitalCh;
        } else {
            static_assert(std::is_same_v<Self, CMeasurement>);
            return module.itsCMeasurement;
        }
    }
};
