// AVX2 + FMA split-radix transform: interleaved complex data, four values per 8-float vector,
// unaligned accesses (as fast as aligned ones on aligned data). The butterflies and their
// order are those of the portable implementation, so the three implementations leave the
// same values at the same positions within single-precision rounding; segments of 32 and
// fewer values are transformed in registers.
//
// Only this translation unit is compiled with -mavx2 -mfma, and its code runs only once the
// processor identification has found both (HasAVX2FMA). So it defines nothing the linker
// could share with other units: no inline function or template from a header is used here
// (the compiler could emit it with AVX instructions and the linker keep that copy for the
// whole program). What it needs from the other units comes through non-inline calls.

#include "dsp/dspFastFourierKernels.h"

#if defined(__AVX2__) && defined(__FMA__)

#include <immintrin.h>

namespace dsp::fft {

namespace {

using V = __m256;

inline V load(const TComplex* p) {
    return _mm256_loadu_ps(reinterpret_cast<const float*>(p));
}
inline void store(TComplex* p, V v) {
    _mm256_storeu_ps(reinterpret_cast<float*>(p), v);
}
inline V add(V a, V b) {
    return _mm256_add_ps(a, b);
}
inline V sub(V a, V b) {
    return _mm256_sub_ps(a, b);
}
inline V mul(V a, V b) {
    return _mm256_mul_ps(a, b);
}
// a * b + c, rounded once; with b = +-1 an exact addition or subtraction.
inline V fma(V a, V b, V c) {
    return _mm256_fmadd_ps(a, b, c);
}

// (re, im) -> (im, re) for each value.
inline V swapParts(V a) {
    return _mm256_permute_ps(a, 0xB1);
}
// Values (x0, x1, x2, x3) -> (x0, x0, x2, x2) and (x1, x1, x3, x3).
inline V evenValues(V a) {
    return _mm256_castpd_ps(_mm256_movedup_pd(_mm256_castps_pd(a)));
}
inline V oddValues(V a) {
    const __m256d d = _mm256_castps_pd(a);
    return _mm256_castpd_ps(_mm256_unpackhi_pd(d, d));
}
// Halves of two vectors: Select 0x20 takes both low halves, 0x31 both high halves.
template <int Select>
inline V halves(V a, V b) {
    return _mm256_permute2f128_ps(a, b, Select);
}
// Halves of one vector (a permutation of its four values rather than vperm2f128 with the
// same vector twice, which GCC 12 turns into a trip through memory).
inline V swapHalves(V a) {
    return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(a), 0x4E));
}
inline V lowHalfTwice(V a) {
    return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(a), 0x44));
}
inline V highHalfTwice(V a) {
    return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(a), 0xEE));
}
inline V unpackLow(V a, V b) {
    return _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(a), _mm256_castps_pd(b)));
}
inline V unpackHigh(V a, V b) {
    return _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(a), _mm256_castps_pd(b)));
}

inline V ones() {
    return _mm256_set1_ps(1.0f);
}
// +1 on the first value of each pair, -1 on the second: (x0, x1) -> (x0 + x1, x0 - x1) as
// fma(odd, this, even).
inline V pairSigns() {
    return _mm256_setr_ps(1, 1, -1, -1, 1, 1, -1, -1);
}
// +1 on the low half, -1 on the high half.
inline V halfSigns() {
    return _mm256_setr_ps(1, 1, 1, 1, -1, -1, -1, -1);
}

// Four consecutive twiddle factors w_0..w_3 widened for interleaved data:
// cc = (c0, c0, c1, c1, ...), ss = (s0, s0, s1, s1, ...).
struct Twiddle {
    V cc;
    V ss;
};

// a * w and a * conj(w) for each value.
inline V times(V a, const Twiddle& w) {
    return _mm256_fmaddsub_ps(a, w.cc, mul(swapParts(a), w.ss));
}
inline V timesConj(V a, const Twiddle& w) {
    return _mm256_fmsubadd_ps(a, w.cc, mul(swapParts(a), w.ss));
}

int lengthBits(int n) {
    return __builtin_ctz(unsigned(n));
}

// Widened twiddle tables for every length from 16 up: entry p of length n holds w^(4p) to
// w^(4p+3), 0 <= 4p < n/4, with the values the portable transform uses (the kernel
// constants at 16, the mirrored table walk from 1024 up).
class WideTwiddles {
public:
    static const WideTwiddles& instance() {
        static const WideTwiddles wide;
        return wide;
    }

