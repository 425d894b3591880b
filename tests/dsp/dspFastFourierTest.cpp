/*
 * Checks the single-precision complex FFT against a direct double-precision DFT, against itself in
 * other orders and directions, and across its Portable, SSE and AVX2 implementations. Inputs come
 * from a seeded mt19937, so every run compares the same numbers. The helpers run, directDft,
 * mirrored and relativeRms turn each transform into one relative RMS error, which must stay below
 * eps·log2 N. Further tests cover the scramble and twiddle tables, the TDCFFT object with its
 * buffers and its size, scale and reorder flags, and the free routines ComplexFFT, ReorderComplex
 * and ScaleComplex. support::count checks that no allocation happens once the tables exist.
 */
#include "dsp/dspFastFourier.h"

#include "dsp/dspFastFourierKernels.h"
#include "dsp/dspUtils.h"
#include "support/AllocationCounter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace dsp {
namespace {

using Spectrum = std::vector<std::complex<double>>;

// Powers of two from 2 to 8192. The tests below show that 16384 gets neither a scramble table nor
// a transform.
constexpr int kLengths[] = {2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};
// Listed from Portable up to AVX2. TheWidestAvailableIsChosen treats any value that compares
// greater than the chosen one as wider.
constexpr TFFTImplementation kImplementations[] = {
    TFFTImplementation::Portable, TFFTImplementation::SSE, TFFTImplementation::AVX2};

// Used for failure messages and parameterised test names. Portable and any value not listed both
// fall through to "portable".
const char* nameOf(TFFTImplementation implementation) {
    switch (implementation) {
    case TFFTImplementation::SSE:
        return "SSE";
    case TFFTImplementation::AVX2:
        return "AVX2";
    case TFFTImplementation::Portable:
        break;
    }
    return "portable";
}

// Each test of this suite runs once per implementation, and says so when the processor cannot
// run it (ComplexFFT would silently take the chosen one instead).
class EachImplementation : public testing::TestWithParam<TFFTImplementation> {
protected:
    // Skipping in SetUp means the test body never runs, so an unavailable implementation shows as
    // skipped rather than passed.
    void SetUp() override {
        if (!FFTImplementationAvailable(GetParam()))
            GTEST_SKIP() << "skipped: this processor cannot run the " << nameOf(GetParam())
                         << " implementation";
    }
};

// Gives instantiated names such as FFT/EachImplementation.ForwardLength4ScrambledLayout/AVX2.
std::string implementationName(const testing::TestParamInfo<TFFTImplementation>& info) {
    return nameOf(info.param);
}

// The same seed always yields the same signal. Each mt19937 output in [0, 4294967295] is divided
// down to [0, 1], then mapped to [-1, 1]: 0 gives -1 and the maximum gives 1.
std::vector<TComplex> randomSignal(int n, unsigned seed) {
    std::mt19937 generator(seed);
    std::vector<TComplex> signal(static_cast<std::size_t>(n));
    for (TComplex& c : signal) {
        c.re = float(double(generator()) / 4294967295.0 * 2.0 - 1.0);
        c.im = float(double(generator()) / 4294967295.0 * 2.0 - 1.0);
    }
    return signal;
}

// Direct forward transform in double precision, not normalised.
Spectrum directDft(const std::vector<TComplex>& x) {
    // Works only for power-of-two n, because the wrap of k·j mod n uses the mask n - 1.
    const std::size_t n = x.size();
    // The cosines and sines of 2πm/n are built once, so the double loop below only looks them up.
    std::vector<double> cosines(n), sines(n);
    for (std::size_t m = 0; m < n; ++m) {
        cosines[m] = std::cos(2.0 * std::numbers::pi * double(m) / double(n));
        sines[m] = std::sin(2.0 * std::numbers::pi * double(m) / double(n));
    }
    Spectrum result(n);
    for (std::size_t k = 0; k < n; ++k) {
        double re = 0, im = 0;
        std::size_t m = 0; // k * j mod n
        // Example for n = 8, k = 3: m steps through 0, 3, 6, 1, 4, 7, 2, 5. Each step multiplies
        // x[j] by e^{+2πi·jk/n}, which is the positive-exponent convention the impulse test
        // expects.
        for (std::size_t j = 0; j < n; ++j, m = (m + k) & (n - 1)) {
            re += x[j].re * cosines[m] - x[j].im * sines[m];
            im += x[j].re * sines[m] + x[j].im * cosines[m];
        }
        result[k] = {re, im};
    }
    return result;
}

// The inverse transform of x is its forward transform read backwards.
Spectrum mirrored(const Spectrum& forward) {
    // The modulo sends k = 0 to itself and k to n - k otherwise, so the result is the unnormalised
    // inverse. It is compared against inverse runs made with scaling off.
    Spectrum result(forward.size());
    for (std::size_t k = 0; k < forward.size(); ++k)
        result[k] = forward[(forward.size() - k) % forward.size()];
    return result;
}

// sqrt(sum |got - expected|^2 / sum |expected|^2), `got` read through `position`.
template <typename Position>
double relativeRms(const TComplex* got, const Spectrum& expected, Position position) {
    // The position functor lets a scrambled result be compared against a natural-order reference
    // without first copying it into order.
    double error = 0, energy = 0;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const TComplex& g = got[position(k)];
        error += std::norm(std::complex<double>(g.re, g.im) - expected[k]);
        energy += std::norm(expected[k]);
    }
    return std::sqrt(error / energy);
}

