// The runs of one batch of generator prefixes, W at a time in the lanes of
// vectors: lane l of every vector is the run of seed l of the batch. Each
// lane does the IEEE operations of RunModel on its own values, in the same
// order, so a lane's correlations and decisions are RunModel's to the bit;
// what differs is only that W runs share each instruction.
//
// What a sweep counts and nothing else is kept: the correlations, the
// steps sent and the decisions of every frame. The received samples outside
// the window, their copies and the spectrum's square roots, which only the
// picture uses, are not formed.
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

Real Wrap(Real a) {
    return a > TwoPi ? a - TwoPi : a;
}

int DrawOf(std::uint32_t output, int n) {
    return static_cast<int>((std::uint64_t{output} * static_cast<std::uint64_t>(n)) >> 32);
}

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
        for (int k = 0; k < FrameCount; ++k) {
            for (int p = pairs.First[k]; p < pairs.End[k]; ++p) {
                U a, b;
                std::memcpy(&a, &outputs[2 * p][first], sizeof a);
                std::memcpy(&b, &outputs[2 * p + 1][first], sizeof b);
                const V u1 = WholeBelow2To53((a >> 11) + 1) * TwoToMinus53;
                const V rho = SquareRoot(-2 * NaturalLog(u1));
                V cosine, sine;
                CosSinOfTurn(WholeBelow2To53(b >> 11) * TwoToMinus53, cosine, sine);
                const V n1 = rho * cosine;
                const V n2 = rho * sine;
                for (int l = 0; l < W; ++l) {
                    normals.Normals[first + l][2 * p] = n1[l];
                    normals.Normals[first + l][2 * p + 1] = n2[l];
                }
            }
        }
    }

    // What FillGeneratorPrefixes and FillNormalPrefixes fill, the same
    // words and normals, with this file's instruction set.
    static void FillPrefixes(const std::uint32_t (&seeds)[PrefixLanes], int draws,
                             GeneratorPrefixes& prefixes, NormalPrefixes* normals, int firstSample,
                             int lastSample) {
        std::memcpy(prefixes.Seeds, seeds, sizeof prefixes.Seeds);
        prefixes.Used = draws < 0 ? 0 : draws > MaxDrawsPerRun ? MaxDrawsPerRun : draws;
        FillFirstOutputs<Twister32>(seeds, prefixes.Outputs, prefixes.Used);
        if (normals == nullptr) return;
        const WindowPairs pairs = NormalPairsOfWindow(firstSample, lastSample);
        std::uint64_t outputs[ReceiverNoiseSamples][PrefixLanes];
        FillFirstOutputs<Twister64>(seeds, outputs, 2 * pairs.End[FrameCount - 1]);
        std::memset(normals->Normals, 0, sizeof normals->Normals);
        for (int first = 0; first < PrefixLanes; first += W)
            BoxMuller(outputs, pairs, first, *normals);
    }
    static_assert(sizeof(Real) == sizeof(double));
    static_assert(PrefixLanes % W == 0);

    // A scalar beside a vector in an operation stands for every lane
    // holding it: x * v is each lane's x * v[l].

    // The runs of lanes first .. first + W - 1 of the batch.
    struct Group {
        const RunTables& Tables;
        const GeneratorPrefixes& Prefixes;
        const NormalPrefixes* Normals;
        int First;
        int Count;  // runs of the batch that are kept: lanes from Count on are not
        int Next = 0;  // the next generator output every lane draws

        // cos and sin of every step a symbol draw r = 0..30 sends, and of
        // the fixed step: looked up once, not per lane and subcarrier.
        const CosSin* SymbolStepCosSin;
        CosSin FixedStepCosSin;

        Real CarrierPhase[SubcarrierCount + 1][W];
        Real PhaseIncrement[SubcarrierCount + 1][W];
        V StepCos[SubcarrierCount + 1];
        V StepSin[SubcarrierCount + 1];
        V TxHistory[SamplesPerFrame + 1];
        V RxSamples[SamplesPerFrame + 1];
        V CorrC[SubcarrierCount + 1][FrameCount + 1];
        V CorrS[SubcarrierCount + 1][FrameCount + 1];

        int Draw(int l, int n) { return DrawOf(Prefixes.Outputs[Next][First + l], n); }

        // Draw Below(n) of every lane at once, as a whole number in each
        // lane: (x * n) >> 32 of the output x, here x * n / 2^32 truncated,
        // exact in doubles (x * n < 2^37).
        V Draws(int n) const {
            Words words;
            std::memcpy(&words, &Prefixes.Outputs[Next][First], sizeof words);
            const U x = __builtin_convertvector(words, U);
            const V whole = (V)((U{} + 0x4330000000000000ull) | x) - 4503599627370496.0;
            return Truncated(whole * n * (1.0 / 4294967296.0));
        }

        // The noise term of every lane's next draw, as the tables form it:
        // NoiseLevel * (w / 5) * 0.00001 with w = draw - 5 as an unsigned
        // 16-bit value.
        V NoiseTerms() {
            const V r = Draws(NoiseDrawCount);
            const V w = r - 5 + (r < 5 ? V{} + 65536 : V{});
            return static_cast<Real>(Tables.Params.NoiseLevel) * (w / Real(5)) * 0.00001;
        }

        void InitCarrierPhases() {
            const ModelParams& params = Tables.Params;
            if (params.PhaseMode == 3) {
                for (int j = 1; j <= SubcarrierCount; ++j, ++Next)
                    for (int l = 0; l < W; ++l)
                        CarrierPhase[j][l] = Draw(l, 10) * TwoPi / 10;
                return;
            }
            Real start = 0, increment = 0;
            if (params.PhaseMode == 1) start = -Pi / 2, increment = Pi / 2;
            if (params.PhaseMode == 2) start = -Pi, increment = Pi;
            Real a = start;
            for (int j = 1; j <= SubcarrierCount; ++j) {
                a = Wrap(a + increment);
                for (int l = 0; l < W; ++l)
                    CarrierPhase[j][l] = a;
            }
        }

        void StepCarrierPhases() {
            const bool random = Tables.Params.RandomSymbols == 1;
            for (int j = 1; j <= SubcarrierCount; ++j) {
                for (int l = 0; l < W; ++l) {
                    const int r = random ? Draw(l, SymbolDrawCount) : 0;
                    const Real step = random ? Tables.SymbolSteps[r] : Tables.FixedStep;
                    const CosSin turn = random ? SymbolStepCosSin[r] : FixedStepCosSin;
                    CarrierPhase[j][l] = Wrap(CarrierPhase[j][l] + step);
                    PhaseIncrement[j][l] = step;
                    StepCos[j][l] = turn.Cos;
                    StepSin[j][l] = turn.Sin;
                }
                if (random) ++Next;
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
                for (int l = 0; l < W; ++l) {
                    const CosSin phase = Tables.Angles.Of(CarrierPhase[j][l]);
                    cosPhase[count][l] = phase.Cos;
                    sinPhase[count][l] = phase.Sin;
                }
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
            // what is transmitted: the same quotient, formed once, and with
            // noise only where the window reads it.
            V direct[SamplesPerFrame + 1];
            V transmitted[SamplesPerFrame + 1];
            if (params.NoiseLevel != 0) {
                for (int s = first; s <= Tables.WindowLast; ++s)
                    direct[s] = sum[s] / period;
                for (int s = 1; s <= SamplesPerFrame; ++s, ++Next)
                    transmitted[s] = (sum[s] + NoiseTerms()) / period;
            } else {
                for (int s = 1; s <= SamplesPerFrame; ++s) {
                    direct[s] = sum[s] / period;
                    transmitted[s] = direct[s];
                }
            }
            const Real gain = params.EchoGain;
            const Real ten = 10;
            const int firstEchoed = k == 1 ? params.EchoDelay + 1 : 1;
            for (int s = first; s <= Tables.WindowLast; ++s) {
                if (s < firstEchoed) {
                    RxSamples[s] = direct[s];
                    continue;
                }
                const int d = EchoSource(s, params);
                const V echoed = d < s ? transmitted[d] : TxHistory[d];
                RxSamples[s] = direct[s] + gain * echoed / ten;
            }
            for (int s = 1; s <= SamplesPerFrame; ++s)
                TxHistory[s] = transmitted[s];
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
            for (int s = Tables.WindowFirst; s <= Tables.WindowLast; ++s) {
                const V sample = RxSamples[s];
#pragma GCC unroll 12
                for (int j = 1; j <= SubcarrierCount; ++j) {
                    inPhase[j] = inPhase[j] + Tables.WindowCos[s][j] * sample;
                    quadrature[j] = quadrature[j] + Tables.WindowSin[s][j] * sample;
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
        // (k >= 2), as EvaluateProducts forms them, lane by lane in vectors.
        void EvaluateFrame(int k, FrameEvaluation (&evaluations)[W]) {
            const int levels = Tables.Params.PhaseLevels;
            const V zero = {};
            const V one = zero + 1;
            const V hundred = zero + 100;
            auto roundHalfAway = [&](V value) {
                const V whole = Truncated(value);
                const V dropped = value - whole;
                return whole + (dropped >= 0.5 ? one : zero) - (dropped <= -0.5 ? one : zero);
            };
            for (int j = 1; j <= SubcarrierCount; ++j) {
                const V nowX = 100 * CorrC[j][k];
                const V nowY = 100 * CorrS[j][k];
                const V beforeX = 100 * CorrC[j][k - 1];
                const V beforeY = 100 * CorrS[j][k - 1];
                const V qc = Truncated(roundHalfAway(nowX * beforeX + nowY * beforeY) / hundred);
                const V qs = Truncated(roundHalfAway(nowX * beforeY - beforeX * nowY) / hundred);
                const V dx = 2 * qc;
                const V dy = 2 * qs;
                const V u = StepCos[j] * dx - StepSin[j] * dy;
                const V v = StepSin[j] * dx + StepCos[j] * dy;
                const V r = SquareRoot(u * u + v * v);
                auto error = u < 0;
                if (levels == 4) error = u / r < 0.707;
                if (levels == 8) error = u / r < 0.925;
                const auto decided = r > 0;
                for (int l = 0; l < W; ++l) {
                    SubcarrierResult& result = evaluations[l].Subcarriers[j];
                    result.Qc = static_cast<std::int32_t>(qc[l]);
                    result.Qs = static_cast<std::int32_t>(qs[l]);
                    result.Dx = static_cast<std::int32_t>(dx[l]);
                    result.Dy = static_cast<std::int32_t>(dy[l]);
                    result.Verdict = !decided[l] ? Decision::None
                                     : error[l]  ? Decision::Error
                                                 : Decision::Correct;
                }
            }
        }

        void KeepFrame(int k, RunResult* results) {
            FrameEvaluation evaluations[W] = {};
            if (k > 1) EvaluateFrame(k, evaluations);
            for (int l = 0; l < W && First + l < Count; ++l) {
                FrameResult& frame = results[First + l].Frames[k];
                frame.CorrC[0] = 0;
                frame.CorrS[0] = 0;
                frame.PhaseIncrement[0] = 0;
                for (int j = 1; j <= SubcarrierCount; ++j) {
                    frame.CorrC[j] = CorrC[j][k][l];
                    frame.CorrS[j] = CorrS[j][k][l];
                    frame.PhaseIncrement[j] = PhaseIncrement[j][l];
                }
                frame.Evaluation = evaluations[l];
            }
        }

        void Run(RunResult* results) {
            const ModelParams& params = Tables.Params;
            const bool receiverNoise = ReceiverNoiseOn(params);
            std::memset(static_cast<void*>(TxHistory), 0, sizeof TxHistory);
            std::memset(static_cast<void*>(RxSamples), 0, sizeof RxSamples);
            std::memset(PhaseIncrement, 0, sizeof PhaseIncrement);
            // Without frame modulation every step is 0.
            const CosSin none = Tables.Angles.Of(0);
            for (int j = 1; j <= SubcarrierCount; ++j) {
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
        CosSin symbolSteps[SymbolDrawCount];
        for (int r = 0; r < SymbolDrawCount; ++r)
            symbolSteps[r] = tables.Angles.Of(tables.SymbolSteps[r]);
        const CosSin fixedStep = tables.Angles.Of(tables.FixedStep);
        for (int first = 0; first < lanes; first += W) {
            Group group{tables, prefixes, normals, first, lanes, 0, symbolSteps, fixedStep,
                        {}, {}, {}, {}, {}, {}, {}, {}};
            group.Run(results);
        }
    }
};

}  // namespace
}  // namespace psk::model::lanes
