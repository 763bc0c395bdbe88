// IChartScreenHost: what a chart screen asks of the graphic manager: end
// the value search (and with it history mode), open a main menu at a node,
// and whether the configuration changed since the last rebuild (the charts
// then restart their reading).
#pragma once

#include <cstdint>

class IChartScreenHost {
public:
    virtual ~IChartScreenHost() = default;
    // stay false: the group's remembered display is shown again.
    virtual void EndValueSearch(bool stay) = 0;
    virtual void OpenMainMenuAt(std::uint16_t menu, const char* node) = 0;
    // Reads and clears the flag.
    virtual bool TakeConfigurationChanged() = 0;
};
