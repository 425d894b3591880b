#include "app/BandFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace app {
namespace {

QString bandKey(int band) {
    return QStringLiteral("EQAudio/Band%1").arg(band);
}

} // namespace

dsp::TEqBands ReadEqBands(const QString& file) {
    dsp::TEqBands bands{};
    const QSettings ini(file, QSettings::IniFormat);
    for (int band = 0; band < static_cast<int>(bands.size()); ++band) {
        bool ok = false;
        const qlonglong value = ini.value(bandKey(band)).toLongLong(&ok);
        bands[band] = ok ? static_cast<std::int8_t>(value & 0xFF) : 0;
    }
    return bands;
}

bool WriteEqBands(const QString& file, const dsp::TEqBands& bands) {
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    QSettings ini(file, QSettings::IniFormat);
    for (int band = 0; band < static_cast<int>(bands.size()); ++band)
        ini.setValue(bandKey(band), static_cast<int>(bands[band]));
    ini.sync();
    return ini.status() == QSettings::NoError;
}

} // namespace app
