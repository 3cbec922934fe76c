// The runs of one batch of generator prefixes, W at a time in the lanes of
// vectors: lane l of every vector is the run of seed l of the batch. Each
// lane does the IEEE operations of RunModel on its own values, in the same
// order, so a lane's correlations and decisions are RunModel's to the bit;
// what differs is only that W runs share each instruction.
//
// What a sweep counts and nothing else is kept: the correlations, the
// steps sent and the decisions of every frame. The received samples outside
// the window, the transmitted ones that no echo in the window reads, their
// copies and the spectrum's square roots, which only the picture uses, are
// not formed. The carrier phases go as their numbers in the tables' phase
// chart, so that a step and a cosine are a lookup for all lanes at once.
//
// This header is the kernel's one text: each translation unit that includes
// it compiles it for its own instruction set (lane_kernel_*.cpp), and the
// vector width follows from that.
#pragma once

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "model/elementary.h"
#include "model/evaluation.h"
#include "model/generator_prefix.h"
#include "model/model.h"
#include "model/run_model.h"
#include "model/run_tables.h"
#include "model/synthesis.h"
#include "model/twister.h"

namespace psk::model::lanes {
// Everything here has internal linkage, and the kernel calls no inline
// function of the shared headers: an out-of-line copy of one, compiled for
// a wider instruction set than the processor has, could otherwise be the
// copy the linker keeps for the whole program.
namespace {

// W lanes of 64 bits. (Each width is spelled out: a vector size that
// depends on a template parameter loses its vector type in the template's
// own text.)
template <int W>
struct VectorOf;
template <>
struct VectorOf<2> {
    typedef double Type __attribute__((vector_size(16)));
    typedef std::uint64_t Bits __attribute__((vector_size(16)));
    typedef std::uint32_t Words __attribute__((vector_size(8)));
};
template <>
struct VectorOf<4> {
    typedef double Type __attribute__((vector_size(32)));
    typedef std::uint64_t Bits __attribute__((vector_size(32)));
    typedef std::uint32_t Words __attribute__((vector_size(16)));
};
template <>
struct VectorOf<8> {
    typedef double Type __attribute__((vector_size(64)));
    typedef std::uint64_t Bits __attribute__((vector_size(64)));
    typedef std::uint32_t Words __attribute__((vector_size(32)));
};

// Truncation toward zero and the square root of each lane, with the
// instruction of the set the file is built for, else lane by lane. Both
// are exact IEEE operations, so every form gives the same bits.
// (Truncation by SSE2's conversion holds for values within 2^31, as the
// products of any accepted parameters are: RoundHalfAway's own contract.)
template <class V>
V Truncated(V v) {
#if defined(__AVX512F__)
    if constexpr (sizeof(V) == 64)
        // (The zero-masked forms over all lanes: the plain ones start from an
        // undefined vector that g++ 12 takes for an uninitialised read.)
        return (V)_mm512_maskz_roundscale_pd(0xFF, (__m512d)v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
#endif
#if defined(__AVX__)
    if constexpr (sizeof(V) == 32)
        return (V)_mm256_round_pd((__m256d)v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
#endif
#if defined(__SSE2__)
    if constexpr (sizeof(V) == 16) return (V)_mm_cvtepi32_pd(_mm_cvttpd_epi32((__m128d)v));
#endif
    V t = v;
    for (int l = 0; l < static_cast<int>(sizeof(V) / sizeof(double)); ++l)
        t[l] = static_cast<double>(static_cast<std::int64_t>(v[l]));
    return t;
}

template <class V>
V SquareRoot(V v) {
#if defined(__AVX512F__)
    if constexpr (sizeof(V) == 64) return (V)_mm512_maskz_sqrt_pd(0xFF, (__m512d)v);
#endif
#if defined(__AVX__)
    if constexpr (sizeof(V) == 32) return (V)_mm256_sqrt_pd((__m256d)v);
#endif
#if defined(__SSE2__)
    if constexpr (sizeof(V) == 16) return (V)_mm_sqrt_pd((__m128d)v);
#endif
    V r = v;
    for (int l = 0; l < static_cast<int>(sizeof(V) / sizeof(double)); ++l)
        r[l] = __builtin_sqrt(v[l]);
    return r;
}

// Each lane's whole value, within 2^31, as a 32-bit integer into out[0 ..
// lanes - 1].
template <class V>
void StoreWhole(V v, std::int32_t* out) {
#if defined(__AVX512F__)
    if constexpr (sizeof(V) == 64) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm512_maskz_cvttpd_epi32(0xFF, (__m512d)v));
        return;
    }
#endif
#if defined(__AVX__)
    if constexpr (sizeof(V) == 32) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_cvttpd_epi32((__m256d)v));
        return;
    }
#endif
    for (int l = 0; l < static_cast<int>(sizeof(V) / sizeof(double)); ++l)
        out[l] = static_cast<std::int32_t>(v[l]);
}

