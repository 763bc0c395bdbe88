// The manual-tick test process: the timer manager gets a timer that only the
// tests tick, and the test thread is the framework main thread.
#include <gtest/gtest.h>

#include "FrameworkTestSupport.hpp"
#include "framework/rtframework.hpp"

std::atomic<int> fwtest::CountedEvent::live{0};

fwtest::ManualTickFactory& fwtest::TickFactory() {
    static ManualTickFactory factory;
    return factory;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!RtSetOSFactoryHook(&fwtest::TickFactory()) || !RtInit(0, 0, 0, 0, 100, 100, true)) {
        return 2;
    }
    return RUN_ALL_TESTS();
}