// The engine stays well inside a few units of eps * log2 N (measured: below a quarter).
double allowedError(int n) {
    // Example: for n = 1024 the limit is about 1.19e-7 × 10 ≈ 1.19e-6; for n = 2 it is about
    // 1.19e-7.
    return std::numeric_limits<float>::epsilon() * std::log2(double(n));
}

// Takes the data by value and passes no scratch block, so the caller's input survives for later
// comparisons.
std::vector<TComplex> run(TFFTImplementation implementation, std::vector<TComplex> data,
                          bool inverse, bool reOrder, bool scale) {
    ComplexFFT(implementation, data.data(), int(data.size()), inverse, nullptr, reOrder, scale);
    return data;
}

// Besides the fixed tables, lengths that are not powers of two (3) or are too long (16384) give
// empty tables. Sorting each table and comparing it with 0..n-1 proves every index appears exactly
// once.
TEST(ScrambleTables, FollowTheDoublingRule) {
    const auto equals = [](std::span<const std::uint16_t> table, std::vector<std::uint16_t> e) {
        return std::vector<std::uint16_t>(table.begin(), table.end()) == e;
    };
    EXPECT_TRUE(equals(ScrambleTable(2), {0, 1}));
    EXPECT_TRUE(equals(ScrambleTable(4), {0, 2, 1, 3}));
    EXPECT_TRUE(equals(ScrambleTable(8), {0, 4, 2, 7, 1, 5, 3, 6}));
    EXPECT_TRUE(equals(ScrambleTable(16), {0, 8, 4, 14, 2, 10, 7, 13, 1, 9, 5, 15, 3, 11, 6, 12}));
    EXPECT_TRUE(ScrambleTable(3).empty());
    EXPECT_TRUE(ScrambleTable(16384).empty());
    for (const int n : kLengths) {
        std::vector<std::uint16_t> sorted(ScrambleTable(n).begin(), ScrambleTable(n).end());
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(sorted[std::size_t(i)], i) << "table " << n << " is not a permutation";
    }
}

// Up to 512 a table holds a quarter turn (n/4 entries, e.g. 8 for n = 32). From 1024 on it holds
// an eighth (n/8, e.g. 128). The tolerance 6e-8 is about half a float epsilon, i.e. rounding to
// the nearest float.
TEST(TwiddleTables, HoldAnEighthFrom1024UpAndAreWalkedMirrored) {
    const fft::Tables& tables = fft::Tables::instance();
    const int lengths[] = {32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};
    const int entries[] = {7, 15, 31, 63, 127, 127, 255, 511, 1023};
    for (int t = 0; t < 9; ++t) {
        const int n = lengths[t];
        const auto table = tables.twiddles(n);
        ASSERT_EQ(int(table.size()), entries[t] + 1) << n;
        const double step = 2.0 * std::numbers::pi / n;
        for (int j = 0; j <= entries[t]; ++j) {
            ASSERT_NEAR(table[j].re, std::cos(j * step), 6e-8) << n << " " << j;
            ASSERT_NEAR(table[j].im, std::sin(j * step), 6e-8) << n << " " << j;
        }
        // twiddle(n, k) must give the quarter-turn angle for every k below n/4, whichever table
        // size lies behind it.
        for (int k = 0; k < n / 4; ++k) {
            const TComplex w = tables.twiddle(n, k);
            ASSERT_NEAR(w.re, std::cos(k * step), 6e-8) << n << " " << k;
            ASSERT_NEAR(w.im, std::sin(k * step), 6e-8) << n << " " << k;
        }
    }
    EXPECT_TRUE(tables.twiddles(16).empty());
    // Above an eighth the entry of the mirrored angle serves with its parts exchanged.
    EXPECT_EQ(tables.twiddle(1024, 128).re, 0.70710677f);
    // 200 and 56 add up to 256, a quarter turn at n = 1024, so cos(200 steps) equals sin(56 steps)
    // and the reverse.
    EXPECT_EQ(tables.twiddle(1024, 200).re, tables.twiddles(1024)[56].im);
    EXPECT_EQ(tables.twiddle(1024, 200).im, tables.twiddles(1024)[56].re);
}

