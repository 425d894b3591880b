/*
 * Builds the shared FFT tables once, in a function-local static, and answers lookups on them.
 * Every per-length table sits in one array at offset n - 2, so lengths 2, 4 and 8 start at 0, 2
 * and 6. The constructor derives each scramble table from the one of half its length. It then
 * builds the inverse of each scramble table, the cycle leaders that reorderInPlace walks, and the
 * twiddle tables from 32 up. twiddle folds the upper half of large tables back onto the stored
 * half.
 */
#include "dsp/dspFastFourierKernels.h"

#include <cmath>
#include <numbers>

namespace dsp::fft {

namespace {

// Exact log2 for powers of two; it indexes the per-length counts and offsets, e.g. 32 gives 5.
constexpr int log2Of(int n) {
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    return bits;
}

// The table of length n in storage that holds the tables of every length one after the other.
std::span<const std::uint16_t> tableOfLength(const std::uint16_t* storage, int n) {
    if (!isTransformLength(n))
        return {};
    return {storage + (n - 2), static_cast<std::size_t>(n)};
}

int twiddleCount(int n) {
    return n <= 512 ? n / 4 - 1 : n / 8 - 1;
}

} // namespace

const Tables& Tables::instance() {
    static const Tables tables;
    return tables;
}

Tables::Tables() {
    // Each table of length 2n is the table of length n doubled and written twice, plus one
    // over a window that moves with a toggling start.
    m_scramble[0] = 0;
    m_scramble[1] = 1;
    int toggle = 1;
    int start = 1;
    for (int n = 2; n < kMaxFFTLength; n *= 2) {
        const std::uint16_t* previous = m_scramble + (n - 2);
        std::uint16_t* next = m_scramble + (2 * n - 2);
        // Worked example: the length-4 table [0,2,1,3] doubled and written twice is
        // [0,4,2,6,0,4,2,6]; with start 3, positions 3..6 gain one, giving [0,4,2,7,1,5,3,6].
        toggle = 1 - toggle;
        start = 2 * start - toggle;
        const int length = 2 * n;
        for (int i = 0; i < n; ++i) {
            next[i] = std::uint16_t(2 * previous[i]);
            next[i + n] = next[i];
        }
        for (int i = start; i < start + length / 2; ++i)
            ++next[i];
    }
    for (int n = 2; n <= kMaxFFTLength; n *= 2) {
        const int first = n - 2;
        for (int k = 0; k < n; ++k)
            m_frequencies[first + m_scramble[first + k]] = std::uint16_t(k);
    }

    for (int n = 2; n <= kMaxFFTLength; n *= 2) {
        const int first = n - 2;
        bool visited[kMaxFFTLength] = {};
        int count = 0;
        // For length 8 the fixed points 0, 2 and 5 are skipped, and the cycles 1→4→1 and 3→7→6→3
        // record the leaders 1 and 3.
        for (int start = 0; start < n; ++start) {
            if (visited[start] || m_scramble[first + start] == start)
                continue;
            m_cycleLeaders[first + count++] = std::uint16_t(start);
            for (int i = start; !visited[i]; i = m_scramble[first + i])
                visited[i] = true;
        }
        m_cycleCount[log2Of(n)] = count;
    }

    int offset = 0;
    for (int n = 32; n <= kMaxFFTLength; n *= 2) {
        m_twiddleOffset[log2Of(n)] = offset;
        // The step is rounded to double first; the functions run in extended precision.
        const double step = static_cast<double>(2.0L * std::numbers::pi_v<long double> / n);
        for (int j = 0; j <= twiddleCount(n); ++j) {
            const long double angle = static_cast<long double>(j) * static_cast<long double>(step);
            m_twiddles[offset + j] = {static_cast<float>(std::cos(angle)),
                                      static_cast<float>(std::sin(angle))};
        }
        offset += twiddleCount(n) + 1;
    }
}

std::span<const std::uint16_t> Tables::scramble(int n) const {
    return tableOfLength(m_scramble, n);
}

std::span<const std::uint16_t> Tables::frequencies(int n) const {
    return tableOfLength(m_frequencies, n);
}

const std::uint16_t* Tables::scrambleData(int n) const {
    return m_scramble + (n - 2);
}

const std::uint16_t* Tables::frequencyData(int n) const {
    return m_frequencies + (n - 2);
}

void Tables::reorderInPlace(TComplex* buffer, int n, bool toScrambled) const {
    if (!isTransformLength(n))
        return;
    // Natural order gathers through the scramble table, scrambled order through its inverse;
    // both permutations have the same cycles.
    const std::uint16_t* from = toScrambled ? frequencyData(n) : scrambleData(n);
    const std::uint16_t* leaders = m_cycleLeaders + (n - 2);
    for (int c = 0; c < m_cycleCount[log2Of(n)]; ++c) {
        const int start = leaders[c];
        const TComplex first = buffer[start];
        int i = start;
        // Rotates one cycle: each position takes the value at the position its table names, and
        // the leader's saved value closes the loop; for length 8, leader 3 gives b[3]=b[7],
        // b[7]=b[6], b[6]=old b[3].
        for (int next = from[i]; next != start; i = next, next = from[i])
            buffer[i] = buffer[next];
        buffer[i] = first;
    }
}

std::span<const TComplex> Tables::twiddles(int n) const {
    if (!isTransformLength(n) || n < 32)
        return {};
    return {m_twiddles + m_twiddleOffset[log2Of(n)], static_cast<std::size_t>(twiddleCount(n) + 1)};
}

TComplex Tables::twiddle(int n, int k) const {
    const TComplex* table = m_twiddles + m_twiddleOffset[log2Of(n)];
    // Above n/8 the angle 2πk/n is π/2 minus the stored angle of n/4 − k, so cos and sin trade
    // places; n = 1024, k = 200 reads entry 56 swapped. n must be a transform length from 32 up.
    if (n <= 512 || k < n / 8)
        return table[k];
    if (k == n / 8)
        return {kSqrtHalf, kSqrtHalf};
    const TComplex mirrored = table[n / 4 - k];
    return {mirrored.im, mirrored.re};
}

} // namespace dsp::fft
