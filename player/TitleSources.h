#pragma once

#include <QString>
#include <functional>

namespace library {
class TAudioPlaylist;
class TFileList;
} // namespace library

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

// What a view of the lists adds: where the playlist panel stands and which file-list row the
// operator selected. Missing functions stand for a panel out of view and no selection.
struct TPlaylistPanel {
    std::function<bool()> shown;
    std::function<void()> slideDown;           // start descendre
    std::function<void(bool running)> slideUp; // start or stop Monte
    std::function<int()> selectedFile;         // -1 for none
};

// The playlist and the file list themselves, with the panel a view gives.
class TListSources final : public ITitleSources {
public:
    TListSources(library::TAudioPlaylist& playlist, library::TFileList& files,
                 TPlaylistPanel panel = {});

    void SetPanel(TPlaylistPanel panel) { m_panel = std::move(panel); }

    int PlaylistCount() const override;
    QString PlaylistHead() const override;
    void RemovePlaylistHead() override;
    bool PlaylistShown() const override;
    void StartSlideDown() override;
    void SetSlideUp(bool running) override;
    int FileCount() const override;
    QString FilePath(int row) const override;
    void MarkPlayed(int row) override;
    int SelectedFile() const override;
    int NextFileIndex() const override;
    void SetNextFileIndex(int row) override;

private:
    library::TAudioPlaylist& m_playlist;
    library::TFileList& m_files;
    TPlaylistPanel m_panel;
};

} // namespace player