    const Twiddle* forLength(int n) const { return m_entries + m_offset[lengthBits(n)]; }

private:
    WideTwiddles() {
        int total = 0;
        for (int n = 16; n <= kMaxFFTLength; n *= 2) {
            m_offset[lengthBits(n)] = total;
            total += n / 16;
        }
        const float c[4] = {1.0f, kCosPi8, kSqrtHalf, kSinPi8};
        const float s[4] = {0.0f, kSinPi8, kSqrtHalf, kCosPi8};
        m_entries[m_offset[4]] = widen(c, s);
        const Tables& tables = Tables::instance();
        for (int n = 32; n <= kMaxFFTLength; n *= 2) {
            Twiddle* entry = m_entries + m_offset[lengthBits(n)];
            for (int k = 0; k < n / 4; k += 4) {
                float cs[4];
                float ss[4];
                for (int j = 0; j < 4; ++j) {
                    const TComplex w = tables.twiddle(n, k + j);
                    cs[j] = w.re;
                    ss[j] = w.im;
                }
                entry[k / 4] = widen(cs, ss);
            }
        }
    }

    static Twiddle widen(const float* c, const float* s) {
        return {_mm256_setr_ps(c[0], c[0], c[1], c[1], c[2], c[2], c[3], c[3]),
                _mm256_setr_ps(s[0], s[0], s[1], s[1], s[2], s[2], s[3], s[3])};
    }

    static constexpr int kEntries = (2 * kMaxFFTLength - 16) / 16; // n/16 summed over 16..8192
    Twiddle m_entries[kEntries];
    int m_offset[14] = {};
};

// Forward butterfly on four quarter vectors holding k .. k+3.
inline void forwardButterfly(V& a0, V& a1, V& a2, V& a3, const Twiddle& w) {
    const V u = sub(a0, a2);
    const V sv = swapParts(sub(a1, a3));
    a0 = add(a0, a2);
    a1 = add(a1, a3);
    a2 = times(_mm256_addsub_ps(u, sv), w);               // (u + iv) w
    a3 = timesConj(_mm256_fmsubadd_ps(ones(), u, sv), w); // (u - iv) conj(w)
}

inline void inverseButterfly(V& a0, V& a1, V& a2, V& a3, const Twiddle& w) {
    const V t1 = timesConj(a2, w);
    const V t2 = times(a3, w);
    const V s = add(t1, t2);
    const V sd = swapParts(sub(t1, t2));
    const V b0 = a0;
    const V b1 = a1;
    a0 = add(b0, s);
    a2 = sub(b0, s);
    a1 = _mm256_fmsubadd_ps(ones(), b1, sd); // b1 - i d
    a3 = _mm256_addsub_ps(b1, sd);           // b1 + i d
}

// The straight-line kernels work on registers holding four consecutive values.

// (x0, x1, x2, x3) -> (X0, X2, X1, X3).
inline V forward4(V x) {
    // (x0 + x2, x1 + x3, u, v) with u = x0 - x2, v = x1 - x3.
    const V w = fma(x, halfSigns(), swapHalves(x));
    const V e = evenValues(w);
    const V o = oddValues(w);
    const V g = _mm256_blend_ps(o, swapParts(o), 0xF0);
    // (s0 + s1, s0 - s1, u + iv, u - iv)
    return fma(g, _mm256_setr_ps(1, 1, -1, -1, -1, 1, 1, -1), e);
}

inline V inverse4(V x) {
    // (b0, b1, s, d): b the 2-point transform of x0, x1; s = x2 + x3, d = x2 - x3.
    const V y = fma(oddValues(x), pairSigns(), evenValues(x));
    const V g = _mm256_blend_ps(y, swapParts(y), 0xC0);
    // (b0 + s, b1 - i d, b0 - s, b1 + i d)
    return fma(highHalfTwice(g), _mm256_setr_ps(1, 1, 1, -1, -1, -1, -1, 1), lowHalfTwice(g));
}

// w8^0 and w8^1 on the low half, their conjugates on the high half; `conjugateLow` the other
// way round.
inline Twiddle eighths(bool conjugateLow) {
    const float r = kSqrtHalf;
    const float low = conjugateLow ? -r : r;
    return {_mm256_setr_ps(1, 1, r, r, 1, 1, r, r),
            _mm256_setr_ps(0, 0, low, low, 0, 0, -low, -low)};
}

