// The HTTP side of the service: the two directories and POST /img2img with every check, on cpp-httplib.
//
// Threads: bind() and run() from one thread (run blocks until stop()); stop() from any thread. Requests are
// served by a pool of threads; at most maxRequestsInFlight generations run at once, the rest are answered 503
// with Retry-After. Nothing a client sends can take the service down: every failure is a status code.
#pragma once

#include "server/Backend.h"
#include "server/ServiceConfig.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace service {

class GenerationService {
public:
    using Clock = std::function<double()>; // seconds since 1970

    GenerationService(ServiceConfig config, std::unique_ptr<Backend> backend, Clock clock = {});
    ~GenerationService();

    // Binds the configured address, exclusively: a port another program (another service, say) listens on
    // is refused, never shared. Answers the port (the chosen one for port 0), or -1 with bindError().
    int bind();
    // Why bind() failed: "address in use", or the system's reason.
    const std::string& bindError() const { return m_bindError; }
    // Serves until stop(). False when it could not serve.
    bool run();
    void stop();

    // "http://HOST:PORT" of the bound address.
    std::string ownAddress() const;
    int inFlight() const { return m_inFlight.load(); }

private:
    void directory(const httplib::Request& req, httplib::Response& res) const;
    void generate(const httplib::Request& req, httplib::Response& res);

    ServiceConfig m_config;
    std::unique_ptr<Backend> m_backend;
    Clock m_clock;
    std::unique_ptr<httplib::Server> m_server;
    std::atomic<int> m_inFlight{0};
    int m_port = -1;
    std::string m_bindError;
    struct Policy;
    std::unique_ptr<Policy> m_policy;
};

// Builds the backend the configuration names.
std::unique_ptr<Backend> makeBackend(const ServiceConfig& config);

} // namespace service