// The scale flag leaves the forward result unnormalised: X0 is the plain sum 24+35i. Small
// integers are exact in float, so exact equality is required.
TEST_P(EachImplementation, ForwardLength4ScrambledLayout) {
    {
        const TFFTImplementation implementation = GetParam();
        const std::vector<TComplex> x{{1, 2}, {3, 5}, {7, 11}, {13, 17}};
        const std::vector<TComplex> y = run(implementation, x, false, false, true);
        // X0, X2, X1, X3 with X1 = (x0 - x2) + i (x1 - x3).
        const TComplex expected[] = {{24, 35}, {-8, -9}, {6, -19}, {-18, 1}};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(y[k].re, expected[k].re) << nameOf(implementation) << " position " << k;
            EXPECT_EQ(y[k].im, expected[k].im) << nameOf(implementation) << " position " << k;
        }
    }
}

// A unit impulse at index 1 transforms to e^{+2πik/n}. y[1].im = sin(2π/n) is positive for every n
// above 2; n = 2 is excluded because sin(π) is 0.
TEST_P(EachImplementation, ForwardImpulseAtOneGivesPositiveExponent) {
    {
        const TFFTImplementation implementation = GetParam();
        for (const int n : kLengths) {
            std::vector<TComplex> x(static_cast<std::size_t>(n));
            x[1] = {1, 0};
            const std::vector<TComplex> y = run(implementation, x, false, true, true);
            for (int k = 0; k < n; ++k) {
                const double angle = 2.0 * std::numbers::pi * k / n;
                ASSERT_NEAR(y[k].re, std::cos(angle), 1e-6) << n << " " << k;
                ASSERT_NEAR(y[k].im, std::sin(angle), 1e-6) << n << " " << k;
            }
            if (n > 2) {
                EXPECT_GT(y[1].im, 0.0f);
            }
        }
    }
}

// Both directions, both orders, both implementations, every length, against the direct sum.
TEST_P(EachImplementation, AccuracyMatchesTheDirectTransformAtEveryLength) {
    // Each length gets its own seed, so the lengths see different signals.
    for (const int n : kLengths) {
        const std::vector<TComplex> x = randomSignal(n, 1000u + unsigned(n));
        const Spectrum forward = directDft(x);
        const Spectrum inverse = mirrored(forward);
        const auto scramble = ScrambleTable(n);
        {
            const TFFTImplementation implementation = GetParam();
            SCOPED_TRACE(testing::Message() << nameOf(implementation) << " n=" << n);
            const auto natural = [](std::size_t k) {
                return k;
            };
            // The scrambled forward result holds frequency k at position scramble[k].
            const auto scrambled = [&](std::size_t k) {
                return scramble[k];
            };
            EXPECT_LT(
                relativeRms(run(implementation, x, false, true, true).data(), forward, natural),
                allowedError(n));
            EXPECT_LT(
                relativeRms(run(implementation, x, false, false, true).data(), forward, scrambled),
                allowedError(n));
            // The inverse takes natural-order input with reordering, scrambled without.
            std::vector<TComplex> shuffled(x.size());
            // This places x[k] where a scrambled forward would have put frequency k, which is the
            // layout the inverse without reordering expects.
            for (int k = 0; k < n; ++k)
                shuffled[scramble[k]] = x[std::size_t(k)];
            // Scaling is off here, so the result matches mirrored(), which is not divided by n.
            EXPECT_LT(
                relativeRms(run(implementation, x, true, true, false).data(), inverse, natural),
                allowedError(n));
            EXPECT_LT(relativeRms(run(implementation, shuffled, true, false, false).data(), inverse,
                                  natural),
                      allowedError(n));
        }
    }
}

