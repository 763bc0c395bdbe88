#pragma once
// For tests of the whole program (option --test-probe): a thread that looks
// at the running firmware's I/O cards every 100 ms and prints what they read
// when it changes, and acts on trigger files of the working folder, which
// it removes. The cards' readings, one line each:
//   "I/O cards: analog N state S value V"   input N = 0..19 of the sliders
//   "I/O cards: digital N state S count C"  input N = 0..13 of the boxes
// Trigger files:
//   "io-command"        one command a line, given to the cards as the
//                       firmware's relay and output parts will:
//                       "relay N 0|1" (relay 0..11; the measuring cycle
//                       shows it on the lamp; printed as "I/O cards: relay
//                       N on|off at MS", milliseconds since the epoch) and
//                       "output N MA" (output 0..1, 0 to 22 mA)
//   "memory-compacted"  tells the main control manager that the persistent
//                       memory was compacted (evReset 2), after which the
//                       firmware asks for a restart of the simulation
// The probe starts reading once the firmware runs; it must end before the
// firmware does.

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

class I_HAL_IOCards;

namespace shell {

class PanelFirmware;

class TestProbe {
public:
    TestProbe(const PanelFirmware& firmware, std::filesystem::path folder);
    ~TestProbe();
    TestProbe(const TestProbe&) = delete;
    TestProbe& operator=(const TestProbe&) = delete;

    // One command line of "io-command"; false (and logged) when malformed.
    static bool RunCommand(I_HAL_IOCards& cards, const std::string& line);

private:
    void Run();
    I_HAL_IOCards* FindCards() const;

    const PanelFirmware& firmware;
    std::filesystem::path folder;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;  // guarded by mutex
    std::thread thread;
};

}  // namespace shell
