// The only translation unit with the network library: it compiles slowly.
#include "platform/web/PanelServer.hpp"

#include <malloc.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>  // before the network library (C++20 with its 1.74 release)

#include "platform/Log.hpp"
#include "platform/LogThrottle.hpp"

namespace platform::web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kHeaderLimit = 8 * 1024;
constexpr std::size_t kBodyLimit = 1024;
constexpr std::size_t kMaxQueuedMessages = 256;
constexpr std::size_t kMaxQueuedBytes = 8 * 1024 * 1024;
// The long texts of one update message: a page parses a message in one
// piece, and its frames wait meanwhile.
constexpr std::size_t kUpdateBudget = 32 * 1024;
constexpr std::string_view kBusyReply =
    "HTTP/1.1 503 Service Unavailable\r\nServer: varentide-sim\r\nContent-Type: text/plain\r\n"
    "Content-Length: 5\r\nConnection: close\r\n\r\nBusy\n";

// Errors that end a page's connection in the ordinary way (the page closed or
// went away, or the server stops); anything else is a fault of the page's
// messages and is logged.
bool OrdinaryEnd(const beast::error_code& ec) {
    return ec == websocket::error::closed || ec == asio::error::eof || ec == asio::error::operation_aborted ||
           ec == asio::error::connection_reset || ec == asio::error::broken_pipe || ec == beast::error::timeout ||
           ec == asio::error::bad_descriptor;
}

}  // namespace

class PanelServer::Impl {
public:
    Impl(PanelModel& model, ModalBroker& modals, FileProvider files)
        : model(model),
          modals(modals),
          files(std::move(files)),
          publishTimer(io),
          screenTimer(io),
          acceptTimer(io),
          faultTimer(io) {}

    class Page;
    class HttpSession;

    PanelModel& model;
    ModalBroker& modals;
    FileProvider files;
    PanelServerOptions options;
    // I/O thread only; declared before the context, whose end may still
    // destroy connections that count themselves here.
    std::size_t upgrading = 0;                // pages whose WebSocket handshake is under way
    std::size_t connections = 0;              // HTTP connections not (yet) a page
    std::atomic<std::size_t> pageObjects{0};  // page sessions alive, open or closing
    std::atomic<std::size_t> queuedBytes{0};  // bytes in the pages' write queues
    asio::io_context io;
    std::optional<tcp::acceptor> acceptor;
    asio::steady_timer publishTimer;
    asio::steady_timer screenTimer;
    asio::steady_timer acceptTimer;
    asio::steady_timer faultTimer;
    ScreenSource* screen = nullptr;
    std::atomic<bool> screenWakePosted{false};
    std::atomic<std::uint64_t> screenFramesSent{0};
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::thread thread;
    std::atomic<std::uint16_t> port{0};
    std::atomic<std::size_t> pageCount{0};
    std::atomic<std::uint64_t> updatesSent{0};
    std::atomic<bool> stopped{false};

    // I/O thread only.
    std::vector<std::shared_ptr<Page>> pages;
    bool faultFlushDue = false;
    bool publishing = false;
    std::optional<Clock::time_point> screenTimerDue;
    std::uint64_t cachedVersion = 0;
    std::shared_ptr<const PanelState> cached;

    bool AllowedHost(std::string_view host) const { return IsOwnHost(host, port.load()); }
    bool AllowedOrigin(std::string_view origin) const { return IsOwnOrigin(origin, port.load()); }

    std::shared_ptr<const PanelState> CurrentState() {
        const std::uint64_t version = model.Version();
        if (!cached || version != cachedVersion) {
            // Read the version first: a change during the snapshot shows up
            // as a newer version at the next look.
            cachedVersion = version;
            cached = std::make_shared<const PanelState>(BuildPanelState(model.Snapshot()));
        }
        return cached;
    }

