#pragma once

#include "dsp/dspFastFourier.h"
#include "dsp/dspUtils.h"
#include "tap/visBuffer.h"

#include <cstdint>
#include <memory>

namespace tap {

// Turns one visual block of a deck's tap into bar heights, one per frequency bin, scaled into
// MinY .. MaxY, and raises OnSpectrumData with them before Process returns.
//
// The block's first P frames (every SampleSkip-th) are windowed over N points (zero-padded),
// optionally pre-emphasised, transformed (unscaled, natural order) and turned into magnitudes.
// Owns its transform state and matrix; Process allocates nothing. Window thread only.
class TDCSpectrum {
public:
    TDCSpectrum();

    std::int32_t MinY() const { return m_minY; }
    void SetMinY(std::int32_t v) { m_minY = v; }
    std::int32_t MaxY() const { return m_maxY; }
    void SetMaxY(std::int32_t v) { m_maxY = v; }
    bool MixChannels() const { return m_mixChannels; }
    void SetMixChannels(bool v) { m_mixChannels = v; }
    dsp::TDCFFTSize FFTSize() const { return m_fft.FFTSize(); }
    void SetFFTSize(dsp::TDCFFTSize size);
    std::uint8_t PreEmphesis() const { return m_preEmphesis; }
    void SetPreEmphesis(std::uint8_t percent) { m_preEmphesis = percent; }
    bool PreEmphesisEnabled() const { return m_preEmphesisEnabled; }
    void SetPreEmphesisEnabled(bool v) { m_preEmphesisEnabled = v; }
    std::uint8_t SampleSkip() const { return m_sampleSkip; }
    void SetSampleSkip(std::uint8_t v) { m_sampleSkip = v == 0 ? 1 : v; }
    dsp::TWindowMode WindowMode() const { return m_windowMode; }
    void SetWindowMode(dsp::TWindowMode mode) { m_windowMode = mode; }
    bool Logarithmic() const { return m_logarithmic; }
    void SetLogarithmic(bool v) { m_logarithmic = v; }

    TDCVisualNotifyEvent OnSpectrumData;

    // Points of the transform: 2^(FFTSize + 1).
    int PointCount() const { return m_points; }
    const TVisualBuffer& VisualBuffer() const { return *m_visualBuffer; }

    void Process(const void* Buffer, std::uint32_t Size, std::uint8_t Bits, std::uint8_t Channels,
                 bool Float);

    // The factor a magnitude is multiplied by before scaling, per transform size.
    static float ScaleFactor(dsp::TDCFFTSize size);
    // A magnitude scaled into MinY .. MaxY with the current settings.
    std::int32_t ScaleMagnitude(std::int32_t magnitude) const;

private:
    void analyse(TVisualRow& row);

    dsp::TDCFFT m_fft;
    std::unique_ptr<TVisualBuffer> m_visualBuffer;
    int m_points = 0;
    std::int32_t m_minY = 0;
    std::int32_t m_maxY = 100;
    bool m_mixChannels = true;
    std::uint8_t m_preEmphesis = 90;
    bool m_preEmphesisEnabled = true;
    std::uint8_t m_sampleSkip = 1;
    dsp::TWindowMode m_windowMode = dsp::TWindowMode::wmRectangular;
    bool m_logarithmic = true;
};

} // namespace tap
