/*
 * Fills and orders the file list shown for the current folder. Folder listings arrive in batches,
 * audioRow turns each file into a row of marker, name and duration, and insertListed keeps the
 * rows in case-blind order while keeping m_nextFileIndex on the row it pointed to. Rows compare as
 * whole joined text, so the marker column leads the order. Shuffle permutes in place with a random
 * source the caller can supply, and sends one notice.
 */
#include "library/FileList.h"

#include "library/ListColumns.h"
#include "tags/AudioReaders.h"

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

namespace library {
namespace {

bool lessIgnoringCase(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

std::int64_t roundedMilliseconds(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0.0)
        return 0;
    // Clamped to 1e12 s so the product fits in int64; llrint rounds in the current mode. For
    // example, 1.5 s gives 1500.
    return std::llrint(std::min(seconds, 1e12) * 1000.0);
}

// The row of a listed file: its marker, its name and its duration.
QString audioRow(const TListedFile& file) {
    const tags::TAudioSummary& summary = file.summary;
    if (!summary.valid)
        return joinColumns({QString(), file.name, TFileList::kUnknownDuration});
    return joinColumns({summary.vbr.value_or(false) ? TFileList::kVbrMarker : QString(), file.name,
                        shortDurationText(roundedMilliseconds(summary.duration))});
}

} // namespace

QString shortDurationText(std::int64_t milliseconds) {
    constexpr std::int64_t kDay = 86'400'000;
    // Time is taken within one day, so negative values wrap: -1000 ms gives 59:59. Hours are
    // dropped: 3,723,000 ms gives 02:03.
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
    // The name is encoded the way file names are on disk, matching what the scan hands to
    // readerForName.
    return tags::readerForName(QFile::encodeName(name).toStdString()).has_value();
}

QStringList listAudioRows(const QString& folder, const TSummaryReaders& readers) {
    QStringList rows;
    listAudioFiles(folder, readers(), {}, [&rows](TListedFile file) { rows << audioRow(file); });
    // A stable sort gives the order of inserting each row, in folder order, after the rows
    // that compare equal to it.
    std::stable_sort(rows.begin(), rows.end(), lessIgnoringCase);
    return rows;
}

QString TFileList::folderWithSeparator(const QString& path) {
    // An empty path stays empty rather than becoming '/'.
    if (path.isEmpty() || path.endsWith(u'/'))
        return path;
    return path + u'/';
}

void TFileList::ListCurrentFolder() {
    Assign({});
    m_nextFileIndex = 0;
    m_listing.start(m_currentFolder, [this](TFolderListing::TBatch files) {
        QStringList rows;
        rows.reserve(static_cast<qsizetype>(files.size()));
        for (const TListedFile& file : files)
            rows << audioRow(file);
        insertListed(std::move(rows));
    });
}

void TFileList::insertListed(QStringList rows) {
    if (Empty()) { // one reset, not a row at a time
        std::stable_sort(rows.begin(), rows.end(), lessIgnoringCase);
        Assign(std::move(rows));
        return;
    }
    for (const QString& row : rows) {
        const auto place = std::upper_bound(Rows().begin(), Rows().end(), row, lessIgnoringCase);
        const int at = static_cast<int>(place - Rows().begin());
        // Each row goes after any equal rows. With m_nextFileIndex at 5, a row inserted at 2 moves
        // it to 6.
        Insert(at, row);
        // The row the sequencing plays next stays the same row.
        if (at < m_nextFileIndex)
            ++m_nextFileIndex;
    }
}

QString TFileList::FullPath(int row) const {
    // The path is plain concatenation, so m_currentFolder must end in '/', as folderWithSeparator
    // makes it.
    return ValidIndex(row) ? m_currentFolder + FileName(row) : QString();
}

void TFileList::InsertSorted(const QString& row) {
    const auto place = std::upper_bound(Rows().begin(), Rows().end(), row, lessIgnoringCase);
    Insert(static_cast<int>(place - Rows().begin()), row);
}

TFileList::RandomIndex TFileList::standardRandom() {
    return [](int n) {
        // bounded(n) gives 0..n-1 and needs n above zero; Shuffle calls it only for a non-empty
        // list.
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
    // A single Changed notice covers the whole list after all the swaps.
    notify(TRowsChange::Kind::Changed, 0, n - 1);
}

} // namespace library