    void Accept();
    void RefuseBusy(tcp::socket& socket);
    bool PageAllowed() const { return pages.size() + upgrading < options.maxPages; }
    void Fault(std::string_view cause, std::string text);
    void AddPage(std::shared_ptr<Page> page);
    void RemovePage(const Page* page);
    void SchedulePublish();
    void Publish();
    void Broadcast(std::string text);
    void ScreenChanged();
    void PublishScreen();
    void ScheduleScreen(Clock::time_point due);
};

// One connected page: its WebSocket, its write queue and what it was sent.
class PanelServer::Impl::Page : public std::enable_shared_from_this<Page> {
    // Declared first, so it ends last. When the last page has gone, the
    // freed memory goes back to the system: the allocator keeps what the I/O
    // thread freed for that thread's later use, and slow pages' queued
    // frames are the program's largest blocks, so without this what pages
    // once queued would stay resident after they closed. The trim runs as
    // the next handler, once the page's own storage is freed too, and only
    // then: it walks the whole heap, and while pages are open the freed
    // blocks serve their next frames. The page counts as alive until then.
    class Count {
    public:
        explicit Count(Impl& server) : server(server) { ++server.pageObjects; }
        ~Count() {
            // Pages begin and end on the I/O thread (or after it, at Stop).
            if (server.pageObjects.load() != 1 || server.stopped) {
                --server.pageObjects;
                return;
            }
            asio::post(server.io, [done = Done(server)] { malloc_trim(0); });
        }
        Count(const Count&) = delete;
        Count& operator=(const Count&) = delete;

    private:
        // Ends the count when the trim has run, or when it is dropped unrun.
        struct Done {
            explicit Done(Impl& server) : server(&server) {}
            Done(Done&& other) noexcept : server(std::exchange(other.server, nullptr)) {}
            Done(const Done&) = delete;
            Done& operator=(const Done&) = delete;
            Done& operator=(Done&&) = delete;
            ~Done() {
                if (server) --server->pageObjects;
            }
            Impl* server;
        };
        Impl& server;
    } count;

public:
    Page(Impl& server, tcp::socket socket) : count(server), server(server), ws(std::move(socket)) {}
    ~Page() {
        while (!outbox.empty()) PopFront();
    }
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    template <class Request>
    void Accept(Request request) {
        ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws.read_message_max(64 * 1024 * 1024);  // larger ones end the page; smaller ones over the limit are dropped
        ++server.upgrading;
        ws.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
            --self->server.upgrading;
            if (ec) return;
            if (self->server.stopped) return self->Close();
            self->server.AddPage(self);
            auto state = self->server.CurrentState();
            self->sent = PanelState();
            PanelDiff diff = DiffPanelStateWithin(*state, self->sent, kUpdateBudget);
            self->updateCut = !diff.complete;
            self->sentVersion = self->server.cachedVersion;
            self->Send(FullStateMessage(std::move(diff), self->server.modals.Pending()));
            self->MaybeScreen(Clock::now());  // the palette and a full frame follow the state
            self->Read();
        });
    }

    void Send(std::string text, bool binary = false) {
        if (closed) return;
        if (outbox.size() >= kMaxQueuedMessages || queued + text.size() > kMaxQueuedBytes) {
            server.Fault("page does not read", "panel: a page does not read its messages; closing it");
            Close();
            return;
        }
        queued += text.size();
        server.queuedBytes += text.size();
        outbox.push_back(Outgoing{std::move(text), binary});
        if (!writing) WriteNext();
    }

    // The device screen's next frames when this page is idle, its interval
    // has passed and the image changed since what it has.
    void MaybeScreen(Clock::time_point now) {
        ScreenSource* screen = server.screen;
        if (!screen || closed || writing || !outbox.empty()) return;
        const std::uint64_t version = screen->Version();
        if (screenSent.any && version == screenVersion) return;
        const auto due = lastScreen + server.options.minUpdateInterval;
        if (now < due) return server.ScheduleScreen(due);
        screenVersion = version;  // read before the frames: a change during them shows up again
        std::vector<std::string> frames = screen->FramesSince(screenSent);
        if (frames.empty()) return;
        lastScreen = now;
        server.screenFramesSent.fetch_add(frames.size(), std::memory_order_relaxed);
        for (std::string& frame : frames) Send(std::move(frame), true);
    }

    // An update when this page is idle, its interval has passed and the
    // panel changed since what it has. The rest of an update that was cut
    // follows as soon as its previous message is written.
    void MaybeUpdate(Clock::time_point now) {
        if (closed || writing || !outbox.empty()) return;
        if (!updateCut && now - lastUpdate < server.options.minUpdateInterval) return;
        auto state = server.CurrentState();
        if (!updateCut && server.cachedVersion == sentVersion) return;
        sentVersion = server.cachedVersion;
        PanelDiff diff = DiffPanelStateWithin(*state, sent, kUpdateBudget);
        updateCut = !diff.complete;
        if (diff.list.empty()) return;
        lastUpdate = now;
        server.updatesSent.fetch_add(1, std::memory_order_relaxed);
        Send(UpdateMessage(std::move(diff)));
    }

    void Close() {
        if (closed) return;
        closed = true;
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws).socket().close(ignored);
        // Nothing queued goes out any more: free it now, not when the last
        // handler lets go of the page (a write in progress keeps its message).
        while (outbox.size() > (writing ? 1u : 0u)) PopBack();
        sent = PanelState();
    }

    bool closed = false;

