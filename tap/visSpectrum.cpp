/*
 * Turns a PCM block into spectrum bars: Process copies up to half a transform of frames per row
 * (one channel each, or all channels averaged) into the transform buffer, and analyse windows,
 * pre-emphasises and transforms it, writing scaled magnitudes of the first n / 2 bins into that
 * row.
 */
#include "tap/visSpectrum.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tap {

namespace {

constexpr int kMaxChannels = kVisualRows;
// Magnitudes at or below the floor give MinY; one full scale above the floor gives MaxY, with or
// without the square root.
constexpr double kNoiseFloor = 50'000.0;
constexpr double kFullScale = 700'000.0;

// Single-precision factors, per transform size from 2 to 8192 points.
constexpr std::array<float, 13> kScaleFactors{11.0f, 10.0f, 9.0f, 8.0f, 7.0f, 6.0f, 5.0f,
                                              4.0f,  3.2f,  2.4f, 1.5f, 1.2f, 1.0f};

} // namespace

// The matrix is about 320 KiB, so it lives on the heap; going through SetFFTSize also fills
// m_points.
TDCSpectrum::TDCSpectrum()
    : m_visualBuffer(std::make_unique<TVisualBuffer>()) {
    m_fft.setScale(false);
    m_fft.setReOrder(true);
    SetFFTSize(dsp::TDCFFTSize::fts1024);
}

void TDCSpectrum::SetFFTSize(dsp::TDCFFTSize size) {
    m_fft.setFFTSize(size);
    m_points = dsp::FFTLength(size);
}

float TDCSpectrum::ScaleFactor(dsp::TDCFFTSize size) {
    return kScaleFactors[static_cast<std::size_t>(size)];
}

// Example with MinY 0, MaxY 100 and factor 1.0: 400,000 is 350,000 above the floor, 100 × 350,000
// / 700,000 = 50, and sqrt(100 × 50) rounds to 71. Only the lower end is clamped.
std::int32_t TDCSpectrum::ScaleMagnitude(std::int32_t magnitude) const {
    const double range = double(m_maxY) - double(m_minY);
    double v = double(magnitude) * double(ScaleFactor(FFTSize())) - kNoiseFloor;
    if (v < 0.0)
        v = 0.0;
    v = range * v / kFullScale;
    if (m_logarithmic)
        v = std::sqrt(range * v); // range * v = range^2 * (...) is never negative
    return RoundToInt32(double(m_minY) + v);
}

// window thread
void TDCSpectrum::Process(const void* Buffer, std::uint32_t Size, std::uint8_t Bits,
                          std::uint8_t Channels, bool Float) {
    const int bytes = Bits / 8;
    if (Buffer == nullptr || Size == 0 || bytes == 0 || Channels == 0)
        return;
    const std::uint32_t skip = m_sampleSkip;
    const std::uint32_t frames = Size / std::uint32_t(bytes) / Channels;
    // Example: 4096 bytes of 16-bit stereo are 1024 frames; SampleSkip 1 gives 1024 / 2 = 512
    // points, which is also the cap for a 1024-point transform.
    const int points =
        int(std::min<std::uint32_t>(frames / (skip + 1), std::uint32_t(m_points / 2)));
    const int analysed = std::min<int>(Channels, kMaxChannels);
    const int rows = m_mixChannels ? 1 : analysed;

    const auto* block = static_cast<const std::uint8_t*>(Buffer);
    const std::size_t frameBytes = std::size_t(bytes) * Channels;
    auto sampleAt = [&](int point, int channel) {
        return SampleValue16(block + std::size_t(point) * skip * frameBytes +
                                 std::size_t(channel) * std::size_t(bytes),
                             Bits, Float);
    };

    for (int row = 0; row < rows; ++row) {
        // Clearing for each row zero-pads a short block and keeps the previous row's data out.
        m_fft.Clear();
        dsp::TComplex* data = m_fft.ComplexBuffer();
        for (int i = 0; i < points; ++i) {
            if (m_mixChannels) {
                std::int32_t sum = 0;
                for (int c = 0; c < analysed; ++c)
                    sum += sampleAt(i, c);
                // The division truncates toward zero before the float conversion.
                data[i].re = float(sum / analysed);
            } else {
                data[i].re = float(sampleAt(i, row));
            }
        }
        analyse((*m_visualBuffer)[std::size_t(row)]);
    }
    if (OnSpectrumData)
        OnSpectrumData(this, m_visualBuffer.get(), m_minY, m_maxY, points, rows);
}

// Window, pre-emphasis, transform, magnitudes and scaling of the engine's data into one row.
void TDCSpectrum::analyse(TVisualRow& row) {
    dsp::TComplex* data = m_fft.ComplexBuffer();
    const int n = m_points;
    if (m_windowMode != dsp::TWindowMode::wmRectangular) {
        for (int k = 0; k < n; ++k)
            data[k].re = dsp::ApplyWindow(k, n, m_windowMode, data[k].re);
    }
    if (m_preEmphesisEnabled) {
        // Each point loses a times its unfiltered predecessor, and point 0 stays as it is. At 90
        // %, 1000 after 800 becomes 280.
        const double a = double(m_preEmphesis) / 100.0;
        float previous = data[0].re;
        for (int k = 1; k < n; ++k) {
            const float current = data[k].re;
            data[k].re = float(double(current) - a * double(previous));
            previous = current;
        }
    }
    m_fft.Forward();
    for (int k = 0; k < n / 2; ++k) {
        const std::int32_t magnitude = RoundToInt32(dsp::Magnitude(data[k].re, data[k].im));
        row[std::size_t(k)] = ScaleMagnitude(magnitude);
    }
}

} // namespace tap
