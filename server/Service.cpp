#include "server/Service.h"

#include "server/ContentPolicy.h"
#include "server/TokenCheck.h"

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <sys/socket.h>

namespace service {

struct GenerationService::Policy {
    ContentPolicy content;
};

namespace {

double systemSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void answer(httplib::Response& res, int status, const std::string& reason) {
    res.status = status;
    res.set_content(reason + "\n", "text/plain; charset=utf-8");
}

// Holds one of the limited generation places for the life of a request.
class InFlightSlot {
public:
    InFlightSlot(std::atomic<int>& counter, int limit)
        : m_counter(counter) {
        int current = m_counter.load();
        while (current < limit) {
            if (m_counter.compare_exchange_weak(current, current + 1)) {
                m_held = true;
                return;
            }
        }
    }
    ~InFlightSlot() {
        if (m_held) {
            m_counter.fetch_sub(1);
        }
    }
    InFlightSlot(const InFlightSlot&) = delete;
    InFlightSlot& operator=(const InFlightSlot&) = delete;
    bool held() const { return m_held; }

private:
    std::atomic<int>& m_counter;
    bool m_held = false;
};

} // namespace

std::unique_ptr<Backend> makeBackend(const ServiceConfig& config) {
    if (config.backend == BackendKind::SdWebUi) {
        return makeSdWebUiBackend(config.upstream);
    }
    return makeStylizeBackend();
}

GenerationService::GenerationService(ServiceConfig config, std::unique_ptr<Backend> backend, Clock clock)
    : m_config(std::move(config))
    , m_backend(std::move(backend))
    , m_clock(clock ? std::move(clock) : Clock(systemSeconds))
    , m_server(std::make_unique<httplib::Server>())
    , m_policy(std::make_unique<Policy>(Policy{ContentPolicy(m_config.refusedWords)})) {
    // More threads than generation places, so that a full service can still say 503 at once.
    const size_t threads = static_cast<size_t>(std::max(8, m_config.maxRequestsInFlight + 4));
    m_server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // SO_REUSEADDR only: a restart may bind while old connections linger, but a second service can never
    // listen on the same port and take half of its connections (the library's default would allow that).
    m_server->set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    m_server->set_payload_max_length(m_config.maxBodyBytes);
    m_server->set_read_timeout(30, 0);
    m_server->set_write_timeout(30, 0);

    m_server->Get("/endpoint/anime/",
                  [this](const httplib::Request& req, httplib::Response& res) { directory(req, res); });
    m_server->Get("/endpoint/enhance/",
                  [this](const httplib::Request& req, httplib::Response& res) { directory(req, res); });
    m_server->Post("/img2img",
                   [this](const httplib::Request& req, httplib::Response& res) { generate(req, res); });

    m_server->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) {
            return;
        }
        switch (res.status) {
        case 413:
            answer(res, 413, "the request body is too large");
            break;
        case 404:
            answer(res, 404, "no such endpoint");
            break;
        default:
            answer(res, res.status, "request refused");
            break;
        }
    });
    m_server->set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
            std::string what = "unknown";
            try {
                std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            std::fprintf(stderr, "velumo-service: request failed: %s\n", what.c_str());
            answer(res, 500, "internal error");
        });
    // One line per request: never headers or bodies (they carry the token and the picture).
    m_server->set_logger([](const httplib::Request& req, const httplib::Response& res) {
        std::fprintf(stderr, "velumo-service: %s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
    });
}

GenerationService::~GenerationService() {
    stop();
}

int GenerationService::bind() {
    errno = 0;
    if (m_config.port == 0) {
        m_port = m_server->bind_to_any_port(m_config.host);
    } else {
        m_port = m_server->bind_to_port(m_config.host, m_config.port) ? m_config.port : -1;
    }
    if (m_port < 0) {
        const int error = errno;
        m_bindError = error == EADDRINUSE ? "address in use"
                      : error != 0        ? std::strerror(error)
                                          : "not an address of this machine";
    }
    return m_port;
}

bool GenerationService::run() {
    return m_port > 0 && m_server->listen_after_bind();
}

void GenerationService::stop() {
    if (m_server) {
        m_server->stop();
    }
}

