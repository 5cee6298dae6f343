#include "server/HttpServer.h"

#include <microhttpd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_set>

#include <netdb.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace service::http {

namespace {

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// After a refusal, how much more of a body too large is read and dropped before the answer goes and the
// connection closes: enough for an ordinary client, which sends its whole body before reading, to see the
// status instead of a reset; far less than a body of any size.
constexpr std::size_t kDrainBytes = 4 * 1024 * 1024;
// How often deadlines are checked.
constexpr int kSweepMillis = 100;
// While stopping, how long a connection between requests is kept: long enough for a request already on its
// way (pipelined, or sent right after the previous answer) to arrive and be answered, rather than cut off.
constexpr double kDrainLingerSeconds = 0.5;
// Past the grace period, how long the refusals of the work given up may take to go out.
constexpr double kGiveUpSeconds = 1.0;

// The listening socket. SO_REUSEADDR only: a restart binds while connections of the stopped service linger,
// but a second process can never listen on the same port and take part of the connections.
int openListener(const std::string& host, int port, int& boundPort, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV | AI_NUMERICHOST;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found) != 0) {
        error = "not an address of this machine";
        return -1;
    }
    int lastError = 0;
    int fd = -1;
    for (addrinfo* ai = found; ai && fd < 0; ai = ai->ai_next) {
        fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            lastError = errno;
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) {
        error = lastError == EADDRINUSE      ? "address in use"
                : lastError == EADDRNOTAVAIL ? "not an address of this machine"
                                             : std::strerror(lastError);
        return -1;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    boundPort = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                            : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return fd;
}

} // namespace

std::string Request::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (sameText(key, name)) {
            return value;
        }
    }
    return {};
}

Reply Reply::text(int status, const std::string& reason) {
    Reply r;
    r.status = status;
    r.body = reason + "\n";
    return r;
}

// A heavy request handed to the pool. Shared, because the pool may still be working on it after the event
// thread has given its answer up (the grace period of a stop ended) and its connection is gone.
struct Work {
    Request request;
    std::mutex mutex;
    std::optional<Reply> answer; // set by the pool before it resumes the connection
    bool abandoned = false;      // set by the event thread, which then resumes the connection itself
};

// One TCP connection, from accept to close. Event thread only.
struct Connection {
    MHD_Connection* handle = nullptr;
    int fd = -1;
    enum class Phase { Headers, Body, Working, Answering } phase = Phase::Headers;
    double since = 0;
    bool dropped = false;
    std::shared_ptr<Work> work; // while Working (suspended)
};

// One request on a connection, from its headers to its answer.
struct Exchange {
    const Route* route = nullptr;
    Request request;
    Connection* connection = nullptr;
    std::optional<std::size_t> declared; // Content-Length
    std::size_t received = 0;
    std::size_t reserved = 0; // of the body budget
    std::optional<Reply> refusal;
    std::size_t dropped = 0;
    std::size_t dropLimit = 0;
    std::shared_ptr<Work> work; // on the pool
    bool closeAfter = false;    // the answer closes the connection
    bool answered = false;
};

struct Server::Impl {
    ServerOptions options;
    std::vector<Route> routes;
    MHD_Daemon* daemon = nullptr;
    int listenFd = -1;
    int pollFd = -1;
    int wakeFd = -1;
    int port = -1;
    std::string bindError;
    std::atomic<bool> stopping{false};
    double stoppedAt = 0; // event thread only; 0 while serving
    std::atomic<int> busy{0};
    std::atomic<int> abandoned{0};
    std::atomic<int> open{0};
    std::atomic<std::size_t> buffered{0};
    std::unordered_set<Connection*> connections; // event thread only

    // The pool for heavy work.
    std::mutex poolMutex;
    std::condition_variable poolChanged;
    std::deque<std::function<void()>> jobs;
    bool quitting = false;
    std::vector<std::thread> workers;

    Impl(ServerOptions o, std::vector<Route> r)
        : options(std::move(o))
        , routes(std::move(r)) {}

