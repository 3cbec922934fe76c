// The grid a sweep visits: up to three varied fields, each with the values
// of its range, and every combination of them as one point.
//
// A range is written in one of three forms:
//   FROM..TO       every accepted value from FROM to TO (EbN0: FROM, FROM + 1 dB, ...)
//   FROM..TO:STEP  FROM, FROM + STEP, ... up to TO, each an accepted value
//   A,B,C          a list of accepted values, each once
// FROM and TO must lie within the field's accepted values, each number
// written as the field writes its values (ParameterFields: EbN0 takes
// decimals in steps of 0.1 dB, 0..12:0.5; the file's fields whole numbers).
// FROM..TO goes by the field's key step (EbN0 in whole dB).
// Points run through the cartesian product with the first field outermost.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/parameters.h"
#include "model/problem.h"

namespace psk::sweep {

// The fields a sweep may vary, by their index in ParameterFields: those
// whose entry says SweepAxis. Their values are held in the field's units
// (EbN0 in tenths of a dB).
constexpr int NoSweepField = -1;
constexpr int MaxSweepAxes = 3;

// The index of the sweep field called `name`, or NoSweepField.
int FindSweepField(std::string_view name);
// Its name.
const char* SweepFieldName(int field);
// What the field accepts, in words: "0 to 99", "-10 to 40 in steps of 0.1".
const char* SweepFieldAccepts(int field);
// A value of the field as tables write it: EbN0 in dB ("12.5").
std::string FormatSweepFieldValue(int field, int value);

// One varied field: its range as given and the values it visits, in order
// (held in the field's units: EbN0 in tenths of a dB).
struct SweepAxis {
    int Field = NoSweepField;
    std::string Range;
    std::vector<int> Values;

    friend bool operator==(const SweepAxis&, const SweepAxis&) = default;
};

// "FIELD=RANGE" as an axis, or what is wrong with it in one line (without
// the option's name): "no field called ...", "... is not accepted
// (NoiseLevel takes 0 to 99)".
model::Expected<SweepAxis, model::Problem> ParseSweepAxis(std::string_view text);
// The same for the RANGE of a field known already.
model::Expected<SweepAxis, model::Problem> ParseSweepRange(int field, std::string_view range);
// What ParseSweepAxis says of a name that is no field.
std::string NoSweepFieldCalled(std::string_view name);

// The axes of FROM..TO and of a list A,B,C from values in the field's units
// (EbN0 in tenths of a dB), for a front end that has numbers rather than
// text: the same values and checks as ParseSweepRange of that text, and the
// range as tables write it ("-1..3", "8,2"). An empty list is no axis.
model::Expected<SweepAxis, model::Problem> SweepRangeAxis(int field, int from, int to);
model::Expected<SweepAxis, model::Problem> SweepListAxis(int field, const std::vector<int>& list);

// "FIELD=RANGE" of an axis, as it was given.
std::string DescribeSweepAxis(const SweepAxis& axis);

// Every point of the grid: one value per axis, the first axis outermost;
// one point of no values without axes.
std::vector<std::vector<int>> SweepPoints(const std::vector<SweepAxis>& axes);

// How many points the grid has, and its first point, without listing them:
// a table's comment line may name a grid far larger than its file.
std::uint64_t SweepPointCount(const std::vector<SweepAxis>& axes);
std::vector<int> FirstSweepPoint(const std::vector<SweepAxis>& axes);

// The most points any grid has: the three fields of the most accepted
// values varied over all of them.
std::uint64_t MaxSweepPoints();

// `base` with the point's value of every axis set.
model::ModelParams PointParameters(const model::ModelParams& base,
                                   const std::vector<SweepAxis>& axes,
                                   const std::vector<int>& point);

}  // namespace psk::sweep