// Lane l of the result is table[index[l]], lane by lane: on the
// processors measured, faster than the gather instructions.
template <class V, class U>
V Gathered(const Real* table, U index) {
    V v = {};
    for (int l = 0; l < static_cast<int>(sizeof(V) / sizeof(double)); ++l)
        v[l] = table[index[l]];
    return v;
}

template <class U>
U GatheredNumber(const std::int32_t* table, U index) {
    U v = {};
    for (int l = 0; l < static_cast<int>(sizeof(U) / sizeof(std::uint64_t)); ++l)
        v[l] = static_cast<std::uint64_t>(table[index[l]]);
    return v;
}

// table[index[l]] for a table of eight, index[l] < 8: one permutation
// where the eight fill a vector.
template <class V, class U>
V OfEight(const Real (&table)[8], U index) {
#if defined(__AVX512F__)
    if constexpr (sizeof(V) == 64) {
        V all;
        std::memcpy(&all, table, sizeof all);
        return (V)_mm512_maskz_permutexvar_pd(0xFF, (__m512i)index, (__m512d)all);
    }
#endif
    return Gathered<V>(table, index);
}

// table[index[l]] for a table of sixteen, index[l] < 16: one permutation
// of two vectors where eight fill a vector.
template <class V, class U>
V OfSixteen(const Real (&table)[16], U index) {
#if defined(__AVX512F__)
    if constexpr (sizeof(V) == 64) {
        V low, high;
        std::memcpy(&low, table, sizeof low);
        std::memcpy(&high, table + 8, sizeof high);
        return (V)_mm512_permutex2var_pd((__m512d)low, (__m512i)index, (__m512d)high);
    }
#endif
    return Gathered<V>(table, index);
}

// (x * n) >> 32 of each lane's x below 2^32: one widening multiply.
template <class U>
U HighProduct(U x, std::uint32_t n) {
#if defined(__AVX512F__)
    if constexpr (sizeof(U) == 64)
        return (U)_mm512_maskz_mul_epu32(0xFF, (__m512i)x, _mm512_set1_epi64(n)) >> 32;
#endif
#if defined(__AVX2__)
    if constexpr (sizeof(U) == 32)
        return (U)_mm256_mul_epu32((__m256i)x, _mm256_set1_epi64x(n)) >> 32;
#endif
#if defined(__SSE2__)
    if constexpr (sizeof(U) == 16) return (U)_mm_mul_epu32((__m128i)x, _mm_set1_epi64x(n)) >> 32;
#endif
    return (x * n) >> 32;
}

template <int W>
struct Kernel {
    using V = typename VectorOf<W>::Type;
    using U = typename VectorOf<W>::Bits;  // the same lanes as 64-bit words
    using Words = typename VectorOf<W>::Words;  // W generator outputs of 32 bits

    // The receiver noise's Box-Muller of model/receiver_noise.cpp and the
    // program's ln and cos/sin of a turn of model/elementary.h, over lanes:
    // the same operations in the same order. (Casts between U and V keep
    // the bits.)
    static V WholeBelow2To53(U n) {
        const U twoTo52Bits = U{} + 0x4330000000000000ull;
        const Real twoTo52 = 4503599627370496.0;
        const V high = (V)(twoTo52Bits | (n >> 32)) - twoTo52;
        const V low = (V)(twoTo52Bits | (n & 0xFFFFFFFFull)) - twoTo52;
        return high * 4294967296.0 + low;
    }

