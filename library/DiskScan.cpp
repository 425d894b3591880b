/*
 * Turns a folder tree into table rows. scanFolder refuses a nested start and resets the counters,
 * and scanLevel walks one folder at a time in name order and recurses into subfolders. Each file a
 * reader accepts is read and, when valid, shaped by summaryRow into field order and handed to the
 * sink. Stop requests and progress go through the hooks; m_stopped, set deep in the recursion,
 * ends every level above it.
 */
#include "library/DiskScan.h"

#include "tags/AudioReaders.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

namespace library {
namespace {

namespace fs = std::filesystem;

// The extension with its dot, in lower case; empty when the name has none.
QString extensionOf(const QString& name) {
    // 'Song.MP3' gives '.mp3', 'a.b.Wav' gives '.wav', and a name whose only dot leads, like '.x',
    // gives '.x'.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

QVariant textOrNull(const std::optional<std::string>& text) {
    return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

std::vector<QVariant> commonRow(QVariant title, QVariant artist, double seconds, QVariant kbps,
                                QVariant vbr, const QString& folder, const QString& name,
                                const QString& extension) {
    // Builds nine values: a null first field, then title, artist, duration, bit rate, VBR flag,
    // folder, name and extension.
    return {QVariant(),
            std::move(title),
            std::move(artist),
            QVariant::fromValue(timeOfDay(durationMilliseconds(seconds))),
            std::move(kbps),
            std::move(vbr),
            folder,
            name,
            extension};
}

} // namespace

std::int64_t durationMilliseconds(double seconds) {
    const double ms = seconds * 1000.0;
    // Beyond a year a duration is nonsense from a damaged header.
    if (!std::isfinite(ms) || ms < 0 || ms > 365.0 * 24 * 3600 * 1000)
        return 0;
    return static_cast<std::int64_t>(std::nearbyint(ms)); // default rounding: halves to even
}

std::vector<QVariant> summaryRow(const tags::TAudioSummary& file, const QString& folder,
                                 const QString& name, const QString& extension) {
    // The index keeps no bit rate for PCM: the grid shows its bits nowhere.
    const QVariant kbps = file.bits ? QVariant() : QVariant(static_cast<int>(file.bitRate));
    return commonRow(textOrNull(file.title), textOrNull(file.artist), file.duration, kbps,
                     file.vbr ? QVariant(*file.vbr) : QVariant(), folder, name, extension);
}

bool TDiskScan::scanFolder(const QString& folder, const TScanHooks& hooks) {
    // Tested before anything is reset, so a hook that starts a second scan leaves the running
    // scan's counters and stop flag alone.
    if (m_running)
        return false;
    m_running = true;
    m_stopped = false;
    m_filesRead = 0;
    scanLevel(folder, hooks);
    m_running = false;
    return true;
}

void TDiskScan::scanLevel(const QString& folder, const TScanHooks& hooks) {
    // The prefix ends in '/', so each child path and the folder column are the prefix plus a name.
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    std::error_code error;
    fs::directory_iterator it(fs::path(QFile::encodeName(prefix).toStdString()),
                              fs::directory_options::none, error);
    // A folder that cannot be opened adds nothing and raises no error.
    if (error)
        return;
    // Entries by name, so a scan of the same tree always gives the same rows.
    std::vector<fs::directory_entry> entries;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        // A failure partway through the listing keeps the entries read so far.
        if (error)
            break;
        entries.push_back(*it);
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        // Names compare as raw native bytes, so ASCII upper-case names come before lower-case
        // ones.
        return a.path().filename().native() < b.path().filename().native();
    });

    tags::TAudioReaders readers;
    for (const fs::directory_entry& entry : entries) {
        // A stop met in a deeper level ends this loop too.
        if (m_stopped)
            return;
        std::error_code ignored;
        // Links are tested first because is_directory follows them; without this test a linked
        // folder would be entered.
        if (entry.is_symlink(ignored))
            continue;
        const QString name = QFile::decodeName(entry.path().filename().native().c_str());
        if (entry.is_directory(ignored)) {
            // Hidden folders are skipped; hidden files are not.
            if (!name.startsWith(u'.'))
                scanLevel(prefix + name, hooks);
            continue;
        }
        if (!entry.is_regular_file(ignored))
            continue;
        if (hooks.stopRequested && hooks.stopRequested()) {
            m_stopped = true;
            return;
        }
        const QString extension = extensionOf(name);
        const std::optional<tags::TReaderKind> reader =
            tags::readerForName(entry.path().filename().native());
        if (!reader)
            continue;
        // Zero-length files are never opened.
        const auto size = entry.file_size(error);
        // A size that cannot be read skips the file, the same as an empty one.
        if (error || size == 0) {
            error.clear();
            continue;
        }
        if (hooks.beforeRead)
            hooks.beforeRead(entry.path().native());
        const tags::TAudioSummary file = readers.Read(*reader, entry.path().native());
        // Counts every file read, valid or not, so progress reports files tried.
        ++m_filesRead;
        if (file.valid)
            m_sink(summaryRow(file, prefix, name, extension));
        if (hooks.progress)
            hooks.progress(m_filesRead);
    }
}

} // namespace library
