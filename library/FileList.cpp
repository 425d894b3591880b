#include "library/FileList.h"

#include "library/ListColumns.h"
#include "tags/AudioReaders.h"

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

bool lessIgnoringCase(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

std::int64_t roundedMilliseconds(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0.0)
        return 0;
    return std::llrint(std::min(seconds, 1e12) * 1000.0);
}

// A regular file (a link followed to one), not empty.
bool regularNonEmpty(int folderFd, const char* name) {
    struct stat st {};
    return ::fstatat(folderFd, name, &st, 0) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

// The row of a listed file: its marker, its name and its duration.
QString audioRow(const tags::TAudioSummary& file, const char* name) {
    if (!file.valid)
        return joinColumns({QString(), QFile::decodeName(name), TFileList::kUnknownDuration});
    return joinColumns({file.vbr.value_or(false) ? TFileList::kVbrMarker : QString(),
                        QFile::decodeName(name),
                        shortDurationText(roundedMilliseconds(file.duration))});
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
    return tags::readerForName(QFile::encodeName(name).toStdString()).has_value();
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
    tags::TAudioReaders readers; // made once for the whole listing
    // Each file costs what its reader costs, and a lookup more only where the folder does
    // not tell a regular file (links, file systems without entry types) or where the reader
    // found no stream: then an empty or unreadable file is told from a broken one.
    while (const dirent* entry = ::readdir(entries.get())) {
        const char* name = entry->d_name;
        const std::optional<tags::TReaderKind> reader = tags::readerForName(name);
        if (!reader)
            continue;
        const bool regular = entry->d_type == DT_REG;
        const bool mayLink = entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
        if (!regular && !(mayLink && regularNonEmpty(folderFd, name)))
            continue;
        path.resize(folderLength);
        path += name;
        const tags::TAudioSummary file = readers.Read(*reader, path);
        if (!file.valid) {
            if (regular && !regularNonEmpty(folderFd, name))
                continue;
            if (!file.loaded && ::faccessat(folderFd, name, R_OK, 0) != 0)
                continue;
        }
        rows.append(audioRow(file, name));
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
