#pragma once

#include <QString>

namespace app {

// Where the operator's settings live: the property store under
// <folder>/Brelt/Tuval/1.X/"Data Tuval" and the band file <folder>/zem.ini; the night's
// session under <state folder>/tuval/session.json, none without a state folder. A copy of the
// program that is not the first one reads them but writes nothing.
struct TSettingsPlace {
    QString configFolder;
    bool writable = true;
    QString stateFolder;

    // $XDG_CONFIG_HOME, else ~/.config; $XDG_STATE_HOME, else ~/.local/state.
    static TSettingsPlace standard();

    QString storeFile() const;
    QString bandFile() const;
    // Empty without a state folder.
    QString sessionFile() const;
};

} // namespace app
