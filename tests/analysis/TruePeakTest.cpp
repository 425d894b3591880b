// The true-peak meter against libebur128's own and against signals whose peak between the
// samples is known.

#include "analysis/TruePeak.h"

#include <cmath>
#include <ebur128.h>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

using analysis::TTruePeak;

// Converts a linear amplitude to decibels relative to 1.0, so 0.5 gives about -6.02 dB and 0 gives
// minus infinity.
double dB(double linear) {
    return 20 * std::log10(linear);
}

// Stereo frames: a few sines of random frequency, level and phase, different per channel.
std::vector<float> music(unsigned rate, double seconds, unsigned seed) {
    // A fixed seed makes every call with the same rate, length and seed return the same frames, so
    // both meters in a comparison see identical input.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto frames = static_cast<std::size_t>(rate * seconds);
    std::vector<float> samples(frames * 2);
    for (unsigned c = 0; c < 2; ++c)
        for (int k = 0; k < 5; ++k) {
            // Frequencies run from 40 Hz up to 40 + 0.42 × rate (about 18,562 Hz at 44,100 Hz),
            // which stays under half the rate. Five levels of at most 0.20 each keep a channel's
            // sum within 1.0.
            const double hz = 40 + unit(random) * rate * 0.42, level = 0.05 + 0.15 * unit(random),
                         phase = 2 * std::numbers::pi * unit(random);
            // The buffer starts zeroed, so each sine is added on top of the ones before it, and
            // frame f's channel c sits at index f × 2 + c.
            for (std::size_t f = 0; f < frames; ++f)
                samples[f * 2 + c] += static_cast<float>(
                    level * std::sin(2 * std::numbers::pi * hz * f / rate + phase));
        }
    return samples;
}

// Feeds the meter in pieces of at most piece frames, so the last piece may be shorter. For
// example, 88,200 frames in pieces of 4,096 make 21 full pieces and one of 2,184.
float measure(const std::vector<float>& samples, unsigned rate, unsigned channels,
              std::size_t piece = 4096) {
    TTruePeak meter;
    meter.Start(rate, channels);
    const std::size_t frames = samples.size() / channels;
    for (std::size_t done = 0; done < frames; done += piece)
        meter.Add(samples.data() + done * channels, std::min(piece, frames - done));
    return meter.Finish();
}

// The reference meter is always built for two channels, so it only suits the interleaved stereo
// from music, and it reports the louder channel.
double libebur128Peak(const std::vector<float>& samples, unsigned rate) {
    ebur128_state* state = ebur128_init(2, rate, EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_float(state, samples.data(), samples.size() / 2);
    double left = 0, right = 0;
    ebur128_true_peak(state, 0, &left);
    ebur128_true_peak(state, 1, &right);
    ebur128_destroy(&state);
    return std::max(left, right);
}

TEST(TruePeak, AgreesWithLibebur128) {
    for (unsigned rate : {44100u, 48000u, 96000u})
        for (unsigned seed = 1; seed <= 6; ++seed) {
            const auto samples = music(rate, 2.0, seed);
            // The meter and the reference may differ by 0.2 dB, across three rates and six seeds,
            // which makes 18 comparisons.
            EXPECT_NEAR(dB(measure(samples, rate, 2)), dB(libebur128Peak(samples, rate)), 0.2)
                << rate << " Hz, seed " << seed;
        }
}

TEST(TruePeak, FindsThePeakBetweenSamples) {
    // A quarter-rate sine shifted by 45 degrees: every sample sits 3 dB under its top.
    for (unsigned rate : {44100u, 48000u, 88200u}) {
        std::vector<float> samples(rate);
        for (std::size_t f = 0; f < samples.size(); ++f)
            samples[f] =
                static_cast<float>(0.5 * std::sin(std::numbers::pi / 2 * f + std::numbers::pi / 4));
        // The phase steps by a quarter turn per sample, so each sample is ±0.5 × sin 45° ≈ 0.354,
        // or -9.03 dB. Only the value between samples reaches the -6.02 dB top that is expected
        // here.
        EXPECT_NEAR(dB(measure(samples, rate, 1)), dB(0.5), 0.15) << rate;
    }
}

TEST(TruePeak, NeverUnderTheSamplePeakAndTheSameInAnyPieces) {
    auto samples = music(44100, 1.0, 9);
    samples[samples.size() - 1] = 0.97f; // on the very last sample
    // A piece larger than the frame count is cut to the frame count, so this result comes from one
    // single Add.
    const float whole = measure(samples, 44100, 2, samples.size());
    EXPECT_GE(whole, 0.97f);
    // These piece sizes, odd and even and down to one frame, put the edges between pieces at many
    // places. EXPECT_FLOAT_EQ then allows only a few units in the last place of difference.
    for (std::size_t piece : {1u, 7u, 8u, 11u, 12u, 1000u})
        EXPECT_FLOAT_EQ(measure(samples, 44100, 2, piece), whole) << piece;
}

TEST(TruePeak, OversamplesLessAtHighRates) {
    const struct {
        unsigned rate, factor;
    } cases[] = {{22050, 4}, {44100, 4}, {95999, 4}, {96000, 2}, {192000, 1}, {384000, 1}};
    // 95,999 and 96,000 pin the rate at which the factor steps from 4 to 2.
    for (const auto& c : cases) {
        TTruePeak meter;
        meter.Start(c.rate, 2);
        EXPECT_EQ(meter.Factor(), c.factor) << c.rate;
    }
}

TEST(TruePeak, PassesOverNotANumber) {
    std::vector<float> samples(2000, 0.25f);
    samples[333] = std::numeric_limits<float>::quiet_NaN();
    samples[1500] = std::numeric_limits<float>::quiet_NaN();
    // The two NaNs must not spread into the results. The sample peak must still be exactly the
    // 0.25 that fills the other samples.
    EXPECT_FALSE(std::isnan(measure(samples, 44100, 1)));
    EXPECT_FALSE(std::isnan(analysis::samplePeak(samples.data(), samples.size())));
    EXPECT_FLOAT_EQ(analysis::samplePeak(samples.data(), samples.size()), 0.25f);
}

TEST(TruePeak, SilenceAndNothing) {
    TTruePeak unstarted;
    // Finish without any Start gives 0, the same as a run of pure silence.
    EXPECT_EQ(unstarted.Finish(), 0.0f);
    EXPECT_EQ(measure(std::vector<float>(9000, 0.0f), 48000, 2), 0.0f);
    EXPECT_EQ(analysis::samplePeak(nullptr, 0), 0.0f);
}

} // namespace
