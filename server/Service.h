// The HTTP side of the service: the two directories and POST /img2img with every check, on the event-driven
// layer of server/HttpServer.h (no thread per connection, so slow or idle clients cannot take it down).
//
// Threads: bind() and run() from one thread (run blocks until stop()); stop() from any thread. Directory
// look-ups and the token check are answered on the event thread; the generation itself (form, decoding,
// rendering or forwarding) runs on a pool of maxRequestsInFlight threads, and while all of them work, further
// generations are answered 503 with Retry-After. Nothing a client sends can take the service down: every
// failure is a status code.
#pragma once

#include "server/Backend.h"
#include "server/HttpServer.h"
#include "server/ServiceConfig.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace service {

struct TokenCheck;

class GenerationService {
public:
    using Clock = std::function<double()>; // seconds since 1970

    GenerationService(ServiceConfig config, std::unique_ptr<Backend> backend, Clock clock = {});
    ~GenerationService();

    // Binds the configured address, exclusively: a port another program (another service, say) listens on
    // is refused, never shared. Answers the port (the chosen one for port 0), or -1 with bindError().
    int bind();
    // Why bind() failed: "address in use", or the system's reason.
    const std::string& bindError() const { return m_server->bindError(); }
    // Serves until stop(). False when it could not serve.
    bool run();
    void stop();

    // "http://HOST:PORT" of the bound address.
    std::string ownAddress() const;
    int inFlight() const { return m_server->busyPlaces(); }
    // Generations given up at the end of a stop's grace period (answered 503) that still run.
    int abandonedWork() const { return m_server->abandonedWork(); }
    // Connections open now (any state): after clients go, this falls back to 0.
    int openConnections() const { return m_server->openConnections(); }
    // Request bodies held in memory now, of all connections.
    std::size_t bufferedBodyBytes() const { return m_server->bufferedBodyBytes(); }

private:
    http::Reply directory(const http::Request& req) const;
    // 401 when the bearer token (or a required attestation) does not hold; else none, with the claims.
    std::optional<http::Reply> authorize(const http::Request& req, TokenCheck* token = nullptr) const;
    http::Reply generate(const http::Request& req);

    ServiceConfig m_config;
    std::unique_ptr<Backend> m_backend;
    Clock m_clock;
    std::unique_ptr<http::Server> m_server;
    int m_port = -1;
    struct Policy;
    std::unique_ptr<Policy> m_policy;
};

// Builds the backend the configuration names.
std::unique_ptr<Backend> makeBackend(const ServiceConfig& config);

// Raises this process's limit of open descriptors to its hard limit, and lowers "maxConnections" to what that
// limit holds beside the service's own descriptors: a connection above the limit could not even be accepted
// and would wait unanswered, where one above "maxConnections" is closed at once. Answers a line for the log
// when it lowered "maxConnections", else nothing.
std::string fitConnectionsToDescriptors(ServiceConfig& config);

} // namespace service
