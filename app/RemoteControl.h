#pragma once

#include "remote/Mpris2.h"

#include <QObject>
#include <functional>

namespace app {

// The player's remote control on the desktop (MPRIS2): started once the window is up, its
// outcome written to the journal; a missing session bus is a Warning line and the player
// runs on. UI thread only.
class TRemoteControl : public QObject {
    Q_OBJECT
public:
    TRemoteControl(remote::IRemotePlayer& player, std::function<void()> raise,
                   QObject* parent = nullptr);

    // Connects without waiting; the journal line follows when the bus has answered.
    void Start();
    remote::TMpris2& Mpris() { return m_mpris; }

private:
    remote::TMpris2 m_mpris;
};

} // namespace app
