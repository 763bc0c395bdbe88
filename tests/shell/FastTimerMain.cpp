// The main of the shell tests that run a whole firmware on fast framework
// time: the framework's timer is the factory's, ticked by the tests.

#include <gtest/gtest.h>

#include "framework/rtframework.hpp"
#include "tests/shell/FastTimer.hpp"

shelltest::FastTimerFactory& shelltest::Factory() {
    static FastTimerFactory factory;
    return factory;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!RtSetOSFactoryHook(&shelltest::Factory())) return 2;
    return RUN_ALL_TESTS();
}
