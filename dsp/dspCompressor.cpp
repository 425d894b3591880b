#include "dsp/dspCompressor.h"

#include "dsp/dspSampleFormat.h"
#include "dsp/dspUtils.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <limits>
#include <numbers>
#include <type_traits>

namespace dsp {

namespace {

constexpr float kDecibelLimit = 400.0f; // keeps 10^(dB/10) finite and non-zero

// The properties come straight from a dialog or the settings; whatever they hold, the
// coefficients stay finite, the attack factor at least 1 and the decay factor at most 1.
float sanitizedTime(float seconds, float fallback) {
    if (std::isnan(seconds)) {
        return fallback;
    }
    return seconds > 0.0f ? seconds : 0.0f;
}

float sanitizedDecibels(float db, float fallback) {
    if (std::isnan(db)) {
        return fallback;
    }
    return std::clamp(db, -kDecibelLimit, kDecibelLimit);
}

// log2 and exp2 in single precision without branches or library calls, so that the gain
// loop runs on four samples at a time. The gain is off by less than 2e-7 of full scale, one
// or two units in the last place of a single-precision sample near full scale.

// log2(x) for x >= the smallest normal float.
inline float fastLog2(float x) {
    const auto bits = std::bit_cast<std::uint32_t>(x);
    float exponent = float(std::int32_t(bits >> 23) - 127);
    float m = std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F800000u); // [1, 2)
    const float above = m > std::numbers::sqrt2_v<float> ? 1.0f : 0.0f;
    m *= 1.0f - 0.5f * above; // [sqrt(1/2), sqrt(2))
    exponent += above;
    // ln m = 2 atanh(s) = 2 (s + s^3/3 + ... + s^9/9), |s| <= 0.1716; the terms in two
    // independent halves, to keep the chain of dependent operations short.
    const float s = (m - 1.0f) / (m + 1.0f);
    const float s2 = s * s;
    const float s4 = s2 * s2;
    const float low = 2.0f + s2 * (2.0f / 3);
    const float high = 2.0f / 5 + s2 * (2.0f / 7) + s4 * (2.0f / 9);
    return exponent + s * (low + s4 * high) * std::numbers::log2e_v<float>;
}

// 2^x, x taken within the range of normal floats; NaN stays NaN.
inline float fastExp2(float x) {
    x = std::max(std::min(x, 127.0f), -126.0f);
    constexpr float kShifter = 12582912.0f; // 1.5 * 2^23: rounds to an integer
    const float shifted = x + kShifter;
    const float n = shifted - kShifter;
    const float t = (x - n) * std::numbers::ln2_v<float>; // |t| <= 0.347
    // e^t up to t^7 / 7!, in independent parts (Estrin's scheme).
    const float t2 = t * t;
    const float t4 = t2 * t2;
    const float p01 = 1.0f + t;
    const float p23 = 1.0f / 2 + t * (1.0f / 6);
    const float p45 = 1.0f / 24 + t * (1.0f / 120);
    const float p67 = 1.0f / 720 + t * (1.0f / 5040);
    const float p = (p01 + t2 * p23) + t4 * (p45 + t2 * p67);
    // 2^n from the integer held in the low bits of `shifted`.
    const std::uint32_t scale = (std::bit_cast<std::uint32_t>(shifted) + 127u) << 23;
    return p * std::bit_cast<float>(scale);
}

} // namespace

TDCCompressor::TDCCompressor() = default;

// UI thread. The detector does not depend on the attack time, so its window and running sum
// are left as they are: they stay consistent whenever and however often this is called.
void TDCCompressor::SetAttackTime(float value) {
    m_attackTime.store(value, std::memory_order_relaxed);
}

