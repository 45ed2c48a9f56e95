#pragma once

#include "ui/RepeatTimer.h"

#include <QList>

// A repeat timer whose time moves only when the test says so.
class SteppedTimer : public korvan::ui::RepeatTimer {
public:
    void start(int milliseconds) override
    {
        m_interval = milliseconds;
        m_due = m_now + milliseconds;
        m_active = true;
        starts.append(milliseconds);
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    // Lets `milliseconds` pass, firing every timeout that falls due.
    void advance(int milliseconds)
    {
        const int end = m_now + milliseconds;
        while (m_active && m_due <= end) {
            m_now = m_due;
            m_due = m_now + m_interval;
            if (onTimeout)
                onTimeout();
        }
        m_now = end;
    }

    QList<int> starts; // the interval of each start, in order

private:
    int m_now = 0;
    int m_due = 0;
    int m_interval = 0;
    bool m_active = false;
};
