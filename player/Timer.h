#pragma once

#include "base/Guarded.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

namespace player {

// A repeating timer of the player: the cross-fade's FadTo and each deck's position clock.
// Off at start. Tests give timers on a manual clock. UI thread.
class ITimer {
public:
    virtual ~ITimer() = default;
    // (Re)starts: the first timeout comes one interval from now.
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool Running() const = 0;
    virtual void SetInterval(int ms) = 0;
};

// Makes the named timer that calls onTimeout at each timeout.
using TTimerFactory =
    std::function<std::unique_ptr<ITimer>(const QString& name, std::function<void()> onTimeout)>;

// An ITimer on a Qt timer, a child of `parent` under its name. What onTimeout throws stops at
// the timeout and is logged.
class TQtTimer final : public ITimer {
public:
    TQtTimer(const QString& name, std::function<void()> onTimeout, QObject* parent = nullptr)
        : m_timer(parent)
        , m_where(name.toLatin1()) {
        m_timer.setObjectName(name);
        QObject::connect(&m_timer, &QTimer::timeout, [this, onTimeout = std::move(onTimeout)] {
            base::guarded(m_where.constData(), onTimeout);
        });
    }
    void Start() override { m_timer.start(); }
    void Stop() override { m_timer.stop(); }
    bool Running() const override { return m_timer.isActive(); }
    void SetInterval(int ms) override { m_timer.setInterval(ms); }
    int Interval() const { return m_timer.interval(); }

private:
    QTimer m_timer;
    QByteArray m_where;
};

} // namespace player