    ~Impl() {
        {
            std::lock_guard lock(poolMutex);
            quitting = true;
        }
        poolChanged.notify_all();
        for (std::thread& t : workers) {
            t.join();
        }
        if (daemon) {
            MHD_stop_daemon(daemon); // closes the listening socket it was given
        } else if (listenFd >= 0) {
            ::close(listenFd);
        }
        for (Connection* c : connections) {
            delete c;
        }
        if (pollFd >= 0) {
            ::close(pollFd);
        }
        if (wakeFd >= 0) {
            ::close(wakeFd);
        }
    }

    // ---- the pool ----

    void startWorkers() {
        for (int i = 0; i < std::max(1, options.heavyPlaces); ++i) {
            workers.emplace_back([this] {
                std::unique_lock lock(poolMutex);
                while (true) {
                    poolChanged.wait(lock, [this] { return quitting || !jobs.empty(); });
                    if (jobs.empty()) {
                        return;
                    }
                    std::function<void()> job = std::move(jobs.front());
                    jobs.pop_front();
                    lock.unlock();
                    job();
                    lock.lock();
                }
            });
        }
    }

    // ---- the body budget ----

    bool reserve(Exchange& ex, std::size_t bytes) {
        std::size_t current = buffered.load();
        do {
            if (current + bytes > options.maxBufferedBodyBytes) {
                return false;
            }
        } while (!buffered.compare_exchange_weak(current, current + bytes));
        ex.reserved += bytes;
        return true;
    }

    void releaseBody(Exchange& ex) {
        buffered.fetch_sub(ex.reserved);
        ex.reserved = 0;
        std::string().swap(ex.request.body);
    }

    // ---- answers ----

    void log(const Exchange& ex, int status) const {
        if (!options.logName.empty()) {
            std::fprintf(stderr, "%s: %s %s %d\n", options.logName.c_str(), ex.request.method.c_str(),
                         ex.request.path.c_str(), status);
        }
    }

