#include "run/run_sequence.h"

#include "display/console.h"
#include "display/screen_layout.h"
#include "display/surface.h"
#include "model/correlator.h"
#include "model/evaluation.h"
#include "model/model.h"
#include "model/phase_source.h"
#include "model/random.h"
#include "model/synthesis.h"
#include "run/parameter_file.h"

namespace psk {

namespace {

// The image output writes into the current directory.
constexpr const char* DriverDirectory = "";

void RunFrames() {
    for (int k = 1; k <= FrameCount; ++k) {
        // Frame 1 is stepped too: its phases already carry one step.
        if (Params.FrameModulation == 1) {
            for (int j = 1; j <= SubcarrierCount; ++j)
                StepCarrierPhase(j);
        }
        SynthesizeFrame(k);
        DrawSignalTrace(k);
        CorrelateFrame(k);
        EvaluateFrame(k);
    }
}

}  // namespace

void DrawRun() {
    DrawStaticLayout();
    InitSampleAngle();
    ClearCorrelations();
    RunFrames();
    DrawLabels();
}

int RunSequence() {
    // A failed read has shown its messages and waited for a key already.
    if (!ReadParameterFile()) return ExitOk;

    // The model constants are compile-time; the state starts at zero.
    ResetModelState();
    SeedRandomFromClock();
    InitCarrierPhases();

    ClearScreen();
    InitGraphics(DriverDirectory);
    const int result = GraphResult();
    if (result != GraphOk) {
        WriteLine("init error ", result);
        return ExitGraphicsFailed;
    }

    DrawRun();

    // A picture that could not be shown or stored is no complete run.
    const bool shown = PresentAndWaitForEnter();
    CloseGraph();
    return shown ? ExitOk : ExitGraphicsFailed;
}

}  // namespace psk
