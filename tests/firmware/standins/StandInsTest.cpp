// The stand-in managers answer the start and stop protocol and nothing else.

#include <gtest/gtest.h>

#include "firmware/core/Events.hpp"
#include "firmware/standins/CGraphicSysMgr.hpp"
#include "firmware/standins/CStorageSysMgr.hpp"
#include "support/FakeMainSysMgr.hpp"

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
