// The calibration menu's waits for calibration mode: while the measurement
// holds its answer to the start and the stop, another thread takes the GUI
// lock and the setup lock (the toolkit draws, the service thread reads the
// setup), so the menu never stalls them for the wait.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "firmware/menus/CCalibration.hpp"
#include "firmware/menus/CMenuMsg.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/screens/CVertList.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "support/FakeMeasurement.hpp"
#include "tests/firmware/menus/MenuTestSupport.hpp"

namespace {

class CalibrationConcurrencyTest : public MenuTest {
public:
    FakeMeasurement measurement;
    CCalibration* cal = nullptr;

    CalibrationConcurrencyTest() {
        CCalibration::GetLayout(desc);
        desc.editors = &factory;
        desc.pause = &NoPause;
        cal = &Make<CCalibration>();
        cal->SetItsIMeasurement(&measurement);
    }

    // Runs the step on a thread of its own while the measurement holds the
    // named call; meanwhile this thread takes both locks, then releases it.
    template <class Step>
    void LocksFreeDuring(const char* call, Step step) {
        measurement.HoldCalibration(true);
        const std::size_t before = measurement.cardCalls.Count(call);
        std::thread menuThread(step);
        while (measurement.cardCalls.Count(call) == before) std::this_thread::yield();
        bool gui = false, setup = false;
        {
            std::unique_lock guiLock(GuiLock::Instance(), std::defer_lock);
            for (int i = 0; i < 2000 && !gui; ++i) {
                gui = guiLock.try_lock();
                if (!gui) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            auto setupLock = vt::params::LockSetup();
            setup = setupLock.owns_lock();
        }
        measurement.HoldCalibration(false);
        menuThread.join();
        EXPECT_TRUE(gui) << call;
        EXPECT_TRUE(setup) << call;
    }
};

TEST_F(CalibrationConcurrencyTest, StartAndStopWaitWithoutTheGuiAndSetupLocks) {
    cal->Open();
    Pump(cal);
    ASSERT_EQ(cal->ActiveState(), CCalibration::kEntryQuestion);
    LocksFreeDuring("StartCalibration", [&] {
        GuiLockGuard lock;  // as the toolkit's loop presses the button
        cal->GetItsCMenuMsg()->OnYes();
        Pump(cal);
    });
    ASSERT_EQ(cal->ActiveState(), CCalibration::kIdle);
    EXPECT_EQ(measurement.calibrating.load(), 1);
    LocksFreeDuring("StopCalibration", [&] {
        GuiLockGuard lock;  // held twice over the dispatch: both levels go for the wait
        ASSERT_TRUE(cal->GenerateDefaultEvent(new evEscape));
        Pump(cal);
    });
    EXPECT_EQ(cal->ActiveState(), CCalibration::kClosed);
    EXPECT_EQ(measurement.calibrating.load(), 0);
}

}  // namespace
