/*
 * Runs the complex transform through one of three kernel sets (AVX2, SSE, portable) and moves
 * values between scrambled and natural order. ComplexFFT rejects null buffers and bad lengths,
 * swaps an unavailable implementation for the chosen one, and kernelsFor falls back to the
 * portable set when the buffer lacks the needed alignment. transform then orders the steps by
 * direction: forward computes then reorders, inverse scales, reorders, then computes. TDCFFT
 * passes its owned work and scratch buffers and its flags through the same path.
 */
#include "dsp/dspFastFourier.h"

#include "dsp/dspFastFourierKernels.h"
#include "dsp/dspUtils.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace dsp {

namespace {

// Null when the processor lacks the feature or the kernel set itself returns null, as avx2Kernels
// does when built without AVX2 and FMA; Portable is always null here, so callers use
// portableKernels.
const fft::Kernels* vectorKernels(TFFTImplementation implementation) {
    switch (implementation) {
    case TFFTImplementation::AVX2:
        return HasAVX2FMA() ? fft::avx2Kernels() : nullptr;
    case TFFTImplementation::SSE:
        return HasSSE() ? fft::sseKernels() : nullptr;
    case TFFTImplementation::Portable:
        break;
    }
    return nullptr;
}

// An implementation that needs more alignment than the buffer has gives way to the portable
// one, which gives the same values.
const fft::Kernels& kernelsFor(TFFTImplementation implementation, const TComplex* buffer) {
    const fft::Kernels* kernels = vectorKernels(implementation);
    // For example, a set declaring alignment 16 given a buffer at an address ending in 8 gets 8 %
    // 16 != 0 and falls back; the AVX2 set declares 1, so every address passes.
    if (kernels == nullptr || reinterpret_cast<std::uintptr_t>(buffer) % kernels->alignment != 0)
        return fft::portableKernels();
    return *kernels;
}

// Without a scratch block the reordering follows the permutation's cycles in place, so that
// no transform ever allocates; a scratch block makes it faster.
void transform(const fft::Kernels& kernels, TComplex* buffer, int n, bool inverse,
               TComplex* scratch, bool reOrder, bool scale) {
    const fft::Tables& tables = fft::Tables::instance();
    if (!inverse) {
        // Without reOrder the output stays scrambled, at the positions ScrambleTable gives.
        if (!reOrder) {
            kernels.forward(buffer, n);
        } else if (scratch != nullptr) {
            kernels.forwardNatural(buffer, n, scratch);
        } else {
            kernels.forward(buffer, n);
            tables.reorderInPlace(buffer, n, false);
        }
        return;
    }
    // Scaling is element by element, so doing it before the reordering gives the same values.
    if (scale)
        kernels.scale(buffer, n, 1.0f / float(n));
    // Scattering through the scramble table puts natural-order input at the scrambled positions
    // the inverse kernel expects.
    if (reOrder && scratch != nullptr)
        ReorderComplex(buffer, n, tables.scrambleData(n), scratch, true);
    else if (reOrder)
        tables.reorderInPlace(buffer, n, true);
    kernels.inverse(buffer, n);
}

} // namespace

std::span<const std::uint16_t> ScrambleTable(int n) {
    return fft::Tables::instance().scramble(n);
}

// The widest implementation the processor runs, chosen once.
TFFTImplementation ChosenFFTImplementation() {
    // A function-local static, so the detection runs once even with concurrent first calls.
    static const TFFTImplementation chosen = [] {
        for (const TFFTImplementation candidate :
             {TFFTImplementation::AVX2, TFFTImplementation::SSE}) {
            if (vectorKernels(candidate) != nullptr)
                return candidate;
        }
        return TFFTImplementation::Portable;
    }();
    return chosen;
}

bool FFTImplementationAvailable(TFFTImplementation implementation) {
    return implementation == TFFTImplementation::Portable ||
           vectorKernels(implementation) != nullptr;
}

void ComplexFFT(TFFTImplementation implementation, TComplex* buffer, int n, bool inverse,
                TComplex* scratch, bool reOrder, bool scale) {
    if (buffer == nullptr || !fft::isTransformLength(n))
        return;
    // An unavailable request is not an error; it silently runs the chosen implementation.
    if (!FFTImplementationAvailable(implementation))
        implementation = ChosenFFTImplementation();
    transform(kernelsFor(implementation, buffer), buffer, n, inverse, scratch, reOrder, scale);
}

void ComplexFFT(TComplex* buffer, int n, bool inverse, TComplex* scratch, bool reOrder,
                bool scale) {
    ComplexFFT(ChosenFFTImplementation(), buffer, n, inverse, scratch, reOrder, scale);
}

void ReorderComplex(TComplex* buffer, int n, const std::uint16_t* table, TComplex* scratch,
                    bool inverse) {
    if (buffer == nullptr || table == nullptr || n <= 0)
        return;
    const fft::Tables& tables = fft::Tables::instance();
    // The tables are recognised only by pointer identity, so a copy of a scramble table takes the
    // allocating path below.
    if (scratch == nullptr && fft::isTransformLength(n)) {
        // Gathering through the scramble table, or scattering through its inverse, brings
        // scrambled values into natural order.
        if (table == tables.scrambleData(n))
            return tables.reorderInPlace(buffer, n, inverse);
        if (table == tables.frequencyData(n))
            return tables.reorderInPlace(buffer, n, !inverse);
    }
    // Allocates only when no scratch is given and the table is not one of the two recognised
    // tables.
    std::vector<TComplex> temporary;
    if (scratch == nullptr) {
        temporary.resize(static_cast<std::size_t>(n));
        scratch = temporary.data();
    }
    std::copy_n(buffer, n, scratch);
    if (inverse) {
        for (int i = 0; i < n; ++i)
            buffer[table[i]] = scratch[i];
    } else {
        for (int i = 0; i < n; ++i)
            buffer[i] = scratch[table[i]];
    }
}

void ScaleComplex(TComplex* buffer, int n, float factor) {
    if (buffer == nullptr || n <= 0)
        return;
    // Uses the chosen implementation, with the same alignment fallback as the transforms.
    kernelsFor(ChosenFFTImplementation(), buffer).scale(buffer, n, factor);
}

TDCFFT::TDCFFT()
    : m_buffers(std::make_unique<Buffers>()) {}

void TDCFFT::Forward() {
    ComplexFFT(ComplexBuffer(), FFTSizeInt(), false, ReorderBuffer(), m_reOrder, m_scale);
}

void TDCFFT::Inverse() {
    ComplexFFT(ComplexBuffer(), FFTSizeInt(), true, ReorderBuffer(), m_reOrder, m_scale);
}

void TDCFFT::Clear() {
    // Covers all 8192 values whatever FFTSize is; the reorder scratch is left as it is.
    std::fill_n(ComplexBuffer(), kMaxFFTLength, TComplex{});
}

} // namespace dsp
