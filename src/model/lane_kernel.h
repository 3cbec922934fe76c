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

        Real CarrierPhase[SubcarrierCount + 1][W];
        Real PhaseIncrement[SubcarrierCount + 1][W];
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
                    const Real step =
                        random ? Tables.SymbolSteps[Draw(l, SymbolDrawCount)] : Tables.FixedStep;
                    CarrierPhase[j][l] = Wrap(CarrierPhase[j][l] + step);
                    PhaseIncrement[j][l] = step;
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

        void KeepFrame(int k, RunResult* results) {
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
                frame.Evaluation = FrameEvaluation{};
                if (k == 1) continue;
                const FrameResult& before = results[First + l].Frames[k - 1];
                for (int j = 1; j <= SubcarrierCount; ++j)
                    EvaluateProducts(Tables.Params.PhaseLevels, frame.CorrC[j], frame.CorrS[j],
                                     before.CorrC[j], before.CorrS[j],
                                     Tables.Angles.Of(frame.PhaseIncrement[j]),
                                     frame.Evaluation.Subcarriers[j]);
            }
        }

        void Run(RunResult* results) {
            const ModelParams& params = Tables.Params;
            const bool receiverNoise = params.EbN0Tenths != ReceiverNoiseOff;
            std::memset(static_cast<void*>(TxHistory), 0, sizeof TxHistory);
            std::memset(static_cast<void*>(RxSamples), 0, sizeof RxSamples);
            std::memset(PhaseIncrement, 0, sizeof PhaseIncrement);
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
        for (int first = 0; first < lanes; first += W) {
            Group group{tables, prefixes, normals, first, 0, {}, {}, {}, {}, {}, {}};
            group.Run(results);
        }
    }
};

}  // namespace
}  // namespace psk::lanes