void TDCCompressor::UpdateCoefficients(double samplesPerSecond) {
    const double attack = sanitizedTime(AttackTime(), kDefaultAttackTime);
    const double decay = sanitizedTime(DecayTime(), kDefaultDecayTime);
    m_thresholdLevel = std::pow(10.0, sanitizedDecibels(ThresholdDB(), kDefaultThresholdDB) / 10.0);
    m_makeupGain = std::pow(10.0, sanitizedDecibels(GainDB(), kDefaultGainDB) / 20.0);
    const double attackFactor = std::exp(-std::log(kFloor) / (samplesPerSecond * attack + 0.5));
    if (attackFactor != m_attackFactor) {
        m_attackFactor = attackFactor;
        m_rampUp[0] = 1.0;
        m_rampDown[0] = 1.0;
        for (std::size_t k = 1; k < m_rampUp.size(); ++k) {
            m_rampUp[k] = m_rampUp[k - 1] * attackFactor;
            m_rampDown[k] = m_rampDown[k - 1] / attackFactor;
        }
        m_clearRise = attackFactor * (1.0 + 0x1p-21);
        m_rampFloor = 1.0e-30 / m_rampDown[kLookBackReach - 1];
    }
    m_decayFactor = std::exp(std::log(kFloor) / (samplesPerSecond * decay + 0.5));
}

bool TDCCompressor::Process(void* buffer, std::uint32_t size, std::uint32_t sampleRate,
                            std::uint32_t bits, std::uint32_t channels, bool isFloat) {
    const SampleFormat format = ToSampleFormat(bits, isFloat);
    if (!Enabled() || format == SampleFormat::Unsupported || channels == 0 || buffer == nullptr) {
        return false;
    }
    UpdateCoefficients(double(sampleRate) * channels);

    auto* data = static_cast<std::uint8_t*>(buffer);
    return VisitSampleFormat(format, [&](auto sample) {
        using S = decltype(sample);
        ForEachChunk(data, size, S::kBytes * channels, [&](std::uint8_t* chunk, std::size_t bytes) {
            ProcessChunk<S>(chunk, bytes / S::kBytes);
        });
    });
}

// The chunk's envelope is followed piece by piece; a sample is written out once no later
// sample of the chunk can raise its envelope any more, which gives the same result as
// following the whole chunk first.
template <class S>
void TDCCompressor::ProcessChunk(std::uint8_t* data, std::size_t count) {
    const float ratio = Ratio();
    const double exponent = 1.0 / double(std::isnan(ratio) ? kDefaultRatio : ratio);
    const double makeup = m_makeupGain;
    std::size_t held = 0; // samples at the front of the buffers whose envelope may still rise
    std::uint8_t* out = data;
    for (std::size_t start = 0; start < count;) {
        const std::size_t piece = std::min(kPiece, count - start);
        const std::uint8_t* in = data + start * S::kBytes;
        for (std::size_t i = 0; i < piece; ++i) {
            m_samples[held + i] = LoadNormalised<S>(in + i * S::kBytes);
        }
        // Before the very first chunk the detector's window is empty; filling it once with
        // the chunk's first samples keeps the start from reading as a rise from silence.
        if (start == 0 && m_lastEnvelope == 0.0) {
            Prime(std::min<std::size_t>(piece, kWindowLength));
        }
        FollowEnvelope(held, piece, start);
        start += piece;

        const std::size_t filled = held + piece;
        const std::size_t final =
            start == count ? filled : filled - std::min(filled, kLookBackReach);
        ComputeGains(final, exponent);
        Output<S>(out, final, makeup);
        out += final * S::kBytes;
        held = filled - final;
        std::copy_n(m_samples.begin() + std::ptrdiff_t(final), held, m_samples.begin());
        std::copy_n(m_envelope.begin() + std::ptrdiff_t(final), held, m_envelope.begin());
    }
}

