#pragma once
// The probe settings a calibration on the disk finds for the simulated probe
// arm: each tip where the arm has it, probing at the given heights (the Z
// positions the calibration probes the disk at), a reading turned into the
// height of the face the tip touches, the dead band where the arm rests.
// For a machine on simulated hardware that starts with its probe calibrated
// (the calibration itself runs on the disk at every start of the program).

class NProbe;

void CalibrateSimulatedProbe(NProbe& probe, double lowerProbingZ, double upperProbingZ);
