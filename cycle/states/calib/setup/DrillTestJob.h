#pragma once
// What the drill placement calibrations do alike to their test jobs: find
// the drill that can drill "Poly", and make the loaded calibration job a
// flat 4 mm lens edged rimless to a given radius.

class NMachine;
class NTool;
namespace NJob {
class NTray;
}

namespace NCalibSetup {

// The first tool of the installed assemblies that can do "Drilling" on
// "Poly"; throws "NO_VALID_DRILL" when there is none.
NTool* FirstPolyDrill(NMachine& machine);

// Moves the start and end X of the frame's active drill feature by the
// drill's radius (the first right-eye feature when none is active); throws
// "NO_DRILL_FEATURE" when the job has none.
void ShiftActiveDrillFeature(NJob::NTray& tray, double drillRadius);

// Right eye rimless, flat 4 mm lens, no polish or safety bevels, box sized
// to 2R; in simulation the lens is not probed and gets the same values.
void PrepareFlatTestLens(NJob::NTray& tray, NMachine& machine, double radius);

} // namespace NCalibSetup
