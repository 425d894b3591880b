#pragma once

#include "base/Result.h"

#include <QString>
#include <filesystem>
#include <functional>

namespace app {

// Where the program writes what is not a setting: the daily journal and the music index.
//
// A portable copy (a build, or a folder unpacked anywhere the operator can write) keeps both
// beside the executable, as it always has: the journal in Log/, written only when that
// folder exists, and "music.xml" beside the executable. An installed copy cannot write
// there, so the journal goes to $XDG_STATE_HOME/<program> and the index to
// $XDG_DATA_HOME/<program>, both made when missing.
//
// "Installed" is a folder the user cannot write, or an executable with the installed
// layout's shared data folder beside it: root can write /usr/bin, and its music index still
// belongs in its home, not there.
struct TDataPlaces {
    bool installed = false;
    std::filesystem::path journalFolder;
    QString indexFolder;

    // What the choice reads from the system; tests give their own.
    struct Facts {
        std::filesystem::path executable;
        bool folderWritable = true;
        bool sharedFolderExists = false;
        std::function<QString(const char* name)> environment; // empty text when unset
        QString home;

        static Facts current();
    };

    static TDataPlaces choose(const Facts& facts);
    // The running program's places.
    static TDataPlaces current() { return choose(Facts::current()); }

    // An installed copy's folders are the user's own: made here when missing. A portable
    // copy's are left as they are (no Log/ folder, no journal). The error names the folder
    // that could not be made.
    base::TResult<> makeFolders() const;
};

} // namespace app
