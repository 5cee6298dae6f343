// A small stand-in for a diffusion server's img2img HTTP API on a loopback port: records what it was sent
// and answers as told (a picture, an error status, garbage, or nothing until released).
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>
#include <opencv2/imgcodecs.hpp>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace servertest {

class FakeDiffusion {
public:
    enum class Mode { Picture, Status500, Garbage, Hold };

    // The single img2img endpoint records each body and counts calls under the lock, then notifies
    // waiters such as waitForCalls.
    FakeDiffusion() {
        m_server.Post("/sdapi/v1/img2img", [this](const httplib::Request& req, httplib::Response& res) {
            Mode mode;
            {
                std::unique_lock lock(m_mutex);
                m_received = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
                ++m_calls;
                mode = m_mode;
                m_changed.notify_all();
                // Hold parks the handler thread until release(); the wait gives up the mutex, so
                // the test can still call the accessors. Afterwards the request is answered with a
                // picture.
                if (mode == Mode::Hold) {
                    m_changed.wait(lock, [this] { return m_released; });
                    mode = Mode::Picture;
                }
            }
            // The switch works on the mode copied under the lock, so a later setMode does not
            // change an answer that is already in progress.
            switch (mode) {
            case Mode::Status500:
                res.status = 500;
                res.set_content("out of memory", "text/plain");
                return;
            case Mode::Garbage:
                // Valid JSON with an images array, but its one entry is not base64.
                res.set_content("{\"images\": [\"not base64 at all!\"]}", "application/json");
                return;
            default:
                break;
            }
            // The picture goes back base64-encoded as the only entry of images, alongside an info
            // string.
            std::vector<uchar> bytes;
            cv::imencode(".png", cv::Mat(m_answerSize, CV_8UC3, cv::Scalar(200, 100, 50)), bytes);
            const QByteArray b64 =
                QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))
                    .toBase64();
            const QJsonObject answer{{"images", QJsonArray{QString::fromLatin1(b64)}}, {"info", "{}"}};
            res.set_content(QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString(),
                            "application/json");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port <= 0) {
            throw std::runtime_error("cannot bind a loopback port");
        }
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~FakeDiffusion() {
        // Releasing first lets any handler parked in Hold return, otherwise stop and join could
        // wait on it.
        release();
        m_server.stop();
        m_thread.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    void setMode(Mode mode) {
        std::lock_guard lock(m_mutex);
        m_mode = mode;
    }
    void setAnswerSize(cv::Size size) {
        std::lock_guard lock(m_mutex);
        m_answerSize = size;
    }
    QJsonObject received() {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    // Waits until `count` requests have arrived (at most 20 s).
    bool waitForCalls(int count) {
        std::unique_lock lock(m_mutex);
        // The predicate is checked before waiting, so calls that have already arrived return true
        // at once; the result is false after 20 s.
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_calls >= count; });
    }
    void release() {
        std::lock_guard lock(m_mutex);
        // The flag is never cleared, so once released, every later Hold request answers at once.
        m_released = true;
        m_changed.notify_all();
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Mode m_mode = Mode::Picture;
    cv::Size m_answerSize{1024, 768};
    QJsonObject m_received;
    int m_calls = 0;
    bool m_released = false;
};

} // namespace servertest