private:
    void WriteNext() {
        writing = true;
        ws.binary(outbox.front().binary);
        ws.async_write(asio::buffer(outbox.front().data),
                       [self = shared_from_this()](beast::error_code ec, std::size_t) {
                           self->writing = false;
                           self->PopFront();
                           if (ec) return self->Gone();
                           if (!self->outbox.empty()) return self->WriteNext();
                           // Idle again: what changed on the screen meanwhile may go now.
                           self->MaybeScreen(Clock::now());
                           if (self->updateCut) self->MaybeUpdate(Clock::now());
                       });
    }

    void Read() {
        ws.async_read_some(buffer, 4096, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                // A protocol fault (invalid UTF-8, a broken frame, a message
                // over the limit) ends the page: say why, once.
                if (!self->closed && !OrdinaryEnd(ec))
                    self->server.Fault("page closed: " + ec.message(), "panel: closed a page: " + ec.message());
                return self->Gone();
            }
            self->OnData();
            self->Read();
        });
    }

    void OnData() {
        if (buffer.size() > server.options.maxMessageBytes) {
            discarding = true;
            buffer.consume(buffer.size());
        }
        if (!ws.is_message_done()) return;
        if (discarding) {
            server.Fault("message over the limit", "panel: dropped a page message over " +
                                                       std::to_string(server.options.maxMessageBytes) + " bytes");
        } else {
            const std::string data = beast::buffers_to_string(buffer.data());
            const bool text = ws.got_text();
            Handle(text ? ParsePageMessage(data) : ParseBinaryPageMessage(data), text);
        }
        discarding = false;
        buffer.consume(buffer.size());
    }

    void Handle(const PageMessage& message, bool text) {
        switch (message.kind) {
            case PageMessage::Kind::Invalid:
                if (text)
                    server.Fault("dropped: " + message.error, "panel: dropped a page message: " + message.error);
                else
                    server.Fault("dropped binary: " + message.error,
                                 "panel: dropped a binary page message: " + message.error);
                return;
            case PageMessage::Kind::Answer:
                if (!server.modals.Answer(message.id, ModalAnswer{message.ok, message.choice, message.values}))
                    server.Fault("answer not taken",
                                 "panel: an answer to request " + std::to_string(message.id) + " was not taken");
                return;
            default:
                server.model.OnCommand(message);
        }
    }

    void Gone() {
        if (!closed) Close();
        server.RemovePage(this);
    }

    void PopFront() {
        Unqueue(outbox.front().data.size());
        outbox.pop_front();
    }
    void PopBack() {
        Unqueue(outbox.back().data.size());
        outbox.pop_back();
    }
    void Unqueue(std::size_t bytes) {
        queued -= bytes;
        server.queuedBytes -= bytes;
    }

    Impl& server;
    websocket::stream<beast::tcp_stream> ws;
    beast::flat_buffer buffer;
    bool discarding = false;
    struct Outgoing {
        std::string data;
        bool binary = false;
    };
    std::deque<Outgoing> outbox;  // this page's write queue
    std::size_t queued = 0;       // its bytes
    bool writing = false;
    ScreenSource::Sent screenSent;
    std::uint64_t screenVersion = 0;
    Clock::time_point lastScreen{};
    PanelState sent;
    std::uint64_t sentVersion = 0;
    bool updateCut = false;  // the last update left changes for the next message
    Clock::time_point lastUpdate{};
};

