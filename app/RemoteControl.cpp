/*
 * Sets up the MPRIS2 service for the player and reports its outcome in the journal. The
 * constructor fills the options and connects the published and unavailable signals, and Start then
 * begins the connection.
 */
#include "app/RemoteControl.h"

#include "app/tuvalDesktop.h"
#include "player/Journal.h"

namespace app {
namespace {

remote::TMprisOptions mprisOptions(std::function<void()> raise) {
    remote::TMprisOptions options;
    // The identity and desktop entry name the player to the desktop; raise is the callback run
    // when a remote client asks to bring the window up.
    options.identity = QStringLiteral("Brelt Tuval");
    options.desktopEntry = QString::fromLatin1(kDesktopEntry);
    options.raise = std::move(raise);
    return options;
}

} // namespace

TRemoteControl::TRemoteControl(remote::IRemotePlayer& player, std::function<void()> raise,
                               QObject* parent)
    : QObject(parent)
    , m_mpris(player, mprisOptions(std::move(raise))) {
    // Both connections use this object as context, so they end when it is destroyed. They are made
    // in the constructor, before Start, so no outcome that Start produces is missed.
    connect(&m_mpris, &remote::TMpris2::published, this, [](const QString& name) {
        player::Journal().WriteFormatted("Télécommande MPRIS2 publiée : %s", {name},
                                         player::JournalLevel::Info);
    });
    connect(&m_mpris, &remote::TMpris2::unavailable, this, [](const QString& why) {
        player::Journal().WriteFormatted("Télécommande MPRIS2 inactive, pas de bus de session : %s",
                                         {why}, player::JournalLevel::Warning);
    });
}

void TRemoteControl::Start() {
    m_mpris.Start();
}

} // namespace app
