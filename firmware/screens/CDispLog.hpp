// CDispLog: the screen that lists one of the firmware's two ring logs (the
// boot log or the error log), newest entry on top, each with its running
// number, date and time and text. "Delete" empties the log at once, "Update"
// reads it again.
//
// A reactive object on the framework main thread; its window part is driven
// by the toolkit's thread. Both hold the GUI lock for their whole handler.
#pragma once

#include <cstdint>

#include "firmware/screens/CDispLogItem.hpp"
#include "firmware/screens/CStdWindow.hpp"

class CVertList;
class ILog;

class CDispLog : public CStdWindow {
public:
    static constexpr int kRows = 100;
    static constexpr int32_t kEscCode = 1005, kCloseCode = 1004, kDeleteCode = 1023, kUpdateCode = 1027;

    // The graphic manager creates it full screen (0, 0, 800 x 480, "cDispLog").
    CDispLog(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style, const TWindowLayout* layout,
             const char* name, uint8_t tagFlag, RtThread* thread);
    ~CDispLog() override;

    // Header field 0 shows the title; the rows are read from the log.
    void Show(ILog* log, const char16_t* title);
    void Reload();
    void Clear();
    void SetSoftKeys();

    int32_t Message(GuiMessage* msg) override;
    void RefreshSoftKeys() override { SetSoftKeys(); }
    void OnUp() override;
    void OnDown() override;
    void OnLeft(uint32_t steps) override;
    void OnRight(uint32_t steps) override;
    void OnEnter(bool) override {}
    void OnSoftKey(uint16_t key) override;

    // What tests and the graphic manager read.
    CVertList* List() const { return cList; }
    const CDispLogItem& Row(int i) const { return rows[i]; }
    uint16_t UsedCount() const { return usedCount; }
    ILog* ShownLog() const { return log; }

private:
    void RedrawAll();

    uint16_t oneLineHeight = 29, twoLineHeight = 55;
    CDispLogItem rows[kRows];
    uint16_t usedCount = 0;
    CVertList* cList = nullptr;
    ILog* log = nullptr;
};
