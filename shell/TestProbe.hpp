#pragma once
// For tests of the whole program (option --test-probe): a thread that looks
// at the running firmware's I/O cards every 100 ms and prints what they read
// when it changes, watches the relay lamps the firmware switches every
// 10 ms, and acts on trigger files of the working folder, which it removes.
// One line each:
//   "I/O cards: analog N state S value V"   input N = 0..19 of the sliders
//   "I/O cards: digital N state S count C"  input N = 0..13 of the boxes
//   "panel: relay N on|off at MS"           relay N = 0..11, seen at MS
//                                           milliseconds since the epoch
//   "measurement: calibration mode on|off"  the measurement entered or left
//                                           calibration mode (no measuring
//                                           cycle runs while it is on)
// Trigger files:
//   "io-command"        one command a line, given to the cards as the
//                       firmware's output part will: "output N MA"
//                       (output 0..1, 0 to 22 mA)
//   "memory-compacted"  tells the main control manager that the persistent
//                       memory was compacted (evReset 2), after which the
//                       firmware asks for a restart of the simulation
//   "hold-start"        only when there as the program starts: the graphic
//                       manager keeps the start-up screen after the last
//                       start step ("test probe: start held")
//   "release-start"     lets the held start go on
//   "dump-screen"       writes the device screen's frame buffer as
//                       "screen.bmp" and prints "test probe: screen.bmp
//                       written at display change N"
//   "describe-screen"   prints the texts the device screen shows: the
//                       visible toolkit things with a text, front window
//                       first, one line each between "test probe: screen
//                       texts" and "test probe: end of screen texts", as
//                       "  D F TEXT" (D the depth in the tree; F '>' for
//                       the thing with the input focus, '*' for a selected
//                       menu or choice line (focused or not), '-'
//                       otherwise; a menu line as
//                       "TITLE = VALUE", a line of the message list by
//                       its message text, a value box by its value text;
//                       a window of the front level
//                       first as "<CLASS>"), and with them the last key
//                       presses the device's GUI took or lost: "test
//                       probe: key presses N queued Q[ begun][ unfocused]"
//                       (N in all, Q whose end was queued; "begun" while a
//                       press's key-down is queued and its end not yet;
//                       "unfocused" while nothing has the input focus, so
//                       that a key is lost), then up to 8
//                       lines "test probe: key press NUMBER KEY TAKER"
//                       (KEY the toolkit's key code, 65535 a wheel step;
//                       TAKER "<CLASS>" of the front-level window that took
//                       the press, "-" when nothing had the input focus)
//   "show-screen"       asks the graphic manager for a screen as a menu
//                       entry would: "curves" or "events" ("test probe:
//                       screen asked for")
//   "describe-history-buffer"
//                       borrows the history view's sample buffer as the
//                       "Search" page does and prints what the last search
//                       left in it: "test probe: history buffer group G
//                       filled N requested R" and then up to 10 records,
//                       "T=V" (T the record's time in seconds, V its first
//                       slot's value), or "test probe: history buffer busy"
//                       while a request has it out ("test probe: no history
//                       view" without one)
// The probe starts reading once the firmware runs; it must end before the
// firmware does.

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

class CMeasurement;
class I_HAL_IOCards;

namespace platform {
class FrontPanel;
}

namespace shell {

class PanelFirmware;

class TestProbe {
public:
    TestProbe(const PanelFirmware& firmware, const platform::FrontPanel& panel, std::filesystem::path folder);
    ~TestProbe();
    TestProbe(const TestProbe&) = delete;
    TestProbe& operator=(const TestProbe&) = delete;

    // One command line of "io-command"; false (and logged) when malformed.
    static bool RunCommand(I_HAL_IOCards& cards, const std::string& line);

private:
    void Run();
    CMeasurement* FindMeasurement() const;
    I_HAL_IOCards* FindCards() const;

    const PanelFirmware& firmware;
    const platform::FrontPanel& panel;
    std::filesystem::path folder;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;  // guarded by mutex
    std::thread thread;
};

}  // namespace shell