std::string GenerationService::ownAddress() const {
    const std::string& h = m_config.host;
    const bool v6 = h.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + h + "]" : h) + ":" + std::to_string(m_port);
}

void GenerationService::directory(const httplib::Request& req, httplib::Response& res) const {
    std::string host = m_config.generationHostURL;
    if (host.empty()) {
        const bool wildcard = m_config.host == "0.0.0.0" || m_config.host == "::" || m_config.host.empty();
        // Listening everywhere, the address the client reached us at is the one to give back.
        const std::string reached = req.get_header_value("Host");
        host = wildcard && !reached.empty() && reached.find_first_of(" \r\n/") == std::string::npos
                   ? "http://" + reached
                   : ownAddress();
    }
    res.status = 200;
    res.set_content(host, "text/plain; charset=utf-8");
}

void GenerationService::generate(const httplib::Request& req, httplib::Response& res) {
    const double now = m_clock();

    // Who is asking: the signed token, then the attestation when this deployment requires it.
    TokenRules rules;
    rules.secret = m_config.deployment.secret.toStdString();
    rules.tokenID = m_config.deployment.tokenID.toStdString();
    rules.now = now;
    rules.leeway = m_config.clockLeewaySeconds;
    const TokenCheck token = checkBearer(req.get_header_value("Authorization"), rules);
    if (!token.ok) {
        answer(res, 401, token.reason);
        return;
    }
    if (m_config.requireAttestation) {
        const std::string problem = checkAttestation(req.get_header_value("X-Velumo-Attestation"),
                                                     m_config.deployment.attestationKey.toStdString(), now,
                                                     m_config.attestationWindowSeconds);
        if (!problem.empty()) {
            answer(res, 401, problem);
            return;
        }
    }

    const InFlightSlot slot(m_inFlight, m_config.maxRequestsInFlight);
    if (!slot.held()) {
        res.set_header("Retry-After", std::to_string(m_config.retryAfterSeconds));
        answer(res, 503, "too many generations in progress, try again later");
        return;
    }

    if (!req.is_multipart_form_data()) {
        answer(res, 400, "expected multipart/form-data with the parts \"img\" and \"data\"");
        return;
    }
    if (req.files.count("img") != 1) {
        answer(res, 400, req.has_file("img") ? "more than one \"img\" part" : "missing the \"img\" part");
        return;
    }
    if (req.files.count("data") > 1) {
        answer(res, 400, "more than one \"data\" part");
        return;
    }
    std::optional<std::string> data;
    if (req.has_file("data")) {
        data = req.get_file_value("data").content;
    }
    const ParsedParameters parsed = parseParameters(token.claims, data, m_config.limits);
    if (!parsed.request) {
        answer(res, parsed.status, parsed.reason);
        return;
    }
    GenerationRequest request = *parsed.request;
    if (const std::string refused = m_policy->content.refusedEntry(request.prompt); !refused.empty()) {
        std::fprintf(stderr, "velumo-service: prompt refused by the content policy\n");
        answer(res, 403, "the prompt is refused by the content policy");
        return;
    }
    DecodedPicture picture = decodePicture(req.get_file_value("img").content, m_config.limits);
    if (picture.bgr.empty()) {
        answer(res, picture.status, picture.reason);
        return;
    }
    request.picture = picture.bgr;
    if (request.width == 0) {
        // No working size sent: the picture's own, reduced to the largest side allowed.
        const double fit = std::min(1.0, static_cast<double>(m_config.limits.maxSide) /
                                             std::max(request.picture.cols, request.picture.rows));
        request.width = std::max(8, static_cast<int>(request.picture.cols * fit));
        request.height = std::max(8, static_cast<int>(request.picture.rows * fit));
        const cv::Size out = request.outputSize();
        if (out.width > m_config.limits.maxOutputSide || out.height > m_config.limits.maxOutputSide) {
            answer(res, 400,
                   "the upscaled size is larger than " + std::to_string(m_config.limits.maxOutputSide) +
                       " pixels on a side");
            return;
        }
    }

    const BackendAnswer art = m_backend->generate(request);
    if (art.status != 200) {
        answer(res, art.status, art.reason);
        return;
    }
    res.status = 200;
    res.set_content(art.jpeg, "image/jpeg");
}

} // namespace service
