#pragma once

#include "dsp/dspTypes.h"

#include <cstdint>

namespace dsp {

// The linear factor of a gain in decibels: 10^(dB / 20).
double DecibelsToGain(double decibels);

// Multiplies every sample of a PCM block by `gain` in place: integer samples rounded to
// nearest and saturated as the format clips, floats unclipped (a non-finite one becomes
// silence). A gain of exactly 1 leaves the block as it is. False, the block untouched, for a
// format the processors do not take. Allocates nothing; any thread.
bool ApplyGain(void* buffer, std::uint32_t size, const DSStream& stream, float gain);

} // namespace dsp