// y = sample x gain x make-up, within +-1 (a NaN, from 0 x an infinite gain, as silence),
// written in the block's format. The whole piece is computed first, on whole vectors; the
// 8- and 16-bit values are rounded in single precision, where scaling by their full scale
// is exact and the rounding is the same.
template <class S>
void TDCCompressor::Output(std::uint8_t* out, std::size_t count, double makeup) {
    float* y = m_gains.data();
    for (std::size_t j = 0; j < count; ++j) {
        const float v = float(m_samples[j] * double(y[j]) * makeup);
        y[j] = v == v ? ClipFloat(v) : 0.0f;
    }
    if constexpr (std::is_same_v<S, Float32Sample>) {
        std::memcpy(out, y, count * sizeof(float));
    } else if constexpr (std::is_same_v<S, Signed16Sample> || std::is_same_v<S, Unsigned8Sample>) {
        constexpr float kShifter = 12582912.0f; // 1.5 * 2^23: rounds to an integer
        constexpr auto kScale = float(S::kFullScale);
        for (std::size_t j = 0; j < count; ++j) {
            const auto v = std::int32_t((y[j] * kScale + kShifter) - kShifter);
            if constexpr (std::is_same_v<S, Signed16Sample>) {
                const std::int16_t sample = Clip16(v);
                std::memcpy(out + 2 * j, &sample, 2);
            } else {
                out[j] = std::uint8_t(Clip8(v) + 128);
            }
        }
    } else {
        for (std::size_t j = 0; j < count; ++j) {
            S::StoreRounded(out + j * S::kBytes, double(y[j]) * S::kFullScale);
        }
    }
}

void TDCCompressor::Prime(std::size_t count) {
    Detect(0, count);
}

// Levels of `count` samples from buffer position `first` into m_levels: the running sum in
// stream order first, then the square roots, which need no order and so run on whole
// vectors. The input is clipped to full scale so that a wild float sample cannot swamp the
// running sum, whose rounding then stays far below the smallest square it holds; the sum is
// still kept from reading below zero.
void TDCCompressor::Detect(std::size_t first, std::size_t count) {
    double* squares = m_squares.data();
    double sum = m_squareSum;
    int index = m_windowIndex;
    for (std::size_t i = 0; i < count; ++i) {
        const float x = ClipFloat(float(m_samples[first + i]));
        const double square = double(x) * double(x);
        // One addition on the chain that runs through every sample: the change first.
        sum += square - squares[index];
        squares[index] = square;
        if (++index == kWindowLength) {
            index = 0;
        }
        m_sums[i] = sum;
    }
    m_squareSum = sum;
    m_windowIndex = index;
    for (std::size_t i = 0; i < count; ++i) {
        m_levels[i] = float(std::sqrt(std::max(m_sums[i], 0.0) * (1.0 / kWindowLength)));
    }
}

// Envelopes of `count` samples from buffer position `first`, the first of them sample
// `chunkPosition` of the chunk.
void TDCCompressor::FollowEnvelope(std::size_t first, std::size_t count,
                                   std::size_t chunkPosition) {
    Detect(first, count);
    double* envelope = m_envelope.data();
    const double attackFactor = m_attackFactor;
    const double decayFactor = m_decayFactor;
    double last = m_lastEnvelope;
    std::size_t ramp = m_rampLength;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = first + i;
        const float level = m_levels[i];
        const double up = last * attackFactor;
        const double down = std::max(last * decayFactor, kFloor);
        if (level < float(down)) {
            envelope[at] = down;
            ramp = 0;
        } else if (level < float(up)) {
            envelope[at] = level;
            ramp = 0;
        } else {
            // A level clearly above the attack rate puts the new ramp above the last one: the
            // earlier values along it are known to be below without comparing them.
            const bool clear = double(level) >= last * m_clearRise && last >= m_rampFloor;
            ramp = LookBack(at, std::min(chunkPosition + i, kLookBackReach), level,
                            clear ? ramp + 1 : 0);
        }
        last = envelope[at];
    }
    if (count > 0) {
        m_lastEnvelope = last;
        m_rampLength = ramp;
    }
}

