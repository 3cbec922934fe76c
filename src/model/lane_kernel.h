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

#include "model/evaluation.h"
#include "model/generator_prefix.h"
#include "model/model.h"
#include "model/run_model.h"
#include "model/run_tables.h"
#include "model/synthesis.h"

namespace psk::lanes {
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
};
template <>
struct VectorOf<4> {
    typedef double Type __attribute__((vector_size(32)));
};
template <>
struct VectorOf<8> {
    typedef double Type __attribute__((vector_size(64)));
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
            // sum / 84 is what the receiver gets directly and, without noise,
            // what is transmitted: the same quotient, formed once.
            V direct[SamplesPerFrame + 1];
            for (int s = 1; s <= SamplesPerFrame; ++s)
                direct[s] = sum[s] / period;
            V transmitted[SamplesPerFrame + 1];
            if (params.NoiseLevel != 0) {
                for (int s = 1; s <= SamplesPerFrame; ++s, ++Next) {
                    V term;
                    for (int l = 0; l < W; ++l)
                        term[l] = Tables.NoiseTerm[Draw(l, NoiseDrawCount)];
                    transmitted[s] = (sum[s] + term) / period;
                }
            } else {
                for (int s = 1; s <= SamplesPerFrame; ++s)
                    transmitted[s] = direct[s];
            }
            const Real gain = params.EchoGain;
            const Real ten = 10;
            const int firstEchoed = k == 1 ? params.EchoDelay + 1 : 1;
            const int first = Tables.WindowFirst < 1 ? 1 : Tables.WindowFirst;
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
            for (int l = 0; l < W; ++l) {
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
            const bool receiverNoise = params.EbN0Tenths != ReceiverNoiseOff;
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
            Group group{tables, prefixes, normals, first, 0, symbolSteps, fixedStep,
                        {}, {}, {}, {}, {}, {}, {}, {}};
            group.Run(results);
        }
    }
};

}  // namespace
}  // namespace psk::lanes
