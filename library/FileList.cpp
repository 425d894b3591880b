#include "library/FileList.h"

#include "library/ListColumns.h"
#include "tags/MPEGaudio.h"
#include "tags/WAVfile.h"
#include "tags/WMAfile.h"

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <unistd.h>

namespace library {
namespace {

namespace fs = std::filesystem;

enum class AudioKind { None, Mpeg, Wma, Wav };

AudioKind audioKind(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return AudioKind::None;
    const QStringView extension = QStringView(name).mid(dot);
    if (extension.compare(u".mp3", Qt::CaseInsensitive) == 0)
        return AudioKind::Mpeg;
    if (extension.compare(u".wma", Qt::CaseInsensitive) == 0)
        return AudioKind::Wma;
    if (extension.compare(u".wav", Qt::CaseInsensitive) == 0)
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

// One reader of each kind, made once and reused for every file of a listing.
class TFolderReaders {
public:
    // Marker and duration columns of a file.
    // Nothing for a file this process may not read.
    std::optional<std::pair<QString, QString>> describe(AudioKind kind, const std::string& path) {
        bool read = false;
        bool valid = false;
        bool vbr = false;
        double seconds = 0.0;
        switch (kind) {
        case AudioKind::Mpeg:
            read = m_mpeg.LoadFromFile(path);
            valid = m_mpeg.Valid();
            vbr = m_mpeg.Vbr().Found;
            seconds = m_mpeg.Duration();
            break;
        case AudioKind::Wma:
            read = m_wma.LoadFromFile(path);
            valid = m_wma.Valid();
            seconds = m_wma.Duration();
            break;
        case AudioKind::Wav:
            read = m_wav.LoadFromFile(path);
            valid = m_wav.Valid();
            seconds = m_wav.Duration();
            break;
        case AudioKind::None:
            break;
        }
        // The access test only where a read failed, so a listing costs one open per file.
        if (!read && ::access(path.c_str(), R_OK) != 0)
            return std::nullopt;
        if (!valid)
            return std::pair{QString(), TFileList::kUnknownDuration};
        return std::pair{vbr ? TFileList::kVbrMarker : QString(),
                         shortDurationText(roundedMilliseconds(seconds))};
    }

private:
    tags::TMPEGaudio m_mpeg;
    tags::TWMAfile m_wma;
    tags::TWAVfile m_wav;
};

// A regular file (a link followed to one), not empty.
bool listable(const fs::directory_entry& entry) {
    std::error_code error;
    if (!entry.is_regular_file(error) || error)
        return false;
    const std::uintmax_t size = entry.file_size(error);
    return !error && size != 0;
}

} // namespace

QString shortDurationText(std::int64_t milliseconds) {
    constexpr std::int64_t kDay = 86'400'000;
    const std::int64_t timeOfDay = ((milliseconds % kDay) + kDay) % kDay;
    const std::int64_t seconds = timeOfDay / 1000;
    return QStringLiteral("%1:%2")
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

bool isAudioFileName(const QString& name) {
    return audioKind(name) != AudioKind::None;
}

QStringList listAudioRows(const QString& folder) {
    QStringList rows;
    if (folder.isEmpty())
        return rows;
    std::error_code error;
    fs::directory_iterator it(fs::path(QFile::encodeName(folder).toStdString()), error);
    if (error)
        return rows;
    TFolderReaders readers;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error)
            break;
        const fs::directory_entry& entry = *it;
        const QString name = QFile::decodeName(entry.path().filename().c_str());
        const AudioKind kind = audioKind(name);
        if (kind == AudioKind::None || !listable(entry))
            continue;
        const auto columns = readers.describe(kind, entry.path().string());
        if (!columns)
            continue;
        const QString row = joinColumns({columns->first, name, columns->second});
        rows.insert(std::upper_bound(rows.begin(), rows.end(), row, lessIgnoringCase), row);
    }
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
