// The service's HTTP/1.1 layer on GNU libmicrohttpd. No thread waits on a connection: one event thread
// reads and writes every connection, so clients that send slowly, stop halfway or sit idle cost a socket
// and a little memory, never a thread. Work that takes long (a "heavy" route) runs on a pool of its own with
// one thread per place; while every place is taken, a heavy request is answered 503 with Retry-After at once.
//
// Limits, each answered without help from the routes: connections in total and per client address (above
// them a new connection is closed at once); a deadline for a request's headers (also the idle time allowed
// between keep-alive requests) and one for its body; an idle time-out for any phase (a client that stops
// sending or reading); a body limit enforced while the body arrives (413, never buffered past the limit);
// and a budget for the bodies held in memory at once (503 when an upload would exceed it).
//
// A request carrying both Content-Length and Transfer-Encoding is refused with 400 and its connection closed:
// the two framings disagree, and a proxy in front that reads the other one would see another request.
//
// Threads: bind() and run() from one thread (run blocks until stop()); stop() from any thread. Routes'
// admit() and light respond() run on the event thread and must be quick; heavy respond() runs on the pool.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace service::http {

struct Request {
    std::string method; // as sent; HEAD reaches the GET route (the answer then goes without its body)
    std::string path;   // without the query
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first value of a header (name compared case-insensitively); empty when absent.
    std::string header(std::string_view name) const;
};

struct Reply {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    // A status with a one-line reason as plain text.
    static Reply text(int status, const std::string& reason);
};

struct Route {
    std::string method;
    std::string path;
    // Once the headers are in (event thread): a reply refuses the request before its body is kept (what
    // arrives of the body is read and dropped so the client can read the answer); none accepts it.
    std::function<std::optional<Reply>(const Request&)> admit;
    // With the whole body: on the event thread, or on the pool when `heavy`.
    std::function<Reply(const Request&)> respond;
    bool heavy = false;
    // The answer while every place of the pool is taken (Retry-After is added).
    std::string busyReason = "too busy, try again later";
};

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 0; // 0: any free port
    std::size_t maxBodyBytes = 16 * 1024 * 1024;
    std::size_t maxBufferedBodyBytes = 64 * 1024 * 1024;
    unsigned maxConnections = 2048;
    unsigned maxConnectionsPerAddress = 64;
    double headerTimeoutSeconds = 30;
    double bodyTimeoutSeconds = 300;
    unsigned idleTimeoutSeconds = 30;
    int heavyPlaces = 2;
    int retryAfterSeconds = 5;
    // After stop(): how long the work under way may take to be answered. Past it, what still runs is
    // answered 503 and run() returns without waiting for it.
    double stopGraceSeconds = 25;
    std::string
        logName; // one line per answered request on standard error ("NAME: METHOD PATH STATUS"); empty: none
};

class Server {
public:
    Server(ServerOptions options, std::vector<Route> routes);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listens on the configured address, exclusively (a port someone else listens on is refused, never
    // shared). Answers the port, or -1 with bindError(): "address in use", or the system's reason.
    int bind();
    const std::string& bindError() const;
    int port() const;
    // Serves until stop(), then drains: the listening socket closes, heavy work already running is finished
    // and answered, a request that arrives meanwhile is answered 503 (heavy) or served (light) with
    // "Connection: close", idle connections close, and run() returns once no connection is left (or the
    // grace period has passed). False when not bound.
    bool run();
    void stop();
    // Heavy requests whose answers were given up at the end of the grace period and still run on the pool.
    int abandonedWork() const;

    int busyPlaces() const;      // heavy requests being worked on
    int openConnections() const; // connections the event thread holds
    std::size_t bufferedBodyBytes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace service::http