// Both runs skip reordering and scaling, so the raw scrambled outputs are compared element by
// element. Against Portable itself the difference is zero.
TEST_P(EachImplementation, AgreesWithThePortableOneWithinSinglePrecisionRounding) {
    for (const int n : kLengths) {
        const std::vector<TComplex> x = randomSignal(n, 7u * unsigned(n));
        for (const bool inverse : {false, true}) {
            const auto a = run(TFFTImplementation::Portable, x, inverse, false, false);
            const auto b = run(GetParam(), x, inverse, false, false);
            double worst = 0;
            for (int k = 0; k < n; ++k)
                worst = std::max({worst, double(std::abs(a[k].re - b[k].re)),
                                  double(std::abs(a[k].im - b[k].im))});
            // Values grow to about sqrt(n); allow one rounding per pass at that size.
            EXPECT_LT(worst, std::numeric_limits<float>::epsilon() * std::sqrt(double(n)) *
                                 std::log2(double(n)))
                << "n=" << n << (inverse ? " inverse" : " forward");
        }
    }
}

// A fresh object is 512 points with scaling and reordering on, has both buffers 16-byte aligned,
// and has the complex buffer zeroed over all kMaxFFTLength entries.
TEST(TDCFFT, StartsWithDefaultsAndZeroedAlignedBuffers) {
    TDCFFT fft;
    EXPECT_EQ(fft.FFTSize(), TDCFFTSize::fts512);
    EXPECT_EQ(fft.FFTSizeInt(), 512);
    EXPECT_TRUE(fft.Scale());
    EXPECT_TRUE(fft.ReOrder());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(fft.ComplexBuffer()) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(fft.ReorderBuffer()) % 16, 0u);
    for (int i = 0; i < kMaxFFTLength; ++i) {
        ASSERT_EQ(fft.ComplexBuffer()[i].re, 0.0f);
        ASSERT_EQ(fft.ComplexBuffer()[i].im, 0.0f);
    }
    // TDCFFTSize(s) means 2 << s points: s = 0 gives 2 and s = 12 gives 8192.
    for (int s = 0; s <= 12; ++s) {
        fft.setFFTSize(TDCFFTSize(s));
        EXPECT_EQ(fft.FFTSizeInt(), 2 << s);
    }
}

// Forward then Inverse must return the input times factor: 1 when scaling is on, and n when it is
// off, since only the scaled inverse divides by n.
void expectRoundTrip(TDCFFT& fft, float factor, float tolerance) {
    const int n = fft.FFTSizeInt();
    const std::vector<TComplex> x = randomSignal(n, 99u + unsigned(n));
    std::copy(x.begin(), x.end(), fft.ComplexBuffer());
    fft.Forward();
    fft.Inverse();
    float worst = 0;
    for (int i = 0; i < n; ++i) {
        worst = std::max(worst, std::abs(fft.ComplexBuffer()[i].re - factor * x[i].re));
        worst = std::max(worst, std::abs(fft.ComplexBuffer()[i].im - factor * x[i].im));
    }
    EXPECT_LT(worst, tolerance) << "n=" << n << " reorder=" << fft.ReOrder()
                                << " scale=" << fft.Scale();
}

TEST(TDCFFT, RoundTripsWithAndWithoutReordering) {
    TDCFFT fft;
    for (int s = 0; s <= 12; ++s) {
        fft.setFFTSize(TDCFFTSize(s));
        for (const bool reOrder : {true, false}) {
            fft.setReOrder(reOrder);
            fft.setScale(true);
            expectRoundTrip(fft, 1.0f, 1e-5f);
            fft.setScale(false);
            const float n = float(fft.FFTSizeInt());
            // Without scaling the values are n times larger, so the tolerance grows by n as well.
            expectRoundTrip(fft, n, 1e-5f * n);
        }
    }
}