    static V NaturalLog(V x) {
        using namespace fdlibm;
        const U bits = (U)x;
        const U mantissa = bits & 0x000FFFFFFFFFFFFFull;
        const U above = (mantissa + 0x00095F6400000000ull) & 0x0010000000000000ull;
        // k = biased exponent + carry - 1023, a small whole number, made a
        // double through the mantissa of 2^52 as WholeBelow2To53 does.
        const U biased = (bits >> 52) + (above >> 52);
        const V dk = ((V)((U{} + 0x4330000000000000ull) | biased) - 4503599627370496.0) - 1023.0;
        const V m = (V)(mantissa | (above ^ 0x3FF0000000000000ull));
        const V f = m - 1;
        const V hfsq = 0.5 * f * f;
        const V s = f / (2 + f);
        const V z = s * s;
        const V w = z * z;
        const V t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
        const V t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
        const V r = t2 + t1;
        return dk * Ln2High - ((hfsq - (s * (hfsq + r) + dk * Ln2Low)) - f);
    }

    static void CosSinOfTurn(V u, V& cosine, V& sine) {
        using namespace fdlibm;
        const V quarters = 4 * u;
        const V n = Truncated(quarters + 0.5);  // 0..4
        const V y = (quarters - n) * (Pi / 2);
        const V z = y * y;
        const V sinY = y + z * y * (S1 + z * (S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)))));
        const V hz = 0.5 * z;
        const V w = 1 - hz;
        const V cosY =
            w + (((1 - w) - hz) + z * z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6))))));
        const auto swap = (n == 1) | (n == 3);
        const V plus = V{} + 1.0;
        const V minus = V{} - 1.0;
        const V cosBase = swap ? sinY : cosY;
        const V sinBase = swap ? cosY : sinY;
        const auto cosineNegative = (n == 1) | (n == 2);
        const auto sineNegative = (n == 2) | (n == 3);
        cosine = (cosineNegative ? minus : plus) * cosBase;
        sine = (sineNegative ? minus : plus) * sinBase;
    }

    // Normals 2p and 2p + 1 of every lane of a group from the generator
    // outputs 2p and 2p + 1, for the pairs p of the window.
    static void BoxMuller(const std::uint64_t (&outputs)[ReceiverNoiseSamples][PrefixLanes],
                          const WindowPairs& pairs, int first, NormalPrefixes& normals) {
        constexpr Real TwoToMinus53 = 1.0 / 9007199254740992.0;
        // G pairs at a time, each step for all of them before the next:
        // each pair is one long chain of dependent operations (a division,
        // a square root and two polynomials), and the processor works on
        // the others while each waits.
        int list[ReceiverNoiseSamples / 2];
        int count = 0;
        for (int k = 0; k < FrameCount; ++k)
            for (int p = pairs.First[k]; p < pairs.End[k]; ++p)
                list[count++] = p;
        auto store = [&](int p, V n1, V n2) {
            for (int l = 0; l < W; ++l) {
                normals.Normals[first + l][2 * p] = n1[l];
                normals.Normals[first + l][2 * p + 1] = n2[l];
            }
        };
        auto uniforms = [&](int p, V& u1, V& u2) {
            U a, b;
            std::memcpy(&a, &outputs[2 * p][first], sizeof a);
            std::memcpy(&b, &outputs[2 * p + 1][first], sizeof b);
            u1 = WholeBelow2To53((a >> 11) + 1) * TwoToMinus53;
            u2 = WholeBelow2To53(b >> 11) * TwoToMinus53;
        };
        constexpr int G = 2;
        int i = 0;
        for (; i + G - 1 < count; i += G) {
            V u1[G], u2[G], rho[G], cosine[G], sine[G];
#pragma GCC unroll 2
            for (int g = 0; g < G; ++g)
                uniforms(list[i + g], u1[g], u2[g]);
#pragma GCC unroll 2
            for (int g = 0; g < G; ++g)
                rho[g] = NaturalLog(u1[g]);
#pragma GCC unroll 2
            for (int g = 0; g < G; ++g)
                rho[g] = SquareRoot(-2 * rho[g]);
#pragma GCC unroll 2
            for (int g = 0; g < G; ++g)
                CosSinOfTurn(u2[g], cosine[g], sine[g]);
#pragma GCC unroll 2
            for (int g = 0; g < G; ++g)
                store(list[i + g], rho[g] * cosine[g], rho[g] * sine[g]);
        }
        for (; i < count; ++i) {
            V u1, u2;
            uniforms(list[i], u1, u2);
            const V rho = SquareRoot(-2 * NaturalLog(u1));
            V cosine, sine;
            CosSinOfTurn(u2, cosine, sine);
            store(list[i], rho * cosine, rho * sine);
        }
    }

    // What FillGeneratorPrefixes and FillNormalPrefixes fill, the same
    // words and normals, with this file's instruction set.
    static void FillPrefixes(const std::uint32_t (&seeds)[PrefixLanes], int draws,
                             GeneratorPrefixes& prefixes, NormalPrefixes* normals, int firstSample,
                             int lastSample) {
        std::memcpy(prefixes.Seeds, seeds, sizeof prefixes.Seeds);
        prefixes.Used = draws < 0 ? 0 : draws > MaxDrawsPerRun ? MaxDrawsPerRun : draws;
        FillFirstOutputs<Twister32, sizeof(V)>(seeds, prefixes.Outputs, prefixes.Used);
        if (normals == nullptr) return;
        const WindowPairs pairs = NormalPairsOfWindow(firstSample, lastSample);
        std::uint64_t outputs[ReceiverNoiseSamples][PrefixLanes];
        FillFirstOutputs<Twister64, sizeof(V)>(seeds, outputs, 2 * pairs.End[FrameCount - 1]);
        std::memset(normals->Normals, 0, sizeof normals->Normals);
        for (int first = 0; first < PrefixLanes; first += W)
            BoxMuller(outputs, pairs, first, *normals);
    }
    static_assert(sizeof(Real) == sizeof(double));
    static_assert(PrefixLanes % W == 0);

    // A scalar beside a vector in an operation stands for every lane
    // holding it: x * v is each lane's x * v[l].

    // The samples of a frame that something reads: the transmitted samples
    // that the window's echo reads (in this frame, or in the next one from
    // the frame before), and the window's received samples.
    struct ReadSamples {
        int Echoed[SamplesPerFrame];  // sources of the window's echoes, ascending
        int EchoedCount = 0;
        int Formed[SamplesPerFrame];  // those and the window's samples, ascending
        int FormedCount = 0;
        int Source[SamplesPerFrame + 1];  // the echo source of window sample s

        explicit ReadSamples(const RunTables& tables) {
            const int first = tables.WindowFirst < 1 ? 1 : tables.WindowFirst;
            bool echoed[SamplesPerFrame + 1] = {};
            for (int s = first; s <= tables.WindowLast; ++s) {
                Source[s] = EchoSource(s, tables.Params);
                echoed[Source[s]] = true;
            }
            for (int s = 1; s <= SamplesPerFrame; ++s) {
                if (echoed[s]) Echoed[EchoedCount++] = s;
                if (echoed[s] || (first <= s && s <= tables.WindowLast)) Formed[FormedCount++] = s;
            }
        }
    };

    // The runs of lanes first .. first + W - 1 of the batch.
    struct Group {
        const RunTables& Tables;
        const PhaseChart& Chart;
        const ReadSamples& Read;
        const GeneratorPrefixes& Prefixes;
        const NormalPrefixes* Normals;
        int First;
        int Count;  // runs of the batch that are kept: lanes from Count on are not
        int Next = 0;  // the next generator output every lane draws

        // (The arrays below are left unset: each run writes every element
        // it reads before reading it.)
        Group(const RunTables& tables, const ReadSamples& read, const GeneratorPrefixes& prefixes,
              const NormalPrefixes* normals, int first, int count)
            : Tables(tables), Chart(tables.Phases), Read(read), Prefixes(prefixes),
              Normals(normals), First(first), Count(count) {
            for (int r = 0; r < 16; ++r)
                NoiseTerms[r] = r < NoiseDrawCount ? tables.NoiseTerm[r] : 0;
        }
        Real NoiseTerms[16];  // the tables' noise terms of the draws, padded

        // Each lane's carrier phase as its number in the chart, and the step
        // it took in this frame.
        U Phase[SubcarrierCount + 1];
        V PhaseIncrement[SubcarrierCount + 1];
        V StepCos[SubcarrierCount + 1];
        V StepSin[SubcarrierCount + 1];
        // What frame k transmits and, in the other one, what frame k - 1 did:
        // [k % 2], only at the samples the echo reads.
        V Transmitted[2][SamplesPerFrame + 1];
        V RxSamples[SamplesPerFrame + 1];
        V CorrC[SubcarrierCount + 1][FrameCount + 1];
        V CorrS[SubcarrierCount + 1][FrameCount + 1];

        // Draw Below(n) of every lane at once from output i, (x * n) >> 32
        // of the output x, as a whole number in each lane; and from the
        // next output.
        U DrawNumbersAt(int i, int n) const {
            Words words;
            std::memcpy(&words, &Prefixes.Outputs[i][First], sizeof words);
            return HighProduct(__builtin_convertvector(words, U), static_cast<std::uint32_t>(n));
        }
        U DrawNumbers(int n) const { return DrawNumbersAt(Next, n); }

        // The noise term of every lane's draw of output i.
        V NoiseTermsAt(int i) const {
            return OfSixteen<V>(NoiseTerms, DrawNumbersAt(i, NoiseDrawCount));
        }

        void InitCarrierPhases() {
            if (Tables.Params.PhaseMode == 3) {
                for (int j = 1; j <= SubcarrierCount; ++j, ++Next)
                    Phase[j] = GatheredNumber(Chart.StartOfDraw, DrawNumbers(10));
                return;
            }
            for (int j = 1; j <= SubcarrierCount; ++j)
                Phase[j] = U{} + static_cast<std::uint64_t>(Chart.Start[j]);
        }

        void StepCarrierPhases() {
            if (Tables.Params.RandomSymbols != 1) {
                for (int j = 1; j <= SubcarrierCount; ++j) {
                    Phase[j] = GatheredNumber(&Chart.Next[0][0], Phase[j] * PhaseChart::MaxSymbols);
                    PhaseIncrement[j] = V{} + Chart.Step[0];
                    StepCos[j] = V{} + Chart.StepCos[0];
                    StepSin[j] = V{} + Chart.StepSin[0];
                }
                return;
            }
            // Symbol draw r sends symbol r % M, M a power of two.
            const U last = U{} + static_cast<std::uint64_t>(Chart.Symbols - 1);
            for (int j = 1; j <= SubcarrierCount; ++j, ++Next) {
                const U symbol = DrawNumbers(SymbolDrawCount) & last;
                Phase[j] = GatheredNumber(&Chart.Next[0][0],
                                          Phase[j] * PhaseChart::MaxSymbols + symbol);
                PhaseIncrement[j] = OfEight<V>(Chart.Step, symbol);
                StepCos[j] = OfEight<V>(Chart.StepCos, symbol);
                StepSin[j] = OfEight<V>(Chart.StepSin, symbol);
            }
        }

        void MultitoneSums(int k, V (&sum)[SamplesPerFrame + 1]) {
            const int singleHarmonic = Tables.Params.SingleHarmonic;
            int sounding[SubcarrierCount];
            V cosPhase[SubcarrierCount];
            V sinPhase[SubcarrierCount];
            int count = 0;
            for (int j = 1; j <= SubcarrierCount; ++j) {
                if (singleHarmonic != 0 && singleHarmonic != 2 * j + 5) continue;
                cosPhase[count] = Gathered<V>(Chart.Cos, Phase[j]);
                sinPhase[count] = Gathered<V>(Chart.Sin, Phase[j]);
                sounding[count] = j;
                ++count;
            }
            for (int b = 0; b < SampleBlocks; ++b) {
                V block[SampleBlock] = {};
                for (int i = 0; i < count; ++i) {
                    const HarmonicBlock& harmonic = Tables.Harmonics[k][b][sounding[i]];
#pragma GCC unroll 14
                    for (int n = 0; n < SampleBlock; ++n)
                        block[n] = block[n] + (harmonic.Cos[n] * cosPhase[i] +
                                               harmonic.Sin[n] * sinPhase[i]);
                }
                for (int n = 0; n < SampleBlock; ++n)
                    sum[b * SampleBlock + n + 1] = block[n];
            }
        }

        void SynthesizeFrame(int k) {
            const ModelParams& params = Tables.Params;
            V sum[SamplesPerFrame + 1];
            MultitoneSums(k, sum);
            const Real period = PeriodSamples;
            const int first = Tables.WindowFirst < 1 ? 1 : Tables.WindowFirst;
            // sum / 84 is what the receiver gets directly and, without noise,
            // what is transmitted: the same quotient, formed once. Only the
            // samples read are formed; the noise draws of the others are
            // passed over.
            V direct[SamplesPerFrame + 1];
            V (&transmitted)[SamplesPerFrame + 1] = Transmitted[k % 2];
            const V (&before)[SamplesPerFrame + 1] = Transmitted[(k + 1) % 2];
            if (params.NoiseLevel != 0) {
                for (int s = first; s <= Tables.WindowLast; ++s)
                    direct[s] = sum[s] / period;
                for (int i = 0; i < Read.EchoedCount; ++i) {
                    const int s = Read.Echoed[i];
                    transmitted[s] = (sum[s] + NoiseTermsAt(Next + s - 1)) / period;
                }
                Next += SamplesPerFrame;
            } else {
                for (int i = 0; i < Read.FormedCount; ++i) {
                    const int s = Read.Formed[i];
                    direct[s] = sum[s] / period;
                }
                for (int i = 0; i < Read.EchoedCount; ++i)
                    transmitted[Read.Echoed[i]] = direct[Read.Echoed[i]];
            }
            const Real gain = params.EchoGain;
            const Real ten = 10;
            const int firstEchoed = k == 1 ? params.EchoDelay + 1 : 1;
            for (int s = first; s <= Tables.WindowLast; ++s) {
                if (s < firstEchoed) {
                    RxSamples[s] = direct[s];
                    continue;
                }
                const int d = Read.Source[s];
                const V echoed = d < s ? transmitted[d] : before[d];
                RxSamples[s] = direct[s] + gain * echoed / ten;
            }
        }

        void AddReceiverNoise(int k) {
            const Real sigma = Tables.ReceiverSigma;
            const int first = Tables.WindowFirst < 1 ? 1 : Tables.WindowFirst;
            for (int s = first; s <= Tables.WindowLast; ++s) {
                V normal;
                for (int l = 0; l < W; ++l)
                    normal[l] = Normals->Normals[First + l][(k - 1) * SamplesPerFrame + s - 1];
                RxSamples[s] = RxSamples[s] + sigma * normal;
            }
        }

        void CorrelateFrame(int k) {
            V inPhase[SubcarrierCount + 1] = {};
            V quadrature[SubcarrierCount + 1] = {};
            // The sums stay in registers: all 24 where the file has 32 vector
            // registers, half the subcarriers at a time where it has 16.
            constexpr int Part = sizeof(V) == 64 ? SubcarrierCount : SubcarrierCount / 2;
            static_assert(SubcarrierCount % Part == 0);
            for (int first = 1; first <= SubcarrierCount; first += Part) {
                for (int s = Tables.WindowFirst; s <= Tables.WindowLast; ++s) {
                    const V sample = RxSamples[s];
#pragma GCC unroll 12
                    for (int j = first; j < first + Part; ++j) {
                        inPhase[j] = inPhase[j] + Tables.WindowCos[s][j] * sample;
                        quadrature[j] = quadrature[j] + Tables.WindowSin[s][j] * sample;
                    }
                }
            }
            for (int j = 1; j <= SubcarrierCount; ++j) {
                const Real cosPsi = Tables.DriftCos[k][j];
                const Real sinPsi = Tables.DriftSin[k][j];
                CorrC[j][k] = sinPsi * quadrature[j] + cosPsi * inPhase[j];
                CorrS[j][k] = cosPsi * quadrature[j] - sinPsi * inPhase[j];
            }
        }

        // The products, offsets and decision of every subcarrier of frame k
        // (k >= 2), as EvaluateProducts forms them, lane by lane in vectors,
        // into the evaluation of each kept lane.
        void EvaluateFrame(int k, RunResult* results, int kept) {
            const int levels = Tables.Params.PhaseLevels;
            const V zero = {};
            const V one = zero + 1;
            const V hundred = zero + 100;
            auto roundHalfAway = [&](V value) {
                const V whole = Truncated(value);
                const V dropped = value - whole;
                return whole + (dropped >= 0.5 ? one : zero) - (dropped <= -0.5 ? one : zero);
            };
            // Stage by stage over all subcarriers: each subcarrier's steps
            // are one long chain (two divisions, a square root, a third
            // division), and the processor works on the others' while each
            // waits.
            V qc[SubcarrierCount + 1], qs[SubcarrierCount + 1];
            for (int j = 1; j <= SubcarrierCount; ++j) {
                const V nowX = 100 * CorrC[j][k];
                const V nowY = 100 * CorrS[j][k];
                const V beforeX = 100 * CorrC[j][k - 1];
                const V beforeY = 100 * CorrS[j][k - 1];
                qc[j] = Truncated(roundHalfAway(nowX * beforeX + nowY * beforeY) / hundred);
                qs[j] = Truncated(roundHalfAway(nowX * beforeY - beforeX * nowY) / hundred);
            }
            V verdict[SubcarrierCount + 1];
            for (int j = 1; j <= SubcarrierCount; ++j) {
                const V dx = 2 * qc[j];
                const V dy = 2 * qs[j];
                const V u = StepCos[j] * dx - StepSin[j] * dy;
                const V v = StepSin[j] * dx + StepCos[j] * dy;
                const V r = SquareRoot(u * u + v * v);
                auto error = u < 0;
                if (levels == 4) error = u / r < 0.707;
                if (levels == 8) error = u / r < 0.925;
                const auto decided = r > 0;
                verdict[j] = decided ? (error ? zero + static_cast<Real>(Decision::Error)
                                              : zero + static_cast<Real>(Decision::Correct))
                                     : zero + static_cast<Real>(Decision::None);
            }
            for (int j = 1; j <= SubcarrierCount; ++j) {
                // Every value is whole: its conversion is exact.
                std::int32_t whole[5][W];
                StoreWhole(qc[j], whole[0]);
                StoreWhole(qs[j], whole[1]);
                StoreWhole(2 * qc[j], whole[2]);
                StoreWhole(2 * qs[j], whole[3]);
                StoreWhole(verdict[j], whole[4]);
                for (int l = 0; l < kept; ++l) {
                    SubcarrierResult& result =
                        results[First + l].Frames[k].Evaluation.Subcarriers[j];
                    result.Amplitude = 0;
                    result.Qc = whole[0][l];
                    result.Qs = whole[1][l];
                    result.Dx = whole[2][l];
                    result.Dy = whole[3][l];
                    result.Verdict = static_cast<Decision>(whole[4][l]);
                }
            }
        }

        void KeepFrame(int k, RunResult* results) {
            const int kept = Count - First < W ? Count - First : W;
            for (int l = 0; l < kept; ++l) {
                FrameResult& frame = results[First + l].Frames[k];
                frame.CorrC[0] = 0;
                frame.CorrS[0] = 0;
                frame.PhaseIncrement[0] = 0;
                for (int j = 1; j <= SubcarrierCount; ++j) {
                    frame.CorrC[j] = CorrC[j][k][l];
                    frame.CorrS[j] = CorrS[j][k][l];
                    frame.PhaseIncrement[j] = PhaseIncrement[j][l];
                }
                frame.Evaluation.Subcarriers[0] = {};
                if (k == 1)
                    for (int j = 1; j <= SubcarrierCount; ++j)
                        frame.Evaluation.Subcarriers[j] = {};
            }
            if (k > 1) EvaluateFrame(k, results, kept);
        }

        void Run(RunResult* results) {
            const ModelParams& params = Tables.Params;
            const bool receiverNoise = ReceiverNoiseOn(params);
            // Frame 1 is preceded by silence; a window from sample 0 reads
            // a received sample 0 of 0.
            for (int i = 0; i < Read.EchoedCount; ++i)
                Transmitted[0][Read.Echoed[i]] = V{};
            RxSamples[0] = V{};
            // Without frame modulation every step is 0.
            const CosSin none = Tables.Angles.Of(0);
            for (int j = 1; j <= SubcarrierCount; ++j) {
                PhaseIncrement[j] = V{};
                StepCos[j] = V{} + none.Cos;
                StepSin[j] = V{} + none.Sin;
            }
            InitCarrierPhases();
            for (int k = 1; k <= FrameCount; ++k) {
                if (params.FrameModulation == 1) StepCarrierPhases();
                SynthesizeFrame(k);
                if (receiverNoise) AddReceiverNoise(k);
                CorrelateFrame(k);
                KeepFrame(k, results);
            }
        }
    };

    static void RunBatch(const RunTables& tables, const GeneratorPrefixes& prefixes,
                         const NormalPrefixes* normals, int lanes, RunResult* results) {
        const ReadSamples read(tables);
        for (int first = 0; first < lanes; first += W) {
            Group group(tables, read, prefixes, normals, first, lanes);
            group.Run(results);
        }
    }
};

}  // namespace
}  // namespace psk::model::lanes
