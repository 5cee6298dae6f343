/*
 * Wires the generation service onto the HTTP server. It sets up two GET directory routes that
 * answer a host address, and POST /img2img, whose request is authorized from its headers before
 * the body is read and again once the body has arrived. generate() then parses the multipart form,
 * checks its parts and turns the token's claims plus the "data" part into a GenerationRequest.
 * After that it applies the content policy, decodes the picture, fills in a working size and hands
 * the request to the backend; each refusal along the way becomes a plain-text reply with its
 * status. Beside the class, makeBackend picks the backend the configuration names.
 * fitConnectionsToDescriptors edits a ServiceConfig, and since the constructor copies its config,
 * the edit only matters for a service built afterwards.
 */
#include "server/Service.h"

#include "server/ContentPolicy.h"
#include "server/FormData.h"
#include "server/TokenCheck.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <sys/resource.h>

namespace service {

// Defined here so that Service.h needs no ContentPolicy header. It is built once in the
// constructor from refusedWords and read by every generate().
struct GenerationService::Policy {
    ContentPolicy content;
};

namespace {

double systemSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Every refusal is a plain-text reply whose body is the reason.
http::Reply answer(int status, const std::string& reason) {
    return http::Reply::text(status, reason);
}

// Copies the service's limits into the HTTP layer, with heavyPlaces set to maxRequestsInFlight,
// the number of generations that may run at once.
http::ServerOptions serverOptions(const ServiceConfig& c) {
    http::ServerOptions o;
    o.host = c.host;
    o.port = c.port;
    o.maxBodyBytes = c.maxBodyBytes;
    o.maxBufferedBodyBytes = c.maxBufferedBodyBytes;
    o.maxConnections = static_cast<unsigned>(c.maxConnections);
    o.maxConnectionsPerAddress = static_cast<unsigned>(c.maxConnectionsPerAddress);
    o.headerTimeoutSeconds = c.headerTimeoutSeconds;
    o.bodyTimeoutSeconds = c.bodyTimeoutSeconds;
    o.idleTimeoutSeconds = static_cast<unsigned>(c.idleTimeoutSeconds);
    o.heavyPlaces = c.maxRequestsInFlight;
    o.retryAfterSeconds = c.retryAfterSeconds;
    o.stopGraceSeconds = c.stopGraceSeconds;
    // One line per request: never headers or bodies (they carry the token and the picture).
    o.logName = c.logRequests ? "velumo-service" : "";
    return o;
}

} // namespace

// Stylize, and any value outside the listed cases, yields the built-in renderer.
std::unique_ptr<Backend> makeBackend(const ServiceConfig& config) {
    switch (config.backend) {
    case BackendKind::SdWebUi:
        return makeSdWebUiBackend(config.upstream);
    case BackendKind::ComfyUi:
        return makeComfyUiBackend(config.upstream);
    case BackendKind::Stylize:
        break;
    }
    return makeStylizeBackend();
}

// A failing getrlimit, or an unlimited descriptor count, leaves the config untouched and answers
// an empty string. A failing setrlimit just keeps the current soft limit.
std::string fitConnectionsToDescriptors(ServiceConfig& config) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return {};
    }
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    if (limit.rlim_cur == RLIM_INFINITY) {
        return {};
    }
    // The service's own: standard streams, the listening socket, the event loop's descriptors, one more for
    // a connection accepted only to be closed, and a few per generation (an upstream connection, a file).
    const rlim_t own = 16 + 4 * static_cast<rlim_t>(config.maxRequestsInFlight);
    // When the limit does not even cover the service's own descriptors, room is 1 rather than
    // wrapping around below zero.
    const rlim_t room = limit.rlim_cur > own ? limit.rlim_cur - own : 1;
    if (static_cast<rlim_t>(config.maxConnections) <= room) {
        return {};
    }
    const int before = config.maxConnections;
    config.maxConnections = static_cast<int>(room);
    // Keeps the per-address limit no higher than the lowered total.
    config.maxConnectionsPerAddress = std::min(config.maxConnectionsPerAddress, config.maxConnections);
    return "\"maxConnections\" lowered from " + std::to_string(before) + " to " +
           std::to_string(config.maxConnections) + ": this process may open " +
           std::to_string(limit.rlim_cur) +
           " descriptors (raise the limit, e.g. LimitNOFILE= or ulimit -n, for more)";
}

