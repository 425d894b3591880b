#include "analysis/TruePeak.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace analysis {
namespace {

constexpr std::size_t kHistory = TTruePeak::kTaps - 1;

unsigned factorFor(unsigned rate) {
    if (rate < 96000)
        return 4;
    return rate < 192000 ? 2 : 1;
}

double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 30; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// A Kaiser-windowed sinc cutting at the input's Nyquist frequency, split into its phases.
// Each phase sums to 1, so no phase lifts or lowers a steady level.
std::vector<float> interpolator(unsigned factor) {
    const std::size_t length = TTruePeak::kTaps * factor;
    const double centre = (static_cast<double>(length) - 1) / 2;
    constexpr double kBeta = 5.0;
    std::vector<double> prototype(length);
    for (std::size_t n = 0; n < length; ++n) {
        const double t = (static_cast<double>(n) - centre) / factor;
        const double sinc = t == 0 ? 1 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
        const double r = (static_cast<double>(n) - centre) / (centre + 1);
        prototype[n] = sinc * besselI0(kBeta * std::sqrt(1 - r * r)) / besselI0(kBeta);
    }
    // Phase p's value at input m is the sum over k of prototype[p + k * factor] * x[m - k];
    // the planes hold x[m - kTaps + 1] ... x[m] in order, hence the reversed taps.
    std::vector<float> coefficients(length);
    for (unsigned p = 0; p < factor; ++p) {
        double sum = 0;
        for (std::size_t k = 0; k < TTruePeak::kTaps; ++k)
            sum += prototype[p + k * factor];
        for (std::size_t j = 0; j < TTruePeak::kTaps; ++j)
            coefficients[p * TTruePeak::kTaps + j] =
                static_cast<float>(prototype[p + (TTruePeak::kTaps - 1 - j) * factor] / sum);
    }
    return coefficients;
}

constexpr std::size_t kLanes = 8;

// Four floats in one SSE register (baseline x86-64), or whatever the target has.
using Quad = float __attribute__((vector_size(16)));
using QuadBits = std::uint32_t __attribute__((vector_size(16)));

Quad load(const float* p) {
    Quad q;
    std::memcpy(&q, p, sizeof q);
    return q;
}

Quad magnitude(Quad q) {
    return reinterpret_cast<Quad>(reinterpret_cast<QuadBits>(q) & 0x7FFFFFFFu);
}

// The larger of each pair; a NaN candidate leaves the kept value.
Quad larger(Quad kept, Quad candidate) {
    return candidate > kept ? candidate : kept;
}

// The largest magnitude the interpolator gives for the frames after the history in x. Eight
// outputs of every phase at a time: each input is loaded once for all phases and the sums
// stay in registers through the taps.
template <unsigned Factor>
float interpolatedPeak(const float* x, std::size_t frames, const std::vector<float>& coefficients) {
    std::array<Quad, Factor * TTruePeak::kTaps> h;
    for (std::size_t k = 0; k < h.size(); ++k)
        h[k] = Quad{} + coefficients[k];
    Quad top{};
    std::size_t n = 0;
    for (; n + kLanes <= frames; n += kLanes) {
        Quad low[Factor] = {}, high[Factor] = {};
        for (std::size_t j = 0; j < TTruePeak::kTaps; ++j) {
            const Quad a = load(x + n + j), b = load(x + n + j + 4);
            for (unsigned p = 0; p < Factor; ++p) {
                low[p] += h[p * TTruePeak::kTaps + j] * a;
                high[p] += h[p * TTruePeak::kTaps + j] * b;
            }
        }
        for (unsigned p = 0; p < Factor; ++p)
            top = larger(top, larger(magnitude(low[p]), magnitude(high[p])));
    }
    float peak = std::max({top[0], top[1], top[2], top[3]});
    for (; n < frames; ++n)
        for (unsigned p = 0; p < Factor; ++p) {
            float sum = 0;
            for (std::size_t j = 0; j < TTruePeak::kTaps; ++j)
                sum += coefficients[p * TTruePeak::kTaps + j] * x[n + j];
            peak = std::max(peak, std::fabs(sum));
        }
    return peak;
}

} // namespace

float samplePeak(const float* values, std::size_t count) {
    Quad top{};
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes)
        top = larger(top, larger(magnitude(load(values + i)), magnitude(load(values + i + 4))));
    float peak = std::max({top[0], top[1], top[2], top[3]});
    for (; i < count; ++i)
        peak = peak < std::fabs(values[i]) ? std::fabs(values[i]) : peak;
    return peak;
}

void TTruePeak::Start(unsigned rate, unsigned channels) {
    flush();
    m_channels = channels;
    m_factor = factorFor(rate);
    m_coefficients = interpolator(m_factor);
    m_planes.assign(channels, std::vector<float>(kHistory, 0.0f));
}

void TTruePeak::Add(const float* samples, std::size_t frames) {
    if (m_channels == 0 || frames == 0)
        return;
    for (unsigned c = 0; c < m_channels; ++c) {
        std::vector<float>& plane = m_planes[c];
        plane.resize(kHistory + frames);
        for (std::size_t f = 0; f < frames; ++f)
            plane[kHistory + f] = samples[f * m_channels + c];
    }
    interpolate(frames);
}

float TTruePeak::Finish() {
    flush();
    m_channels = 0;
    return m_peak;
}

void TTruePeak::interpolate(std::size_t frames) {
    for (std::vector<float>& plane : m_planes) {
        // The samples themselves: an interpolator never quite returns them.
        m_peak = std::max(m_peak, samplePeak(plane.data() + kHistory, frames));
        if (m_factor == 4)
            m_peak = std::max(m_peak, interpolatedPeak<4>(plane.data(), frames, m_coefficients));
        else if (m_factor == 2)
            m_peak = std::max(m_peak, interpolatedPeak<2>(plane.data(), frames, m_coefficients));
        // The last samples are the next piece's history.
        std::copy(plane.end() - kHistory, plane.end(), plane.begin());
        plane.resize(kHistory);
    }
}

void TTruePeak::flush() {
    if (m_channels == 0)
        return;
    // Silence after the end lets the interpolator reach past the last samples.
    const std::vector<float> silence(kHistory * m_channels, 0.0f);
    Add(silence.data(), kHistory);
}

} // namespace analysis