// Pointwise multiplication ignores order as long as both spectra share it, so the scrambled
// spectra can be multiplied directly. The inverse without reordering takes scrambled input. With
// scaling on by default, the inverse's division by n leaves the plain circular convolution.
TEST(TDCFFT, ScrambledSpectraMultiplyIntoACircularConvolution) {
    constexpr int kN = 64;
    const std::vector<TComplex> x = randomSignal(kN, 5), h = randomSignal(kN, 6);
    TDCFFT a, b;
    for (TDCFFT* fft : {&a, &b}) {
        fft->setFFTSize(TDCFFTSize::fts64);
        fft->setReOrder(false);
    }
    std::copy(x.begin(), x.end(), a.ComplexBuffer());
    std::copy(h.begin(), h.end(), b.ComplexBuffer());
    a.Forward();
    b.Forward();
    for (int k = 0; k < kN; ++k) {
        const std::complex<float> p =
            std::complex<float>(a.ComplexBuffer()[k].re, a.ComplexBuffer()[k].im) *
            std::complex<float>(b.ComplexBuffer()[k].re, b.ComplexBuffer()[k].im);
        a.ComplexBuffer()[k] = {p.real(), p.imag()};
    }
    a.Inverse();
    for (int m = 0; m < kN; ++m) {
        std::complex<double> expected;
        for (int j = 0; j < kN; ++j) {
            const TComplex& xj = x[std::size_t(j)];
            // Adding kN keeps (m - j) non-negative before the modulo, so the index wraps
            // circularly.
            const TComplex& hj = h[std::size_t((m - j + kN) % kN)];
            expected += std::complex<double>(xj.re, xj.im) * std::complex<double>(hj.re, hj.im);
        }
        EXPECT_NEAR(a.ComplexBuffer()[m].re, expected.real(), 1e-4) << m;
        EXPECT_NEAR(a.ComplexBuffer()[m].im, expected.imag(), 1e-4) << m;
    }
}

// The size is set to 2, yet all kMaxFFTLength entries must be cleared.
TEST(TDCFFT, ClearZeroesTheWholeBufferWhateverTheSize) {
    TDCFFT fft;
    fft.setFFTSize(TDCFFTSize::fts2);
    std::fill_n(fft.ComplexBuffer(), kMaxFFTLength, TComplex{1.5f, -2.5f});
    fft.Clear();
    for (int i = 0; i < kMaxFFTLength; ++i) {
        ASSERT_EQ(fft.ComplexBuffer()[i].re, 0.0f) << i;
        ASSERT_EQ(fft.ComplexBuffer()[i].im, 0.0f) << i;
    }
}

// The inverse gives (x0 + x1)/2 and (x0 - x1)/2. Here (3-i + 1+5i)/2 = 2+2i and (3-i - 1-5i)/2 =
// 1-3i. The result is the same with and without reordering because the 2-point table is {0, 1}.
TEST(TDCFFT, TwoPointInverseIsTheScaledButterfly) {
    TDCFFT fft;
    fft.setFFTSize(TDCFFTSize::fts2);
    for (const bool reOrder : {true, false}) {
        fft.setReOrder(reOrder);
        fft.ComplexBuffer()[0] = {3.0f, -1.0f};
        fft.ComplexBuffer()[1] = {1.0f, 5.0f};
        fft.Inverse();
        EXPECT_EQ(fft.ComplexBuffer()[0].re, 2.0f);
        EXPECT_EQ(fft.ComplexBuffer()[0].im, 2.0f);
        EXPECT_EQ(fft.ComplexBuffer()[1].re, 1.0f);
        EXPECT_EQ(fft.ComplexBuffer()[1].im, -3.0f);
    }
}

// Sixteen ones sum to X0 = 16. The ones in entries 16 to 31 must stay exactly as they were.
TEST(TDCFFT, TransformsOnlyTheFirstNValues) {
    TDCFFT fft;
    fft.setFFTSize(TDCFFTSize::fts16);
    std::fill_n(fft.ComplexBuffer(), 32, TComplex{1.0f, 0.0f});
    fft.Forward();
    EXPECT_EQ(fft.ComplexBuffer()[0].re, 16.0f);
    for (int i = 16; i < 32; ++i)
        EXPECT_EQ(fft.ComplexBuffer()[i].re, 1.0f) << i;
}

