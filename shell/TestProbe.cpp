/*
 * Watches a running firmware from a thread of its own: it polls the relay lamps and the I/O cards,
 * prints differences to standard output and carries out requests that arrive as files in the
 * working folder. The constructor deals with the start hold and then starts Run, which makes one
 * lamp pass after another and, on each tenth, handles the screen requests and then the card
 * requests. The card part waits until FindCards gets the cards through a started manager, while
 * the screen part works before that. The destructor joins the thread, so the probe no longer
 * touches the firmware afterwards.
 */
#include "shell/TestProbe.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <typeinfo>
#include <vector>

#include "firmware/core/CMainControlSysMgr.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IStorageSysMgr.hpp"
#include "firmware/core/I_HAL_IOCards.hpp"
#include "firmware/measurement/CMeasurement.hpp"
#include "firmware/measurement/CMeasurementSysMgr.hpp"
#include "firmware/menus/CEditInt.hpp"
#include "firmware/menus/CMenuItem.hpp"
#include "firmware/screens/CActValue.hpp"
#include "firmware/screens/CChoiceItem.hpp"
#include "firmware/screens/CDispMemory.hpp"
#include "firmware/screens/CEventItem.hpp"
#include "firmware/screens/CGraphicSysMgr.hpp"
#include "firmware/screens/CMessageItem.hpp"
#include "gui-toolkit/GuiKeyPresses.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiTextThing.hpp"
#include "platform/FrontPanel.hpp"
#include "platform/Log.hpp"
#include "platform/Utf.hpp"
#include "shell/PanelFirmware.hpp"
#include "shell/ScreenDump.hpp"

