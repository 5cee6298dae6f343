#include "support/LoopbackServer.h"

#include <httplib.h>

#include <QTcpServer>

#include <algorithm>
#include <mutex>
#include <thread>

namespace testsupport {

// The name must already be lower-cased, as record() stores names. When a name occurs several
// times, the multimap's find may return any of its values. A missing name gives an empty string.
std::string ReceivedRequest::header(const std::string& lowerName) const {
    const auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

struct LoopbackServer::Impl {
    httplib::Server server;
    std::thread thread;
    // Mutable so that the const readers requests() and count() can lock it; it guards `received`,
    // which the server thread appends to while the test thread reads it.
    mutable std::mutex mutex;
    std::vector<ReceivedRequest> received;
    bool stopped = false;

    // Runs on the server thread for each handled request. It returns the record for the handler
    // and appends a copy to `received`, taking the lock only for the append. For example, a
    // "Content-Type" header is stored under "content-type".
    ReceivedRequest record(const httplib::Request& req, QByteArray body,
                           std::vector<MultipartPart> parts = {}) {
        ReceivedRequest r;
        r.method = req.method;
        r.path = req.path;
        for (const auto& [name, value] : req.headers) {
            std::string lower = name;
            // Lower-casing here is what lets header() find a name however the client capitalised
            // it.
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            r.headers.emplace(lower, value);
        }
        r.body = std::move(body);
        r.parts = std::move(parts);
        std::lock_guard lock(mutex);
        received.push_back(r);
        return r;
    }

    // The handler's status, body and content type go into the response; the body passes through a
    // std::string made from the QByteArray.
    static void reply(const Answer& a, httplib::Response& res) {
        res.status = a.status;
        res.set_content(a.body.toStdString(), a.contentType.c_str());
    }
};

LoopbackServer::LoopbackServer()
    : d(std::make_unique<Impl>()) {
    // Binding happens before the thread starts, so m_port is set when the constructor returns and
    // url() can be used at once.
    m_port = d->server.bind_to_any_port("127.0.0.1");
    // The thread uses `d` through `this`; the destructor's stop() joins it before `d` is
    // destroyed.
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // The socket is bound already, so connections queue until the loop runs; still wait for it so that
    // stop() never races the start.
    while (!d->server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

LoopbackServer::~LoopbackServer() {
    stop();
}

void LoopbackServer::stop() {
    // A second call returns here, so a test may stop the server early and the destructor then has
    // nothing left to do.
    if (d->stopped) {
        return;
    }
    d->stopped = true;
    // Stopping makes listen_after_bind return on the server thread, which lets the join below
    // finish.
    d->server.stop();
    if (d->thread.joinable()) {
        d->thread.join();
    }
}

void LoopbackServer::onGet(const std::string& path, Handler handler) {
    d->server.Get(path, [this, handler](const httplib::Request& req, httplib::Response& res) {
        // The handler is copied into the route's lambda; it and record() run on the server thread,
        // not the test thread.
        Impl::reply(handler(d->record(req, QByteArray::fromStdString(req.body))), res);
    });
}

void LoopbackServer::onPost(const std::string& path, Handler handler) {
    // This overload hands over a content reader instead of a ready body, so the body is streamed
    // in below and never read whole by httplib first.
    d->server.Post(path, [this, handler](const httplib::Request& req, httplib::Response& res,
                                         const httplib::ContentReader& reader) {
        QByteArray body;
        std::vector<MultipartPart> parts;
        // For multipart data, each part header opens a new MultipartPart, and every data chunk
        // that follows is appended to the most recently opened part.
        if (req.is_multipart_form_data()) {
            reader(
                [&parts](const httplib::MultipartFormData& file) {
                    parts.push_back({file.name, file.filename, file.content_type, {}});
                    return true;
                },
                [&parts](const char* data, size_t length) {
                    parts.back().body.append(data, static_cast<qsizetype>(length));
                    return true;
                });
        } else {
            // Any other body arrives in chunks, which are appended in order.
            reader([&body](const char* data, size_t length) {
                body.append(data, static_cast<qsizetype>(length));
                return true;
            });
        }
        ReceivedRequest r = d->record(req, body, std::move(parts));
        Impl::reply(handler(r), res);
    });
}

QString LoopbackServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

std::vector<ReceivedRequest> LoopbackServer::requests() const {
    std::lock_guard lock(d->mutex);
    // Returns a copy, so the caller can iterate it without holding the lock while the server keeps
    // recording.
    return d->received;
}

int LoopbackServer::count(const std::string& path) const {
    std::lock_guard lock(d->mutex);
    // Counts the records whose path equals `path` exactly.
    return static_cast<int>(
        std::count_if(d->received.begin(), d->received.end(), [&](const auto& r) { return r.path == path; }));
}

int closedPort() {
    QTcpServer probe;
    // Port 0 lets the system choose a free port; once the listener is closed, nothing listens
    // there, so connections to it are refused.
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace testsupport
