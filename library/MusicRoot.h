#pragma once
// The folder the browser is rooted at when the operator has chosen none: the user's music
// folder, or the demo folder shipped with the program when the music folder holds no
// audio file yet.

#include <QString>

namespace library {

// The user's music folder, else the home folder.
QString defaultMusicRoot();

// The shared data folder of a copy installed with its executable in `executableFolder`
// (share/tuval beside bin/).
QString sharedDataFolder(const QString& executableFolder);

// The folder of a few short titles: demo/ beside the executable (where a build puts it),
// else demo/ in the shared data folder (where an install puts it).
QString demoFolder(const QString& executableFolder);
// The same for the running program.
QString demoFolder();

// True when `folder` or a folder below it holds an audio file; gives up (false) after
// looking at `maxEntries` entries so that a huge tree cannot stall the start.
bool holdsAudioFile(const QString& folder, int maxEntries = 20'000);

// The root of a first start: `musicFolder`, unless it holds no audio file and `demo`
// is a folder.
QString firstStartRoot(const QString& musicFolder, const QString& demo);

// The folder text as stored: an empty text stands for the default root.
QString rootOrDefault(const QString& text);

} // namespace library
