// What a measured-value screen asks of the graphic manager when the navigator
// steps to another signal group: store the group and show its display again.
// A direct call on the screen's thread.
#pragma once

#include <cstdint>

class IChangeGroup {
public:
    virtual ~IChangeGroup() = default;
    virtual void ChangeGroup(uint16_t group, bool show) = 0;
};
