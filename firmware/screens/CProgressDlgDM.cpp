/*
 * Places the inherited progress dialog inside a chart screen's window. The inherited event
 * handling calls the virtual Show, Hide and ClearSoftKeys, which here act on that screen and send
 * the graphic manager no event.
 */
#include "firmware/screens/CProgressDlgDM.hpp"

#include "firmware/screens/CDispMemory.hpp"
#include "firmware/screens/IHistoryOwner.hpp"
#include "gui-toolkit/GuiLock.hpp"

// RtReactive is a virtual base, so this most derived class must initialise it itself. The active
// window is null because ClearSoftKeys is overridden.
CProgressDlgDM::CProgressDlgDM(uint16_t width, uint16_t style, uint8_t tagFlag, RtThread* thread)
    : RtReactive(thread), CProgressDlg(width, style, nullptr, tagFlag, thread) {}

CProgressDlgDM::~CProgressDlgDM() {
    // The base destructor detaches only from the presentation manager, so the chart's window must
    // release the dialog here.
    if (GuiThing* window = Parent()) {
        GuiLockGuard lock;
        window->Remove(this, false);
    }
    CleanUpRelations();
}

void CProgressDlgDM::CleanUpRelations() {
    // A link that already points to another dialog is left alone.
    if (itsCDispMemory != nullptr && itsCDispMemory->GetProgressDlg() == this)
        itsCDispMemory->LinkItsCProgressDlgDM(nullptr);
    itsCDispMemory = nullptr;
    itsChartScreen = nullptr;
}

void CProgressDlgDM::Show() {
    if (itsChartScreen == nullptr) return;
    GuiLockGuard lock;
    if (GuiThing* window = itsChartScreen->Window()) window->Add(this, true);
    itsChartScreen->SetKeysLocked(1);
}

void CProgressDlgDM::Hide() {
    if (itsChartScreen == nullptr) return;
    GuiLockGuard lock;
    if (GuiThing* window = itsChartScreen->Window()) {
        if (Parent() == window) window->Remove(this, false);
        window->Invalidate(window->Client);
        window->Draw();
    }
    // Outside the window check, so the keys are unlocked even when the window is gone.
    itsChartScreen->SetKeysLocked(0);
    itsChartScreen->RestoreSoftKeys();
}

void CProgressDlgDM::ClearSoftKeys() {
    if (itsChartScreen == nullptr) return;
    GuiLockGuard lock;
    itsChartScreen->BlankSoftKeys();
}
