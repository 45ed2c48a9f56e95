#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace korvan::ui {

// The clock behind a held spin-button arrow. Kept behind this small
// interface so tests can step time by hand instead of waiting for it.
class RepeatTimer {
public:
    virtual ~RepeatTimer() = default;
    // Fire `onTimeout` after `milliseconds`, then every `milliseconds` until
    // stopped or started again.
    virtual void start(int milliseconds) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    std::function<void()> onTimeout;
};

class QtRepeatTimer : public RepeatTimer {
public:
    QtRepeatTimer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (onTimeout)
                onTimeout();
        });
    }
    void start(int milliseconds) override { m_timer.start(milliseconds); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace korvan::ui