inline void forward8(V& a, V& b) {
    const V s = add(a, b);
    const V d = sub(a, b); // (u | v), two values each
    // (u + iv | u - iv), then times (w^0, w^1 | conj)
    V z = fma(swapParts(highHalfTwice(d)), _mm256_setr_ps(-1, 1, -1, 1, 1, -1, 1, -1),
              lowHalfTwice(d));
    z = times(z, eighths(false));
    a = forward4(s);
    b = fma(oddValues(z), pairSigns(), evenValues(z));
}

inline void inverse8(V& a, V& b) {
    const V q = inverse4(a);
    // t1 | t2: the 2-point transforms times (conj(w^0), conj(w^1) | w^0, w^1).
    const V t = times(fma(oddValues(b), pairSigns(), evenValues(b)), eighths(true));
    const V sd = fma(t, halfSigns(), swapHalves(t)); // (t1 + t2 | t1 - t2)
    const V g = _mm256_blend_ps(sd, swapParts(sd), 0xF0);
    const V signs = _mm256_setr_ps(1, 1, 1, 1, 1, -1, 1, -1); // (s | -i d)
    a = fma(g, signs, q);
    b = _mm256_fnmadd_ps(g, signs, q);
}

inline void forward16(V* v, const WideTwiddles& wide) {
    forwardButterfly(v[0], v[1], v[2], v[3], wide.forLength(16)[0]);
    forward8(v[0], v[1]);
    v[2] = forward4(v[2]);
    v[3] = forward4(v[3]);
}

inline void inverse16(V* v, const WideTwiddles& wide) {
    inverse8(v[0], v[1]);
    v[2] = inverse4(v[2]);
    v[3] = inverse4(v[3]);
    inverseButterfly(v[0], v[1], v[2], v[3], wide.forLength(16)[0]);
}

inline void forward32(V* v, const WideTwiddles& wide) {
    const Twiddle* w = wide.forLength(32);
    forwardButterfly(v[0], v[2], v[4], v[6], w[0]);
    forwardButterfly(v[1], v[3], v[5], v[7], w[1]);
    forward16(v, wide);
    forward8(v[4], v[5]);
    forward8(v[6], v[7]);
}

inline void inverse32(V* v, const WideTwiddles& wide) {
    const Twiddle* w = wide.forLength(32);
    inverse16(v, wide);
    inverse8(v[4], v[5]);
    inverse8(v[6], v[7]);
    inverseButterfly(v[0], v[2], v[4], v[6], w[0]);
    inverseButterfly(v[1], v[3], v[5], v[7], w[1]);
}

// Unrolled by recursion: as a loop, GCC turns the copy into a memcpy through the stack and
// the registers never hold the values.
template <int Count>
inline void loadAll(const TComplex* a, V* v) {
    if constexpr (Count > 0) {
        loadAll<Count - 1>(a, v);
        v[Count - 1] = load(a + 4 * (Count - 1));
    }
}

template <int Count>
inline void storeAll(TComplex* a, const V* v) {
    if constexpr (Count > 0) {
        storeAll<Count - 1>(a, v);
        store(a + 4 * (Count - 1), v[Count - 1]);
    }
}

// Where the forward leaves put their results: back in place, or straight at the natural
// position of each frequency in the output block.
struct InPlace {
    template <int Count>
    void put(TComplex* a, const V* v) const {
        storeAll<Count>(a, v);
    }
};

struct NaturalOrder {
    const TComplex* base;           // start of the transformed block
    TComplex* out;                  // start of the output block
    const std::uint16_t* frequency; // frequency left at each position of the block

    template <int Count>
    void put(TComplex* a, const V* v) const {
        const std::uint16_t* at = frequency + (a - base);
        for (int j = 0; j < Count; ++j, at += 4) {
            const __m128d low = _mm_castps_pd(_mm256_castps256_ps128(v[j]));
            const __m128d high = _mm_castps_pd(_mm256_extractf128_ps(v[j], 1));
            _mm_storel_pd(reinterpret_cast<double*>(out + at[0]), low);
            _mm_storeh_pd(reinterpret_cast<double*>(out + at[1]), low);
            _mm_storel_pd(reinterpret_cast<double*>(out + at[2]), high);
            _mm_storeh_pd(reinterpret_cast<double*>(out + at[3]), high);
        }
    }
};

