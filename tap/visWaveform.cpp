/*
 * Samples a PCM block into waveform rows. Each point takes every SampleSkip-th frame and turns
 * each channel's sample into an unsigned 0 .. 65,535 value. When mixing, it averages the channels,
 * then maps the value linearly onto MinY .. MaxY. The handler gets the reused matrix before
 * Process returns.
 */
#include "tap/visWaveform.h"

#include <algorithm>

namespace tap {

namespace {

constexpr std::int32_t kOffset = 32'768;

} // namespace

TDCWaveform::TDCWaveform()
    : m_visualBuffer(std::make_unique<TVisualBuffer>()) {}

std::int32_t TDCWaveform::UnsignedSample(const std::uint8_t* sample, int bits, bool isFloat) {
    if (bits == 32 && isFloat)
        return dsp::ClipUnsigned16(RoundToInt32(double(FloatSample(sample)) * 32'768.0 + 32'768.0));
    return dsp::ClipUnsigned16(SampleValue16(sample, bits, false) + kOffset);
}

// window thread
void TDCWaveform::Process(const void* Buffer, std::uint32_t Size, std::uint8_t Bits,
                          std::uint8_t Channels, bool Float) {
    const int bytes = Bits / 8;
    if (Buffer == nullptr || Size == 0 || bytes == 0 || Channels == 0)
        return;
    const std::uint32_t skip = m_sampleSkip;
    const std::uint32_t frames = Size / std::uint32_t(bytes) / Channels;
    // Example: 2048 bytes of 16-bit stereo are 512 frames; SampleSkip 2 leaves 256 points, under
    // the default NumSamples of 512.
    const int points = int(std::min<std::uint32_t>(frames / skip, std::uint32_t(m_numSamples)));
    const int converted = std::min<int>(Channels, kVisualRows);
    const int rows = m_mixChannels ? 1 : converted;
    // The product is taken in 64 bits: a wide range must not overflow.
    const std::int64_t range = std::int64_t(m_maxY) - std::int64_t(m_minY);
    auto scaled = [&](std::int32_t u) {
        // With MinY 0 and MaxY 100, 32,768 gives 50 and 65,535 gives 99, since the division
        // truncates.
        return std::int32_t(std::int64_t(u) * range / 65'536 + m_minY);
    };

    const auto* block = static_cast<const std::uint8_t*>(Buffer);
    const std::size_t frameBytes = std::size_t(bytes) * Channels;
    TVisualBuffer& out = *m_visualBuffer;
    for (int i = 0; i < points; ++i) {
        const std::uint8_t* frame = block + std::size_t(i) * skip * frameBytes;
        if (m_mixChannels) {
            std::int32_t sum = 0;
            for (int c = 0; c < converted; ++c)
                sum += UnsignedSample(frame + std::size_t(c) * std::size_t(bytes), Bits, Float);
            out[0][std::size_t(i)] = scaled(dsp::ClipUnsigned16(sum / converted));
        } else {
            for (int c = 0; c < converted; ++c)
                out[std::size_t(c)][std::size_t(i)] = scaled(
                    UnsignedSample(frame + std::size_t(c) * std::size_t(bytes), Bits, Float));
        }
    }
    if (OnWaveformData)
        OnWaveformData(this, m_visualBuffer.get(), m_minY, m_maxY, points, rows);
}

} // namespace tap