// One HTTP connection: the page's files, or the upgrade to a page.
class PanelServer::Impl::HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(Impl& server, tcp::socket socket) : server(server), stream(std::move(socket)) { ++server.connections; }
    ~HttpSession() { --server.connections; }
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    void Read() {
        parser.emplace();
        parser->header_limit(kHeaderLimit);
        parser->body_limit(kBodyLimit);
        stream.expires_after(std::chrono::seconds(30));
        http::async_read(stream, buffer, *parser, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                if (ec != http::error::end_of_stream && ec != asio::error::operation_aborted &&
                    ec != beast::error::timeout)
                    self->server.Fault("bad HTTP request", "panel: bad HTTP request: " + ec.message());
                return self->CloseSocket();
            }
            self->Handle(self->parser->release());
        });
    }

private:
    using Request = http::request<http::string_body>;

    void Handle(Request request) {
        // Two Host lines leave open which one names the server (RFC 9112).
        if (request.count(http::field::host) > 1) {
            server.Fault("two hosts", "panel: refused a request with two Host lines");
            return Reply(request, http::status::bad_request, "text/plain", "Bad request\n");
        }
        const std::string host(request[http::field::host]);
        const bool hasOrigin = request.find(http::field::origin) != request.end();
        const std::string origin(request[http::field::origin]);
        if (!server.AllowedHost(host)) {
            server.Fault("foreign host", "panel: refused a request for host \"" + host.substr(0, 80) + "\"");
            return Reply(request, http::status::forbidden, "text/plain", "Forbidden\n");
        }
        if (websocket::is_upgrade(request)) {
            if (!hasOrigin || !server.AllowedOrigin(origin)) {
                server.Fault("foreign origin",
                             "panel: refused a page connection from origin \"" + origin.substr(0, 80) + "\"");
                return Reply(request, http::status::forbidden, "text/plain", "Forbidden\n");
            }
            if (request.target() != "/panel")
                return Reply(request, http::status::not_found, "text/plain", "Not found\n");
            if (!server.PageAllowed()) {
                server.Fault("too many pages",
                             "panel: refused a page: " + std::to_string(server.options.maxPages) + " pages are open");
                return Reply(request, http::status::service_unavailable, "text/plain", "Too many pages\n");
            }
            stream.expires_never();
            auto page = std::make_shared<Page>(server, stream.release_socket());
            page->Accept(std::move(request));
            return;
        }
        if (hasOrigin && !server.AllowedOrigin(origin)) {
            server.Fault("foreign origin", "panel: refused a request from origin \"" + origin.substr(0, 80) + "\"");
            return Reply(request, http::status::forbidden, "text/plain", "Forbidden\n");
        }
        if (request.method() != http::verb::get && request.method() != http::verb::head)
            return Reply(request, http::status::method_not_allowed, "text/plain", "Method not allowed\n");
        std::string path(request.target());
        if (auto query = path.find('?'); query != std::string::npos) path.resize(query);
        if (path == "/") path = "/index.html";
        // Browsers ask for an icon with every page load; there is none.
        if (path == "/favicon.ico") return Reply(request, http::status::no_content, "text/plain", "");
        auto file = server.files ? server.files(path) : std::nullopt;
        if (!file) return Reply(request, http::status::not_found, "text/plain", "Not found\n");
        Reply(request, http::status::ok, file->contentType, std::string(file->body));
    }

    void Reply(const Request& request, http::status status, std::string_view type, std::string body) {
        auto response = std::make_shared<http::response<http::string_body>>(status, request.version());
        response->set(http::field::server, "varentide-sim");
        response->set(http::field::content_type, beast::string_view(type.data(), type.size()));
        response->set(http::field::cache_control, "no-cache");
        response->set("X-Content-Type-Options", "nosniff");
        response->set("Content-Security-Policy", "default-src 'self'; connect-src 'self'; img-src 'self' data:");
        const bool head = request.method() == http::verb::head;
        response->body() = std::move(body);
        response->prepare_payload();
        if (head) response->body().clear();
        response->keep_alive(request.keep_alive() &&
                             (status == http::status::ok || status == http::status::no_content));
        http::async_write(stream, *response, [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
            if (ec || !response->keep_alive()) return self->CloseSocket();
            self->Read();
        });
    }

    void CloseSocket() {
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream.socket().close(ignored);
    }

    Impl& server;
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
};

