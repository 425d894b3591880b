#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace app {

// Turns SIGTERM, SIGHUP and SIGINT (a system shutdown, a closed terminal, Ctrl+C) into a
// Qt signal on the UI thread. The handler only writes the signal's number to one end of a
// socket pair (write(2) is safe in a handler; errno is kept); a socket notifier reads the
// other end from the event loop. Only one object may exist at a time; its destructor puts
// the previous handlers back. UI thread.
class TShutdownSignals : public QObject {
    Q_OBJECT
public:
    explicit TShutdownSignals(QObject* parent = nullptr);
    ~TShutdownSignals() override;
    TShutdownSignals(const TShutdownSignals&) = delete;
    TShutdownSignals& operator=(const TShutdownSignals&) = delete;

    // False when the socket pair or a handler could not be set up.
    bool Installed() const { return m_installed; }

    // "SIGTERM" for SIGTERM...
    static const char* Name(int signal);

signals:
    void received(int signal);

private:
    void drain();

    int m_fds[2] = {-1, -1};
    bool m_installed = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct SavedActions;
    std::unique_ptr<SavedActions> m_saved;
};

} // namespace app
