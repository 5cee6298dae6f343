// A TCP client on loopback that sends exactly what a test says, as slowly as it says: half requests,
// dribbled bytes, idle connections, from any source address of 127.0.0.0/8 (so per-address limits can be
// tried from one machine). Waits are poll() with a time-out, never sleeps.
#pragma once

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace servertest {

class RawClient {
public:
    // Connects to 127.0.0.1:port from `source` (an address of 127.0.0.0/8).
    explicit RawClient(int port, const char* source = "127.0.0.1") {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
                      ::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~RawClient() { close(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return m_connected; }
    int fd() const { return m_fd; }

    bool send(const std::string& bytes) {
        return m_fd >= 0 &&
               ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    // Reads what is there within `millis`; false once the peer has closed (or reset) the connection.
    bool readFor(int millis) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, millis) <= 0) {
            return true;
        }
        char buffer[16384];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            m_closed = true;
            return false;
        }
        m_received.append(buffer, static_cast<size_t>(n));
        return true;
    }

    // Reads until the peer closes, at most `seconds`; true when it closed.
    bool waitClosed(double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!m_closed && std::chrono::steady_clock::now() < end) {
            readFor(50);
        }
        return m_closed;
    }

    // Reads until `text` has arrived or the peer closes, at most `seconds`.
    bool waitFor(const std::string& text, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (m_received.find(text) == std::string::npos && !m_closed &&
               std::chrono::steady_clock::now() < end) {
            readFor(50);
        }
        return m_received.find(text) != std::string::npos;
    }

    const std::string& received() const { return m_received; }
    bool closed() const { return m_closed; }

    void close() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    bool m_closed = false;
    std::string m_received;
};

// One complete HTTP answer as it came over the wire.
struct RawAnswer {
    int status = 0;
    std::string head; // the status line and the headers
    std::string body;

    // The value of a header (name case-insensitive); empty when absent.
    std::string header(const std::string& name) const {
        std::string lower = head;
        for (char& c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        std::string wanted = "\r\n" + name + ":";
        for (char& c : wanted) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        const size_t at = lower.find(wanted);
        if (at == std::string::npos) {
            return {};
        }
        size_t from = at + wanted.size();
        while (from < head.size() && head[from] == ' ') {
            ++from;
        }
        return head.substr(from, head.find("\r\n", from) - from);
    }
    bool closes() const {
        std::string v = header("Connection");
        for (char& c : v) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return v == "close";
    }
};

// The complete answers at the start of `bytes`, in order (bodies framed by Content-Length, as the service
// sends them); `rest` gets what follows the last complete one.
inline std::vector<RawAnswer> answersIn(const std::string& bytes, std::string* rest = nullptr) {
    std::vector<RawAnswer> answers;
    size_t at = 0;
    while (true) {
        const size_t end = bytes.find("\r\n\r\n", at);
        if (end == std::string::npos || bytes.compare(at, 9, "HTTP/1.1 ") != 0) {
            break;
        }
        RawAnswer a;
        a.head = bytes.substr(at, end - at);
        a.status = std::atoi(a.head.c_str() + 9);
        const std::string length = a.header("Content-Length");
        const size_t size = length.empty() ? 0 : std::strtoull(length.c_str(), nullptr, 10);
        if (end + 4 + size > bytes.size()) {
            break;
        }
        a.body = bytes.substr(end + 4, size);
        answers.push_back(std::move(a));
        at = end + 4 + size;
    }
    if (rest) {
        *rest = bytes.substr(at);
    }
    return answers;
}

} // namespace servertest
