#include "shell/HeadlessRunner.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "firmware/core/CMainControlSysMgr.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IFrontPanel.hpp"
#include "firmware/core/ILog.hpp"
#include "firmware/core/NeighbourServices.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/hal-pc/HalPanel.hpp"
#include "firmware/parts/DeviceParts.hpp"
#include "firmware/screens/EventListKeeper.hpp"
#include "framework/RtTimerManager.hpp"
#include "framework/rtreactive.hpp"
#include "platform/FrontPanel.hpp"
#include "platform/TerminationSignals.hpp"
#include "shell/Firmware.hpp"
#include "shell/HeadlessRecords.hpp"
#include "shell/WorkingFolderLock.hpp"

namespace shell {
namespace {

// Handed to the signal poll on each pass of the run loop, which has no other wait of its own.
constexpr int kPollMs = 50;

// Stops at the first zero or after max units, whichever comes first, so a field filled to its end
// needs no terminator. Each unit from 0x80 up becomes one '?', so a character stored as a
// surrogate pair gives two.
std::string Narrow(const char16_t* text, std::size_t max) {
    std::string narrow;
    for (std::size_t i = 0; i < max && text[i] != 0; ++i)
        narrow.push_back(text[i] < 0x80 ? static_cast<char>(text[i]) : '?');
    return narrow;
}

// Receives the event-log entries in place of the event-list screen, on the
// sender's thread: keeps them in the list's persistent block, as the list
// would (it shows them at a start with screens), and as lines until the
// runner prints them.
class EventLogPrinter final : public virtual RtReactive {
public:
    EventLogPrinter() : RtReactive(nullptr) {}
    bool GenerateEvent(RtEvent* event, const IRtEventGenerationParams&) override { return Take(event); }
    bool GenerateDefaultEvent(RtEvent* event) override { return Take(event); }

    std::vector<std::string> TakeLines() {
        std::lock_guard guard(lock);
        // The exchange leaves an empty list behind, so each line is handed out once and the caller
        // prints without holding the lock.
        return std::exchange(lines, {});
    }

private:
    // Takes ownership of a non-null event: whatever its type, it is deleted here and reported as
    // handled. Only evAddEvent leaves a trace; null is refused with false.
    bool Take(RtEvent* event) {
        if (event == nullptr) return false;
        if (const auto* add = dynamic_cast<const evAddEvent*>(event)) {
            const TEventEntry& entry = add->entry;
            char time[32];
            FormatDateTimeSec(time, sizeof time, "YYYY.MM.DD HH:NN:SS", static_cast<std::int64_t>(entry.time));
            std::string line =
                "event: " + std::string(time) + ";" + std::to_string(entry.eventClass) + ";" + Narrow(entry.text, 40);
            // The code is an optional last field: class 3, text "Low" and code "E1" end the line
            // with ";3;Low;E1", an empty code with ";3;Low".
            if (entry.code[0] != 0) {
                line += ';';
                line += Narrow(entry.code, 4);
            }
            // The line is formatted before the lock is taken, which keeps the sender's hold on it
            // short. Block and line list change under one lock, so both keep the same order of
            // entries.
            std::lock_guard guard(lock);
            eventList.Keep(entry);
            lines.push_back(std::move(line));
        }
        delete event;
        return true;
    }

    std::mutex lock;  // over the list's block and the lines
    EventListKeeper eventList;
    std::vector<std::string> lines;
};

// Prints the entries of a log that follow those already printed.
class LogTail {
public:
    static constexpr std::uint32_t kCursor = 0;  // the simulator's reader

    explicit LogTail(const char* prefix) : prefix(prefix) {}

