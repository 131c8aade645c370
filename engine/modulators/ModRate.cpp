/*
 * Converts a modulator's rate and sync knobs into hertz, either free-running or derived from the
 * tempo.
 */
#include "engine/modulators/ModRate.h"
#include "engine/specs/ModuleSpecs.h"

namespace velt
{
double modulatorRateHz(float rateKnob, float syncKnob, double bpm)
{
    int k = 0;
    if (syncKnob > 1.0f)
        k = syncCount - 1;
    else if (syncKnob > 0.0f)
        k = (int) std::round((double) syncKnob * 11.0);
    if (k < 0)
        k = 0;
    if (k > syncCount - 1)
        k = syncCount - 1;
    // Knob 0 gives 0.02 Hz and 1 gives 40 Hz; the tempo is ignored here.
    if (k == 0)
        return 0.02 * std::pow(2000.0, clampUnit((double) rateKnob));
    return (bpm / 60.0) / syncBeats[k];
}
} // namespace velt
