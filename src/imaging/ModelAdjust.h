// One adjustment of one art: its committed value (history) and its live value (current).
//
// Values are written on the main thread; renders on other threads read them, so they are kept atomically.
#pragma once

#include "imaging/ModelAdjustType.h"

#include <atomic>
#include <memory>

namespace platform {
class Filter;
}

namespace imaging {

class ModelAdjust {
public:
    ModelAdjust(ModelAdjustType type, double value, std::weak_ptr<platform::Filter> filter);
    ModelAdjust(const ModelAdjust&) = delete;
    ModelAdjust& operator=(const ModelAdjust&) = delete;

    ModelAdjustType type() const { return m_type; }

    // The committed value: what the value returns to when the user cancels.
    double history() const { return m_history.load(std::memory_order_relaxed); }
    void setHistory(double value) { m_history.store(value, std::memory_order_relaxed); }
    // The live value: what is shown, rendered and stored.
    double current() const { return m_current.load(std::memory_order_relaxed); }
    void setCurrent(double value) { m_current.store(value, std::memory_order_relaxed); }

    // The owning manager's filter that carries this adjustment's parameter.
    std::weak_ptr<platform::Filter> filter() const { return m_filter; }

    // current = the value at control position n. Nothing else changes.
    void setNormalized(double n);
    // The control position of current.
    double normalizedValue() const;

private:
    const ModelAdjustType m_type;
    std::atomic<double> m_history;
    std::atomic<double> m_current;
    std::weak_ptr<platform::Filter> m_filter;
};

} // namespace imaging
