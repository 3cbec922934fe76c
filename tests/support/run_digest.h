// A run's results field by field, and a 64-bit FNV-1a digest of them:
// the bits of every number in a fixed order, never the bytes of the struct,
// whose padding holds whatever the copies left there.
#pragma once

#include <cstdint>
#include <vector>

#include "model/bit_cast.h"
#include "model/run_model.h"

namespace psk::testing {

class Fnv1a {
  public:
    static constexpr std::uint64_t Offset = 14695981039346656037u;
    static constexpr std::uint64_t Prime = 1099511628211u;

    void Byte(std::uint8_t byte) { hash_ = (hash_ ^ byte) * Prime; }
    // Lowest byte first, whatever the machine's byte order.
    void Word(std::uint64_t word) {
        for (int i = 0; i < 8; ++i)
            Byte(static_cast<std::uint8_t>(word >> (8 * i)));
    }
    std::uint64_t Value() const { return hash_; }

  private:
    std::uint64_t hash_ = Offset;
};

// Frames 1..4, each: the received samples, the correlations and steps, and
// the evaluation of subcarriers 0..12, every array whole. A number is its
// bit pattern (a double's 64 bits, an integer's 32 zero-extended).
inline std::vector<std::uint64_t> ResultFields(const model::RunResult& result) {
    std::vector<std::uint64_t> fields;
    const auto real = [&](model::Real value) {
        fields.push_back(model::BitCast<std::uint64_t>(value));
    };
    const auto integer = [&](std::int32_t value) {
        fields.push_back(static_cast<std::uint32_t>(value));
    };
    for (int k = 1; k <= model::FrameCount; ++k) {
        const model::FrameResult& frame = result.Frames[k];
        for (model::Real sample : frame.RxSamples)
            real(sample);
        for (int j = 0; j <= model::SubcarrierCount; ++j) {
            real(frame.CorrC[j]);
            real(frame.CorrS[j]);
            real(frame.PhaseIncrement[j]);
        }
        for (const model::SubcarrierResult& subcarrier : frame.Evaluation.Subcarriers) {
            real(subcarrier.Amplitude);
            integer(subcarrier.Qc);
            integer(subcarrier.Qs);
            integer(subcarrier.Dx);
            integer(subcarrier.Dy);
            fields.push_back(static_cast<std::uint8_t>(subcarrier.Verdict));
        }
    }
    return fields;
}

inline std::uint64_t RunDigest(const model::RunResult& result) {
    Fnv1a hash;
    for (std::uint64_t field : ResultFields(result))
        hash.Word(field);
    return hash.Value();
}

// Two runs' results alike to the last bit of every field.
inline bool SameResults(const model::RunResult& a, const model::RunResult& b) {
    return ResultFields(a) == ResultFields(b);
}

}  // namespace psk::testing
