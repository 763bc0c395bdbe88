// IHistoryOwner: what the memory view needs of the chart screen that shows
// its columns: the history time and values of the newest column, a redraw
// after new columns, and (as a reactive object) evNoSearchResults when the
// requested time is no longer stored.
#pragma once

#include "framework/rtreactive.hpp"

struct TMemoryColumn;

class IHistoryOwner : public virtual RtReactive {
public:
    ~IHistoryOwner() override = default;
    // statusText: the newest column's date and time (" (*)" for the
    // repeated hour), for status line 1; the value boxes take the column's
    // low values and statuses.
    virtual void ShowHistoryValues(const char16_t* statusText, const TMemoryColumn& newest) = 0;
    // Invalidates and redraws the screen.
    virtual void RedrawChart() = 0;
};
