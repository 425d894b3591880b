#pragma once

#include "dsp/dspEqualizerBands.h"

#include <QString>

namespace app {

// The equaliser's saved slider positions in an INI file: section "EQAudio", keys "Band0" to
// "Band10" in decimal. A missing file or key reads 0; each value keeps its low 8 bits as a
// signed number. Writing goes to a temporary file renamed over the old one, so a failed
// write leaves the old file whole; other sections and keys are kept.
dsp::TEqBands ReadEqBands(const QString& file);
bool WriteEqBands(const QString& file, const dsp::TEqBands& bands);

} // namespace app
