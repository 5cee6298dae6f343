// A stand-in for a node-graph diffusion server (ComfyUI's HTTP API) on a loopback port: takes uploads,
// checks every workflow it is sent (links to existing nodes, the uploaded picture named by LoadImage), keeps
// it for the test, reports it pending for a few history polls, then done, and serves the result picture.
// Modes make it fail at each step.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>
#include <opencv2/imgcodecs.hpp>

#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace servertest {

// Handlers run on the server's own thread and the test calls the accessors from its thread, so
// every member they share is read and written under m_mutex.
class FakeComfyUi {
public:
    // Each failure mode stops a different step. UploadFails answers 500 to uploads, and
    // RejectsWorkflow answers 400 to a sound graph. ExecutionError and NoImages finish with no
    // output images, ExecutionError also reporting an error status. GarbagePicture serves bytes
    // that are not an image, and Hold never finishes.
    enum class Mode { Picture, UploadFails, RejectsWorkflow, ExecutionError, NoImages, GarbagePicture, Hold };

    FakeComfyUi() {
        m_server.Post("/upload/image", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_mutex);
            if (m_mode == Mode::UploadFails) {
                res.status = 500;
                return;
            }
            // Needs a file field named image and a form field type equal to input, or the answer
            // is 400; a second upload under the same filename replaces the first.
            if (!req.has_file("image") || req.get_file_value("type").content != "input") {
                res.status = 400;
                return;
            }
            const auto& file = req.get_file_value("image");
            m_uploads[file.filename] = file.content;
            const QJsonObject answer{
                {"name", QString::fromStdString(file.filename)}, {"subfolder", ""}, {"type", "input"}};
            res.set_content(QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString(),
                            "application/json");
        });
        m_server.Post("/prompt", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_mutex);
            // A missing or non-object prompt gives an empty graph, which check reports as no
            // workflow. The graph is stored before any rejection, so a test can inspect what was
            // refused.
            const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
            m_workflow = body.value("prompt").toObject();
            m_problem = check(m_workflow);
            // The structural check runs in every mode, so problem() is filled even when
            // RejectsWorkflow would refuse the graph anyway.
            if (!m_problem.empty() || m_mode == Mode::RejectsWorkflow) {
                res.status = 400;
                res.set_content(
                    R"({"error": {"type": "prompt_outputs_failed_validation"}, "node_errors": {}})",
                    "application/json");
                return;
            }
            // Prompt ids run p-1, p-2, and so on over the fake's whole life; setMode does not
            // reset the count.
            ++m_queued;
            const QJsonObject answer{{"prompt_id", QString("p-%1").arg(m_queued)},
                                     {"number", m_queued},
                                     {"node_errors", QJsonObject{}}};
            res.set_content(QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString(),
                            "application/json");
        });
        // Answers any id and counts every poll. An empty object means still pending, and the
        // result appears only once polls exceed m_pendingPolls: with 3 pending, polls 1 to 3 get
        // {} and the 4th gets the result, hence the test's polls() ≥ 4.
        m_server.Get(R"(/history/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_mutex);
            const QString id = QString::fromStdString(req.matches[1].str());
            ++m_polls;
            m_changed.notify_all();
            QJsonObject history;
            if (m_mode != Mode::Hold && m_polls > m_pendingPolls) {
                QJsonObject outputs;
                if (m_mode != Mode::NoImages && m_mode != Mode::ExecutionError) {
                    // The result sits under the output node key "9", with one image whose
                    // filename, subfolder and type are exactly those /view accepts.
                    outputs.insert(
                        "9", QJsonObject{{"images", QJsonArray{QJsonObject{{"filename", "velumo_00001_.png"},
                                                                           {"subfolder", "art"},
                                                                           {"type", "output"}}}}});
                }
                // ExecutionError reports status_str error and completed false with empty outputs,
                // while NoImages reports success with empty outputs.
                const bool failed = m_mode == Mode::ExecutionError;
                history.insert(
                    id, QJsonObject{{"prompt", QJsonArray{}},
                                    {"outputs", outputs},
                                    {"status", QJsonObject{{"status_str", failed ? "error" : "success"},
                                                           {"completed", !failed},
                                                           {"messages", QJsonArray{}}}}});
            }
            res.set_content(QJsonDocument(history).toJson(QJsonDocument::Compact).toStdString(),
                            "application/json");
        });
        m_server.Get("/view", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_mutex);
            // Only the exact picture that history named is served; any other filename, subfolder
            // or type gets 404.
            if (req.get_param_value("filename") != "velumo_00001_.png" ||
                req.get_param_value("subfolder") != "art" || req.get_param_value("type") != "output") {
                res.status = 404;
                return;
            }
            if (m_mode == Mode::GarbagePicture) {
                res.set_content("not a picture", "image/png");
                return;
            }
            std::vector<uchar> bytes;
            // A solid-colour PNG of the current answer size, encoded afresh on each request.
            cv::imencode(".png", cv::Mat(m_answerSize, CV_8UC3, cv::Scalar(30, 160, 220)), bytes);
            res.set_content(std::string(bytes.begin(), bytes.end()), "image/png");
        });
        // The port is bound before the thread starts, so url() is usable as soon as the
        // constructor returns.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port <= 0) {
            throw std::runtime_error("cannot bind a loopback port");
        }
        // listen_after_bind blocks this thread until stop() is called.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~FakeComfyUi() {
        // stop makes listen_after_bind return, so the join below does not block.
        m_server.stop();
        m_thread.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    void setMode(Mode mode) {
        std::lock_guard lock(m_mutex);
        m_mode = mode;
        // Resetting the poll count gives each mode a fresh run of pending answers; uploads and the
        // prompt counter are kept.
        m_polls = 0;
    }
    void setPendingPolls(int polls) {
        std::lock_guard lock(m_mutex);
        m_pendingPolls = polls;
    }
    void setAnswerSize(cv::Size size) {
        std::lock_guard lock(m_mutex);
        m_answerSize = size;
    }
    QJsonObject workflow() {
        std::lock_guard lock(m_mutex);
        return m_workflow;
    }
    // What was wrong with the last workflow's structure; empty when it was sound.
    std::string problem() {
        std::lock_guard lock(m_mutex);
        return m_problem;
    }
    int polls() {
        std::lock_guard lock(m_mutex);
        return m_polls;
    }
    std::string upload(const std::string& name) {
        std::lock_guard lock(m_mutex);
        const auto it = m_uploads.find(name);
        // An unknown name gives an empty string.
        return it == m_uploads.end() ? std::string() : it->second;
    }

