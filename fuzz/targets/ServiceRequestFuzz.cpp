// One request to the generation service as a client sends it over HTTP: the real service (its HTTP layer,
// the bearer token and attestation checks, the multipart form, the "data" part and the picture's header
// check) on a loopback port, with a backend that checks what reaches it instead of drawing.
//
// The input's parts: flags, then the token's header JSON (or the whole Authorization value), the token's
// claims JSON, the picture (or the raw body), the "data" part (or the raw Content-Type) and a raw
// attestation header. Flags: 'S' signs the token with the deployment's key as the app does (otherwise the
// Authorization value goes as it is), 'A' adds a fresh attestation (otherwise the raw one, if any), 'R' sends
// the body and Content-Type as they are (otherwise a well-formed form with the "img" part and, unless 'N',
// a "data" part: the claims' own text with 'D'), 'G' asks a directory instead, with the second part as Host.
//
// What must hold: every answer is one of the service's status codes; a request whose token or attestation
// the harness did not make is refused with 401; only a signed, attested request can succeed; and what the
// backend is handed is inside every limit (so a picture the header check should refuse is never decoded).
#include "FuzzSupport.h"

#include "platform/Foundation.h"
#include "platform/Services.h"
#include "server/Service.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr double kNow = 1'700'000'000;
const char kArt[] = "fuzz-art";

service::Limits limits() {
    service::Limits l;
    // Small, so that the fuzzer reaches the boundary: a picture over it must be refused from its header.
    l.maxPicturePixels = 1'000'000;
    return l;
}

class CheckingBackend : public service::Backend {
public:
    const char* name() const override { return "fuzz"; }
    service::BackendAnswer generate(const service::GenerationRequest& r) override {
        const service::Limits l = limits();
        FUZZ_CHECK(!r.picture.empty() && r.picture.type() == CV_8UC3);
        FUZZ_CHECK(r.picture.cols >= 8 && r.picture.rows >= 8);
        FUZZ_CHECK(static_cast<std::int64_t>(r.picture.cols) * r.picture.rows <= l.maxPicturePixels);
        FUZZ_CHECK(r.width >= 8 && r.height >= 8 && r.width <= l.maxSide && r.height <= l.maxSide);
        const cv::Size out = r.outputSize();
        FUZZ_CHECK(out.width >= 8 && out.height >= 8 && out.width <= l.maxOutputSide &&
                   out.height <= l.maxOutputSide);
        FUZZ_CHECK(r.steps >= 1 && r.steps <= 150 && r.strength >= 0 && r.strength <= 1);
        FUZZ_CHECK(r.scale >= 0 && r.scale <= 50 && r.upscaleRatio >= 1 && r.upscaleRatio <= 4);
        service::BackendAnswer a;
        a.status = 200;
        a.jpeg = kArt;
        return a;
    }
};

struct Harness {
    QByteArray secret;
    QByteArray attestationKey = "attestation-key-of-the-fuzz-run";
    std::unique_ptr<service::GenerationService> service;
    std::thread thread;
    int port = -1;
    int fd = -1;
    QStringList history; // the last requests on this connection and their status lines, for a report