    MHD_Result queue(MHD_Connection* c, Exchange& ex, Reply reply) {
        auto* body = new std::string(std::move(reply.body));
        MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
            body->size(), body->data(), [](void* held) { delete static_cast<std::string*>(held); }, body);
        if (!response) {
            delete body;
            return MHD_NO;
        }
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.c_str());
        for (const auto& [name, value] : reply.headers) {
            MHD_add_response_header(response, name.c_str(), value.c_str());
        }
        if (ex.closeAfter) {
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        }
        const MHD_Result queued = MHD_queue_response(c, static_cast<unsigned>(reply.status), response);
        MHD_destroy_response(response);
        ex.answered = true;
        if (ex.connection) {
            ex.connection->phase = Connection::Phase::Answering;
            ex.connection->work.reset();
        }
        releaseBody(ex);
        log(ex, reply.status);
        return queued;
    }

    Reply busyReply(const std::string& reason) const {
        Reply r = Reply::text(503, reason);
        r.headers.emplace_back("Retry-After", std::to_string(options.retryAfterSeconds));
        return r;
    }

    // Heavy work refused because the server stops: another instance (or this one, restarted) can take it.
    Reply stoppingReply(Exchange& ex) const {
        ex.closeAfter = true;
        return busyReply("the service is stopping, try again later");
    }

    // A refusal is answered once what arrives of the body has been dropped, up to `dropLimit` bytes.
    void refuse(Exchange& ex, Reply reply, std::size_t dropLimit) {
        releaseBody(ex);
        ex.refusal = std::move(reply);
        ex.dropLimit = dropLimit;
    }

    // ---- the request's life ----

    const Route* findRoute(const std::string& method, const std::string& path) const {
        const std::string wanted = method == "HEAD" ? "GET" : method;
        for (const Route& r : routes) {
            if (r.method == wanted && r.path == path) {
                return &r;
            }
        }
        return nullptr;
    }

    static Connection* connectionOf(MHD_Connection* c) {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info ? static_cast<Connection*>(info->socket_context) : nullptr;
    }

    MHD_Result begin(MHD_Connection* c, Exchange& ex, const char* url, const char* method) {
        // Begun after stop(): answered, then the connection closes, so that the drain comes to an end.
        ex.closeAfter = stopping.load();
        ex.request.method = method;
        ex.request.path = url;
        MHD_get_connection_values(
            c, MHD_HEADER_KIND,
            [](void* cls, MHD_ValueKind, const char* key, const char* value) {
                static_cast<Request*>(cls)->headers.emplace_back(key, value ? value : "");
                return MHD_YES;
            },
            &ex.request);
        ex.connection = connectionOf(c);
        if (ex.connection) {
            ex.connection->phase = Connection::Phase::Body;
            ex.connection->since = monotonicSeconds();
        }
        ex.route = findRoute(ex.request.method, ex.request.path);

        const auto present = [&](std::string_view name) {
            return std::any_of(ex.request.headers.begin(), ex.request.headers.end(),
                               [&](const auto& h) { return sameText(h.first, name); });
        };
        if (present("Content-Length") && present("Transfer-Encoding")) {
            // Two framings of one body: whichever this server read, a proxy in front may have read the other
            // and would take the rest for a request of its own. Nothing of the body is read.
            ex.closeAfter = true;
            return queue(c, ex,
                         Reply::text(400, "a request may not carry both Content-Length and "
                                          "Transfer-Encoding"));
        }
        const std::string length = ex.request.header("Content-Length");
        if (!length.empty()) {
            // libmicrohttpd has already refused a malformed length with 400.
            ex.declared = std::strtoull(length.c_str(), nullptr, 10);
        }
        if (ex.declared && *ex.declared > options.maxBodyBytes) {
            ex.refusal = Reply::text(413, "the request body is too large");
            ex.dropLimit = *ex.declared;
            if (*ex.declared - options.maxBodyBytes > kDrainBytes) {
                // Far too large to read through: answered now, and the connection closes behind it.
                return queue(c, ex, std::move(*ex.refusal));
            }
        } else if (!ex.route) {
            refuse(ex, Reply::text(404, "no such endpoint"), options.maxBodyBytes + kDrainBytes);
        } else if (ex.route->heavy && stopping.load()) {
            refuse(ex, stoppingReply(ex), options.maxBodyBytes + kDrainBytes);
        } else if (std::optional<Reply> no = ex.route->admit ? ex.route->admit(ex.request) : std::nullopt) {
            refuse(ex, std::move(*no), options.maxBodyBytes + kDrainBytes);
        } else if (ex.declared && *ex.declared > 0) {
            if (reserve(ex, *ex.declared)) {
                ex.request.body.reserve(*ex.declared);
            } else {
                refuse(ex, busyReply("too many uploads in progress, try again later"),
                       options.maxBodyBytes + kDrainBytes);
            }
        }
        // A client waiting for "100 Continue" has sent nothing yet: no need to read its body to answer.
        if (ex.refusal && sameText(ex.request.header("Expect"), "100-continue")) {
            return queue(c, ex, std::move(*ex.refusal));
        }
        return MHD_YES;
    }

    // libmicrohttpd can answer only once the headers or the whole body are in, never halfway through a body:
    // a refused body is read and dropped to its end while it stays within the drain allowance (the answer
    // then goes), and a body that outgrows it has its connection closed without an answer.
    MHD_Result receive(Exchange& ex, const char* data, std::size_t size) {
        if (ex.answered) {
            return MHD_YES;
        }
        ex.received += size;
        if (!ex.refusal && ex.received > options.maxBodyBytes) {
            // Only a body of undeclared length (chunked) gets here.
            refuse(ex, Reply::text(413, "the request body is too large"), kDrainBytes);
            size = ex.received - options.maxBodyBytes;
        }
        if (ex.refusal) {
            ex.dropped += size;
            if (ex.dropped > ex.dropLimit) {
                log(ex, ex.refusal->status);
                return MHD_NO;
            }
            return MHD_YES;
        }
        if (!ex.declared && !reserve(ex, size)) { // a chunked body grows its share as it arrives
            refuse(ex, busyReply("too many uploads in progress, try again later"), options.maxBodyBytes);
            ex.dropped = size;
            return MHD_YES;
        }
        ex.request.body.append(data, size);
        return MHD_YES;
    }

    MHD_Result finish(MHD_Connection* c, Exchange& ex) {
        if (ex.answered) {
            return MHD_YES;
        }
        // Resumed: by the pool with its answer, or given up at the end of a stop's grace period.
        if (ex.work) {
            std::optional<Reply> answer;
            {
                std::lock_guard lock(ex.work->mutex);
                answer = std::move(ex.work->answer);
            }
            return queue(c, ex, answer ? std::move(*answer) : stoppingReply(ex));
        }
        if (ex.refusal) {
            return queue(c, ex, std::move(*ex.refusal));
        }
        if (!ex.route->heavy) {
            return queue(c, ex, respond(*ex.route, ex.request));
        }
        if (stopping.load()) {
            return queue(c, ex, stoppingReply(ex));
        }
        int current = busy.load();
        do {
            if (current >= options.heavyPlaces) {
                return queue(c, ex, busyReply(ex.route->busyReason));
            }
        } while (!busy.compare_exchange_weak(current, current + 1));

        // The pool works on a copy of its own (the body moved), which outlives the exchange if it must.
        auto work = std::make_shared<Work>();
        work->request.method = ex.request.method;
        work->request.path = ex.request.path;
        work->request.headers = ex.request.headers;
        work->request.body = std::move(ex.request.body);
        ex.work = work;
        if (ex.connection) {
            ex.connection->phase = Connection::Phase::Working;
            ex.connection->work = work;
        }
        // Suspended before the job exists, so its resume can never come first.
        MHD_suspend_connection(c);
        {
            std::lock_guard lock(poolMutex);
            jobs.emplace_back([this, c, work, route = ex.route] {
                Reply reply = respond(*route, work->request);
                std::string().swap(work->request.body); // the budget share goes when the answer is queued
                busy.fetch_sub(1);
                std::lock_guard lock(work->mutex);
                if (work->abandoned) { // answered already; the connection may be gone
                    abandoned.fetch_sub(1);
                    return;
                }
                work->answer = std::move(reply);
                MHD_resume_connection(c);
                // The event thread may be asleep in epoll_wait: without a wake-up the answer would wait
                // for its next sweep, up to kSweepMillis.
                ::eventfd_write(wakeFd, 1);
            });
        }
        poolChanged.notify_one();
        return MHD_YES;
    }

    Reply respond(const Route& route, const Request& request) const {
        try {
            return route.respond(request);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: request failed: %s\n", options.logName.c_str(), e.what());
        } catch (...) {
            std::fprintf(stderr, "%s: request failed\n", options.logName.c_str());
        }
        return Reply::text(500, "internal error");
    }

    MHD_Result access(MHD_Connection* c, const char* url, const char* method, const char* data,
                      std::size_t* size, void** state) {
        auto* ex = static_cast<Exchange*>(*state);
        if (!ex) {
            ex = new Exchange;
            *state = ex;
            return begin(c, *ex, url, method);
        }
        if (*size > 0) {
            const std::size_t n = *size;
            *size = 0;
            return receive(*ex, data, n);
        }
        return finish(c, *ex);
    }

    void completed(void** state) {
        if (auto* ex = static_cast<Exchange*>(*state)) {
            if (ex->connection) {
                ex->connection->phase = Connection::Phase::Headers; // the next request, or idle keep-alive
                ex->connection->since = monotonicSeconds();
            }
            releaseBody(*ex);
            delete ex;
            *state = nullptr;
        }
    }

    void connectionEvent(MHD_Connection* c, void** state, MHD_ConnectionNotificationCode code) {
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            auto* conn = new Connection;
            conn->handle = c;
            const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
            conn->fd = info ? info->connect_fd : -1;
            conn->since = monotonicSeconds();
            connections.insert(conn);
            *state = conn;
            open.fetch_add(1);
        } else if (auto* conn = static_cast<Connection*>(*state)) {
            connections.erase(conn);
            delete conn;
            *state = nullptr;
            open.fetch_sub(1);
        }
    }

    // Drops connections past their deadline; while stopping, also those between requests once they have
    // had a moment to send one. The event thread closes sockets only inside MHD_run, so the descriptor shut
    // down here is still this connection's.
    void sweep() {
        const double now = monotonicSeconds();
        for (Connection* conn : connections) {
            if (conn->dropped || conn->fd < 0) {
                continue;
            }
            double since = conn->since;
            double limit = conn->phase == Connection::Phase::Headers ? options.headerTimeoutSeconds
                           : conn->phase == Connection::Phase::Body  ? options.bodyTimeoutSeconds
                                                                     : 0;
            if (conn->phase == Connection::Phase::Headers && stoppedAt > 0) {
                since = std::max(since, stoppedAt);
                limit = kDrainLingerSeconds;
            }
            if (limit > 0 && now - since > limit) {
                ::shutdown(conn->fd, SHUT_RDWR);
                conn->dropped = true;
            }
        }
    }

    bool anyWorking() const {
        return std::any_of(connections.begin(), connections.end(),
                           [](const Connection* c) { return c->phase == Connection::Phase::Working; });
    }

    // The end of the grace period: what the pool still works on is answered 503 now. Its connections are
    // resumed here (the library cannot stop with a connection suspended); the pool's late answers are
    // dropped.
    int abandonWork() {
        int n = 0;
        for (Connection* conn : connections) {
            if (conn->phase != Connection::Phase::Working || !conn->work) {
                continue;
            }
            std::lock_guard lock(conn->work->mutex);
            if (!conn->work->answer) {
                conn->work->abandoned = true;
                abandoned.fetch_add(1);
                MHD_resume_connection(conn->handle);
                ++n;
            }
        }
        return n;
    }

    void wait(int millis) {
        MHD_UNSIGNED_LONG_LONG next = 0;
        if (MHD_get_timeout(daemon, &next) == MHD_YES) {
            millis = static_cast<int>(std::min<MHD_UNSIGNED_LONG_LONG>(next, static_cast<unsigned>(millis)));
        }
        epoll_event events[4];
        const int n = ::epoll_wait(pollFd, events, 4, millis);
        for (int i = 0; i < n; ++i) {
            if (events[i].data.fd == wakeFd) {
                eventfd_t ignored;
                ::eventfd_read(wakeFd, &ignored);
            }
        }
        MHD_run(daemon);
    }
};

