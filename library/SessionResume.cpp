/*
 * Builds the restart plan: vanished files are dropped first, then a deck is set to play only when
 * the last run ended uncleanly in automatic mode and its heard deck was playing.
 */
#include "library/SessionResume.h"

#include <QFileInfo>

namespace library {

// Parts of a second are dropped: 81000 ms gives "01:21", 3,725,000 ms gives "62:05".
QString resumePositionText(std::uint32_t milliseconds) {
    const std::uint32_t seconds = milliseconds / 1000;
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

TResumePlan planResume(const TSession& saved,
                       const std::function<bool(const QString& path)>& exists) {
    TSessionPruned pruned = dropVanishedFiles(saved, exists);
    TResumePlan plan{std::move(pruned.session), std::move(pruned.vanished), 0, {}};
    // Read after pruning, so a heard deck whose file vanished is 0 and nothing plays.
    const int heard = plan.session.heardDeck;
    if (saved.closedCleanly || !plan.session.automatic || heard < 1 || heard > 2)
        return plan;
    const TSessionDeck& deck = plan.session.decks[static_cast<std::size_t>(heard - 1)];
    if (deck.state != TSessionDeckState::Playing)
        return plan;
    plan.playDeck = heard;
    plan.warning = QStringLiteral("Reprise après un arrêt imprévu : %1 à %2 sur la piste %3")
                       .arg(QFileInfo(deck.file).fileName(), resumePositionText(deck.position))
                       .arg(heard);
    return plan;
}

} // namespace library
