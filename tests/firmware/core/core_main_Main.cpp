// The main control manager's test process: the framework runs with a timer
// that nobody ticks, so framework time stands still unless a test moves it.
#include <gtest/gtest.h>

#include "framework/rtframework.hpp"
#include "support/StillTimerFactory.hpp"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    static StillTimerFactory factory;
    if (!RtSetOSFactoryHook(&factory) || !RtInit(0, 0, 0, 0, 100, 100, true)) return 2;
    return RUN_ALL_TESTS();
}
