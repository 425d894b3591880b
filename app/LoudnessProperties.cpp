/*
 * Exposes the player's loudness target as a named QObject property: reads come from the player's
 * current loudness settings, and writes go through SetTargetLoudness.
 */
#include "app/LoudnessProperties.h"

#include "player/Player.h"

namespace app {

TLoudnessProperties::TLoudnessProperties(const QString& name, player::TPlayer& player,
                                         QObject* parent)
    : QObject(parent)
    , m_player(player) {
    // The object name is how the property store finds this component under its root.
    setObjectName(name);
}

double TLoudnessProperties::TargetLUFS() const {
    return m_player.Loudness().targetLufs;
}

void TLoudnessProperties::SetTargetLUFS(double value) {
    m_player.SetTargetLoudness(value);
}

} // namespace app