// The level rose faster than the attack allows: raise the envelope of up to 48 earlier
// samples of this chunk along the attack ramp that ends at `level`, so that their gain
// already falls before the onset. The walk goes back while the earlier envelope (compared in
// single precision) is below the ramp and lifts each such value as it passes, two at a time;
// the ramp's steps come from the power tables. The first `known` earlier values are known to
// be below: they are lifted without comparing. `reach` is min(position in the chunk, 50): the
// walk never leaves the chunk. Returns how many values before this sample's envelope now
// fall from it along the attack ramp.
std::size_t TDCCompressor::LookBack(std::size_t at, std::size_t reach, float level,
                                    std::size_t known) {
    double* envelope = m_envelope.data() + at;
    if (reach <= 1) {
        envelope[0] = level;
        return 0;
    }
    const std::size_t steps = reach - 2;
    const double* rampDown = m_rampDown.data();
    const __m128d top = _mm_set1_pd(double(level));
    const auto lift = [&](std::size_t k) {
        envelope[-std::ptrdiff_t(k)] = level * rampDown[k];
    };
    const auto below = [&](std::size_t k) {
        return float(envelope[-std::ptrdiff_t(k)]) < float(level * rampDown[k]);
    };
    std::size_t s = 1;
    const std::size_t sure = std::min(known, steps);
    for (; s + 1 <= sure; s += 2) {
        const __m128d ramp = _mm_mul_pd(top, _mm_loadu_pd(rampDown + s));
        _mm_storeu_pd(envelope - s - 1, _mm_shuffle_pd(ramp, ramp, 1));
    }
    for (; s <= sure; ++s) {
        lift(s);
    }
    if (known <= steps) {
        for (; s + 1 <= steps; s += 2) {
            // envelope[-s - 1], envelope[-s] against the ramp at s and s + 1.
            const __m128d pair = _mm_loadu_pd(envelope - s - 1);
            const __m128d earlier = _mm_shuffle_pd(pair, pair, 1);
            const __m128d ramp = _mm_mul_pd(top, _mm_loadu_pd(rampDown + s));
            const __m128 lower = _mm_cmplt_ps(_mm_cvtpd_ps(earlier), _mm_cvtpd_ps(ramp));
            if ((_mm_movemask_ps(lower) & 3) != 3) {
                break;
            }
            _mm_storeu_pd(envelope - s - 1, _mm_shuffle_pd(ramp, ramp, 1));
        }
        for (; s <= steps && below(s); ++s) {
            lift(s);
        }
        if (s <= steps || !below(s)) {
            envelope[0] = level;
            return s - 1;
        }
    }
    // The ramp is longer than the reach: climb from the last untouched value instead, which
    // leaves this sample's envelope below the level.
    const double base = envelope[-std::ptrdiff_t(s)];
    for (std::size_t k = 1; k <= s; ++k) {
        envelope[std::ptrdiff_t(k) - std::ptrdiff_t(s)] = base * m_rampUp[k];
    }
    return s;
}

// G(e) = (threshold / e)^exponent above the threshold, 1 below, in single precision. The
// exponents of the usual ratios 2 and 1 need no power function at all. Each loop computes
// the gain of every sample and then selects, so that it runs on whole vectors (this file is
// built without trapping math and errno for that).
void TDCCompressor::ComputeGains(std::size_t count, double exponent) {
    const double* envelope = m_envelope.data();
    float* gains = m_gains.data();
    const double threshold = m_thresholdLevel;
    const float t = float(threshold);
    if (exponent == 0.5) {
        for (std::size_t j = 0; j < count; ++j) {
            const double e = envelope[j];
            const float g = std::sqrt(t / float(e));
            gains[j] = e > threshold ? g : 1.0f;
        }
    } else if (exponent == 1.0) {
        for (std::size_t j = 0; j < count; ++j) {
            const double e = envelope[j];
            const float g = t / float(e);
            gains[j] = e > threshold ? g : 1.0f;
        }
    } else {
        // log2 of e / threshold rather than the difference of two logarithms, which would
        // cancel; the quotient is kept within the normal floats.
        const double inverse = 1.0 / threshold;
        const auto x = float(exponent);
        // Three simple loops rather than one large one: each keeps its values in registers.
        for (std::size_t j = 0; j < count; ++j) {
            gains[j] = float(std::clamp(envelope[j] * inverse, 1.0e-37, 1.0e37));
        }
        for (std::size_t j = 0; j < count; ++j) {
            gains[j] = fastExp2(-x * fastLog2(gains[j]));
        }
        for (std::size_t j = 0; j < count; ++j) {
            gains[j] = envelope[j] > threshold ? gains[j] : 1.0f;
        }
    }
}

} // namespace dsp
