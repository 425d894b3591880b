#pragma once

#include <QString>

namespace player {

// Where the decks take their titles from: the audio playlist and the folder's file list, as
// the deck controller and the sequencer see them. UI thread only.
class ITitleSources {
public:
    virtual ~ITitleSources() = default;

    // The playlist (lbPlAudio).
    virtual int PlaylistCount() const = 0;
    // Folder and file name of the first entry; only called when the playlist has one.
    virtual QString PlaylistHead() const = 0;
    virtual void RemovePlaylistHead() = 0;
    // The playlist panel is slid into view over the file list.
    virtual bool PlaylistShown() const = 0;
    // The panel's slide timers: descendre brings it into view, Monte takes it away.
    virtual void StartSlideDown() = 0;
    virtual void SetSlideUp(bool running) = 0;

    // The file list (lbFiles) of CurrentFolder.
    virtual int FileCount() const = 0;
    // CurrentFolder followed by the file name of a row.
    virtual QString FilePath(int row) const = 0;
    // Sets the row's played mark "*".
    virtual void MarkPlayed(int row) = 0;
    virtual int SelectedFile() const = 0; // -1 when no row is selected
    virtual int NextFileIndex() const = 0;
    virtual void SetNextFileIndex(int row) = 0;

    bool HasEntries() const { return PlaylistCount() > 0 || FileCount() > 0; }
};

} // namespace player
