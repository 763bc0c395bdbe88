// The stand-in managers answer the start and stop protocol and nothing else.

#include <gtest/gtest.h>

#include "firmware/core/Events.hpp"
#include "firmware/core/IProgressDlg.hpp"
#include "firmware/standins/CGraphicSysMgr.hpp"
#include "firmware/standins/CStorageSysMgr.hpp"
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
    CStorageSysMgr storage(0, 0, nullptr);
    standins::CGraphicSysMgr graphic(3, 0, 0);
    storage.LinkItsIMainSysMgr(&main);
    graphic.LinkItsIMainSysMgr(&main);

    EXPECT_TRUE(storage.StartBehaviour());
    Deliver<evStorageInit2>(storage);
    EXPECT_TRUE(graphic.StartBehaviour());
    Deliver<evStorageStart>(storage);  // logged only
    Deliver<evGraphicRestart>(graphic);
    Deliver<evStorageStop>(storage);
    Deliver<evGraphicStop>(graphic);
    const std::vector<int16_t> expected = {evStorageReadyForInit2::kId, evStorageReadyForStart::kId,
                                           evGraphicReadyForStart::kId, evStorageStopped::kId, evGraphicStopped::kId};
    EXPECT_EQ(main.ReceivedIds(), expected);
    EXPECT_TRUE(storage.CheckRestartResult());
}

TEST(StandIns, WithoutAMainControlManagerNothingIsSent) {
    CStorageSysMgr storage(0, 0, nullptr);
    EXPECT_TRUE(storage.StartBehaviour());  // the ready event is dropped (ASan: not leaked)
    Deliver<evStorageStop>(storage);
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