void PanelServer::Impl::Accept() {
    acceptor->async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || stopped || !acceptor->is_open()) return;
        if (ec && ec != asio::error::connection_aborted) {
            LogLine("panel: cannot accept a connection: " + ec.message());
            acceptTimer.expires_after(options.acceptRetryInterval);
            acceptTimer.async_wait([this](beast::error_code waited) {
                if (!waited && !stopped) Accept();
            });
            return;
        }
        if (!ec && connections >= options.maxConnections) {
            RefuseBusy(socket);
        } else if (!ec) {
            beast::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            std::make_shared<HttpSession>(*this, std::move(socket))->Read();
        }
        Accept();
    });
}

// Over the connection limit: a short answer written at once (a new
// connection's send buffer takes it without waiting), then the socket closes,
// so an idle connection flood cannot use up the descriptors the firmware's
// files share.
void PanelServer::Impl::RefuseBusy(tcp::socket& socket) {
    Fault("too many connections",
          "panel: refused a connection: " + std::to_string(options.maxConnections) + " connections are open");
    beast::error_code ignored;
    socket.non_blocking(true, ignored);
    asio::write(socket, asio::buffer(kBusyReply.data(), kBusyReply.size()), ignored);
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

// I/O thread: a fault of outside input, logged at most once a second per
// cause; what was held back is reported once its second has passed.
void PanelServer::Impl::Fault(std::string_view cause, std::string text) {
    if (FaultLog().Line(cause, text) || faultFlushDue) return;
    faultFlushDue = true;
    faultTimer.expires_after(std::chrono::milliseconds(1100));
    faultTimer.async_wait([this](beast::error_code ec) {
        faultFlushDue = false;
        if (!ec) FaultLog().Flush();
    });
}

void PanelServer::Impl::AddPage(std::shared_ptr<Page> page) {
    pages.push_back(std::move(page));
    pageCount.store(pages.size());
    SchedulePublish();
}

void PanelServer::Impl::RemovePage(const Page* page) {
    const std::size_t before = pages.size();
    std::erase_if(pages, [page](const auto& p) { return p.get() == page; });
    pageCount.store(pages.size());
    // The last page went: nobody can answer what is pending.
    if (before > 0 && pages.empty()) modals.CancelAll();
}

void PanelServer::Impl::SchedulePublish() {
    if (publishing) return;
    publishing = true;
    publishTimer.expires_after(options.minUpdateInterval);
    publishTimer.async_wait([this](beast::error_code ec) {
        publishing = false;
        if (ec || stopped) return;
        Publish();
    });
}

// Runs only while pages are connected; with none the I/O thread sleeps.
void PanelServer::Impl::Publish() {
    if (pages.empty()) return;
    const auto now = Clock::now();
    for (auto& page : std::vector<std::shared_ptr<Page>>(pages)) page->MaybeUpdate(now);
    SchedulePublish();
}

// Any thread: one wake-up of the I/O thread however many changes come.
void PanelServer::Impl::ScreenChanged() {
    if (screenWakePosted.exchange(true)) return;
    asio::post(io, [this] {
        screenWakePosted.store(false);
        PublishScreen();
    });
}

void PanelServer::Impl::PublishScreen() {
    if (stopped) return;
    const auto now = Clock::now();
    for (auto& page : std::vector<std::shared_ptr<Page>>(pages)) page->MaybeScreen(now);
}

// A page held back by its interval is looked at again when it is due.
void PanelServer::Impl::ScheduleScreen(Clock::time_point due) {
    if (screenTimerDue && *screenTimerDue <= due) return;
    screenTimerDue = due;
    screenTimer.expires_at(due);
    screenTimer.async_wait([this](beast::error_code ec) {
        if (ec) return;  // replaced by an earlier one, or stopped
        screenTimerDue.reset();
        PublishScreen();
    });
}

void PanelServer::Impl::Broadcast(std::string text) {
    for (auto& page : std::vector<std::shared_ptr<Page>>(pages)) page->Send(text);
}

PanelServer::PanelServer(PanelModel& model, ModalBroker& modals, FileProvider files)
    : impl(std::make_unique<Impl>(model, modals, std::move(files))) {}

PanelServer::~PanelServer() { Stop(); }

void PanelServer::AttachScreen(ScreenSource& screen) { impl->screen = &screen; }

bool PanelServer::Start(const PanelServerOptions& options, std::string& error) {
    Impl& s = *impl;
    s.options = options;
    try {
        tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), options.port);
        s.acceptor.emplace(s.io);
        s.acceptor->open(endpoint.protocol());
        s.acceptor->set_option(asio::socket_base::reuse_address(true));
        s.acceptor->bind(endpoint);
        s.acceptor->listen();
        s.port.store(s.acceptor->local_endpoint().port());
    } catch (const boost::system::system_error& e) {
        error = "cannot serve the front panel on 127.0.0.1:" + std::to_string(options.port) + ": " + e.code().message();
        s.acceptor.reset();
        return false;
    }
    s.modals.SetPresenter(ModalBroker::Presenter{
        [this](const ModalRequest& request) {
            if (impl->pageCount.load() == 0) return false;
            asio::post(impl->io, [this, text = Dump(ModalJson(request))] { impl->Broadcast(text); });
            return true;
        },
        [this](std::uint64_t id) {
            asio::post(impl->io, [this, id] { impl->Broadcast(Dump(nlohmann::json{{"t", "modal-end"}, {"id", id}})); });
        }});
    if (s.screen) s.screen->SetChangeListener([&s] { s.ScreenChanged(); });
    s.work.emplace(s.io.get_executor());
    s.Accept();
    s.thread = std::thread([this] {
        SetThreadName("panelServer");
        impl->io.run();
    });
    return true;
}