// This overload takes no implementation argument. Zero, one, non-powers of two, 16384 and a
// negative length all leave the 16384-value buffer bit for bit unchanged in both directions.
TEST(FreeRoutines, ComplexFFTIgnoresLengthsItCannotTransform) {
    std::vector<TComplex> data = randomSignal(16384, 3);
    const std::vector<TComplex> original = data;
    for (const int n : {0, 1, 3, 6, 12, 100, 16384, -8}) {
        ComplexFFT(data.data(), n, false, nullptr, true, true);
        ComplexFFT(data.data(), n, true, nullptr, true, true);
    }
    EXPECT_TRUE(std::equal(data.begin(), data.end(), original.begin(),
                           [](auto a, auto b) { return a.re == b.re && a.im == b.im; }));
}

TEST_P(EachImplementation, ComplexFFTAcceptsAnUnalignedBuffer) {
    {
        const TFFTImplementation implementation = GetParam();
        const std::vector<TComplex> x = randomSignal(256, 11);
        std::vector<TComplex> storage(257);
        // If storage + 1 happens to be 16-byte aligned, storage itself is 8 bytes off, so the data
        // is misaligned either way.
        TComplex* shifted = storage.data() + 1; // 8 bytes off a 16-byte boundary
        if (reinterpret_cast<std::uintptr_t>(shifted) % 16 == 0)
            shifted = storage.data();
        std::copy(x.begin(), x.end(), shifted);
        ComplexFFT(implementation, shifted, 256, false, nullptr, true, true);
        const std::vector<TComplex> y = run(implementation, x, false, true, true);
        for (int k = 0; k < 256; ++k)
            ASSERT_NEAR(shifted[k].re, y[k].re, 1e-4) << k;
    }
}

// A misaligned scratch block must give results bit for bit equal to the run without scratch.
TEST_P(EachImplementation, NaturalOrderDoesNotDependOnTheScratchBlock) {
    {
        const TFFTImplementation implementation = GetParam();
        for (const int n : {4, 32, 64, 1024}) {
            const std::vector<TComplex> x = randomSignal(n, 23u + unsigned(n));
            const std::vector<TComplex> reference = run(implementation, x, false, true, true);
            std::vector<TComplex> data = x;
            std::vector<TComplex> scratch(std::size_t(n) + 1);
            TComplex* shifted = scratch.data() + 1; // any alignment will do
            ComplexFFT(implementation, data.data(), n, false, shifted, true, true);
            for (int k = 0; k < n; ++k) {
                ASSERT_EQ(data[k].re, reference[k].re) << nameOf(implementation) << " " << n;
                ASSERT_EQ(data[k].im, reference[k].im) << nameOf(implementation) << " " << n;
            }
        }
    }
}

// Natural order is reached by other routes than the scrambled transform (values stored at
// their frequency by the last stages, or gathered afterwards): it must still be exactly that
// result, reordered, with an aligned scratch block or not.
TEST_P(EachImplementation, NaturalOrderIsTheScrambledResultReordered) {
    // The object is used only for its aligned buffers: ComplexBuffer holds the data and
    // ReorderBuffer serves as the aligned scratch. unaligned + 1 provides the misaligned scratch.
    TDCFFT fft;
    std::vector<TComplex> unaligned(kMaxFFTLength + 1);
    {
        const TFFTImplementation implementation = GetParam();
        for (const int n : kLengths) {
            SCOPED_TRACE(testing::Message() << nameOf(implementation) << " n=" << n);
            const std::vector<TComplex> x = randomSignal(n, 41u + unsigned(n));
            const std::vector<TComplex> scrambled = run(implementation, x, false, false, true);
            const auto scramble = ScrambleTable(n);
            for (TComplex* scratch : {fft.ReorderBuffer(), unaligned.data() + 1}) {
                std::copy(x.begin(), x.end(), fft.ComplexBuffer());
                ComplexFFT(implementation, fft.ComplexBuffer(), n, false, scratch, true, true);
                for (int k = 0; k < n; ++k) {
                    ASSERT_EQ(fft.ComplexBuffer()[k].re, scrambled[scramble[k]].re) << k;
                    ASSERT_EQ(fft.ComplexBuffer()[k].im, scrambled[scramble[k]].im) << k;
                }
            }
        }
    }
}

// Every TEST_P above runs once each for Portable, SSE and AVX2.
INSTANTIATE_TEST_SUITE_P(FFT, EachImplementation, testing::ValuesIn(kImplementations),
                         implementationName);

