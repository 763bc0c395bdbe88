#pragma once
// The front panel's web server: HTTP and WebSocket on 127.0.0.1 only.
// It serves the page's own files and keeps every connected page in step
// with the panel model: the full state on connect, then what changed, at
// most every 50 ms per page and only when that page has finished reading
// its previous update (a page that stops reading gets the newest state
// later, never a backlog, and never slows another page or the program).
// Requests whose Host is not this server, WebSocket upgrades without this
// server's Origin, and plain requests with a foreign Origin are refused.
// Malformed or oversized page messages are logged and dropped; the page
// stays connected. One I/O thread runs every network handler.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Form.hpp"
#include "platform/ModalBroker.hpp"
#include "platform/web/PanelProtocol.hpp"

namespace platform::web {

// The program's side of the page.
class PanelModel {
public:
    virtual ~PanelModel() = default;
    // Any thread: grows with every change of what Snapshot returns.
    virtual std::uint64_t Version() const = 0;
    // Any thread: every control with its current properties.
    virtual std::vector<Control> Snapshot() const = 0;
    // The I/O thread: a well-formed click or change; hand it to the shell.
    virtual void OnCommand(const PageMessage& message) = 0;
};

struct WebFile {
    std::string_view contentType;
    std::string_view body;
};
using FileProvider = std::function<std::optional<WebFile>(std::string_view path)>;

struct PanelServerOptions {
    std::uint16_t port = 18000;  // 0: any free port (tests)
    std::size_t maxMessageBytes = 16 * 1024;
    std::chrono::milliseconds minUpdateInterval{50};
};

class PanelServer {
public:
    PanelServer(PanelModel& model, ModalBroker& modals, FileProvider files);
    ~PanelServer();
    PanelServer(const PanelServer&) = delete;
    PanelServer& operator=(const PanelServer&) = delete;

    // Binds 127.0.0.1 and starts the I/O thread; false with a message when
    // the port cannot be used.
    bool Start(const PanelServerOptions& options, std::string& error);
    // Closes every page and joins the I/O thread. Idempotent.
    void Stop();

    std::uint16_t Port() const;
    std::size_t PageCount() const;
    // Counters for tests and benchmarks.
    std::uint64_t UpdatesSent() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace platform::web