// An empty Clock gives the system clock. m_policy's initializer reads m_config, which is declared
// first and so is already built.
GenerationService::GenerationService(ServiceConfig config, std::unique_ptr<Backend> backend, Clock clock)
    : m_config(std::move(config))
    , m_backend(std::move(backend))
    , m_clock(clock ? std::move(clock) : Clock(systemSeconds))
    , m_policy(std::make_unique<Policy>(Policy{ContentPolicy(m_config.refusedWords)})) {
    std::vector<http::Route> routes;
    // Both directory paths share one handler and need no token.
    for (const char* path : {"/endpoint/anime/", "/endpoint/enhance/"}) {
        http::Route r;
        r.method = "GET";
        r.path = path;
        // These handlers capture this, so the server they are given to is owned by the service and
        // stopped in its destructor.
        r.respond = [this](const http::Request& req) { return directory(req); };
        routes.push_back(std::move(r));
    }
    http::Route img2img;
    img2img.method = "POST";
    img2img.path = "/img2img";
    // Who is asking is known from the headers: a stranger's upload is never kept in memory.
    img2img.admit = [this](const http::Request& req) { return authorize(req); };
    img2img.respond = [this](const http::Request& req) { return generate(req); };
    // heavy puts the route under the in-flight limit, and busyReason is the text of the 503
    // answered when that limit is reached.
    img2img.heavy = true;
    img2img.busyReason = "too many generations in progress, try again later";
    routes.push_back(std::move(img2img));
    m_server = std::make_unique<http::Server>(serverOptions(m_config), std::move(routes));
}

// Stops the server before any member is destroyed, since its handlers capture this.
GenerationService::~GenerationService() {
    stop();
}

int GenerationService::bind() {
    m_port = m_server->bind();
    return m_port;
}

