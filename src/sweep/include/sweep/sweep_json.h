// The table of a sweep as one JSON object, for readers that want names
// rather than columns:
//
//   {
//     "software": "psk1207m 1.1.0",
//     "seed": 7,
//     "runs": 3000,
//     "shard": "1/3",
//     "vary": [{"field": "PhaseLevels", "range": "2..8", "values": [2, 4, 8]}],
//     "parameters": {"PhaseMode": 3, ..., "EbN0": null, "decision": "quantised"},
//     "by_subcarrier": false,
//     "rate": "(errors + undecided) / symbols",
//     "keep_error_seeds": 10,
//     "rows": [
//       {"PhaseLevels": 2, "runs": 3000, "symbols": 108000, "decided": 108000, "errors": 0,
//        "error_rate": 0, "error_rate_low": 0, "error_rate_high": 0.00127885, ...,
//        "error_seeds": []},
//       ...
//     ]
//   }
//
// "stop" only with a stopping rule: {"errors": N, "block_runs": 64,
// "min_runs": M}, M 0 without a floor, after "runs", the cap. "shard" only
// for a share of a sweep. "parameters" holds the fields that
// are not varied, EbN0 (null without receiver noise) unless it is varied,
// the other fields beyond the parameter file where they are not at their
// default, and the decision (a sweep of several rules names them in
// "decisions" instead, after "parameters", and each row its "decision"
// after the varied fields). The rows hold the CSV table's columns under the same
// names, with the same numbers; a rate that the CSV leaves empty is null.
// Where the table keeps error runs ("keep_error_seeds", SweepTable's
// KeptErrorRuns), each row ends in the seeds of its error runs, run r's
// seed being Seed + r (mod 2^32): the CSV table has no such column.
#pragma once

#include <string>
#include <string_view>

#include "model/problem.h"
#include "sweep/sweep_table.h"

namespace psk::sweep {

std::string FormatSweepJson(const SweepTable& table);

// The table in `text`, which must be exactly what FormatSweepJson writes for
// it, with counts that fit its description. Otherwise what is wrong, in a
// few words.
model::Expected<SweepTable, model::Problem> ParseSweepJson(std::string_view text);

// A table in either format: JSON when it begins with '{', CSV otherwise.
model::Expected<SweepTable, model::Problem> ParseAnySweepTable(std::string_view text);

}  // namespace psk::sweep
