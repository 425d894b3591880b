/*
 * Adapts the library's audio playlist and file list to ITitleSources by forwarding each call
 * unchanged. The playlist panel's state, its slide timers and the operator's selection come from
 * the optional functions of a TPlaylistPanel, which a view can replace later through SetPanel.
 */
#include "player/TitleSources.h"

#include "library/AudioPlaylist.h"
#include "library/FileList.h"

namespace player {

TListSources::TListSources(library::TAudioPlaylist& playlist, library::TFileList& files,
                           TPlaylistPanel panel)
    : m_playlist(playlist)
    , m_files(files)
    , m_panel(std::move(panel)) {}

int TListSources::PlaylistCount() const {
    return m_playlist.Count();
}

QString TListSources::PlaylistHead() const {
    return m_playlist.HeadPath();
}

void TListSources::RemovePlaylistHead() {
    m_playlist.RemoveHead();
}

bool TListSources::PlaylistShown() const {
    // With no shown function set, the panel counts as out of view, so OperatorPick then takes the
    // selected file-list row.
    return m_panel.shown && m_panel.shown();
}

void TListSources::StartSlideDown() {
    if (m_panel.slideDown)
        m_panel.slideDown();
}

void TListSources::SetSlideUp(bool running) {
    if (m_panel.slideUp)
        m_panel.slideUp(running);
}

int TListSources::FileCount() const {
    return m_files.Count();
}

QString TListSources::FilePath(int row) const {
    return m_files.FullPath(row);
}

void TListSources::MarkPlayed(int row) {
    m_files.MarkPlayed(row);
}

int TListSources::SelectedFile() const {
    // Without a view's selection function, no row counts as selected, which is reported as -1.
    return m_panel.selectedFile ? m_panel.selectedFile() : -1;
}

int TListSources::NextFileIndex() const {
    return m_files.NextFileIndex();
}

void TListSources::SetNextFileIndex(int row) {
    m_files.SetNextFileIndex(row);
}

} // namespace player
