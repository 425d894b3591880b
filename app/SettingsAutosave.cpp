/*
 * Drives the autosave from a timer. Start seeds both the written and the seen values from one
 * take, and a tick writes only values equal to the previous tick's take. For example, a change
 * made before tick 1 is only noted at tick 1 and is written at tick 2.
 */
#include "app/SettingsAutosave.h"

namespace app {

TSettingsAutosave::TSettingsAutosave(TActions actions, std::chrono::milliseconds tick,
                                     QObject* parent)
    : QObject(parent)
    , m_actions(std::move(actions)) {
    m_timer.setInterval(tick);
    connect(&m_timer, &QTimer::timeout, this, &TSettingsAutosave::tick);
}

void TSettingsAutosave::Start() {
    m_written = m_seen = m_actions.take();
    m_timer.start();
}

void TSettingsAutosave::Stop() {
    m_timer.stop();
}

void TSettingsAutosave::tick() {
    const TValues now = m_actions.take();
    if (now != m_seen) {
        m_seen = now; // still moving: wait until it holds still
        return;
    }
    // Store and bands are compared and written separately, so a band change alone never rewrites
    // the store.
    if (now.store != m_written.store)
        m_actions.writeStore(now.store);
    if (now.bands != m_written.bands)
        m_actions.writeBands(now.bands);
    m_written = now;
}

} // namespace app