// One pass over a segment of n >= 64 (quarter q = n/4; four k per vector, eight per step),
// reading `from` and writing `to`, which may be the same block.
template <void (*Butterfly)(V&, V&, V&, V&, const Twiddle&)>
void pass(const TComplex* from, TComplex* to, int n, const Twiddle* w) {
    const int q = n / 4;
    const TComplex* s0 = from;
    const TComplex* s1 = from + q;
    const TComplex* s2 = from + 2 * q;
    const TComplex* s3 = from + 3 * q;
    TComplex* p0 = to;
    TComplex* p1 = to + q;
    TComplex* p2 = to + 2 * q;
    TComplex* p3 = to + 3 * q;
    for (int k = 0; k < q; k += 8, w += 2) {
        V a0 = load(s0 + k), a1 = load(s1 + k), a2 = load(s2 + k), a3 = load(s3 + k);
        V b0 = load(s0 + k + 4), b1 = load(s1 + k + 4), b2 = load(s2 + k + 4),
          b3 = load(s3 + k + 4);
        Butterfly(a0, a1, a2, a3, w[0]);
        Butterfly(b0, b1, b2, b3, w[1]);
        store(p0 + k, a0), store(p1 + k, a1), store(p2 + k, a2), store(p3 + k, a3);
        store(p0 + k + 4, b0), store(p1 + k + 4, b1), store(p2 + k + 4, b2), store(p3 + k + 4, b3);
    }
}

// The forward transform of the segment read from `from` and written to `a` (the same block
// or another one); below the first pass it runs in place in `a`. n >= 4.
template <typename Sink>
void forwardSegment(const TComplex* from, TComplex* a, int n, const Sink& sink,
                    const WideTwiddles& wide) {
    V v[8];
    switch (n) {
    case 4:
        v[0] = forward4(load(from));
        return sink.template put<1>(a, v);
    case 8:
        loadAll<2>(from, v);
        forward8(v[0], v[1]);
        return sink.template put<2>(a, v);
    case 16:
        loadAll<4>(from, v);
        forward16(v, wide);
        return sink.template put<4>(a, v);
    case 32:
        loadAll<8>(from, v);
        forward32(v, wide);
        return sink.template put<8>(a, v);
    default:
        break;
    }
    pass<forwardButterfly>(from, a, n, wide.forLength(n));
    forwardSegment(a, a, n / 2, sink, wide);
    forwardSegment(a + n / 2, a + n / 2, n / 4, sink, wide);
    forwardSegment(a + 3 * n / 4, a + 3 * n / 4, n / 4, sink, wide);
}

void inverseSegment(TComplex* a, int n, const WideTwiddles& wide) {
    V v[8];
    switch (n) {
    case 4:
        return store(a, inverse4(load(a)));
    case 8:
        loadAll<2>(a, v);
        inverse8(v[0], v[1]);
        return storeAll<2>(a, v);
    case 16:
        loadAll<4>(a, v);
        inverse16(v, wide);
        return storeAll<4>(a, v);
    case 32:
        loadAll<8>(a, v);
        inverse32(v, wide);
        return storeAll<8>(a, v);
    default:
        break;
    }
    inverseSegment(a, n / 2, wide);
    inverseSegment(a + n / 2, n / 4, wide);
    inverseSegment(a + 3 * n / 4, n / 4, wide);
    pass<inverseButterfly>(a, a, n, wide.forLength(n));
}

// The 2-point transform, the same in both directions.
void butterfly2(TComplex* a) {
    const __m128 x = _mm_loadu_ps(reinterpret_cast<const float*>(a));
    const __m128 swapped = _mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 0, 3, 2));
    const __m128 signs = _mm_setr_ps(1, 1, -1, -1);
    _mm_storeu_ps(reinterpret_cast<float*>(a), _mm_fmadd_ps(x, signs, swapped));
}

void forward(TComplex* a, int n) {
    if (n == 2)
        return butterfly2(a);
    forwardSegment(a, a, n, InPlace{}, WideTwiddles::instance());
}

