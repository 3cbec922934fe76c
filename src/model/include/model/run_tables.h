// What every run with the same parameters computes alike, worked out once.
//
// The fundamental's angle runs on by the same additions in every run, so the
// cosine and sine of every harmonic at every sample of the four frames are
// the same in every run; so are the correlator's cosines and sines over the
// window, the turn that undoes each harmonic's drift per frame, and the ten
// noise terms. The carrier phases and steps differ from run to run but come
// from a small set (start pattern, then whole DPSK steps), whose cosines and
// sines are kept as well. Every value is computed with the expression and
// the running sums of the stage that uses it, so a run that looks them up
// gives the same bits as one that computes them as it goes.
//
// Usage:
//   const auto tables = std::make_unique<RunTables>(params);  // too large for a small stack
//   ... RunModel(*tables, draws, state, result) for every run ...
//
// A RunTables is never changed by the runs that use it: any number of runs
// on any number of threads may share one.
#pragma once

#include <cstdint>

#include "model/model.h"
#include "model/parameters.h"

namespace psk::model {

struct CosSin {
    Real Cos;
    Real Sin;
};

// Cosine and sine of the angles added to it, found again by their exact
// bit pattern. Of() answers every angle: one that was not added is worked
// out on the spot, so the answer is the same whether it was kept or not.
class AngleTable {
  public:
    // Keeps cos and sin of `angle`. False when it was kept already or the
    // table is full.
    bool Add(Real angle);
    bool Contains(Real angle) const;
    CosSin Of(Real angle) const;
    int Size() const { return size_; }

  private:
    static constexpr int SlotBits = 9;
    static constexpr int Slots = 1 << SlotBits;  // at most half of them in use
    struct Entry {
        std::uint64_t Key;  // bit pattern of the angle
        CosSin Value;
    };
    static int Home(std::uint64_t key);
    // The slot that holds `angle`, or -1.
    int Find(Real angle) const;

    Entry entries_[Slots] = {};
    bool used_[Slots] = {};
    int size_ = 0;
};

constexpr int NoiseDrawCount = 10;  // the noise term draws Below(10)
constexpr int SampleBlock = 14;     // samples the synthesis sums side by side
constexpr int SampleBlocks = SamplesPerFrame / SampleBlock;
static_assert(SamplesPerFrame % SampleBlock == 0);

// cos(h theta) and sin(h theta) of one subcarrier harmonic h at the samples
// of one block: samples first + 0 .. first + 13.
struct HarmonicBlock {
    Real Cos[SampleBlock];
    Real Sin[SampleBlock];
};
constexpr int SymbolDrawCount = 31;  // a random symbol draws Below(31)

// The carrier phases a run with these parameters can hold, numbered, with
// where each step takes each of them: a run can carry its phases as these
// numbers and look up their cosines and sines instead of finding the
// angles. Found by running the phase source on every draw, so that phase p
// is the bit pattern a run holds there. The steps are those of the
// symbols 0..Symbols - 1; symbol draw r sends symbol r % M.
struct PhaseChart {
    static constexpr int MaxPhases = 256;
    static constexpr int MaxSymbols = 8;  // the most phase levels
    int Count = 0;    // phases 0..Count - 1; 0 when they do not fit
    int Symbols = 1;  // M with random symbols, else 1: the fixed step
    Real Phase[MaxPhases];
    Real Cos[MaxPhases];
    Real Sin[MaxPhases];
    // The phase that symbol s takes phase p to: [p][s]. (0 past the last
    // frame's step, which no run takes further.)
    std::int32_t Next[MaxPhases][MaxSymbols];
    Real Step[MaxSymbols];
    Real StepCos[MaxSymbols];
    Real StepSin[MaxSymbols];
    // The start phase of subcarrier j, or with random start phases
    // (PhaseMode 3) that of draw r = 0..9: Start[j], StartOfDraw[r].
    std::int32_t Start[SubcarrierCount + 1];
    std::int32_t StartOfDraw[10];
};

struct RunTables {
    explicit RunTables(const ModelParams& params);

    ModelParams Params;

    // The fundamental's angle at sample s of frame k, from -SampleStep on by
    // one wrapped addition per sample: [k][s].
    Real SampleAngle[FrameCount + 1][SamplesPerFrame + 1];
    // cos(h theta) and sin(h theta) for the harmonic h of subcarrier j at
    // those angles, in the order the synthesis reads them: [k][b][j] holds
    // samples 14 b + 1 .. 14 b + 14 of frame k (b = 0..4), read once per
    // run from start to end.
    HarmonicBlock Harmonics[FrameCount + 1][SampleBlocks][SubcarrierCount + 1];

    // The correlation window WindowFirst..WindowLast (WindowStart, cut at
    // the frame's last sample) and the correlator's cos(alpha), sin(alpha)
    // for sample s and subcarrier j: [s][j], rows outside the window zero.
    int WindowFirst;
    int WindowLast;
    Real WindowCos[SamplesPerFrame + 1][SubcarrierCount + 1];
    Real WindowSin[SamplesPerFrame + 1][SubcarrierCount + 1];

    // cos and sin of the drift turn psi of subcarrier j in frame k: [k][j].
    Real DriftCos[FrameCount + 1][SubcarrierCount + 1];
    Real DriftSin[FrameCount + 1][SubcarrierCount + 1];

    // The term a noise draw r adds to the transmitted sum, for NoiseLevel.
    Real NoiseTerm[NoiseDrawCount];

    // The step that symbol draw r sends, and the step without random symbols.
    Real SymbolSteps[SymbolDrawCount];
    Real FixedStep;

    // sigma of the receiver noise per sample; 0 without receiver noise.
    Real ReceiverSigma;

    // Every carrier phase and every step a run with these parameters meets.
    AngleTable Angles;
    // The same phases and steps, numbered for runs side by side.
    PhaseChart Phases;
};

}  // namespace psk::model