    // Reads the whole log on each call and finds the new part by running number, since the ring
    // may have dropped entries in between. With 6 printed last, a log holding 5, 6, 7 gives first
    // = 2 and prints only 7; a log holding 9, 10 has no match and prints both.
    void Print(ILog* log, std::FILE* out) {
        if (log == nullptr) return;
        // Each line begins with its running number in hex.
        std::vector<std::pair<std::uint32_t, std::string>> entries;
        char line[ILog::kLineCapacity];
        std::uint8_t more = 0;
        bool ok = log->ReadFirstLine(kCursor, line, &more);
        while (ok) {
            // strtoul stops at the first character that is no hex digit, so a line starting with
            // "1A " gets the number 26.
            entries.emplace_back(static_cast<std::uint32_t>(std::strtoul(line, nullptr, 16)), line);
            ok = more != 0 && log->ReadNextLine(kCursor, line, &more);
        }
        // The entries after the last one printed; when that one has left the
        // ring (a clear, or more new entries than the ring holds) every entry
        // still there is new.
        std::size_t first = 0;
        // A flag of its own is needed because 0, the initial lastNumber, could also be the number
        // of a real entry.
        if (printedAny) {
            for (std::size_t i = entries.size(); i-- > 0;)
                if (entries[i].first == lastNumber) {
                    first = i + 1;
                    break;
                }
        }
        for (std::size_t i = first; i < entries.size(); ++i)
            std::fprintf(out, "%s: %s\n", prefix, entries[i].second.c_str());
        // An empty log keeps the old number, and back() must not be called on an empty list.
        if (!entries.empty()) {
            lastNumber = entries.back().first;
            printedAny = true;
        }
    }

private:
    const char* prefix;
    bool printedAny = false;
    std::uint32_t lastNumber = 0;
};

// The front panel as the firmware sees it in a headless run: nothing fitted,
// no inputs, and the firmware's request to restart the simulation, which the
// runner takes up on its own thread.
class HeadlessPanel final : public IFrontPanel {
public:
    int GetAnalogPosition(unsigned) const override { return kZeroPercent; }
    bool IsDigitalChecked(unsigned) const override { return false; }
    std::uint32_t GetDigitalCount(unsigned) const override { return 0; }
    std::uint8_t GetRelayLed(unsigned) const override { return 0; }
    void SetRelayLed(unsigned, std::uint8_t) override {}
    void SetAnalogOutCaption(unsigned, const std::string&) override {}
    bool IsSdInserted() const override { return false; }
    bool IsUsbStickInserted() const override { return false; }
    bool ChooseFile(const std::string&, std::string&) override { return false; }
    // Sets only a flag, which is atomic because the firmware may call this on another thread than
    // the one running the loop.
    void RequestRestart() override { restartRequested = true; }
    void StartInputSimulation() override {}
    void StopInputSimulation() override {}
    void StepInputSimulation() override {}
    void SetSdCardLed(std::uint8_t) override {}
    void SetUsbStickLed(std::uint8_t) override {}
    SimHardwareOptions GetHardwareOptions() const override { return SimHardwareOptions{}; }