private:
    // The checks a real server makes before it queues a workflow.
    std::string check(const QJsonObject& graph) const {
        // An empty graph is refused before any node is looked at.
        if (graph.isEmpty()) {
            return "no workflow";
        }
        int saves = 0;
        for (auto it = graph.begin(); it != graph.end(); ++it) {
            const QJsonObject node = it.value().toObject();
            const QString type = node.value("class_type").toString();
            if (type.isEmpty()) {
                return "node " + it.key().toStdString() + " has no class_type";
            }
            // Only exactly one SaveImage passes the final test; zero or several both give the same
            // message.
            saves += type == QLatin1String("SaveImage");
            const QJsonObject inputs = node.value("inputs").toObject();
            for (auto in = inputs.begin(); in != inputs.end(); ++in) {
                // An array input is a link of the form [node id, output index]. It must have two
                // items, name an existing node and carry a numeric index. Non-array inputs are
                // literal values and are not checked.
                if (in.value().isArray()) {
                    const QJsonArray link = in.value().toArray();
                    if (link.size() != 2 || !graph.contains(link[0].toString()) || !link[1].isDouble()) {
                        return "input " + in.key().toStdString() + " of node " + it.key().toStdString() +
                               " links to no node";
                    }
                }
            }
            // The picture must already have been uploaded, so the upload has to come before the
            // prompt that names it.
            if (type == QLatin1String("LoadImage") &&
                !m_uploads.count(inputs.value("image").toString().toStdString())) {
                return "LoadImage names a picture that was never uploaded";
            }
        }
        return saves == 1 ? "" : "the workflow saves no picture";
    }

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Mode m_mode = Mode::Picture;
    // Two pending answers unless a test sets another number.
    int m_pendingPolls = 2;
    int m_polls = 0;
    int m_queued = 0;
    cv::Size m_answerSize{1024, 768};
    QJsonObject m_workflow;
    std::string m_problem;
    std::map<std::string, std::string> m_uploads;
};

} // namespace servertest
