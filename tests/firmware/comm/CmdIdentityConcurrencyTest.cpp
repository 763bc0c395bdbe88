// "TAG", "AHR" and "V" on the service interpreter's thread while a subsystem
// restart rewrites the options' texts on the main control manager's thread:
// every answer shows one whole text, and ThreadSanitizer sees no race. The
// whole firmware's restarts with the shell's requests are in
// tests/shell/RestartRaceTest.cpp.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/core/COptions.hpp"
#include "tests/firmware/comm/InterpreterCases.hpp"

namespace {

TEST(IdentityConcurrencyTest, TagComponentsAndIdentityLineDuringRestartsShowWholeTexts) {
    COptions options;
    ASSERT_TRUE(options.SetDeviceSerial("AB123456789"));
    CCmdInterpreter interpreter{nullptr};
    interpreter.itsIOptions.Store(&options);
    const char16_t* const names[2] = {u"Tag-AAAAAAAA", u"Tag-BBBBBBBB"};
    options.LoadIdentity(names[0]);

    const std::string identity = commtest::Ask(interpreter, "V");
    ASSERT_EQ(identity, "0" + std::string(options.GetDescriptionLine()));
    std::atomic<bool> done{false};
    std::thread restarts([&] {
        // As each restart of the subsystems loads the identity again.
        for (int i = 0; !done.load(); ++i) options.LoadIdentity(names[i % 2]);
    });
    int mixed = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string tag = commtest::Ask(interpreter, "TAG");
        if (tag != "0Tag-AAAAAAAA" && tag != "0Tag-BBBBBBBB" && ++mixed < 5) ADD_FAILURE() << tag;
        const std::string cpu = commtest::Ask(interpreter, "AHR0");
        if (cpu != "0CPU;AB123456789;" + std::string(COptions::kFirmwareVersion) && ++mixed < 5) ADD_FAILURE() << cpu;
        const std::string line = commtest::Ask(interpreter, "V");
        if (line != identity && ++mixed < 5) ADD_FAILURE() << line;
    }
    done = true;
    restarts.join();
    EXPECT_EQ(mixed, 0);
}

}  // namespace
