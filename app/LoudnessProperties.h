#pragma once

#include <QObject>

namespace player {
class TPlayer;
}

namespace app {

// The player's loudness target as a named component with a property, so the property store
// reaches it by name like the window's controls (object name "Loudness"). UI thread.
class TLoudnessProperties : public QObject {
    Q_OBJECT
    Q_PROPERTY(double TargetLUFS READ TargetLUFS WRITE SetTargetLUFS)
public:
    TLoudnessProperties(const QString& name, player::TPlayer& player, QObject* parent);

    double TargetLUFS() const;
    void SetTargetLUFS(double value);

private:
    player::TPlayer& m_player;
};

} // namespace app
