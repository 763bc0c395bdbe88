#pragma once
// The front panel's web server: HTTP and WebSocket on 127.0.0.1 only.
// It serves the page's own files and keeps every connected page in step
// with the panel model: the full state on connect, then what changed, at
// most every 50 ms per page and only when that page has finished reading
// its previous update (a page that stops reading gets the newest state
// later, never a backlog, and never slows another page or the program).
// The device screen goes as binary frames: the palette and a full frame on
// connect and after palette changes, then the changed rows, each page at
// most every 50 ms and only when its previous write has finished, so a slow
// page gets the newest image and never a backlog.
// Requests with two Host lines get 400 Bad Request. Requests whose Host is
// not this server, WebSocket upgrades without this
// server's Origin, and plain requests with a foreign Origin are refused.
// Malformed or oversized page messages are logged and dropped; the page
// stays connected. A page that breaks the protocol is closed and the reason
// logged. Faults that outside input can repeat are logged at most once a
// second per cause, with a count of the suppressed ones. At most 16 pages
// and 64 other connections at once; more get 503. One I/O thread runs every
// network handler.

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

// The device screen as the pages see it: binary frames built from the
// device window's display image (never the live frame buffer).
class ScreenSource {
public:
    // What one page was sent so far.
    struct Sent {
        bool any = false;           // false: the page has nothing yet
        std::uint32_t image = 0;    // change number of the image it has
        std::uint32_t palette = 0;  // palette change number it has
    };
    virtual ~ScreenSource() = default;
    // Any thread: grows with every change of the image or the palette.
    virtual std::uint64_t Version() const = 0;
    // The frames that take a page from `sent` to the current image (the
    // palette and a full frame when it has nothing or the palette changed,
    // else the changed rows); updates `sent`. Empty when nothing is to send.
    virtual std::vector<std::string> FramesSince(Sent& sent) = 0;
    // Called after every change, on the changing thread; it must be quick
    // and never draw. Null: no more calls (also waits for a call in progress).
    virtual void SetChangeListener(std::function<void()> listener) = 0;
};

struct WebFile {
    std::string_view contentType;
    std::string_view body;
};
using FileProvider = std::function<std::optional<WebFile>(std::string_view path)>;

struct PanelServerOptions {
    std::uint16_t port = 18000;  // 0: any free port (tests)
    std::size_t maxMessageBytes = kMaxPageMessage;
    std::chrono::milliseconds minUpdateInterval{50};
    // Pause before accepting again after the system refused a connection
    // (out of descriptors or memory): the connection stays queued, so an
    // immediate retry would only spin.
    std::chrono::milliseconds acceptRetryInterval{100};
    // Pages at once, and HTTP connections that are not (yet) a page: more
    // are refused with 503 Service Unavailable.
    std::size_t maxPages = 16;
    std::size_t maxConnections = 64;
};

class PanelServer {
public:
    PanelServer(PanelModel& model, ModalBroker& modals, FileProvider files);
    ~PanelServer();
    PanelServer(const PanelServer&) = delete;
    PanelServer& operator=(const PanelServer&) = delete;

    // The device screen the pages show (before Start; it must outlive Stop).
    void AttachScreen(ScreenSource& screen);

    // Binds 127.0.0.1 and starts the I/O thread; false with a message when
    // the port cannot be used.
    bool Start(const PanelServerOptions& options, std::string& error);
    // Closes every page, joins the I/O thread and cancels the requests the
    // pages were showing. Idempotent.
    void Stop();

    std::uint16_t Port() const;
    std::size_t PageCount() const;
    // Counters for tests and benchmarks.
    std::uint64_t UpdatesSent() const;
    std::uint64_t ScreenFramesSent() const;
    // Page sessions still alive (a closed page's until its last handler
    // ends) and the bytes waiting in their write queues.
    std::size_t PageSessions() const;
    std::size_t QueuedBytes() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace platform::web
