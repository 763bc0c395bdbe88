// The graphic stand-in answers the start and stop protocol and nothing else.

#include <gtest/gtest.h>

#include "firmware/core/Events.hpp"
#include "firmware/core/IProgressDlg.hpp"
#include "firmware/standins/CGraphicSysMgr.hpp"
#include "firmware/standins/StandInParts.hpp"
#include "support/FakeGraphicSysMgr.hpp"
#include "support/FakeMainSysMgr.hpp"
#include "support/FakeStorageSysMgr.hpp"

namespace {

// Consumes the event on the calling thread, as the manager's thread would.
template <class Event>
void Deliver(RtReactive& manager) {
    Event event;
    manager.HandleEventNow(&event);
}

TEST(StandIns, AnswerStartAndStop) {
    FakeMainSysMgr main;
    standins::CGraphicSysMgr graphic(3, 0, 0);
    graphic.LinkItsIMainSysMgr(&main);

    EXPECT_TRUE(graphic.StartBehaviour());
    Deliver<evGraphicRestart>(graphic);
    Deliver<evGraphicStop>(graphic);
    const std::vector<int16_t> expected = {evGraphicReadyForStart::kId, evGraphicStopped::kId};
    EXPECT_EQ(main.ReceivedIds(), expected);
    EXPECT_TRUE(graphic.CheckRestartResult());
}

TEST(StandIns, WithoutAMainControlManagerNothingIsSent) {
    standins::CGraphicSysMgr graphic(3, 0, 0);
    EXPECT_TRUE(graphic.StartBehaviour());  // the ready event is dropped (ASan: not leaked)
    Deliver<evGraphicStop>(graphic);
}

}  // namespace

namespace {
struct SilentProgressDlg : IProgressDlg {
    void Hide() override {}
    void ClearSoftKeys() override {}
    void Show() override {}
};
}  // namespace

// The storage manager shows its jobs in the graphic manager's progress dialog.
TEST(StandIns, TheStorageManagerGetsTheGraphicManagersProgressDialog) {
    standins::StandInParts parts;
    FakeGraphicSysMgr graphic;
    FakeStorageSysMgr storage;
    SilentProgressDlg dialog;
    parts.HandOverProgressDialog(&graphic, &storage);
    EXPECT_EQ(storage.GetItsIProgressDlg(), nullptr) << "none yet";
    graphic.LinkItsIProgressDlg(&dialog);
    parts.HandOverProgressDialog(&graphic, &storage);
    EXPECT_EQ(storage.GetItsIProgressDlg(), &dialog);
    parts.HandOverProgressDialog(nullptr, &storage);
    EXPECT_EQ(storage.GetItsIProgressDlg(), &dialog) << "no graphic manager: nothing changes";
    storage.StoreItsIProgressDlg(nullptr);
    graphic.LinkItsIProgressDlg(nullptr);
}
