#pragma once
// The display driver of this device: the driver linked both ways with the
// graphic object that owns it.

#include "firmware/screens/CDisplayDriver.hpp"

class CGraphic;

class CDisplayDrv : public CDisplayDriver {
public:
    using CDisplayDriver::CDisplayDriver;
    ~CDisplayDrv() override { itsCGraphic = nullptr; }

    CGraphic* GetItsCGraphic() const { return itsCGraphic; }
    void SetItsCGraphic(CGraphic* graphic) { itsCGraphic = graphic; }

private:
    CGraphic* itsCGraphic = nullptr;
};
