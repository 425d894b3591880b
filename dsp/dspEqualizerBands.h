#pragma once

#include "dsp/dspEqualizer.h"

#include <array>
#include <cstdint>

namespace dsp {

// The ten bands of the equaliser dialog as FFT bins: band i covers bins BandTable[i] up to
// BandTable[i + 1] - 1.
inline constexpr std::array<std::uint16_t, 11> BandTable = {0,   3,   9,   16,  29,  48,
                                                            100, 141, 280, 559, 1024};

// Saved slider positions (-100..100, negative boosts); entry 10 is kept but drives nothing.
using TEqBands = std::array<std::int8_t, 11>;
inline constexpr int kMaxBandPosition = 100;

// Sets every bin of band `band` of one channel to `value` (the negated slider position).
inline void SetBandBins(TDCEqualizer& equalizer, int channel, int band, std::int8_t value) {
    for (int bin = BandTable[band]; bin < BandTable[band + 1]; ++bin)
        equalizer.SetBand(channel, bin, value);
}

// Channel 0 of both decks' equalisers from the slider positions of bands 0..9.
inline void ApplyEqBands(const TEqBands& bands, TDCEqualizer& deck1, TDCEqualizer& deck2) {
    for (int band = 0; band < 10; ++band) {
        const auto value = static_cast<std::int8_t>(-bands[band]);
        SetBandBins(deck1, 0, band, value);
        SetBandBins(deck2, 0, band, value);
    }
}

} // namespace dsp
