// The ten run parameters of the model and the values each one accepts.
//
// ModelParams is a plain value: whoever runs the model fills one (the
// parameter file reader, a test, a sweep) and hands it in. The field table
// names every parameter and says which values it accepts, so that the
// reader's checks, the picture file's text entries and anything that steps
// through the values agree.
#pragma once

#include <array>
#include <cstdint>

namespace psk {

// The receiver noise of a run without it.
constexpr std::int16_t ReceiverNoiseOff = INT16_MIN;
// Accepted receiver noise: Eb/N0 from -10 to 40 dB in steps of 0.1 dB,
// held in tenths of a dB.
constexpr int LowestEbN0Tenths = -100;
constexpr int HighestEbN0Tenths = 400;

struct ModelParams {
    std::int16_t PhaseMode;        // 0..3, start pattern of the subcarrier phases
    std::int16_t FrameModulation;  // 0/1, step every phase at every frame start
    std::int16_t PhaseLevels;      // 2, 4, 8, number M of DPSK phase levels
    std::int16_t RandomSymbols;    // 0/1, random symbol instead of a fixed 2pi/M step
    std::int16_t SingleHarmonic;   // 0 (all) or the odd harmonic 7..29 sent alone
    std::int16_t NoiseLevel;       // 0..99, weight of the noise term
    std::int16_t WindowStart;      // 0..35, first sample of the correlation window
    std::int16_t EchoDelay;        // 3..20, echo delay in samples
    std::int16_t EchoGain;         // 0..15, echo amplitude in tenths
    std::int16_t EchoExtraDelay;   // 0..10, extra echo delay for samples 18..34
    // White Gaussian noise at the receiver's input, as Eb/N0 in tenths of a
    // dB, or ReceiverNoiseOff. Not a line of the parameter file: the
    // command line and the window set it.
    std::int16_t EbN0Tenths = ReceiverNoiseOff;
    // A carrier frequency offset, in hundredths of the fundamental (of 1/84
    // cycle a sample), -100..100; 0: none. Not a line of the parameter file.
    std::int16_t FrequencyOffset = 0;
    // The channel beyond the echo (model/channel.h), none of them a line of
    // the parameter file, each off by default: a flat fading gain (0 off,
    // 1 Rayleigh, 2 Rician) with its Rician factor in dB (0..20) and its
    // maximum Doppler frequency times the frame duration in hundredths
    // (0..50), and a Wiener phase noise as the standard deviation of its
    // increment over a frame in tenths of a degree (0..300).
    std::int16_t Fading = 0;
    std::int16_t RicianK = 0;
    std::int16_t Doppler = 0;
    std::int16_t PhaseNoise = 0;

    friend bool operator==(const ModelParams&, const ModelParams&) = default;
};

constexpr int ParameterCount = 10;

// One parameter: its name, where it lives in ModelParams, and the values it
// accepts. Every accepted value lies within Lowest..Highest; Filter tells
// which of those are taken (all of them but for PhaseLevels and
// SingleHarmonic). AcceptedText says the same in words.
struct ParameterField {
    const char* Name;  // "PhaseMode", ..., "EchoExtraDelay"
    std::int16_t ModelParams::*Member;
    int Lowest;
    int Highest;
    bool (*Filter)(int value);
    const char* AcceptedText;  // e.g. "0 to 35", "2, 4 or 8"

    bool Accepts(int value) const { return value >= Lowest && value <= Highest && Filter(value); }
};

// The ten fields in file order.
extern const std::array<ParameterField, ParameterCount> ParameterFields;

// The index of the field called `name` in ParameterFields, or -1.
int FindParameterField(const char* name);

// A parameter under its field name, for what describes a run to the user.
struct ParameterEntry {
    const char* Name;
    int Value;
};
// The fields of `params` in file order.
std::array<ParameterEntry, ParameterCount> ListParameters(const ModelParams& params);

// True when every field holds one of its accepted values and the receiver
// noise is off or accepted.
bool ParametersAccepted(const ModelParams& params);

inline bool ReceiverNoiseOn(const ModelParams& params) {
    return params.EbN0Tenths != ReceiverNoiseOff;
}
inline bool EbN0Accepted(int tenths) {
    return tenths >= LowestEbN0Tenths && tenths <= HighestEbN0Tenths;
}
constexpr const char* EbN0AcceptedText = "-10 to 40 in steps of 0.1";

// The accepted value `steps` accepted values after `value` (before it for
// negative steps), stopping at the lowest and highest accepted value.
// `value` must be accepted.
int StepAcceptedValue(const ParameterField& field, int value, int steps);

}  // namespace psk