// The chosen implementation must be available, no implementation comparing greater than it may be,
// and AVX2 availability must match HasAVX2FMA.
TEST(Implementations, TheWidestAvailableIsChosen) {
    const TFFTImplementation chosen = ChosenFFTImplementation();
    EXPECT_TRUE(FFTImplementationAvailable(chosen));
    for (const TFFTImplementation wider : kImplementations) {
        if (wider > chosen) {
            EXPECT_FALSE(FFTImplementationAvailable(wider)) << nameOf(wider);
        }
    }
    EXPECT_EQ(FFTImplementationAvailable(TFFTImplementation::AVX2), HasAVX2FMA());
}

// Without a scratch block the transforms reorder in place: nothing is allocated on the way.
TEST(FreeRoutines, TransformsWithoutScratchAllocateNothing) {
    // kMaxFFTLength values cover every tested length. The data is transformed again and again
    // without being reset, which is harmless because only allocations are counted.
    std::vector<TComplex> data = randomSignal(kMaxFFTLength, 5);
    for (const TFFTImplementation implementation : kImplementations) // the tables, once
        ComplexFFT(implementation, data.data(), 64, false, nullptr, true, true);
    for (const TFFTImplementation implementation : kImplementations) {
        for (const int n : kLengths) {
            // The count spans the forward transform, the inverse transform and the in-place
            // reorder together.
            const std::size_t before = support::count();
            ComplexFFT(implementation, data.data(), n, false, nullptr, true, true);
            ComplexFFT(implementation, data.data(), n, true, nullptr, true, true);
            ReorderComplex(data.data(), n, ScrambleTable(n).data(), nullptr, false);
            EXPECT_EQ(support::count(), before) << nameOf(implementation) << " n=" << n;
        }
    }
}

// For both directions, reordering in place without scratch must give exactly what the scratch
// version gives.
TEST(FreeRoutines, ReorderWithoutScratchFollowsTheScrambleTableInPlace) {
    for (const int n : kLengths) {
        const std::vector<TComplex> x = randomSignal(n, 3u * unsigned(n));
        std::vector<TComplex> scratch(x.size());
        for (const bool inverse : {false, true}) {
            std::vector<TComplex> expected = x;
            ReorderComplex(expected.data(), n, ScrambleTable(n).data(), scratch.data(), inverse);
            std::vector<TComplex> got = x;
            ReorderComplex(got.data(), n, ScrambleTable(n).data(), nullptr, inverse);
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(got[i].re, expected[i].re) << n << " " << i;
                ASSERT_EQ(got[i].im, expected[i].im) << n << " " << i;
            }
        }
    }
}

// A gather sets out[i] = x[table[i]], giving 2, 0, 3, 1. A scatter sets out[table[i]] = x[i], e.g.
// x[0] lands at index 2. Both are checked with scratch and without it.
TEST(FreeRoutines, ReorderGathersOrScattersWithOrWithoutScratch) {
    const std::uint16_t table[] = {2, 0, 3, 1};
    const std::vector<TComplex> x{{0, 10}, {1, 11}, {2, 12}, {3, 13}};
    std::vector<TComplex> scratch(4);
    for (TComplex* s : {scratch.data(), static_cast<TComplex*>(nullptr)}) {
        std::vector<TComplex> gathered = x;
        ReorderComplex(gathered.data(), 4, table, s, false);
        std::vector<TComplex> scattered = x;
        ReorderComplex(scattered.data(), 4, table, s, true);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(gathered[i].re, float(table[i])) << i;
            EXPECT_EQ(scattered[table[i]].re, float(i)) << i;
            EXPECT_EQ(scattered[table[i]].im, float(i + 10)) << i;
        }
    }
}

// Multiplying by 0.125 is exact in float, so equality is required. Lengths 1, 3 and 5 next to 8192
// check that every element is scaled whatever the count.
TEST(FreeRoutines, ScaleMultipliesEveryPart) {
    for (const int n : {1, 2, 3, 5, 8192}) {
        std::vector<TComplex> data = randomSignal(n, 17);
        const std::vector<TComplex> original = data;
        ScaleComplex(data.data(), n, 0.125f);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(data[i].re, original[i].re * 0.125f);
            ASSERT_EQ(data[i].im, original[i].im * 0.125f);
        }
    }
}

} // namespace
} // namespace dsp
