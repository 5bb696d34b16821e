#pragma once
// The places where parts of the application that this build has not got yet
// plug in. Each is one line to change once that part is written.

#include <memory>

class NEdgerStateMaker;

namespace NAppSeams {

// The machine-mode states (start-up, reset, ready, home, diagnostics,
// maintenance...) the cycle starts with: the application's NEdgerModeStateMaker.
// Null would leave the cycle unbuilt, and start-up stops with an error.
std::shared_ptr<NEdgerStateMaker> MakeMachineModeStates();

} // namespace NAppSeams
