#pragma once

#include "dsp/dspEqualizerBands.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace app {

// The operator's settings written soon after they change, not only at close, so a crash or
// a power cut loses at most the last moments of changes. Each tick the present values are
// compared with those last handed over; a change that has held still for a whole tick is
// handed over (a slider being dragged is written once, when it stops). Taking the values
// costs microseconds; the writes themselves run on the durable writer's worker. UI thread.
class TSettingsAutosave : public QObject {
    Q_OBJECT
public:
    struct TValues {
        QByteArray store;      // the property store's bytes
        dsp::TEqBands bands{}; // the equaliser's saved slider positions
        bool operator==(const TValues&) const = default;
    };
    struct TActions {
        std::function<TValues()> take;
        std::function<void(const QByteArray& store)> writeStore;
        std::function<void(const dsp::TEqBands& bands)> writeBands;
    };

    TSettingsAutosave(TActions actions, std::chrono::milliseconds tick, QObject* parent = nullptr);

    // From now on changes are written; the present values count as written (just loaded).
    void Start();
    void Stop();
    bool Running() const { return m_timer.isActive(); }

private:
    void tick();

    TActions m_actions;
    QTimer m_timer;
    TValues m_written;
    TValues m_seen;
};

} // namespace app
