/*
 * Turns decibels into a linear factor and multiplies a PCM block by a gain in place, picking the
 * sample type through VisitSampleFormat.
 */
#include "dsp/dspGain.h"

#include "dsp/dspSampleFormat.h"

#include <cmath>
#include <type_traits>

namespace dsp {

double DecibelsToGain(double decibels) {
    return std::pow(10.0, decibels / 20.0);
}

bool ApplyGain(void* buffer, std::uint32_t size, const DSStream& stream, float gain) {
    const SampleFormat format = ToSampleFormat(stream.Bits, stream.Float != 0);
    // Unity gain touches no sample but still reports whether the format is supported.
    if (gain == 1.0f)
        return format != SampleFormat::Unsupported;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    return VisitSampleFormat(format, [&](auto sample) {
        using S = decltype(sample);
        // Trailing bytes short of a whole sample are left as they are.
        const std::size_t count = size / S::kBytes;
        for (std::size_t i = 0; i < count; ++i) {
            std::uint8_t* p = bytes + i * S::kBytes;
            if constexpr (std::is_same_v<S, Float32Sample>)
                S::Store(p, S::Load(p) * gain);
            else
                S::StoreRounded(p, double(S::Load(p)) * gain);
        }
    });
}

} // namespace dsp
