/*
 * Writes the simulated probe head's own geometry into the probe's settings, so that the probe
 * counts as calibrated without touching a disk.
 */
#include "sim/hardware/NSimulatedProbeSettings.h"

#include "sim/drives/probe/NSimProbeHead.h"
#include "machine/probe/NProbe.h"
#include "machine/probe/NProbeCoordinateSystem.h"

void CalibrateSimulatedProbe(NProbe& probe, double lowerProbingZ, double upperProbingZ)
{
    const NSimProbeHead head;
    auto set = [](NProbeCoordinateSystem& system, const NSimProbeHead::Tip& tip, double probingZ) {
        system.mXOffset.SetValue(tip.mXOffset);
        // The X offset above is already the head's exact value, so a refinement left from before
        // would shift it.
        system.mXOffsetRefinement.SetValue(0.0);
        system.mYOffset.SetValue(tip.mYOffset);
        system.mZOffset.SetValue(probingZ);
        system.mDeadband.SetValue(NSimProbeHead::kRest);
    };
    set(probe.GetLowerTip().GetProbeCoordinateSystem(), head.mLower, lowerProbingZ);
    set(probe.GetUpperTip().GetProbeCoordinateSystem(), head.mUpper, upperProbingZ);
    // At its probing height a tip reads the face's height.
    probe.mLowerProbeReadingOffset.SetValue(head.mLower.mContactHeight - lowerProbingZ);
    // With a contact height of 5 and a probing Z of -20 the offset is 25, and -20 + 25 gives the 5
    // back.
    probe.mUpperProbeReadingOffset.SetValue(head.mUpper.mContactHeight - upperProbingZ);
    probe.SetHasBeenCalibrated(true);
}
