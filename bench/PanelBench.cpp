// The front panel under load: reading the whole panel from a firmware thread
// while the page is served, how the page's updates are coalesced, and what
// the program costs when idle.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/CycleSink.hpp"
#include "firmware/hal-pc/C_HAL_IOCards.hpp"
#include "firmware/hal-pc/HalPanel.hpp"
#include "firmware/standins/StandInParts.hpp"
#include "framework/rtframework.hpp"
#include "framework/rtthread.hpp"
#include "platform/FrontPanel.hpp"
#include "platform/ModalBroker.hpp"
#include "platform/ShellQueue.hpp"
#include "platform/web/PanelServer.hpp"
#include "shell/MainForm.hpp"
#include "shell/PanelBridge.hpp"
#include "shell/PanelFirmware.hpp"

namespace {

using namespace std::chrono_literals;

// A page as a browser would hold it: a WebSocket that counts the frames it
// receives, or one that never reads (a stalled tab).
class TestPage {
public:
    TestPage(std::uint16_t port, bool reads) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        const std::string origin = "http://127.0.0.1:" + std::to_string(port);
        const std::string request = "GET /panel HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nOrigin: " + origin +
                                    "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
        (void)!::write(fd, request.data(), request.size());
        if (!reads) {
            int small = 4096;
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            return;
        }
        reader = std::thread([this] { Read(); });
    }
    ~TestPage() {
        ::shutdown(fd, SHUT_RDWR);
        if (reader.joinable()) reader.join();
        ::close(fd);
    }
    std::uint64_t Frames() const { return frames.load(); }

private:
    // Counts the server's messages ("set" and "state") after the handshake.
    void Read() {
        std::string data;
        char buffer[65536];
        bool handshake = true;
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) return;
            data.append(buffer, static_cast<std::size_t>(n));
            if (handshake) {
                auto end = data.find("\r\n\r\n");
                if (end == std::string::npos) continue;
                data.erase(0, end + 4);
                handshake = false;
            }
            for (;;) {
                if (data.size() < 2) break;
                std::uint64_t length = static_cast<unsigned char>(data[1]) & 0x7F;
                std::size_t header = 2;
                if (length == 126) {
                    if (data.size() < 4) break;
                    length = (static_cast<unsigned char>(data[2]) << 8) | static_cast<unsigned char>(data[3]);
                    header = 4;
                } else if (length == 127) {
                    if (data.size() < 10) break;
                    length = 0;
                    for (int i = 2; i < 10; ++i) length = (length << 8) | static_cast<unsigned char>(data[i]);
                    header = 10;
                }
                if (data.size() < header + length) break;
                if (static_cast<unsigned char>(data[0]) & 0x80) frames.fetch_add(1);  // the last frame of a message
                data.erase(0, header + length);
            }
        }
    }

    int fd = -1;
    std::thread reader;
    std::atomic<std::uint64_t> frames{0};
};

// The program's parts, without the page files.
struct Program {
    explicit Program(bool withServer, bool withFirmware) {
        folder = std::filesystem::temp_directory_path() / ("vt-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        if (withFirmware) {
            // The firmware keeps its files ("sram.dat" …) in the current folder.
            std::filesystem::current_path(folder);
            firmware = std::make_unique<shell::PanelFirmware>(panel, parts);
        }
        shell::ShellContext context{queue,
                                    panel,
                                    modals,
                                    folder,
                                    {"sim"},
                                    firmware.get(),
                                    [this] { return server ? server->PageCount() : std::size_t{0}; },
                                    nullptr};
        form = std::make_unique<shell::Tdlg_Main>(context);
        form->FormCreate();
        bridge.Attach(form.get());
        if (withServer) {
            server = std::make_unique<platform::web::PanelServer>(bridge, modals, nullptr);
            std::string error;
            platform::web::PanelServerOptions options;
            options.port = 0;
            server->Start(options, error);
        }
        form->FormShow();
        shellThread = std::thread([this] { queue.Run(); });
    }
    ~Program() {
        queue.Post([this] { form->Close(); });
        shellThread.join();
        form->FormDestroy();
        bridge.Attach(nullptr);
        if (server) server->Stop();
        form.reset();
        std::filesystem::remove_all(folder);
    }
    void WaitForPages(std::size_t count) {
        while (server->PageCount() < count) std::this_thread::sleep_for(1ms);
    }

    std::filesystem::path folder;
    platform::ShellQueue queue;
    platform::FrontPanel panel;
    platform::ModalBroker modals;
    shell::PanelBridge bridge{queue};
    standins::StandInParts parts;
    std::unique_ptr<shell::PanelFirmware> firmware;
    std::unique_ptr<shell::Tdlg_Main> form;
    std::unique_ptr<platform::web::PanelServer> server;
    std::thread shellThread;
};

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// A firmware thread reads the whole panel (20 sliders, 14 boxes, 14
// counters) while a writer moves sliders and clicks boxes and a page is served.
void BM_ReadWholePanelUnderLoad(benchmark::State& state) {
    Program program(true, false);
    TestPage page(program.server->Port(), true);
    program.WaitForPages(1);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            program.panel.SetSliderPosition(static_cast<std::size_t>(i % 20), i % 1200 - 100);
            program.panel.ClickDigitalInput(static_cast<std::size_t>(i % 14), i % 2 == 0);
            program.panel.SetRelayLamp(static_cast<std::size_t>(i % 12), i % 3 == 0);
        }
    });
    platform::PanelInputs inputs;
    for (auto _ : state) {
        program.panel.ReadInputs(inputs);
        benchmark::DoNotOptimize(inputs);
    }
    stop = true;
    writer.join();
    state.counters["page_frames"] = static_cast<double>(page.Frames());
}
BENCHMARK(BM_ReadWholePanelUnderLoad)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();