    // Reads and clears in one step, so a request arriving in between is not lost.
    bool TakeRestartRequest() { return restartRequested.exchange(false); }

private:
    // The slider scale runs downwards: the main form's label computes (1000 - position) * 0.1, so
    // 1000 reads as 0.0%.
    static constexpr int kZeroPercent = 1000;
    std::atomic<bool> restartRequested{false};
};

// The test hook: a file of this name in the working folder stands for a
// changed setup; the runner removes it and tells the firmware.
bool TakeSetupChangeTrigger() {
    std::error_code error;
    // True only when a file was there and has been deleted, so one file gives one event. The
    // error_code overload makes a failure return false instead of throwing.
    return std::filesystem::remove(kSetupChangedTrigger, error);
}

std::uint32_t FrameworkNow() {
    RtTimerManager* timer = RtTimerManager::GetInstance();
    return timer != nullptr ? timer->GetNow() : 0;
}

}  // namespace

int RunHeadless(std::optional<unsigned> runForSeconds, IMainControlParts& parts, std::FILE* out, std::FILE* err) {
    HeadlessOptions options;
    options.runForSeconds = runForSeconds;
    return RunHeadless(options, parts, out, err);
}

int RunHeadless(const HeadlessOptions& options, IMainControlParts& buildParts, std::FILE* out, std::FILE* err) {
    // Empty when no length was given; the run then lasts until a signal or a restart request.
    const std::optional<unsigned> runForSeconds = options.runForSeconds;
    // Sliders given: a front panel of our own holds them (every other input as at start).
    std::optional<platform::FrontPanel> sliders;
    if (!options.sliders.empty()) {
        sliders.emplace();
        for (const SliderSetting& slider : options.sliders)
            sliders->SetSliderPosition(slider.input - 1, slider.position);
        SetHalFrontPanel(&*sliders);
    }
    GroupRecordPrinter records;
    RecordPrintingParts printingParts(buildParts, records);
    IMainControlParts& parts = options.printRecords ? static_cast<IMainControlParts&>(printingParts) : buildParts;

    // Declared after the sliders, the records and the printing parts, so it is destroyed before
    // them and they outlive its use of them.
    Firmware firmware;
    if (!firmware.InitFramework()) {
        std::fprintf(err, "varentide-sim: the firmware framework could not be started\n");
        SetHalFrontPanel(nullptr);
        return kExitFrameworkFailed;
    }
    EventLogPrinter eventLog;
    RegisterEventList(&eventLog);
    HeadlessPanel panel;
    SetFrontPanel(&panel);
    // Needed on every way out after the registration: eventLog and panel are destroyed before
    // firmware, which must not find their addresses afterwards.
    const auto release = [] {
        SetFrontPanel(nullptr);
        RegisterEventList(nullptr);
    };

    // The cast looks at buildParts, not parts, because parts may be the record-printing wrapper.
    // It yields null for parts that are no DeviceParts.
    firmware.SetSetup(options.setup, dynamic_cast<DeviceParts*>(&buildParts));
    // A failed start is told apart by the texts the firmware left: first a refused setup, then an
    // image in use, otherwise a general failure. Each has its own exit code.
    if (!firmware.Start(parts)) {
        if (!firmware.SetupError().empty()) {
            std::fprintf(err, "varentide-sim: %s\n", firmware.SetupError().c_str());
            release();
            SetHalFrontPanel(nullptr);
            return kExitBadSetup;
        }
        if (!firmware.ImageInUse().empty()) {
            std::fprintf(err, "varentide-sim: %s\n", firmware.ImageInUse().c_str());
            release();
            SetHalFrontPanel(nullptr);
            return kExitFolderInUse;
        }
        std::fprintf(err, "varentide-sim: the firmware could not be started\n");
        release();
        SetHalFrontPanel(nullptr);
        return kExitFrameworkFailed;
    }
    CMainControlSysMgr* manager = firmware.Manager();

    LogTail boot("boot");
    LogTail error("error");
    const auto printNew = [&] {
        boot.Print(manager->GetBootLog(), out);
        error.Print(manager->GetErrorLog(), out);
        for (const std::string& line : eventLog.TakeLines()) std::fprintf(out, "%s\n", line.c_str());
        for (const std::string& line : records.TakeLines()) std::fprintf(out, "%s\n", line.c_str());
        // Flushed on each pass so that a reader on a pipe or file sees the lines while the run
        // goes on.
        std::fflush(out);
    };

    const std::uint32_t start = FrameworkNow();
    // 0 stands for no limit, so a length of 0 seconds runs on as if none were given; 2 seconds
    // give 2000.
    const std::uint64_t limitMs = runForSeconds ? std::uint64_t{*runForSeconds} * 1000 : 0;
    int signal = 0;
    bool timeUp = false;
    bool restart = false;
    while (signal == 0 && !timeUp && !restart) {
        printNew();
        if (TakeSetupChangeTrigger()) {
            std::fprintf(out, "test hook: setup changed\n");
            std::fflush(out);
            auto* changed = new evSetupChanged();
            // The event belongs to the receiver once it is accepted; a refused one is still ours
            // and has to be deleted here.
            if (!manager->GenerateDefaultEvent(changed)) delete changed;
        }
        signal = platform::PollTerminationSignal(std::chrono::milliseconds(kPollMs));
        restart = panel.TakeRestartRequest();
        // The unsigned difference stays right when the 32-bit clock wraps: from 0xFFFFFF00 to
        // 0x00000100 it gives 512 ms.
        timeUp = limitMs != 0 && FrameworkNow() - start >= limitMs;
    }
    // Prints what arrived during the last wait, before the closing message.
    printNew();

    int result = 0;
    // Read while the firmware still runs; Stop comes later.
    const bool started = manager->IsStarted();
    if (restart) {
        std::fprintf(out, "Please restart simulation!\n");
    } else if (signal != 0) {
        std::fprintf(out, "ending on %s\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
    } else if (!started) {
        // Without a signal or restart only the time limit can have ended the loop, so
        // runForSeconds holds a value here and in the branch below.
        std::fprintf(err,
                     "varentide-sim: the firmware has not started within %u s of firmware time "
                     "(start-up waiting in state %u); ending\n",
                     *runForSeconds, static_cast<unsigned>(manager->GetActiveLeaf()));
        result = kExitNotStarted;
    } else {
        std::fprintf(out, "ending after %u s\n", *runForSeconds);
    }
    std::fflush(out);

    // Stop runs while the event list and the panel are still registered, so entries sent during
    // the shutdown still reach a live object.
    firmware.Stop();  // orderly shutdown; writes "sram.dat" back
    release();
    SetHalFrontPanel(nullptr);
    return result;
}

}  // namespace shell
