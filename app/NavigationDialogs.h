#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace app {

// The dialogs and boxes of the folder browser and the playlist. Tests answer them without
// a modal loop; standard() uses Qt's dialogs.
struct TNavigationDialogs {
    // Folder chooser `BrowsePathMp3`, opened at `start`; empty when cancelled.
    std::function<QString(QWidget* parent, const QString& start)> chooseFolder;
    // `dlOpenPl` and `dlSavePl`: the chosen file, empty when cancelled.
    std::function<QString(QWidget* parent)> openPlaylist;
    std::function<QString(QWidget* parent)> savePlaylist;
    // A plain message with one OK button.
    std::function<void(QWidget* parent, const QString& message)> message;
    // A warning with Yes and No; true for Yes.
    std::function<bool(QWidget* parent, const QString& question)> warningYesNo;

    static TNavigationDialogs standard();
};

} // namespace app
