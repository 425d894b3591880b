#pragma once

#include "analysis/AudibleBlocks.h"
#include "analysis/TitleAnalysis.h"
#include "analysis/TruePeak.h"

#include <cstddef>
#include <memory>

namespace analysis {

// Measures one title from its decoded samples: integrated loudness after EBU R128
// (libebur128), true peak, and its audible blocks. Fed interleaved 32-bit float frames, one or
// two channels; a mono title is measured as it is heard, on both loudspeakers. One thread at
// a time.
class TLoudnessMeter {
public:
    TLoudnessMeter();
    ~TLoudnessMeter();
    TLoudnessMeter(const TLoudnessMeter&) = delete;
    TLoudnessMeter& operator=(const TLoudnessMeter&) = delete;

    // Before the first frames and at every change of format. False when the format cannot be
    // measured (no channel, more than two, no rate).
    bool Start(unsigned rate, unsigned channels);
    // False when the meter refuses the frames (not started, or out of memory).
    bool Add(const float* samples, std::size_t frames);
    // What was measured; the meter is spent afterwards.
    TTitleAnalysis Finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
    TAudibleBlocks m_blocks;
    TTruePeak m_truePeak;
};

} // namespace analysis
