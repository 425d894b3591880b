#include "library/DiskScan.h"

#include "tags/MPEGaudio.h"
#include "tags/WAVfile.h"
#include "tags/WMAfile.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

namespace library {
namespace {

namespace fs = std::filesystem;

enum class AudioKind { None, Mpeg, Wma, Wav };

AudioKind kindOf(const QString& extension) {
    if (extension == u".mp3")
        return AudioKind::Mpeg;
    if (extension == u".wma")
        return AudioKind::Wma;
    if (extension == u".wav")
        return AudioKind::Wav;
    return AudioKind::None;
}

// The extension with its dot, in lower case; empty when the name has none.
QString extensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

QVariant textOrNull(bool found, const std::string& text) {
    return found ? QVariant(QString::fromStdString(text)) : QVariant();
}

std::vector<QVariant> commonRow(QVariant title, QVariant artist, double seconds, QVariant kbps,
                                QVariant vbr, const QString& folder, const QString& name,
                                const QString& extension) {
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

// The readers of one folder level.
struct Readers {
    tags::TMPEGaudio mpeg;
    tags::TWAVfile wav;
    tags::TWMAfile wma;
};

std::optional<std::vector<QVariant>> readFile(Readers& readers, AudioKind kind,
                                              const std::string& path, const QString& folder,
                                              const QString& name, const QString& extension) {
    switch (kind) {
    case AudioKind::Mpeg:
        readers.mpeg.LoadFromFile(path);
        if (readers.mpeg.Valid())
            return mpegRow(readers.mpeg, folder, name, extension);
        break;
    case AudioKind::Wma:
        readers.wma.LoadFromFile(path);
        if (readers.wma.Valid())
            return wmaRow(readers.wma, folder, name, extension);
        break;
    case AudioKind::Wav:
        readers.wav.LoadFromFile(path);
        if (readers.wav.Valid())
            return wavRow(readers.wav, folder, name, extension);
        break;
    case AudioKind::None:
        break;
    }
    return std::nullopt;
}

} // namespace

std::int64_t durationMilliseconds(double seconds) {
    const double ms = seconds * 1000.0;
    // Beyond a year a duration is nonsense from a damaged header.
    if (!std::isfinite(ms) || ms < 0 || ms > 365.0 * 24 * 3600 * 1000)
        return 0;
    return static_cast<std::int64_t>(std::nearbyint(ms)); // default rounding: halves to even
}

std::vector<QVariant> mpegRow(const tags::TMPEGaudio& mpeg, const QString& folder,
                              const QString& name, const QString& extension) {
    const bool v1 = mpeg.Id3v1().Found();
    const bool v2 = !v1 && mpeg.Id3v2().Found();
    const QVariant title =
        v1 ? textOrNull(true, mpeg.Id3v1().Title()) : textOrNull(v2, mpeg.Id3v2().Title());
    const QVariant artist =
        v1 ? textOrNull(true, mpeg.Id3v1().Artist()) : textOrNull(v2, mpeg.Id3v2().Artist());
    return commonRow(title, artist, mpeg.Duration(), static_cast<int>(mpeg.BitRate()),
                     mpeg.Vbr().Found, folder, name, extension);
}

std::vector<QVariant> wmaRow(const tags::TWMAfile& wma, const QString& folder, const QString& name,
                             const QString& extension) {
    return commonRow(QString::fromStdString(wma.Title()),
                     QString::fromStdString(wma.Artist()), wma.Duration(),
                     static_cast<int>(wma.BitRate()), QVariant(), folder, name, extension);
}

std::vector<QVariant> wavRow(const tags::TWAVfile& wav, const QString& folder, const QString& name,
                             const QString& extension) {
    return commonRow(QVariant(), QVariant(), wav.Duration(), QVariant(), QVariant(), folder, name,
                     extension);
}

bool TDiskScan::scanFolder(const QString& folder, const TScanHooks& hooks) {
    if (m_running)
        return false;
    m_running = true;
    m_filesRead = 0;
    scanLevel(folder, hooks);
    m_running = false;
    return true;
}

void TDiskScan::scanLevel(const QString& folder, const TScanHooks& hooks) {
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    std::error_code error;
    fs::directory_iterator it(fs::path(QFile::encodeName(prefix).toStdString()),
                              fs::directory_options::none, error);
    if (error)
        return;
    // Entries by name, so a scan of the same tree always gives the same rows.
    std::vector<fs::directory_entry> entries;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        entries.push_back(*it);
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.path().filename().native() < b.path().filename().native();
    });

    Readers readers;
    for (const fs::directory_entry& entry : entries) {
        std::error_code ignored;
        if (entry.is_symlink(ignored))
            continue;
        const QString name = QFile::decodeName(entry.path().filename().native().c_str());
        if (entry.is_directory(ignored)) {
            if (!name.startsWith(u'.'))
                scanLevel(prefix + name, hooks);
            continue;
        }
        if (!entry.is_regular_file(ignored))
            continue;
        if (hooks.processEvents)
            hooks.processEvents();
        const QString extension = extensionOf(name);
        const AudioKind kind = kindOf(extension);
        if (kind == AudioKind::None)
            continue;
        // Zero-length files are never opened.
        const auto size = entry.file_size(error);
        if (error || size == 0) {
            error.clear();
            continue;
        }
        const std::optional<std::vector<QVariant>> row =
            readFile(readers, kind, entry.path().native(), prefix, name, extension);
        ++m_filesRead;
        if (row)
            m_table.AppendRecord(*row);
        if (hooks.progress)
            hooks.progress(m_filesRead);
    }
}

} // namespace library
