// The run a picture records: the PNG's text entries read back into the
// parameters and the seed that draw the same pixels again (--from), and
// the parameter file and options that do the same (--params-out).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "io/png_file.h"
#include "model/expected.h"
#include "model/parameters.h"
#include "model/problem.h"
#include "session/explored_run.h"

namespace psk::app {

struct RecordedRun {
    model::ModelParams Params;  // the ten of the file and every field beyond it that was on
    std::uint32_t Seed;
};

// The run that the entries `text` of the picture `path` record: the ten
// fields of the file and Seed are required, EbN0 is read when it is there
// (a run without it had no receiver noise); other entries are passed over.
// A BadInput Problem names every required entry that is missing, or the
// first entry whose value is not accepted, or one given twice.
model::Expected<RecordedRun, model::Problem>
RecordedRunOf(const std::string& path, std::span<const render::PictureText> text);

// The picture file at `path` read, and the run it records. A System
// Problem when it cannot be read; BadInput when it is no PNG, damaged,
// larger than any picture, or records no whole run.
model::Expected<RecordedRun, model::Problem> ReadRecordedRun(const std::string& path);

// The parameter file of the run's ten values: the sample file's text and
// line ends with its values replaced.
std::string RecordedParameterFile(const RecordedRun& run);

// The options that draw the run from that file besides --params: its seed
// and every field beyond the file, "--seed 5 --set EbN0=12.5".
std::string RecordedOptions(const RecordedRun& run);

}  // namespace psk::app
