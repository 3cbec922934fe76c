#include "model/run_tables.h"

#include <memory>

#include "model/elementary.h"
#include "model/bit_cast.h"
#include "model/draws.h"
#include "model/phase_source.h"
#include "model/receiver_noise.h"
#include "model/table_angles.h"

namespace psk::model {

namespace {

// The phase by which harmonic h drifts per frame against the restarted
// reference: h * (1 - 70/84) * 2pi, brought below 2pi. Evaluated in exactly
// this order so that every frame turns by the same rounded angle.
Real FrameDrift(int h) {
    Real psi = h * ((1 - Real(SamplesPerFrame) / PeriodSamples) * TwoPi);
    if (psi > TwoPi) {
        do {
            psi = psi - TwoPi;
        } while (!(psi < TwoPi));
    }
    return psi;
}

// The noise term of draw r: r - 5 taken as an unsigned 16-bit value, so
// draws 0..4 give about 0.131 * NoiseLevel and 5..9 almost nothing.
Real NoiseTermOf(int noiseLevel, int r) {
    const std::uint16_t w = static_cast<std::uint16_t>(r - 5);
    return noiseLevel * (w / Real(5)) * 0.00001;
}

// The fills take the function that gives cos and sin of many angles at a
// time (CosSinOfEach, or one that lists the angles as well, for
// TableAngles) and the one that keeps a phase or step in the angle table.
template <class CosSinFn> void FillSampleAngles(RunTables& tables, CosSinFn cosSinOfEach) {
    // Advanced by repeated addition and never reset between frames.
    Real angle = -SampleStep;
    for (int k = 1; k <= FrameCount; ++k) {
        for (int s = 1; s <= SamplesPerFrame; ++s) {
            angle = WrapOnce(angle + SampleStep);
            tables.SampleAngle[k][s] = angle;
            const int b = (s - 1) / SampleBlock;
            const int n = (s - 1) % SampleBlock;
            Real angles[SubcarrierCount];
            CosSin harmonics[SubcarrierCount];
            for (int j = 1; j <= SubcarrierCount; ++j)
                angles[j - 1] = HarmonicOf(j) * angle;
            cosSinOfEach(angles, harmonics, SubcarrierCount);
            for (int j = 1; j <= SubcarrierCount; ++j) {
                tables.Harmonics[k][b][j].Cos[n] = harmonics[j - 1].Cos;
                tables.Harmonics[k][b][j].Sin[n] = harmonics[j - 1].Sin;
            }
        }
    }
}

template <class CosSinFn> void FillCorrelator(RunTables& tables, CosSinFn cosSinOfEach) {
    const int windowStart = tables.Params.WindowStart;
    tables.WindowFirst = windowStart;
    tables.WindowLast = WindowEnd(windowStart);
    for (int j = 1; j <= SubcarrierCount; ++j) {
        const int h = HarmonicOf(j);
        const Real step = h * SampleStep;
        // The start angle is not reduced; at most one turn comes off per
        // sample, so a late window begins with angles above 2pi.
        Real alpha = (windowStart - 1) * step;
        for (int s = tables.WindowFirst; s <= tables.WindowLast; ++s) {
            alpha = WrapOnce(alpha + step);
            CosSin window;
            cosSinOfEach(&alpha, &window, 1);
            tables.WindowCos[s][j] = window.Cos;
            tables.WindowSin[s][j] = window.Sin;
        }
        for (int k = 1; k <= FrameCount; ++k) {
            const Real turn = FrameDrift(h) * (k - 1);
            CosSin drift;
            cosSinOfEach(&turn, &drift, 1);
            tables.DriftCos[k][j] = drift.Cos;
            tables.DriftSin[k][j] = drift.Sin;
        }
    }
}

// Hands out one value for every draw, whatever its bound: the phase source
// run with it shows where a given draw leads.
class SameDraws final : public DrawSource {
  public:
    explicit SameDraws(int value) : value_(value) {}
    int Below(int) override { return value_; }
    // The phase source draws no normals.
    void ReceiverNormals(std::span<Real, ReceiverNoiseSamples> values) override {
        for (Real& value : values)
            value = 0;
    }
    // Nor any gain.
    void ChannelGainsOf(const ChannelSettings&, ChannelGains& gains) override {
        FillChannelGains(ChannelSettings{}, 0, gains);
    }

