#pragma once

#include "dsp/dspUtils.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

namespace tap {

// The result matrix of the spectrum analyser and the waveform sampler: one row per channel.
constexpr int kVisualRows = 10;
constexpr int kVisualRowLength = 8192;
using TVisualRow = std::array<std::int32_t, kVisualRowLength>;
using TVisualBuffer = std::array<TVisualRow, kVisualRows>;
using PVisualBuffer = const TVisualBuffer*;

// Raised by a visualiser, synchronously inside its Process, with the rows it computed:
// NumSamples points (or bins) per row and Channels rows, values in MinY .. MaxY.
using TDCVisualNotifyEvent =
    std::function<void(const void* Sender, PVisualBuffer Data, std::int32_t MinY, std::int32_t MaxY,
                       std::int32_t NumSamples, std::int32_t Channels)>;

// Round to nearest, ties to even (the default rounding mode), saturated to 32 bits; NaN
// gives 0. A float sample from a faulty decoder must not make the conversion undefined.
inline std::int32_t RoundToInt32(double value) {
    if (std::isnan(value))
        return 0;
    const double r = std::nearbyint(value);
    if (r <= double(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (r >= double(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(r);
}

inline float FloatSample(const std::uint8_t* s) {
    float f;
    std::memcpy(&f, s, sizeof f);
    return f;
}

// The sample s of a block on a signed 16-bit scale (8-bit unsigned, 16, 24, 32-bit signed
// little-endian, 32-bit float). Only these depths reach the visualisers.
inline std::int32_t SampleValue16(const std::uint8_t* s, int bits, bool isFloat) {
    switch (bits) {
    case 8:
        return (std::int32_t(s[0]) - 128) * 256;
    case 16:
        return std::int16_t(std::uint16_t(s[0] | (s[1] << 8)));
    case 24:
        return dsp::Read24(s) / 256;
    case 32: {
        if (!isFloat) {
            std::int32_t v;
            std::memcpy(&v, s, sizeof v);
            return v / 65536;
        }
        return RoundToInt32(double(FloatSample(s)) * 32767.0);
    }
    default:
        return 0;
    }
}

} // namespace tap
