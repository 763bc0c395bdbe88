// IHistoryOwner: what the memory view and its loading dialog need of the
// chart screen that shows the columns: the history time and values of the
// newest column, a redraw after new columns, its reactive part (which gets
// evNoSearchResults when the requested time is no longer stored), and for
// the dialog the screen's window, its key lock and its soft keys.
#pragma once

#include <cstdint>

#include "framework/rtreactive.hpp"

class GuiThing;
struct TMemoryColumn;

class IHistoryOwner {
public:
    virtual ~IHistoryOwner() = default;
    virtual RtReactive* Reactive() = 0;
    // statusText: the newest column's date and time (" (*)" for the
    // repeated hour), for status line 1; the value boxes take the column's
    // low values and statuses.
    virtual void ShowHistoryValues(const char16_t* statusText, const TMemoryColumn& newest) = 0;
    // Invalidates and redraws the screen.
    virtual void RedrawChart() = 0;
    // The window the loading dialog is placed in.
    virtual GuiThing* Window() = 0;
    // While locked, no key has an effect and the soft keys stay blank.
    virtual void SetKeysLocked(uint8_t locked) = 0;
    // Four soft keys without function, black on grey.
    virtual void BlankSoftKeys() = 0;
    // The saved soft-key set comes back.
    virtual void RestoreSoftKeys() = 0;
};
