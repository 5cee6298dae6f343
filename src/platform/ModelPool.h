// Loaded networks kept for the next caller, per model file (two at most each), shared by the vision requests
// that run small networks (landmarks, irises, the person mask). A network whose declared shapes are not the
// expected ones is refused before its buffers are made. Thread-safe.
#pragma once

#include "platform/interpreter/Interpreter.h"

#include <QList>
#include <QString>
#include <QtDebug>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class ModelPool {
public:
    std::unique_ptr<Interpreter> take(const QString& path, const QList<int>& input,
                                      const std::vector<QList<int>>& outputs) {
        std::unique_ptr<Interpreter> interpreter;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            auto& idle = m_idle[path];
            if (!idle.empty()) {
                interpreter = std::move(idle.back());
                idle.pop_back();
            }
        }
        const bool fresh = !interpreter;
        if (fresh) {
            interpreter = Interpreter::create(path);
            if (!interpreter) {
                return nullptr;
            }
        }
        // Checked on every take: one file may be asked for in either role.
        bool fits = interpreter->inputCount() == 1 && interpreter->inputShape(0) == input &&
                    interpreter->outputCount() == static_cast<int>(outputs.size());
        for (size_t i = 0; fits && i < outputs.size(); ++i) {
            fits = interpreter->outputShape(static_cast<int>(i)) == outputs[i];
        }
        if (!fits) {
            qWarning("vision: the model at %s does not have the landmark network's shapes", qPrintable(path));
            if (!fresh) {
                give(path, std::move(interpreter));
            }
            return nullptr;
        }
        if (fresh && !interpreter->allocateTensors()) {
            return nullptr;
        }
        return interpreter;
    }
    void give(const QString& path, std::unique_ptr<Interpreter> interpreter) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        auto& idle = m_idle[path];
        if (idle.size() < 2) {
            idle.push_back(std::move(interpreter));
        }
    }

private:
    std::mutex m_mutex;
    std::map<QString, std::vector<std::unique_ptr<Interpreter>>> m_idle;
};

ModelPool& modelPool();

} // namespace platform
