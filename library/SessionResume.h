#pragma once

// What a start does with the session the last run left: which parts come back, and whether
// the music starts again by itself. Pure; the player's owner carries the plan out.
//
//   closed cleanly           → playlist, folder, marks and decks back, cued; nothing plays
//   unclean, manual mode     → the same
//   unclean, automatic mode  → the same, and the deck that was heard plays on from its
//                              position, with a Warning line saying from where

#include "library/Session.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace library {

struct TResumePlan {
    TSession session;     // what to restore, the vanished titles left out
    QStringList vanished; // full paths of titles gone since
    int playDeck = 0;     // the deck to start (1 or 2), 0 for none
    QString warning;      // the journal's Warning line when a deck starts
};

TResumePlan planResume(const TSession& saved,
                       const std::function<bool(const QString& path)>& exists);

// "mm:ss" of a position in a title; minutes go past 59 for long titles.
QString resumePositionText(std::uint32_t milliseconds);

} // namespace library
