#pragma once

// A large music index of made-up titles, the same on every run, for the benchmarks.

#include "library/MusicTable.h"

#include <QString>
#include <QVariant>
#include <random>

namespace support::index {

// A French-sounding word of 2 to 5 syllables, capitalised.
inline QString randomWord(std::mt19937& random) {
    static const char* const syllables[] = {"la",  "mo",  "ri", "sol", "be", "tan", "ou",  "zi",
                                            "que", "dor", "é",  "ni",  "pa", "cha", "vel", "ro"};
    QString out;
    const int count = 2 + static_cast<int>(random() % 4);
    for (int i = 0; i < count; ++i)
        out += QString::fromUtf8(syllables[random() % 16]);
    out[0] = out[0].toUpper();
    return out;
}

// Appends `rows` titles: two-word titles, one-word artists, folders two levels deep.
inline void fillRandomIndex(library::TMusicTable& table, int rows) {
    std::mt19937 random(7);
    table.DisableControls();
    for (int i = 0; i < rows; ++i) {
        const QString title = randomWord(random) + u' ' + randomWord(random);
        table.AppendRecord(
            {QVariant(), title, randomWord(random), static_cast<int>(random() % 600'000),
             128 + static_cast<int>(random() % 4) * 64, random() % 2 == 0,
             QStringLiteral("/musique/") + randomWord(random) + u'/' + randomWord(random) + u'/',
             title + QStringLiteral(".mp3"), QStringLiteral(".mp3")});
    }
    table.EnableControls();
}

} // namespace support::index
