#pragma once

#include <cstddef>
#include <vector>

namespace analysis {

// The largest magnitude among the values, 0 for none; NaN values are passed over.
float samplePeak(const float* values, std::size_t count);

// The true peak of a signal: the highest level it reaches between its samples as well as on
// them, found on a copy oversampled four times (twice from 96 kHz, not at all from 192 kHz)
// by a 12-tap-per-phase interpolator, as EBU R128 measures it. Fed interleaved float frames;
// the work buffers grow to the largest piece seen and are reused. One thread at a time.
class TTruePeak {
public:
    static constexpr std::size_t kTaps = 12; // input samples per interpolated value

    // Before the first frames and at every change of format.
    void Start(unsigned rate, unsigned channels);
    void Add(const float* samples, std::size_t frames);
    // The highest level, full scale 1, over everything added; the measure ends there.
    float Finish();

    unsigned Factor() const { return m_factor; }

private:
    void interpolate(std::size_t frames);
    void flush();

    unsigned m_channels = 0;
    unsigned m_factor = 1;
    std::vector<float> m_coefficients;        // per phase, in the order the planes are read
    std::vector<std::vector<float>> m_planes; // per channel: kTaps - 1 samples of history,
                                              // then the frames being measured
    float m_peak = 0;
};

} // namespace analysis