void inverse(TComplex* a, int n) {
    if (n == 2)
        return butterfly2(a);
    inverseSegment(a, n, WideTwiddles::instance());
}

// Natural order from the parts of a transform of n, each in the natural order of its own
// transform: the half holds the even frequencies 2t, the third quarter 4t + 1 and the last
// quarter 4t - 1 (its frequency t = 0 is n - 1). out[4t .. 4t + 3] = half[2t], q1[t],
// half[2t + 1], q3[t + 1].
void interleave(const TComplex* parts, TComplex* out, int n) {
    const int q = n / 4;
    const TComplex* half = parts;
    const TComplex* q1 = parts + n / 2;
    const TComplex* q3 = parts + 3 * q;
    int t = 0;
    for (; t + 4 < q; t += 4) {
        const V h0 = load(half + 2 * t);
        const V h1 = load(half + 2 * t + 4);
        const V a = load(q1 + t);
        const V b = load(q3 + t + 1);
        const V ab02 = unpackLow(a, b);    // a0 b0 a2 b2
        const V ab13 = unpackHigh(a, b);   // a1 b1 a3 b3
        const V hp = halves<0x20>(h0, h1); // h0 h1 h4 h5
        const V hq = halves<0x31>(h0, h1); // h2 h3 h6 h7
        const V l0 = unpackLow(hp, ab02);  // h0 a0 h4 a2
        const V m0 = unpackHigh(hp, ab02); // h1 b0 h5 b2
        const V l1 = unpackLow(hq, ab13);  // h2 a1 h6 a3
        const V m1 = unpackHigh(hq, ab13); // h3 b1 h7 b3
        TComplex* o = out + 4 * t;
        store(o, halves<0x20>(l0, m0));
        store(o + 4, halves<0x20>(l1, m1));
        store(o + 8, halves<0x31>(l0, m0));
        store(o + 12, halves<0x31>(l1, m1));
    }
    for (; t < q; ++t) {
        out[4 * t] = half[2 * t];
        out[4 * t + 1] = q1[t];
        out[4 * t + 2] = half[2 * t + 1];
        out[4 * t + 3] = q3[t + 1 < q ? t + 1 : 0];
    }
}

// Up to kScatterLimit the first pass moves the data to `scratch`, the rest of the transform
// runs there and the leaves store each frequency at its place in `a`. Above, the data and
// the scratch block no longer fit in the first-level cache together and the scattered
// stores miss: the first pass runs in place, each of its three parts is transformed in
// place with its leaves storing at natural positions of the part's own region of `scratch`,
// and one streaming pass interleaves the three parts into `a`.
constexpr int kScatterLimit = 2048;

void forwardNatural(TComplex* a, int n, TComplex* scratch) {
    if (n <= 2)
        return forward(a, n);
    const WideTwiddles& wide = WideTwiddles::instance();
    const Tables& tables = Tables::instance();
    if (n <= kScatterLimit) {
        const NaturalOrder sink{scratch, a, tables.frequencyData(n)};
        return forwardSegment(a, scratch, n, sink, wide);
    }
    pass<forwardButterfly>(a, a, n, wide.forLength(n));
    const int h = n / 2;
    const int q = n / 4;
    forwardSegment(a, a, h, NaturalOrder{a, scratch, tables.frequencyData(h)}, wide);
    const NaturalOrder third{a + h, scratch + h, tables.frequencyData(q)};
    forwardSegment(a + h, a + h, q, third, wide);
    const NaturalOrder last{a + h + q, scratch + h + q, tables.frequencyData(q)};
    forwardSegment(a + h + q, a + h + q, q, last, wide);
    interleave(scratch, a, n);
}

void scale(TComplex* buffer, int n, float factor) {
    const V f = _mm256_set1_ps(factor);
    int i = 0;
    for (; i + 4 <= n; i += 4)
        store(buffer + i, mul(load(buffer + i), f));
    for (; i < n; ++i) {
        float* p = reinterpret_cast<float*>(buffer + i);
        p[0] *= factor;
        p[1] *= factor;
    }
}

} // namespace

const Kernels* avx2Kernels() {
    static constexpr Kernels kernels{forward, forwardNatural, inverse, scale, 1};
    return &kernels;
}

} // namespace dsp::fft

#else

namespace dsp::fft {

const Kernels* avx2Kernels() {
    return nullptr;
}

} // namespace dsp::fft

#endif
