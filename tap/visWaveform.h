#pragma once

#include "tap/visBuffer.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace tap {

// Turns one visual block of a deck's tap into rows of sample values scaled into MinY .. MaxY,
// one row per channel (or one mixed row), and raises OnWaveformData with them before Process
// returns. Point i is frame i x SampleSkip. Process allocates nothing. Window thread only.
class TDCWaveform {
public:
    TDCWaveform();

    std::int32_t MinY() const { return m_minY; }
    void SetMinY(std::int32_t v) { m_minY = v; }
    std::int32_t MaxY() const { return m_maxY; }
    void SetMaxY(std::int32_t v) { m_maxY = v; }
    // At most the length of a result row; values outside 0 .. 8192 are clamped.
    std::int32_t NumSamples() const { return m_numSamples; }
    void SetNumSamples(std::int32_t v) { m_numSamples = v < 0 ? 0 : std::min(v, kVisualRowLength); }
    bool MixChannels() const { return m_mixChannels; }
    void SetMixChannels(bool v) { m_mixChannels = v; }
    std::uint8_t SampleSkip() const { return m_sampleSkip; }
    void SetSampleSkip(std::uint8_t v) { m_sampleSkip = v == 0 ? 1 : v; }

    TDCVisualNotifyEvent OnWaveformData;

    const TVisualBuffer& VisualBuffer() const { return *m_visualBuffer; }

    void Process(const void* Buffer, std::uint32_t Size, std::uint8_t Bits, std::uint8_t Channels,
                 bool Float);

    // A sample as an unsigned offset value, 0 .. 65,535.
    static std::int32_t UnsignedSample(const std::uint8_t* sample, int bits, bool isFloat);

private:
    std::unique_ptr<TVisualBuffer> m_visualBuffer;
    std::int32_t m_minY = 0;
    std::int32_t m_maxY = 100;
    std::int32_t m_numSamples = 512;
    bool m_mixChannels = true;
    std::uint8_t m_sampleSkip = 1;
};

} // namespace tap
