#include "library/FileList.h"

#include "library/ListColumns.h"
#include "tags/MPEGaudio.h"
#include "tags/WAVfile.h"
#include "tags/WMAfile.h"

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace library {
namespace {

enum class AudioKind { None, Mpeg, Wma, Wav };

// The extension's bytes compared in ASCII lower case: the three extensions are ASCII, and a
// file name's bytes are UTF-8, where no other character's bytes fall in the ASCII range.
AudioKind audioKind(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return AudioKind::None;
    const std::string_view extension = name.substr(dot);
    const auto is = [extension](std::string_view lower) {
        return std::equal(
            extension.begin(), extension.end(), lower.begin(), lower.end(),
            [](char c, char l) { return (c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) == l; });
    };
    if (is(".mp3"))
        return AudioKind::Mpeg;
    if (is(".wma"))
        return AudioKind::Wma;
    if (is(".wav"))
        return AudioKind::Wav;
    return AudioKind::None;
}

bool lessIgnoringCase(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

std::int64_t roundedMilliseconds(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0.0)
        return 0;
    return std::llrint(std::min(seconds, 1e12) * 1000.0);
}

// What a reader found in a file's header.
struct THeader {
    bool read = false;  // the file was opened and every read succeeded
    bool valid = false; // a usable stream
    bool vbr = false;
    double seconds = 0.0;
};

// One reader of each kind, made once and reused for every file of a listing.
class TFolderReaders {
public:
    THeader read(AudioKind kind, const std::string& path) {
        THeader header;
        switch (kind) {
        case AudioKind::Mpeg:
            header.read = m_mpeg.LoadFromFile(path);
            header.valid = m_mpeg.Valid();
            header.vbr = m_mpeg.Vbr().Found;
            header.seconds = m_mpeg.Duration();
            break;
        case AudioKind::Wma:
            header.read = m_wma.LoadFromFile(path);
            header.valid = m_wma.Valid();
            header.seconds = m_wma.Duration();
            break;
        case AudioKind::Wav:
            header.read = m_wav.LoadFromFile(path);
            header.valid = m_wav.Valid();
            header.seconds = m_wav.Duration();
            break;
        case AudioKind::None:
            break;
        }
        return header;
    }

private:
    tags::TMPEGaudio m_mpeg;
    tags::TWMAfile m_wma;
    tags::TWAVfile m_wav;
};

// A regular file (a link followed to one), not empty.
bool regularNonEmpty(int folderFd, const char* name) {
    struct stat st {};
    return ::fstatat(folderFd, name, &st, 0) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

// The row of a listed file: its marker, its name and its duration.
QString audioRow(const THeader& header, const char* name) {
    if (!header.valid)
        return joinColumns({QString(), QFile::decodeName(name), TFileList::kUnknownDuration});
    return joinColumns({header.vbr ? TFileList::kVbrMarker : QString(), QFile::decodeName(name),
                        shortDurationText(roundedMilliseconds(header.seconds))});
}

} // namespace

QString shortDurationText(std::int64_t milliseconds) {
    constexpr std::int64_t kDay = 86'400'000;
    const std::int64_t timeOfDay = ((milliseconds % kDay) + kDay) % kDay;
    const int seconds = static_cast<int>(timeOfDay / 1000);
    const int minutes = (seconds / 60) % 60;
    const auto digit = [](int value) {
        return QChar(u'0' + value);
    };
    const QChar text[] = {digit(minutes / 10), digit(minutes % 10), u':', digit(seconds % 60 / 10),
                          digit(seconds % 10)};
    return QString(text, std::size(text));
}

bool isAudioFileName(const QString& name) {
    return audioKind(QFile::encodeName(name).toStdString()) != AudioKind::None;
}

QStringList listAudioRows(const QString& folder) {
    QStringList rows;
    if (folder.isEmpty())
        return rows;
    std::string path = QFile::encodeName(TFileList::folderWithSeparator(folder)).toStdString();
    const std::unique_ptr<DIR, FolderCloser> entries(::opendir(path.c_str()));
    if (!entries)
        return rows;
    const int folderFd = ::dirfd(entries.get());
    const std::size_t folderLength = path.size();
    TFolderReaders readers;
    // Each file costs what its reader costs, and a lookup more only where the folder does
    // not tell a regular file (links, file systems without entry types) or where the reader
    // found no stream: then an empty or unreadable file is told from a broken one.
    while (const dirent* entry = ::readdir(entries.get())) {
        const char* name = entry->d_name;
        const AudioKind kind = audioKind(name);
        if (kind == AudioKind::None)
            continue;
        const bool regular = entry->d_type == DT_REG;
        const bool mayLink = entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
        if (!regular && !(mayLink && regularNonEmpty(folderFd, name)))
            continue;
        path.resize(folderLength);
        path += name;
        const THeader header = readers.read(kind, path);
        if (!header.valid) {
            if (regular && !regularNonEmpty(folderFd, name))
                continue;
            if (!header.read && ::faccessat(folderFd, name, R_OK, 0) != 0)
                continue;
        }
        rows.append(audioRow(header, name));
    }
    // A stable sort gives the order of inserting each row, in folder order, after the rows
    // that compare equal to it.
    std::stable_sort(rows.begin(), rows.end(), lessIgnoringCase);
    return rows;
}

QString TFileList::folderWithSeparator(const QString& path) {
    if (path.isEmpty() || path.endsWith(u'/'))
        return path;
    return path + u'/';
}

void TFileList::ListCurrentFolder() {
    Assign(listAudioRows(m_currentFolder));
    m_nextFileIndex = 0;
}

QString TFileList::FullPath(int row) const {
    return ValidIndex(row) ? m_currentFolder + FileName(row) : QString();
}

void TFileList::InsertSorted(const QString& row) {
    const auto place = std::upper_bound(Rows().begin(), Rows().end(), row, lessIgnoringCase);
    Insert(static_cast<int>(place - Rows().begin()), row);
}

TFileList::RandomIndex TFileList::standardRandom() {
    return [](int n) {
        return static_cast<int>(QRandomGenerator::global()->bounded(n));
    };
}

void TFileList::Shuffle(const RandomIndex& randomIndex) {
    const int n = Count();
    if (n == 0)
        return;
    for (int i = 0; i < n; ++i) {
        const int a = randomIndex(n);
        const int b = randomIndex(n);
        if (ValidIndex(a) && ValidIndex(b))
            rows().swapItemsAt(b, a);
    }
    notify(TRowsChange::Kind::Changed, 0, n - 1);
}

} // namespace library