  private:
    int value_;
};

// The phases and steps are found by running the phase source itself on
// every draw it can get: the start patterns, then frame by frame every
// symbol from every phase first reached in the frame before (a phase
// reached earlier has had its successors listed already).
// keep(angle) is true when the angle was newly kept.
template <class KeepFn> void FillAngles(RunTables& tables, KeepFn keep) {
    const ModelParams& params = tables.Params;
    constexpr int MaxFrontier = 256;
    Real frontier[MaxFrontier];
    int frontierSize = 0;
    auto reach = [&](Real phase, Real(&next)[MaxFrontier], int& nextSize) {
        if (keep(phase) && nextSize < MaxFrontier) next[nextSize++] = phase;
    };

    // One state for all: the phase source only touches the phases and steps.
    ModelState state{};
    for (int r = 0; r < NoiseDrawCount; ++r) {
        SameDraws draws(r);
        InitCarrierPhases(params, draws, state);
        for (int j = 1; j <= SubcarrierCount; ++j)
            reach(state.CarrierPhase[j], frontier, frontierSize);
    }
    // The steps go in after the phases: a phase that equals a step kept
    // before it would not count as newly reached, and none of the phases
    // that follow from it would be kept.
    const int symbols = params.RandomSymbols == 1 ? params.PhaseLevels : 1;
    for (int k = 1; params.FrameModulation == 1 && k <= FrameCount; ++k) {
        Real next[MaxFrontier];
        int nextSize = 0;
        for (int i = 0; i < frontierSize; ++i) {
            // Draws 0..M-1 give every symbol.
            for (int symbol = 0; symbol < symbols; ++symbol) {
                SameDraws draws(symbol);
                state.CarrierPhase[1] = frontier[i];
                StepCarrierPhase(1, tables, draws, state);
                reach(state.CarrierPhase[1], next, nextSize);
            }
        }
        for (int i = 0; i < nextSize; ++i)
            frontier[i] = next[i];
        frontierSize = nextSize;
    }
    keep(0);  // the step of a run without frame modulation
    if (params.FrameModulation != 1) return;
    // The steps StepCarrierPhase takes: a symbol's of draws 0..M-1, or the fixed one.
    if (params.RandomSymbols == 1) {
        for (int symbol = 0; symbol < symbols; ++symbol)
            keep(tables.SymbolSteps[symbol]);
    } else {
        keep(tables.FixedStep);
    }
}

// Numbers the phases breadth first, by running the phase source as
// FillAngles does: the start phases, then for each of the frames' steps
// where every symbol takes the phases first reached by the step before.
// A phase is found again by its bit pattern.
void FillPhaseChart(RunTables& tables) {
    const ModelParams& params = tables.Params;
    PhaseChart& chart = tables.Phases;
    chart.Count = 0;
    const int levels = params.PhaseLevels;
    chart.Symbols = params.RandomSymbols == 1 ? levels : 1;
    // A symbol is picked from a draw by its low bits.
    if (chart.Symbols > PhaseChart::MaxSymbols || (chart.Symbols & (chart.Symbols - 1)) != 0)
        return;
    for (int s = 0; s < chart.Symbols; ++s) {
        chart.Step[s] = params.RandomSymbols == 1 ? tables.SymbolSteps[s] : tables.FixedStep;
        const CosSin turn = tables.Angles.Of(chart.Step[s]);
        chart.StepCos[s] = turn.Cos;
        chart.StepSin[s] = turn.Sin;
    }

    constexpr int SlotBits = 9;
    constexpr int Slots = 1 << SlotBits;
    static_assert(Slots >= 2 * PhaseChart::MaxPhases);
    std::int16_t numberInSlot[Slots];
    for (std::int16_t& p : numberInSlot)
        p = -1;
    bool full = false;
    auto number = [&](Real phase) {
        const std::uint64_t key = BitCast<std::uint64_t>(phase);
        int slot = static_cast<int>((key * 0x9E3779B97F4A7C15ull) >> (64 - SlotBits));
        for (; numberInSlot[slot] >= 0; slot = (slot + 1) & (Slots - 1))
            if (BitCast<std::uint64_t>(chart.Phase[numberInSlot[slot]]) == key)
                return static_cast<std::int32_t>(numberInSlot[slot]);
        if (chart.Count == PhaseChart::MaxPhases) {
            full = true;
            return std::int32_t{0};
        }
        const int p = chart.Count++;
        numberInSlot[slot] = static_cast<std::int16_t>(p);
        chart.Phase[p] = phase;
        const CosSin value = tables.Angles.Of(phase);
        chart.Cos[p] = value.Cos;
        chart.Sin[p] = value.Sin;
        for (std::int32_t& next : chart.Next[p])
            next = 0;
        return static_cast<std::int32_t>(p);
    };

    ModelState state{};
    for (int r = 0; r < 10; ++r) {
        SameDraws draws(r);
        InitCarrierPhases(params, draws, state);
        chart.StartOfDraw[r] = number(state.CarrierPhase[1]);
        if (r == 0) {
            chart.Start[0] = 0;
            for (int j = 1; j <= SubcarrierCount; ++j)
                chart.Start[j] = number(state.CarrierPhase[j]);
        }
    }
    for (int k = 1, first = 0; params.FrameModulation == 1 && k <= FrameCount; ++k) {
        const int end = chart.Count;
        for (int p = first; p < end; ++p) {
            for (int s = 0; s < chart.Symbols; ++s) {
                SameDraws draws(s);
                state.CarrierPhase[1] = chart.Phase[p];
                StepCarrierPhase(1, tables, draws, state);
                chart.Next[p][s] = number(state.CarrierPhase[1]);
            }
        }
        first = end;
    }
    if (full) chart.Count = 0;
}

}  // namespace

int AngleTable::Home(std::uint64_t key) {
    // Fibonacci hashing: the top bits of the product mix every bit of the key.
    return static_cast<int>((key * 0x9E3779B97F4A7C15ull) >> (64 - SlotBits));
}

bool AngleTable::Add(Real angle) {
    if (2 * (size_ + 1) > Slots) return false;
    const std::uint64_t key = BitCast<std::uint64_t>(angle);
    int slot = Home(key);
    while (used_[slot]) {
        if (entries_[slot].Key == key) return false;
        slot = (slot + 1) & (Slots - 1);
    }
    used_[slot] = true;
    entries_[slot] = {key, CosSinOf(angle)};
    ++size_;
    return true;
}

int AngleTable::Find(Real angle) const {
    const std::uint64_t key = BitCast<std::uint64_t>(angle);
    for (int slot = Home(key); used_[slot]; slot = (slot + 1) & (Slots - 1)) {
        if (entries_[slot].Key == key) return slot;
    }
    return -1;
}

bool AngleTable::Contains(Real angle) const {
    return Find(angle) >= 0;
}

CosSin AngleTable::Of(Real angle) const {
    const int slot = Find(angle);
    if (slot >= 0) return entries_[slot].Value;
    return CosSinOf(angle);
}

RunTables::RunTables(const ModelParams& params)
    : Params(params), SampleAngle{}, Harmonics{}, WindowFirst(0),
      WindowLast(0), WindowCos{}, WindowSin{}, DriftCos{}, DriftSin{}, NoiseTerm{}, SymbolSteps{},
      FixedStep(psk::model::FixedStep(params.PhaseLevels)),
      ReceiverSigma(ReceiverNoiseOn(params) ? ReceiverNoiseSigma(params) : 0) {
    FillSampleAngles(*this, CosSinOfEach);
    FillCorrelator(*this, CosSinOfEach);
    for (int r = 0; r < NoiseDrawCount; ++r)
        NoiseTerm[r] = NoiseTermOf(params.NoiseLevel, r);
    for (int r = 0; r < SymbolDrawCount; ++r)
        SymbolSteps[r] = SymbolStep(params.PhaseLevels, r);
    // Runs the phase source, so it comes after the steps.
    FillAngles(*this, [this](Real angle) { return Angles.Add(angle); });
    FillPhaseChart(*this);
}

std::vector<Real> TableAngles(const ModelParams& params) {
    std::vector<Real> angles;
    const auto tables = std::make_unique<RunTables>(params);
    const auto listed = [&angles](const Real* each, CosSin* values, int count) {
        angles.insert(angles.end(), each, each + count);
        CosSinOfEach(each, values, count);
    };
    FillSampleAngles(*tables, listed);
    FillCorrelator(*tables, listed);
    // A table of its own, so that the phases count as newly reached.
    const auto kept = std::make_unique<AngleTable>();
    FillAngles(*tables, [&](Real angle) {
        angles.push_back(angle);
        return kept->Add(angle);
    });
    return angles;
}

}  // namespace psk::model