Server::Server(ServerOptions options, std::vector<Route> routes)
    : d(std::make_unique<Impl>(std::move(options), std::move(routes))) {}

Server::~Server() = default;

int Server::bind() {
    if (d->daemon) {
        return d->port;
    }
    d->listenFd = openListener(d->options.host, d->options.port, d->port, d->bindError);
    if (d->listenFd < 0) {
        d->port = -1;
        return -1;
    }
    d->daemon = MHD_start_daemon(
        MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, 0,
        // The total limit: a connection above it is closed at once. (The library's own limit would leave it
        // waiting, unaccepted, until a place frees.)
        [](void* cls, const sockaddr*, socklen_t) {
            const Impl* self = static_cast<const Impl*>(cls);
            return self->open.load() < static_cast<int>(self->options.maxConnections) ? MHD_YES : MHD_NO;
        },
        d.get(),
        [](void* cls, MHD_Connection* c, const char* url, const char* method, const char*, const char* data,
           std::size_t* size,
           void** state) { return static_cast<Impl*>(cls)->access(c, url, method, data, size, state); },
        d.get(), MHD_OPTION_LISTEN_SOCKET, d->listenFd, MHD_OPTION_CONNECTION_LIMIT,
        d->options.maxConnections + 64, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
        d->options.maxConnectionsPerAddress, MHD_OPTION_CONNECTION_TIMEOUT, d->options.idleTimeoutSeconds,
        MHD_OPTION_NOTIFY_COMPLETED,
        static_cast<MHD_RequestCompletedCallback>(
            [](void* cls, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
                static_cast<Impl*>(cls)->completed(state);
            }),
        d.get(), MHD_OPTION_NOTIFY_CONNECTION,
        static_cast<MHD_NotifyConnectionCallback>(
            [](void* cls, MHD_Connection* c, void** state, MHD_ConnectionNotificationCode code) {
                static_cast<Impl*>(cls)->connectionEvent(c, state, code);
            }),
        d.get(), MHD_OPTION_END);
    if (!d->daemon) {
        ::close(d->listenFd);
        d->listenFd = -1;
        d->port = -1;
        d->bindError = "the HTTP server could not start";
        return -1;
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(d->daemon, MHD_DAEMON_INFO_EPOLL_FD);
    d->pollFd = ::epoll_create1(EPOLL_CLOEXEC);
    d->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    for (const int fd : {info ? info->epoll_fd : -1, d->wakeFd}) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        ::epoll_ctl(d->pollFd, EPOLL_CTL_ADD, fd, &ev);
    }
    d->startWorkers();
    return d->port;
}

