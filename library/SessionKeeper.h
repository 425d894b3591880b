#pragma once

#include "library/Session.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

namespace library {

class TDurableWriter;

// Keeps the session file up to date. A change (the queue, a deck, the mode) is written on
// the next turn of the event loop, so the several changes of one action make one write;
// while a deck plays the session is also written every period, for the positions. Each
// write is a snapshot taken here and handed to the durable writer, whose worker encodes
// and writes it. A clean close writes the session marked closed cleanly and waits for it,
// within a limit. UI thread.
class TSessionKeeper : public QObject {
    Q_OBJECT
public:
    using Take = std::function<TSession()>;

    TSessionKeeper(QString path, Take take, TDurableWriter& writer,
                   std::chrono::milliseconds playingPeriod = std::chrono::seconds(5),
                   QObject* parent = nullptr);

    void Changed();
    // Whether a deck plays: the periodic writes run while it does.
    void SetPlaying(bool playing);
    // The last write, marked closed cleanly; false when it did not reach the disk in time.
    bool Close(std::chrono::milliseconds limit);

    const QString& fileName() const { return m_path; }
    int Submitted() const { return m_submitted; }

private:
    void write(bool closedCleanly);

    QString m_path;
    Take m_take;
    TDurableWriter& m_writer;
    QTimer m_soon;    // single shot, 0 ms: the next turn of the event loop
    QTimer m_playing; // the period while a deck plays
    bool m_closed = false;
    int m_submitted = 0;
};

} // namespace library