void PanelServer::Stop() {
    Impl& s = *impl;
    if (!s.thread.joinable() || s.stopped.exchange(true)) return;
    s.modals.SetPresenter({});
    if (s.screen) s.screen->SetChangeListener(nullptr);
    asio::post(s.io, [&s] {
        beast::error_code ignored;
        if (s.acceptor) s.acceptor->close(ignored);
        s.publishTimer.cancel();
        s.screenTimer.cancel();
        s.acceptTimer.cancel();
        s.faultTimer.cancel();
        for (auto& page : s.pages) page->Close();
        s.pages.clear();
        s.pageCount.store(0);
        s.work.reset();
        s.io.stop();  // connections still reading a request end with the context
    });
    s.thread.join();
    FaultLog().FlushAll();
    // The pages are gone: nobody can answer what they were asked.
    s.modals.CancelAll();
}

std::uint16_t PanelServer::Port() const { return impl->port.load(); }
std::size_t PanelServer::PageCount() const { return impl->pageCount.load(); }
std::uint64_t PanelServer::UpdatesSent() const { return impl->updatesSent.load(); }
std::uint64_t PanelServer::ScreenFramesSent() const { return impl->screenFramesSent.load(); }
std::size_t PanelServer::PageSessions() const { return impl->pageObjects.load(); }
std::size_t PanelServer::QueuedBytes() const { return impl->queuedBytes.load(); }

}  // namespace platform::web
