/*
 * Keeps the session file current through the durable writer: the 0 ms single-shot timer and the
 * playing period both call write(false), which takes a snapshot here and hands its encoding to the
 * writer's worker. Restarting a pending single-shot timer folds the changes made in one turn of
 * the event loop into one write.
 */
#include "library/SessionKeeper.h"

#include "library/DurableWriter.h"

namespace library {

TSessionKeeper::TSessionKeeper(QString path, Take take, TDurableWriter& writer,
                               std::chrono::milliseconds playingPeriod, QObject* parent)
    : QObject(parent)
    , m_path(std::move(path))
    , m_take(std::move(take))
    , m_writer(writer) {
    m_soon.setSingleShot(true);
    m_soon.setInterval(0);
    m_playing.setInterval(playingPeriod);
    connect(&m_soon, &QTimer::timeout, this, [this] { write(false); });
    connect(&m_playing, &QTimer::timeout, this, [this] { write(false); });
}

void TSessionKeeper::Changed() {
    if (!m_closed)
        m_soon.start();
}

void TSessionKeeper::SetPlaying(bool playing) {
    if (playing && !m_closed) {
        if (!m_playing.isActive())
            m_playing.start();
    } else {
        m_playing.stop();
    }
}

bool TSessionKeeper::Close(std::chrono::milliseconds limit) {
    m_soon.stop();
    m_playing.stop();
    write(true);
    // Set only after the final write, since write does nothing once closed; from here on neither
    // Changed nor SetPlaying starts a timer.
    m_closed = true;
    return m_writer.Flush(limit);
}

void TSessionKeeper::write(bool closedCleanly) {
    if (m_closed)
        return;
    TSession session = m_take();
    session.closedCleanly = closedCleanly;
    m_writer.Submit(m_path,
                    [session = std::move(session)] { return SessionCodec::encode(session); });
    ++m_submitted;
}

} // namespace library