const std::string& Server::bindError() const {
    return d->bindError;
}

int Server::port() const {
    return d->port;
}

bool Server::run() {
    if (!d->daemon) {
        return false;
    }
    while (!d->stopping.load()) {
        d->wait(kSweepMillis);
        d->sweep();
    }
    // Connections made before the stop and still waiting to be accepted are taken first: closing the
    // listening socket would reset them, requests and all.
    for (int i = 0; i < 3; ++i) {
        d->wait(0);
    }
    // No new connections. The heavy work under way is finished and answered; requests that arrive meanwhile
    // are answered with "Connection: close" (heavy ones 503); connections between requests close after a
    // moment. Done when no connection is left, or at the end of the grace period.
    const MHD_socket listening = MHD_quiesce_daemon(d->daemon);
    if (listening != MHD_INVALID_SOCKET) {
        ::close(listening);
    }
    d->listenFd = -1;
    d->stoppedAt = monotonicSeconds();
    if (!d->options.logName.empty()) {
        std::fprintf(stderr, "%s: stopping; %d generation(s) under way are answered first (grace %g s)\n",
                     d->options.logName.c_str(), d->busy.load(), d->options.stopGraceSeconds);
    }
    const double graceEnd = d->stoppedAt + d->options.stopGraceSeconds;
    double givenUpAt = 0;
    bool stuck = false;
    while (!d->connections.empty()) {
        d->wait(20);
        d->sweep();
        const double now = monotonicSeconds();
        if (givenUpAt == 0 && now >= graceEnd) {
            givenUpAt = now;
            const int n = d->abandonWork();
            if (!d->options.logName.empty()) {
                std::fprintf(stderr, "%s: grace period over: %d generation(s) answered 503\n",
                             d->options.logName.c_str(), n);
            }
        }
        if (givenUpAt > 0 && now >= givenUpAt + kGiveUpSeconds && !d->anyWorking()) {
            break; // the rest close with the daemon
        }
        if (givenUpAt > 0 && now >= givenUpAt + 10 * kGiveUpSeconds) {
            stuck = true; // a connection the library never resumed: stopping it would abort the process
            break;
        }
    }
    if (stuck) {
        std::fprintf(stderr, "%s: a connection could not be resumed; leaving it to the process's end\n",
                     d->options.logName.c_str());
    } else {
        MHD_stop_daemon(d->daemon);
    }
    d->daemon = nullptr;
    return true;
}

void Server::stop() {
    d->stopping.store(true);
    if (d->wakeFd >= 0) {
        ::eventfd_write(d->wakeFd, 1);
    }
}

int Server::abandonedWork() const {
    return d->abandoned.load();
}

int Server::busyPlaces() const {
    return d->busy.load();
}

int Server::openConnections() const {
    return d->open.load();
}

std::size_t Server::bufferedBodyBytes() const {
    return d->buffered.load();
}

} // namespace service::http