// Without a successful bind(), m_port stays -1 or less, and run() answers false without starting
// the server.
bool GenerationService::run() {
    return m_port > 0 && m_server->run();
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

// A configured generationHostURL is answered as is. Otherwise the address is worked out for each
// request.
http::Reply GenerationService::directory(const http::Request& req) const {
    std::string host = m_config.generationHostURL;
    if (host.empty()) {
        const bool wildcard = m_config.host == "0.0.0.0" || m_config.host == "::" || m_config.host.empty();
        // Listening everywhere, the address the client reached us at is the one to give back.
        const std::string reached = req.header("Host");
        // A Host value with a space, a line break or a slash is not echoed; the bound address is
        // answered instead. The scheme given back is always http.
        host = wildcard && !reached.empty() && reached.find_first_of(" \r\n/") == std::string::npos
                   ? "http://" + reached
                   : ownAddress();
    }
    http::Reply res;
    res.body = host;
    return res;
}

// The token is checked first, so a bad token answers with its own reason even when the attestation
// would fail too. The claims are handed out only when every check passed.
std::optional<http::Reply> GenerationService::authorize(const http::Request& req, TokenCheck* checked) const {
    // One clock reading serves both the token check and the attestation check.
    const double now = m_clock();
    // Who is asking: the signed token, then the attestation when this deployment requires it.
    TokenRules rules;
    rules.secret = m_config.deployment.secret.toStdString();
    rules.tokenID = m_config.deployment.tokenID.toStdString();
    rules.now = now;
    rules.leeway = m_config.clockLeewaySeconds;
    TokenCheck token = checkBearer(req.header("Authorization"), rules);
    if (!token.ok) {
        return answer(401, token.reason);
    }
    if (m_config.requireAttestation) {
        const std::string problem = checkAttestation(req.header("X-Velumo-Attestation"),
                                                     m_config.deployment.attestationKey.toStdString(), now,
                                                     m_config.attestationWindowSeconds);
        if (!problem.empty()) {
            return answer(401, problem);
        }
    }
    if (checked) {
        *checked = std::move(token);
    }
    return std::nullopt;
}

http::Reply GenerationService::generate(const http::Request& req) {
    // Checked again with the body in: a token may have expired during a long upload.
    TokenCheck token;
    if (std::optional<http::Reply> refused = authorize(req, &token)) {
        return *refused;
    }

    // An empty boundary means the Content-Type gave no usable multipart/form-data boundary.
    const std::string boundary = formBoundary(req.header("Content-Type"));
    if (boundary.empty()) {
        return answer(400, "expected multipart/form-data with the parts \"img\" and \"data\"");
    }
    std::vector<FormPart> parts;
    if (!parseForm(req.body, boundary, parts)) {
        return answer(400, "the multipart/form-data body is malformed");
    }
    const auto count = [&](const char* name) {
        return std::count_if(parts.begin(), parts.end(), [&](const FormPart& p) { return p.name == name; });
    };
    const auto find = [&](const char* name) {
        return std::find_if(parts.begin(), parts.end(), [&](const FormPart& p) { return p.name == name; });
    };
    // Exactly one "img" part is required. The "data" part is optional and may appear at most once;
    // when it is absent, an empty optional is passed on.
    if (count("img") != 1) {
        return answer(400, count("img") > 1 ? "more than one \"img\" part" : "missing the \"img\" part");
    }
    if (count("data") > 1) {
        return answer(400, "more than one \"data\" part");
    }
    std::optional<std::string> data;
    if (const auto part = find("data"); part != parts.end()) {
        data = std::string(part->content);
    }
    // Parameters come from both the token's claims and the data part, under the configured limits;
    // a refusal carries its own status and reason.
    const ParsedParameters parsed = parseParameters(token.claims, data, m_config.limits);
    if (!parsed.request) {
        return answer(parsed.status, parsed.reason);
    }
    GenerationRequest request = *parsed.request;
    // The prompt is checked before the picture is decoded, so a refused prompt costs no decoding.
    // The log line names neither the prompt nor the matched entry.
    if (const std::string refused = m_policy->content.refusedEntry(request.prompt); !refused.empty()) {
        std::fprintf(stderr, "velumo-service: prompt refused by the content policy\n");
        return answer(403, "the prompt is refused by the content policy");
    }
    DecodedPicture picture = decodePicture(find("img")->content, m_config.limits);
    if (picture.bgr.empty()) {
        return answer(picture.status, picture.reason);
    }
    request.picture = picture.bgr;
    if (request.width == 0) {
        // No working size sent: the picture's own, reduced to the largest side allowed.
        const double fit = std::min(1.0, static_cast<double>(m_config.limits.maxSide) /
                                             std::max(request.picture.cols, request.picture.rows));
        request.width = std::max(8, static_cast<int>(request.picture.cols * fit));
        request.height = std::max(8, static_cast<int>(request.picture.rows * fit));
        const cv::Size out = request.outputSize();
        // This check runs only when the working size was derived here.
        if (out.width > m_config.limits.maxOutputSide || out.height > m_config.limits.maxOutputSide) {
            return answer(400, "the upscaled size is larger than " +
                                   std::to_string(m_config.limits.maxOutputSide) + " pixels on a side");
        }
    }

    // When the backend fails, its status and reason are passed on unchanged. On success its JPEG
    // bytes become the reply body.
    BackendAnswer art = m_backend->generate(request);
    if (art.status != 200) {
        return answer(art.status, art.reason);
    }
    http::Reply res;
    res.contentType = "image/jpeg";
    res.body = std::move(art.jpeg);
    return res;
}

} // namespace service