// 1,000 panel changes per second for two seconds: what one reading page and
// one stalled page get, and what the stalled one costs.
void BM_PageUpdatesAtThousandChangesPerSecond(benchmark::State& state) {
    for (auto _ : state) {
        Program program(true, false);
        TestPage reading(program.server->Port(), true);
        TestPage stalled(program.server->Port(), false);
        program.WaitForPages(2);
        while (reading.Frames() == 0) std::this_thread::sleep_for(1ms);  // the full state
        const long rssBefore = ResidentKiB();
        const std::uint64_t framesBefore = reading.Frames();
        const auto start = std::chrono::steady_clock::now();
        auto due = start;
        for (int i = 0; i < 2000; ++i) {
            due += 1ms;
            std::this_thread::sleep_until(due);
            program.panel.SetSliderPosition(static_cast<std::size_t>(i % 20), i % 1200 - 100);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double perSecond = static_cast<double>(reading.Frames() - framesBefore) / seconds;
        state.counters["updates_per_s"] = perSecond;
        state.counters["rss_growth_KiB"] = static_cast<double>(ResidentKiB() - rssBefore);
        if (perSecond > 20.5)
            state.SkipWithError(("more than 20 updates per second: " + std::to_string(perSecond)).c_str());
    }
}
BENCHMARK(BM_PageUpdatesAtThousandChangesPerSecond)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The program with no page connected, with and without the
// firmware's 100 ms cycle: CPU time over two seconds of wall time.
void BM_IdleWithoutPage(benchmark::State& state) {
    for (auto _ : state) {
        Program program(true, state.range(0) != 0);
        const double cpuBefore = CpuSeconds();
        std::this_thread::sleep_for(2s);
        state.counters["cpu_percent"] = (CpuSeconds() - cpuBefore) / 2.0 * 100.0;
    }
}
BENCHMARK(BM_IdleWithoutPage)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// One step of the input simulation (all 20 channels) on the front-panel
// model, with no page connected.
void BM_StepInputSimulation(benchmark::State& state) {
    Program program(false, false);
    for (auto _ : state) program.form->StepInputSimulation();
}
BENCHMARK(BM_StepInputSimulation)->Repetitions(5)->ReportAggregatesOnly(true);

// A test-data run of 10,000 s (100,000 cycles, each followed by a step of the
// input simulation, as the generator does) against a null panel (0) and
// against the real front-panel model with a reading page (1). The cycles'
// consumer only drops them, so the panel's share shows larger than beside
// the real measurement.
void BM_TestDataRun(benchmark::State& state) {
    static const bool initialised = RtInit(0, 0, 0, 0, 100, 100, true);
    if (!initialised) {
        state.SkipWithError("framework");
        return;
    }
    const bool withPanel = state.range(0) != 0;
    for (auto _ : state) {
        Program program(withPanel, false);
        std::unique_ptr<TestPage> page;
        if (withPanel) {
            page = std::make_unique<TestPage>(program.server->Port(), true);
            program.WaitForPages(1);
            while (page->Frames() == 0) std::this_thread::sleep_for(1ms);
            SetHalFrontPanel(&program.panel);
            SetHalInputSimulation(program.form.get());
            program.form->StopInputSimulation();
        }
        auto* cards = new C_HAL_IOCards();
        auto* thread = new RtThread("thrMeasurement");
        auto* sink = new CycleSink(thread);
        thread->Start(false);
        cards->LinkMeasurement(sink);
        const std::uint64_t framesBefore = page ? page->Frames() : 0;
        const auto start = std::chrono::steady_clock::now();
        IInputSimulation* simulation = GetHalInputSimulation();
        for (long cycle = 1; cycle <= 100000; ++cycle) {
            cards->RunMeasuringCycle(static_cast<std::uint64_t>(cycle / 10));
            if (simulation != nullptr) simulation->StepInputSimulation();
            if (cycle % 64 == 0)  // the generator waits while the measurement's queue is long
                while (sink->received.load(std::memory_order_relaxed) < cycle - 32) {
                }
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["run_ms"] = seconds * 1000.0;
        if (page) state.counters["updates_per_s"] = static_cast<double>(page->Frames() - framesBefore) / seconds;
        if (withPanel) program.form->StartInputSimulation();
        cards->LinkMeasurement(nullptr);
        thread->EndThread();
        delete sink;
        delete thread;
        SetHalInputSimulation(nullptr);
        SetHalFrontPanel(nullptr);
    }
}
BENCHMARK(BM_TestDataRun)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
