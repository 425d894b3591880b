/*
 * Cuts the sample stream into blocks of kBlockMs worth of frames and keeps the start of the first
 * block, and the end of the last, whose peak passes the threshold. Time is m_baseMs, fixed at each
 * Start, plus the frames since then divided by the rate, so a change of rate keeps the earlier
 * time exact.
 */
#include "analysis/AudibleBlocks.h"

#include "analysis/TruePeak.h"

#include <algorithm>
#include <cmath>

namespace analysis {
namespace {

// -50 dBFS as a linear amplitude, about 0.00316; a block must exceed it strictly.
const float kThreshold = static_cast<float>(std::pow(10.0, TAudibleBlocks::kThresholdDbfs / 20));

} // namespace

void TAudibleBlocks::Start(unsigned rate, unsigned channels) {
    closeBlock();
    m_baseMs = ElapsedMs();
    m_framesSince = 0;
    m_rate = rate;
    m_channels = channels;
    // At 44100 Hz a block is 4410 frames; a rate under 10 Hz would give 0 and is held at 1.
    m_blockFrames = std::max<std::size_t>(1, rate * kBlockMs / 1000);
}

void TAudibleBlocks::Add(const float* samples, std::size_t frames) {
    if (m_channels == 0)
        return;
    while (frames > 0) {
        if (m_framesInBlock == 0)
            m_blockStartMs = ElapsedMs();
        // take stops at the block boundary, so one call may close several blocks and leave the
        // last one open for the next call.
        const std::size_t take = std::min(frames, m_blockFrames - m_framesInBlock);
        m_blockPeak = std::max(m_blockPeak, samplePeak(samples, take * m_channels));
        samples += take * m_channels;
        frames -= take;
        m_framesInBlock += take;
        m_framesSince += take;
        if (m_framesInBlock == m_blockFrames)
            closeBlock();
    }
}

std::optional<TMusicSpan> TAudibleBlocks::Finish() {
    closeBlock();
    if (!m_firstStartMs)
        return std::nullopt;
    return TMusicSpan{std::llround(*m_firstStartMs), std::llround(m_lastEndMs)};
}

double TAudibleBlocks::ElapsedMs() const {
    return m_rate > 0 ? m_baseMs + static_cast<double>(m_framesSince) * 1000.0 / m_rate : m_baseMs;
}

void TAudibleBlocks::closeBlock() {
    // An empty block is skipped, so a Start or Finish with no frames since the last close changes
    // nothing.
    if (m_framesInBlock > 0 && m_blockPeak > kThreshold) {
        if (!m_firstStartMs)
            m_firstStartMs = m_blockStartMs;
        m_lastEndMs = ElapsedMs();
    }
    m_framesInBlock = 0;
    m_blockPeak = 0;
}

} // namespace analysis
