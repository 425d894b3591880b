#pragma once

#include <QString>

namespace app {

// Where the operator's settings live: the property store under
// <folder>/Brelt/Tuval/1.X/"Data Tuval" and the band file <folder>/zem.ini. A copy of the
// program that is not the first one reads them but writes nothing.
struct TSettingsPlace {
    QString configFolder;
    bool writable = true;

    // $XDG_CONFIG_HOME, else ~/.config.
    static TSettingsPlace standard();

    QString storeFile() const;
    QString bandFile() const;
};

} // namespace app
