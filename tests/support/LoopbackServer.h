// A real HTTP server on 127.0.0.1 with a free port, for tests that talk HTTP. Handlers run on the server's
// thread; what it received is read back from the test thread through requests()/count().
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// One part of a multipart/form-data body, in the order it arrived.
struct MultipartPart {
    std::string name;
    std::string filename;
    std::string contentType;
    QByteArray body;
};

struct ReceivedRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> headers; // names lower-cased
    QByteArray body;                                 // raw body of a non-multipart request
    std::vector<MultipartPart> parts;                // parts of a multipart/form-data request

    std::string header(const std::string& lowerName) const;
};

struct Answer {
    int status = 200;
    QByteArray body;
    std::string contentType = "text/plain";
};

class LoopbackServer {
public:
    using Handler = std::function<Answer(const ReceivedRequest&)>;

    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Handlers must be installed before the first request that needs them.
    void onGet(const std::string& path, Handler handler);
    void onPost(const std::string& path, Handler handler);

    int port() const { return m_port; }
    QString url(const QString& path = {}) const;

    std::vector<ReceivedRequest> requests() const;
    int count(const std::string& path) const;

    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    int m_port = 0;
};

// A port on 127.0.0.1 where nothing listens (bound then closed).
int closedPort();

} // namespace testsupport
