// Every angle whose cosine and sine the run tables of some parameters
// hold. Private to the model: for the test that holds CosSinOf to its slow
// path at each of them, and for the list of kept angles
// (tools/kept_angles.py, through tests/tools/table_angles.cpp).
#pragma once

#include <vector>

#include "model/parameters.h"
#include "model/run_tables.h"

namespace psk::model {

// The angles in the order the tables work them out, each as often as they
// take it: the harmonics at every sample, the correlator's window, the
// drift turns, then the phases and steps of the angle table.
std::vector<Real> TableAngles(const ModelParams& params);

}  // namespace psk::model
