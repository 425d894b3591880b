/*
 * Feeds each decoded chunk to three measures at once: libebur128 for integrated loudness,
 * TTruePeak for the true peak and TAudibleBlocks for the audible span. Start creates the
 * libebur128 state on the first call and changes its parameters at later format changes. It also
 * restarts the format of the other two measures. Finish turns the true peak into dBTP and leaves
 * loudness at kSilentLevel when libebur128 gives no finite value.
 */
#include "analysis/LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <ebur128.h>

namespace analysis {

// Owns the libebur128 handle and remembers the format last set, so Start can tell a real change
// from a repeat.
struct TLoudnessMeter::State {
    explicit State(ebur128_state* s)
        : meter(s) {}
    ~State() { ebur128_destroy(&meter); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    ebur128_state* meter;
    unsigned channels = 0;
    unsigned long rate = 0;
};

namespace {

// Loudness only: libebur128's true peak would cost four times the rest of the analysis.
constexpr int kMode = EBUR128_MODE_I;

bool mapChannels(ebur128_state* meter, unsigned channels) {
    // One channel is heard on both loudspeakers: R128 weighs it as two.
    if (channels == 1)
        return ebur128_set_channel(meter, 0, EBUR128_DUAL_MONO) == EBUR128_SUCCESS;
    // Two channels are left and right; Start has already refused any count other than one or two.
    return ebur128_set_channel(meter, 0, EBUR128_LEFT) == EBUR128_SUCCESS &&
           ebur128_set_channel(meter, 1, EBUR128_RIGHT) == EBUR128_SUCCESS;
}

double decibels(double linear) {
    return linear > 0 ? 20.0 * std::log10(linear) : kSilentLevel;
}

} // namespace

TLoudnessMeter::TLoudnessMeter() = default;
TLoudnessMeter::~TLoudnessMeter() = default;

bool TLoudnessMeter::Start(unsigned rate, unsigned channels) {
    if (rate == 0 || channels == 0 || channels > 2)
        return false;
    if (!m_state) {
        ebur128_state* meter = ebur128_init(channels, rate, kMode);
        if (!meter)
            return false;
        m_state = std::make_unique<State>(meter);
    } else if (channels != m_state->channels || rate != m_state->rate) {
        // Keeps the blocks measured so far; only the unfinished one is lost.
        const int changed = ebur128_change_parameters(m_state->meter, channels, rate);
        // EBUR128_ERROR_NO_CHANGE means the parameters already match, which is not a failure.
        if (changed != EBUR128_SUCCESS && changed != EBUR128_ERROR_NO_CHANGE)
            return false;
    }
    m_state->channels = channels;
    m_state->rate = rate;
    m_blocks.Start(rate, channels);
    m_truePeak.Start(rate, channels);
    // mapChannels runs on every Start, so the channel roles always match the count just set.
    return mapChannels(m_state->meter, channels);
}

bool TLoudnessMeter::Add(const float* samples, std::size_t frames) {
    if (!m_state)
        return false;
    m_blocks.Add(samples, frames);
    m_truePeak.Add(samples, frames);
    return ebur128_add_frames_float(m_state->meter, samples, frames) == EBUR128_SUCCESS;
}

TTitleAnalysis TLoudnessMeter::Finish() {
    TTitleAnalysis result;
    // Duration comes from the frames counted by the blocks, read before their Finish closes the
    // last block.
    result.durationMs = std::llround(m_blocks.ElapsedMs());
    result.music = m_blocks.Finish();
    if (!m_state)
        return result;
    double loudness = kSilentLevel;
    // A title too short or too quiet to pass R128 gating yields no finite value and keeps
    // kSilentLevel.
    if (ebur128_loudness_global(m_state->meter, &loudness) == EBUR128_SUCCESS &&
        std::isfinite(loudness))
        result.loudnessLufs = loudness;
    result.truePeakDbtp = decibels(m_truePeak.Finish());
    return result;
}

} // namespace analysis
