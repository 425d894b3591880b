/*
 * Adapts a QTimer to the sequencer's fade-timer interface. The timer starts stopped. Each timeout
 * runs the callback given at construction through base::guarded, labelled "FadTo". Start, Stop,
 * Running and SetInterval pass straight to the timer.
 */
#pragma once

#include "base/Guarded.h"
#include "player/Sequencer.h"

#include <QTimer>
#include <functional>

namespace player {

// FadTo on a Qt timer: off at start, one step per timeout. UI thread.
class TFadeTimer final : public IFadeTimer {
public:
    explicit TFadeTimer(std::function<void()> onTimer, QObject* parent = nullptr)
        : m_timer(parent) {
        m_timer.setObjectName(QStringLiteral("FadTo"));
        QObject::connect(&m_timer, &QTimer::timeout,
                         [onTimer = std::move(onTimer)] { base::guarded("FadTo", onTimer); });
    }
    void Start() override { m_timer.start(); }
    void Stop() override { m_timer.stop(); }
    bool Running() const override { return m_timer.isActive(); }
    void SetInterval(int ms) override { m_timer.setInterval(ms); }
    int Interval() const { return m_timer.interval(); }

private:
    QTimer m_timer;
};

} // namespace player
