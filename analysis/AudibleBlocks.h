#pragma once

#include "analysis/TitleAnalysis.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace analysis {

// Finds the first and the last 100-ms block of a title in which some sample of some channel
// passes -50 dBFS. A block's level is its sample peak, so a quiet ending that still reaches
// the threshold anywhere in a block keeps that block. Time goes on across format changes;
// the block open at a change or at the end is closed as it is.
class TAudibleBlocks {
public:
    static constexpr double kThresholdDbfs = -50.0;
    static constexpr std::int64_t kBlockMs = 100;

    // Closes the open block and measures the frames that follow at this format.
    void Start(unsigned rate, unsigned channels);
    // Interleaved frames at the format given to Start.
    void Add(const float* samples, std::size_t frames);
    // Closes the last block; the span of audible blocks, none when no block was audible.
    std::optional<TMusicSpan> Finish();
    // Time measured so far, in milliseconds.
    double ElapsedMs() const;

private:
    void closeBlock();

    unsigned m_channels = 0;
    double m_rate = 0;
    std::size_t m_blockFrames = 0;
    std::size_t m_framesInBlock = 0;
    float m_blockPeak = 0;
    double m_baseMs = 0;             // time at the last format change
    std::uint64_t m_framesSince = 0; // frames measured since then
    double m_blockStartMs = 0;
    std::optional<double> m_firstStartMs;
    double m_lastEndMs = 0;
};

} // namespace analysis
