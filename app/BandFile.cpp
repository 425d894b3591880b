#include "app/BandFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <cstdlib>

namespace app {
namespace {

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

} // namespace

dsp::TEqBands ReadEqBands(const QString& file) {
    dsp::TEqBands bands{};
    if (!readable(file))
        return bands;
    const QSettings ini(file, QSettings::IniFormat);
    for (int band = 0; band < static_cast<int>(bands.size()); ++band) {
        bool ok = false;
        const qlonglong read = ini.value(bandKey(band)).toLongLong(&ok);
        const auto value = static_cast<std::int8_t>(read & 0xFF);
        bands[band] = ok && inSliderRange(band, value) ? value : 0;
    }
    return bands;
}

bool WriteEqBands(const QString& file, const dsp::TEqBands& bands) {
    if (QFileInfo::exists(file) && !readable(file))
        return false;
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    QSettings ini(file, QSettings::IniFormat);
    for (int band = 0; band < static_cast<int>(bands.size()); ++band)
        ini.setValue(bandKey(band), static_cast<int>(bands[band]));
    ini.sync();
    return ini.status() == QSettings::NoError;
}

} // namespace app
