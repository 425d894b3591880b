/*
 * Reads and rewrites the equaliser's band values in an INI file. Reading goes through QSettings,
 * but only after a type and size check. Writing rebuilds the text line by line: old band keys in
 * the EQAudio section are dropped and fresh ones are inserted at the section's end, before its
 * trailing blank lines. A new section is appended when none exists, and the resulting bytes go to
 * a durable write.
 */
#include "app/BandFile.h"

#include "library/DurableFile.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSettings>
#include <cstdlib>

namespace app {
namespace {

const QByteArray kSection = "EQAudio";

QString bandKey(int band) {
    return QStringLiteral("EQAudio/Band%1").arg(band);
}

// The settings reader takes the whole file into memory: only a plain file within the limit
// is given to it.
bool readable(const QString& file) {
    const QFileInfo info(file);
    return info.isFile() && info.size() <= kMaxBandFileBytes;
}

// A band's value as a slider shows it; entry 10 has no slider and is kept as read.
bool inSliderRange(int band, std::int8_t value) {
    return band >= 10 || std::abs(value) <= dsp::kMaxBandPosition;
}

QByteArray bandLine(int band, std::int8_t value) {
    return "Band" + QByteArray::number(band) + "=" + QByteArray::number(value);
}

// The match needs '=' after at least one character and a trimmed key from Band0 to the last band;
// Band11 does not match with eleven bands.
bool isBandKey(const QByteArray& line) {
    const int equals = line.indexOf('=');
    const QByteArray key = line.left(equals).trimmed();
    for (int band = 0; band < static_cast<int>(dsp::TEqBands().size()); ++band)
        if (equals > 0 && key == "Band" + QByteArray::number(band))
            return true;
    return false;
}

// "[name]" → name; an empty array for any other line.
QByteArray sectionOf(const QByteArray& line) {
    const QByteArray trimmed = line.trimmed();
    if (trimmed.size() < 2 || !trimmed.startsWith('[') || !trimmed.endsWith(']'))
        return {};
    return trimmed.mid(1, trimmed.size() - 2).trimmed();
}

} // namespace

dsp::TEqBands ReadEqBands(const QString& file) {
    dsp::TEqBands bands{};
    if (!readable(file))
        return bands;
    const QSettings ini(file, QSettings::IniFormat);
    for (int band = 0; band < static_cast<int>(bands.size()); ++band) {
        bool ok = false;
        const qlonglong read = ini.value(bandKey(band)).toLongLong(&ok);
        // Only the low 8 bits count, as a signed value: 300 gives 44, and 200 gives -56.
        const auto value = static_cast<std::int8_t>(read & 0xFF);
        // A missing or non-numeric key leaves ok false and reads 0.
        bands[band] = ok && inSliderRange(band, value) ? value : 0;
    }
    return bands;
}

QByteArray EqBandsIniBytes(const QByteArray& existing, const dsp::TEqBands& bands) {
    // A final newline splits off an empty last element, which is removed so the join below does
    // not double it.
    QList<QByteArray> lines = existing.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QList<QByteArray> bandLines;
    for (int band = 0; band < static_cast<int>(bands.size()); ++band)
        bandLines.append(bandLine(band, bands[static_cast<std::size_t>(band)]));

    QList<QByteArray> out;
    bool inSection = false;
    bool written = false;
    // Runs at each section header and once at the end; because of written, only the first EQAudio
    // section gets the band lines, and any later one just loses its band keys.
    auto closeSection = [&] {
        if (inSection && !written) {
            // Before the blank lines that end the section.
            qsizetype at = out.size();
            while (at > 0 && out[at - 1].trimmed().isEmpty())
                --at;
            for (const QByteArray& line : bandLines)
                out.insert(at++, line);
            written = true;
        }
    };
    for (const QByteArray& line : std::as_const(lines)) {
        const QByteArray section = sectionOf(line);
        if (!section.isEmpty()) {
            closeSection();
            inSection = section == kSection;
        } else if (inSection && isBandKey(line)) {
            continue;
        }
        out.append(line);
    }
    closeSection();
    // With no EQAudio section, one is appended, separated from earlier text by a blank line.
    if (!written) {
        if (!out.isEmpty() && !out.last().trimmed().isEmpty())
            out.append(QByteArray());
        out.append("[" + kSection + "]");
        out.append(bandLines);
    }
    return out.join('\n') + '\n';
}

QByteArray EqBandFileBytes(const QString& file, const dsp::TEqBands& bands) {
    QFile present(file);
    QByteArray existing;
    if (readable(file) && present.open(QIODevice::ReadOnly))
        existing = present.read(kMaxBandFileBytes);
    return EqBandsIniBytes(existing, bands);
}

bool BandFileWritable(const QString& file) {
    // A missing file counts as writable, so the first save creates it.
    return !QFileInfo::exists(file) || readable(file);
}

bool WriteEqBands(const QString& file, const dsp::TEqBands& bands) {
    if (!BandFileWritable(file))
        return false;
    return library::WriteFileDurably(file, EqBandFileBytes(file, bands)).Ok();
}

} // namespace app
