// The menus' test process: the framework runs with a timer that ticks only
// when a test fires it, and its main thread's loop never runs, so a test
// dispatches the menus' queued events itself.
#include <gtest/gtest.h>

#include "firmware/screens/ScreenTestSupport.hpp"
#include "framework/rtframework.hpp"

ManualTickFactory& ScreenTickFactory() {
    static ManualTickFactory factory;
    return factory;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!RtSetOSFactoryHook(&ScreenTickFactory()) || !RtInit(0, 0, 0, 0, 100, 100, true)) return 2;
    return RUN_ALL_TESTS();
}