    Harness() {
        QByteArray key(32, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()), 8);
        secret = key.toHex();
        service::ServiceConfig c;
        c.deployment.secret = QString::fromLatin1(secret);
        c.deployment.tokenID = QStringLiteral("tok000042");
        c.deployment.attestationKey = QString::fromLatin1(attestationKey);
        c.requireAttestation = true;
        c.host = "127.0.0.1";
        c.port = 0;
        c.limits = limits();
        c.maxBodyBytes = 4 * 1024 * 1024;
        c.logRequests = false;
        service = std::make_unique<service::GenerationService>(
            std::move(c), std::make_unique<CheckingBackend>(), [] { return kNow; });
        port = service->bind();
        if (port <= 0) {
            std::fprintf(stderr, "fuzz: cannot bind a loopback port\n");
            std::exit(1);
        }
        thread = std::thread([this] { service->run(); });
    }

    void connectIfNeeded() {
        if (fd >= 0) {
            return;
        }
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FUZZ_CHECK(fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0);
    }

    void drop() {
        history.clear();
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

    // Sends the request and answers the reply's status and body; drops the connection when the service
    // closes it.
    std::pair<int, std::string> exchange(const std::string& request) {
        connectIfNeeded();
        for (std::size_t sent = 0; sent < request.size();) {
            const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            FUZZ_CHECK(n > 0 || errno == EINTR, QString::fromLocal8Bit(std::strerror(errno)));
            sent += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        std::string in;
        std::size_t headerEnd = std::string::npos;
        std::size_t length = std::string::npos;
        bool closed = false;
        while (true) {
            if (headerEnd == std::string::npos) {
                headerEnd = in.find("\r\n\r\n");
                if (headerEnd != std::string::npos) {
                    const std::string head = lower(in.substr(0, headerEnd));
                    const std::size_t at = head.find("\r\ncontent-length:");
                    if (at != std::string::npos) {
                        length = std::stoul(head.substr(at + 17));
                    }
                }
            }
            if (headerEnd != std::string::npos &&
                (closed || (length != std::string::npos && in.size() >= headerEnd + 4 + length))) {
                break;
            }
            FUZZ_CHECK(!closed, QString::fromStdString(in.substr(0, 200)));
            pollfd p{fd, POLLIN, 0};
            // libFuzzer's time-out alarm interrupts poll(); only 30 s without an answer is a stall.
            int ready = -1;
            const QDeadlineTimer deadline(30'000);
            do {
                ready = ::poll(&p, 1, static_cast<int>(std::max<qint64>(0, deadline.remainingTime())));
            } while (ready < 0 && errno == EINTR && !deadline.hasExpired());
            if (ready == 0 && qEnvironmentVariableIsSet("VELUMO_FUZZ_STACKS")) {
                // Where every thread of the service stands while it keeps the client waiting.
                const std::string command = "gdb -p " + std::to_string(::getpid()) +
                                            " -batch -ex 'thread apply all bt 25' 1>&2 2>/dev/null";
                std::fflush(stderr);
                (void)std::system(command.c_str());
            }
            FUZZ_CHECK(
                ready == 1,
                QStringLiteral("the service did not answer (%1 generations in progress, %2 connections);"
                               " the requests before it on this connection:\n")
                        .arg(service->inFlight())
                        .arg(service->openConnections()) +
                    history.join(QLatin1Char('\n')));
            char buffer[16384];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                closed = true;
                continue;
            }
            in.append(buffer, static_cast<std::size_t>(n));
        }
        history.append(
            QString::fromStdString(in.substr(0, 12)) + QStringLiteral(" <- ") +
            QString::fromLatin1(QByteArray::fromStdString(request).toPercentEncoding(" /:;=,\"{}_-.")));
        while (history.size() > 4) {
            history.removeFirst();
        }
        FUZZ_CHECK(in.rfind("HTTP/1.1 ", 0) == 0 && in.size() >= 12,
                   QString::fromStdString(in.substr(0, 200)));
        const int status = std::stoi(in.substr(9, 3));
        const std::string head = lower(in.substr(0, headerEnd));
        if (closed || head.find("\r\nconnection: close") != std::string::npos) {
            drop();
        }
        return {status, in.substr(headerEnd + 4)};
    }

    static std::string lower(std::string s) {
        for (char& c : s) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return s;
    }
};

Harness* harness = nullptr;

// A header value as a client can send it: one line.
std::string headerValue(const QByteArray& bytes) {
    std::string v;
    for (const char c : bytes) {
        if (c != '\r' && c != '\n' && c != '\0') {
            v += c;
        }
    }
    return v;
}

std::string formPart(const std::string& name, const std::string& filename, const QByteArray& content) {
    std::string p = "--fuzzboundary\r\nContent-Disposition: form-data; name=\"" + name + "\"";
    if (!filename.empty()) {
        p += "; filename=\"" + filename + "\"\r\nContent-Type: image/jpeg";
    }
    return p + "\r\n\r\n" + content.toStdString() + "\r\n";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start();
    harness = new Harness; // serves until the process ends
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QList<QByteArray> parts = fuzz::parts(data, size, 6);
    const auto part = [&](int i) { return i < parts.size() ? parts[i] : QByteArray(); };
    const QByteArray flags = part(0);
    const bool sign = flags.contains('S');
    const bool attest = flags.contains('A');

    std::string request;
    if (flags.contains('G')) {
        request = "GET /endpoint/anime/ HTTP/1.1\r\nHost: " + headerValue(part(1)) + "\r\n\r\n";
        const auto [status, body] = harness->exchange(request);
        FUZZ_CHECK(status == 200 || status == 400, QString::number(status));
        if (status == 200) {
            FUZZ_CHECK(body.find_first_of("\r\n") == std::string::npos, QString::fromStdString(body));
        }
        return 0;
    }

    std::string headers = "POST /img2img HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (sign) {
        const QByteArray input = platform::base64Url(part(1)) + '.' + platform::base64Url(part(2));
        const QByteArray token =
            input + '.' + platform::base64Url(platform::hmacSha256(harness->secret, input));
        headers += "Authorization: Bearer " + token.toStdString() + "\r\n";
    } else if (!part(1).isEmpty()) {
        headers += "Authorization: " + headerValue(part(1)) + "\r\n";
    }
    if (attest) {
        headers += std::string(platform::kAttestationHeader) + ": " +
                   platform::AppAttestProvider::makeToken(harness->attestationKey, static_cast<qint64>(kNow))
                       .toStdString() +
                   "\r\n";
    } else if (!part(5).isEmpty()) {
        headers += std::string(platform::kAttestationHeader) + ": " + headerValue(part(5)) + "\r\n";
    }
    std::string body;
    if (flags.contains('R')) {
        body = part(3).toStdString();
        headers += "Content-Type: " + headerValue(part(4)) + "\r\n";
    } else {
        body = formPart("img", "photo.jpeg", part(3));
        if (!flags.contains('N')) {
            body += formPart("data", "", flags.contains('D') ? part(2) : part(4));
        }
        body += "--fuzzboundary--\r\n";
        headers += "Content-Type: multipart/form-data; boundary=fuzzboundary\r\n";
    }
    request = headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;

    const auto [status, reply] = harness->exchange(request);
    FUZZ_CHECK(status == 200 || status == 400 || status == 401 || status == 403 || status == 413,
               QString::number(status) + QLatin1Char(' ') + QString::fromStdString(reply));
    // Nobody without the deployment's keys gets past the door.
    if (!sign || !attest) {
        FUZZ_CHECK(status == 401, QString::number(status) + QLatin1Char(' ') + QString::fromStdString(reply));
    }
    if (status == 200) {
        FUZZ_CHECK(reply == kArt, QString::fromStdString(reply));
    }
    return 0;
}
