#pragma once

#include "dsp/dspEqualizerBands.h"

#include <QByteArray>
#include <QString>

namespace app {

// The band file is eleven short lines, under two hundred bytes; a file larger than this (or
// not a plain file) is neither read nor rewritten.
inline constexpr qint64 kMaxBandFileBytes = 16 * 1024;

// The equaliser's saved slider positions in an INI file: section "EQAudio", keys "Band0" to
// "Band10" in decimal. A missing file or key reads 0; each value keeps its low 8 bits as a
// signed number, and a band (0 to 9) whose value then lies outside the sliders' range keeps
// 0. Writing goes to a temporary file flushed to the disk and renamed over the old one, so a
// failed write or a power cut leaves the old file whole; other sections, keys and lines are
// kept.
dsp::TEqBands ReadEqBands(const QString& file);
bool WriteEqBands(const QString& file, const dsp::TEqBands& bands);

// False when the file is there but is not one to rewrite (too large, not a plain file).
bool BandFileWritable(const QString& file);

// The file's new bytes: its present text (`existing`) with the band keys set.
QByteArray EqBandsIniBytes(const QByteArray& existing, const dsp::TEqBands& bands);
// The same from the file as it is on the disk (any thread).
QByteArray EqBandFileBytes(const QString& file, const dsp::TEqBands& bands);

} // namespace app