namespace shell {
namespace {

constexpr std::uint16_t kSliders = 20;
constexpr std::uint16_t kDigitalInputs = 14;
constexpr std::uint16_t kRelays = 12;
constexpr std::uint16_t kOutputs = 2;
constexpr std::uint32_t kOutputCard = 5;  // the digital card's slot
constexpr std::uint32_t kResetCompacted = 2;

// Flushed line by line, since standard output into a pipe or file is otherwise buffered in blocks
// and a waiting reader would see the lines late.
void Print(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Wall clock rather than a steady clock, so that the number can be compared with times taken by
// other processes.
long long EpochMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct Reading {
    std::array<std::uint8_t, kSliders> analogStates{};
    std::array<float, kSliders> analogValues{};
    std::array<std::uint8_t, kDigitalInputs> digitalStates{};
    std::array<std::uint16_t, kDigitalInputs> digitalCounts{};
};

Reading Read(I_HAL_IOCards& cards) {
    Reading reading;
    for (std::uint16_t i = 0; i < kSliders; ++i)
        reading.analogStates[i] = cards.GetAnalogInput(i, &reading.analogValues[i]);
    for (std::uint16_t i = 0; i < kDigitalInputs; ++i)
        cards.GetDigitalInput(i, &reading.digitalCounts[i], &reading.digitalStates[i]);
    return reading;
}

// Compares for exact equality, so an analog change too small for the three decimals still prints a
// line. Several counts between two readings give one line: from 3 to 7 it prints only "count 7".
void PrintChanges(const Reading& before, const Reading& now) {
    // The longest analog line needs 81 characters: 37 up to the value, with a two-digit input and
    // a three-digit state, then 44 for the largest negative float with three decimals.
    char line[96];
    for (std::uint16_t i = 0; i < kSliders; ++i) {
        if (now.analogStates[i] == before.analogStates[i] && now.analogValues[i] == before.analogValues[i]) continue;
        std::snprintf(line, sizeof line, "I/O cards: analog %u state %u value %.3f", static_cast<unsigned>(i),
                      static_cast<unsigned>(now.analogStates[i]), static_cast<double>(now.analogValues[i]));
        Print(line);
    }
    for (std::uint16_t i = 0; i < kDigitalInputs; ++i) {
        if (now.digitalStates[i] == before.digitalStates[i] && now.digitalCounts[i] == before.digitalCounts[i])
            continue;
        std::snprintf(line, sizeof line, "I/O cards: digital %u state %u count %u", static_cast<unsigned>(i),
                      static_cast<unsigned>(now.digitalStates[i]), static_cast<unsigned>(now.digitalCounts[i]));
        Print(line);
    }
}

// Takes a trigger file: true when it existed; its text in `content`.
bool TakeTrigger(const std::filesystem::path& path, std::string* content) {
    // With the error code a missing or unreadable path gives false instead of an exception, which
    // would end the program if it left the thread.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    if (content) {
        // This block closes the stream before the removal below, as Windows may refuse to delete
        // an open file. An empty file gives an empty text and still counts as a trigger.
        std::ifstream in(path);
        std::ostringstream text;
        // Only the first 4096 bytes are passed on; the rest goes with the file.
        text << in.rdbuf();
        *content = text.str().substr(0, 4096);
    }
    std::filesystem::remove(path, ec);
    return true;
}

// Turns "N5shell9TestSceneE" into "shell::TestScene". The demangled name is allocated with malloc,
// hence the free, which also accepts the null of a failure; in that case the raw name is returned.
std::string ClassName(const std::type_info& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : type.name();
    std::free(name);
    return out;
}

// The visible things with a text below `thing`, front first.
void DescribeThings(GuiThing* thing, int depth, const GuiThing* focus, std::string& out) {
    for (GuiThing* child = thing->FirstChild(); child != nullptr; child = child->Next()) {
        // A hidden thing is skipped together with all that lies below it.
        if (!child->IsVisible()) continue;
        std::string text;
        char mark = child == focus ? '>' : '-';
        // The first cast that fits decides the text, so a class derived from another one in this
        // chain has to be tested before it. A selected or highlighted line replaces the focus mark
        // with its own.
        if (auto* line = dynamic_cast<CMenuItem*>(child)) {
            text += platform::Utf8(line->GetTitle());
            text += " = ";
            text += platform::Utf8(line->GetValueText());
            if ((line->Style() & CMenuItem::kSelected) != 0) mark = '*';
        } else if (auto* choice = dynamic_cast<CChoiceItem*>(child)) {
            text += platform::Utf8(choice->ItemText());
            if ((choice->Style() & CChoiceItem::kHighlighted) != 0) mark = '*';
        } else if (const auto* message = dynamic_cast<const CMessageItem*>(child)) {
            if (message->IsUsed()) text += platform::Utf8(message->GetRecord().text);
        } else if (const auto* value = dynamic_cast<const CActValue*>(child)) {
            text += platform::Utf8(value->ValueText());
        } else if (const auto* event = dynamic_cast<const CEventItem*>(child)) {
            if (event->IsUsed()) text += platform::Utf8(event->RowText());
        } else if (const auto* texted = dynamic_cast<const GuiTextThing*>(child)) {
            text += platform::Utf8(texted->GetText());
        }
        // Depth 0 is a direct child of the presentation manager. It gets its class line even
        // without a text, and a second line with the text if it has one.
        if (depth == 0) {
            // A window by its class: screens without texts of their own differ by it.
            out += "  0 " + std::string(1, mark) + " <" + ClassName(typeid(*child)) + ">\n";
            // A key of the numeric editors may leave the field and the focus
            // as they were (a digit typed over the same digit): the cursor
            // shows that it was taken.
            if (const auto* editor = dynamic_cast<const CEditInt*>(child))
                out += "  1 - cursor " + std::to_string(editor->Cursor()) + '\n';
        }
        // A thing without a text prints nothing here, but its children are still visited with the
        // deeper number, so the printed depths can jump, say from 0 to 2.
        if (!text.empty()) out += "  " + std::to_string(depth) + ' ' + mark + ' ' + text + '\n';
        DescribeThings(child, depth + 1, focus, out);
    }
}

// The screen and, read with it under the GUI lock, the last key presses:
// "test probe: key presses N queued Q[ begun][ unfocused]" (N noted in all,
// Q whose end was queued; "begun": a press's key-down is queued, its end not
// yet; "unfocused": nothing has the input focus, a key now is lost), then
// one line each, oldest first, "test probe: key press NUMBER KEY <CLASS>"
// (KEY the key code, 65535 a wheel step; CLASS the front-level window that
// took it, "-" none).
std::string DescribeScreen() {
    std::string out = "test probe: screen texts\n";
    {
        // Held only while the text is put together; the caller prints it after the lock is
        // released, so slow output does not hold up the GUI.
        GuiLockGuard hold;
        GuiPresentationManager* root = GuiThing::Presentation();
        if (root != nullptr) DescribeThings(root, 0, root->GetInputThing(), out);
        GuiKeyPresses::Counts counts;
        // The same call fills the counts and returns the presses, so the totals belong to the list
        // printed below them.
        const std::vector<GuiKeyPresses::Press> presses = GuiKeyPresses::Last(8, counts);
        out += "test probe: key presses " + std::to_string(counts.noted) + " queued " + std::to_string(counts.queued) +
               (counts.begun ? " begun" : "") +
               (root == nullptr || root->GetInputThing() == nullptr ? " unfocused" : "") + '\n';
        // The taker is a std::type_info, not a window, so its name can be printed even when the
        // window is long deleted.
        for (const GuiKeyPresses::Press& press : presses)
            out += "test probe: key press " + std::to_string(press.number) + ' ' + std::to_string(press.key) + ' ' +
                   (press.taker != nullptr ? '<' + ClassName(*press.taker) + '>' : std::string("-")) + '\n';
    }
    return out + "test probe: end of screen texts";
}

// The buffer is borrowed, so no search writes it while it is read; the view
// takes the "no data" as the loan's answer and has it back.
std::string DescribeHistoryBuffer(IStorageSysMgr* storage) {
    IMemory* memory = storage != nullptr ? storage->GetItsIMemory() : nullptr;
    IDispMemory* view = memory != nullptr ? memory->GetItsIDispMemory() : nullptr;
    // The cast of a null pointer is null again, so this one check covers a missing storage
    // manager, memory or view as well as a view of another class.
    auto* history = dynamic_cast<CDispMemory*>(view);
    if (history == nullptr) return "test probe: no history view";
    const TSampleBuffer* buffer = history->SampleBuffer();
    if (buffer == nullptr) return "test probe: history buffer busy";
    std::ostringstream out;
    out << "test probe: history buffer group " << buffer->group << " filled " << buffer->filled << " requested "
        << buffer->requested;
    // Prints three records for "filled" 3 and stops at ten for larger numbers; the second bound
    // keeps the index below kSampleRecords whatever "filled" says.
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>({buffer->filled, kSampleRecords, 10}); ++i)
        out << ' ' << buffer->records[i].time << '=' << buffer->records[i].values[0].value;
    // Sent only after the records are in the text, because the buffer is no longer ours to read
    // once the view has the answer. An event that is not accepted stays with the caller, who
    // deletes it.
    auto* back = new evNoSearchResults();
    if (!view->GenerateDefaultEvent(back)) {
        delete back;
        return out.str();
    }
    // The line comes once the view has taken the buffer back, so a search
    // asked for after it finds the buffer free.
    for (int i = 0; i < 200 && history->IsRequestOpen(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Reached after at most 200 waits of 10 ms, about two seconds, even if the request is still
    // open. The wait runs on the probe's thread, so no lamp is watched meanwhile.
    return out.str();
}

}  // namespace

// The firmware and the panel are kept by reference and must outlive the probe. The body reads the
// folder through "this", as the parameter of the same name has been moved from.
TestProbe::TestProbe(const PanelFirmware& firmware, const platform::FrontPanel& panel, std::filesystem::path folder)
    : firmware(firmware), panel(panel), folder(std::move(folder)) {
    // Before the firmware starts, or the start could already be over.
    if (TakeTrigger(this->folder / "hold-start", nullptr)) {
        CGraphicSysMgr::HoldSystemStart(true);
        Print("test probe: start held");
    }
    // Started last, when all the members that Run uses are ready.
    thread = std::thread([this] { Run(); });
}

// The flag is set under the mutex that the wait in Run uses, so the wake-up cannot fall between
// its check and its sleep. A pass that is under way is finished first, which the join waits for.
TestProbe::~TestProbe() {
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    wake.notify_all();
    thread.join();
    // Lets a start go on that is still held when the probe ends without a "release-start".
    CGraphicSysMgr::HoldSystemStart(false);
}

// The measurement once the firmware runs (its parts no longer change then).
CMeasurement* TestProbe::FindMeasurement() const {
    // Null until the manager exists and has started, and also when the measurement part is missing
    // or of another class; callers simply ask again on a later pass.
    CMainControlSysMgr* manager = firmware.Manager();
    if (manager == nullptr || !manager->IsStarted()) return nullptr;
    auto* measurement = dynamic_cast<CMeasurementSysMgr*>(manager->Parts().measurement);
    return measurement != nullptr ? measurement->GetMeasurement() : nullptr;
}

I_HAL_IOCards* TestProbe::FindCards() const {
    CMeasurement* measurement = FindMeasurement();
    return measurement != nullptr ? measurement->GetItsI_HAL_IOCards() : nullptr;
}

// A line needs exactly three fields: "output 1 12.5" sets output 1 to 12.5 mA, while "output 1
// 12.5 mA" is refused because of the fourth. The log shows at most 64 characters of a refused
// line.
bool TestProbe::RunCommand(I_HAL_IOCards& cards, const std::string& line) {
    std::istringstream in(line);
    std::string what;
    unsigned index = 0;
    double value = 0;
    std::string rest;
    if (!(in >> what >> index >> value) || (in >> rest)) {
        platform::LogLine("test probe: not a command: \"" + line.substr(0, 64) + "\"");
        return false;
    }
    // Both ends of the range are allowed, so 0 and 22 pass and 22.5 does not. A negative index
    // read into the unsigned variable becomes a huge number and fails the first bound.
    if (what == "output" && index < kOutputs && value >= 0 && value <= 22) {
        cards.SetAnalogOutput(kOutputCard, static_cast<std::uint16_t>(index), static_cast<float>(value));
        return true;
    }
    platform::LogLine("test probe: not a command: \"" + line.substr(0, 64) + "\"");
    return false;
}

// The state between passes lives in locals that only this thread uses; the mutex guards nothing
// but the stop flag.
void TestProbe::Run() {
    platform::SetThreadName("testProbe");
    // All lamps count as off at first, so one already lit is reported as switched on in the first
    // pass.
    std::array<bool, kRelays> lamps{};
    const auto watchLamps = [&] {
        for (std::size_t r = 0; r < kRelays; ++r) {
            // A relay without a lamp value counts as off. The printed time is that of this look,
            // not of the switching, and an on and off between two looks goes unseen.
            const bool on = panel.RelayLamp(r).value_or(false);
            if (on == lamps[r]) continue;
            lamps[r] = on;
            Print("panel: relay " + std::to_string(r) + (on ? " on" : " off") + " at " + std::to_string(EpochMs()));
        }
    };
    // Needs no cards, so these requests are served while readCardsAndAct still returns early.
    const auto actOnScreen = [&] {
        if (TakeTrigger(folder / "release-start", nullptr)) {
            CGraphicSysMgr::HoldSystemStart(false);
            Print("test probe: start released");
        }
        if (TakeTrigger(folder / "dump-screen", nullptr)) {
            std::uint32_t sequence = 0;
            if (WriteScreenBmp(folder / "screen.bmp", sequence))
                Print("test probe: screen.bmp written at display change " + std::to_string(sequence));
            else
                Print("test probe: no screen to write");
        }
        if (TakeTrigger(folder / "describe-screen", nullptr)) Print(DescribeScreen());
    };
    I_HAL_IOCards* cards = nullptr;
    Reading last;
    bool calibrating = false;
    const auto readCardsAndAct = [&] {
        // The cards are looked up until found and then kept. The first reading is only the base
        // for later comparisons, so its values are not printed.
        if (cards == nullptr && (cards = FindCards()) != nullptr) {
            last = Read(*cards);
            Print("I/O cards: reading");
        }
        // The trigger files below stay in the folder until the cards are there and are served
        // then.
        if (cards == nullptr) return;
        // Calibration mode is the one in which the measurement skips its cycles.
        if (const CMeasurement* measurement = FindMeasurement()) {
            const bool now = measurement->IsCalibrating() != 0;
            if (now != calibrating)
                Print(now ? "measurement: calibration mode on" : "measurement: calibration mode off");
            calibrating = now;
        }
        const Reading now = Read(*cards);
        PrintChanges(last, now);
        last = now;
        // Commands run after this pass's reading, so what they change at the inputs shows in a
        // later one.
        std::string commands;
        if (TakeTrigger(folder / "io-command", &commands)) {
            // Empty lines are passed over silently; a malformed one is logged and the lines after
            // it still run.
            std::istringstream lines(commands);
            for (std::string line; std::getline(lines, line);)
                if (!line.empty()) RunCommand(*cards, line);
        }
        std::string screen;
        // Only the beginning is compared, so a line end after "curves" or "events" does no harm.
        // Any other text uses up the file without asking for a screen.
        if (TakeTrigger(folder / "show-screen", &screen)) {
            RtEvent* request = nullptr;
            if (screen.starts_with("curves"))
                request = new evShowDispCurves();
            else if (screen.starts_with("events"))
                request = new evShowDispEvents();
            IGraphicSysMgr* graphic = firmware.Manager()->Parts().graphic;
            if (request != nullptr && graphic != nullptr && graphic->GenerateDefaultEvent(request))
                Print("test probe: screen asked for");
            else
                delete request;
        }
        if (TakeTrigger(folder / "describe-history-buffer", nullptr)) {
            Print(DescribeHistoryBuffer(firmware.Manager()->Parts().storage));
        }
        if (TakeTrigger(folder / "memory-compacted", nullptr)) {
            Print("test probe: memory compacted");
            // As with the other events, ownership passes only when the call returns true.
            auto* reset = new evReset(kResetCompacted);
            if (!firmware.Manager()->GenerateDefaultEvent(reset)) delete reset;
        }
    };
    // The lamps every 10 ms, the cards and trigger files every 100 ms.
    unsigned pass = 0;
    std::unique_lock lock(mutex);
    // A timeout gives false and runs a pass; a set stop flag gives true and ends the loop. The
    // mutex is released during the pass so that the destructor can set the flag without waiting
    // for it.
    while (!wake.wait_for(lock, std::chrono::milliseconds(10), [this] { return stop; })) {
        lock.unlock();
        watchLamps();
        // Counts passes, not time: the slower part follows every ten waits of 10 ms, plus whatever
        // the passes themselves take.
        if (++pass % 10 == 0) {
            actOnScreen();
            readCardsAndAct();
        }
        lock.lock();
    }
}

}  // namespace shell
