#pragma once
// Waits until the e-stop reads released before a reset or the start-up
// goes on. A pressed e-stop is asked about until it is released. While its
// reading cannot be trusted (the I/O daemon cannot be heard, or its reading
// is stale) it says nothing of the button: the operator is told what is
// missing, once, and the state waits for a reading without asking again.

#include <functional>
#include <string>

class NCycleStatus;
class NMachine;

namespace ModeStates {

// ask: shows a dialog (type, buttons, text) and waits for its answer as the
// state does. releaseText: the state's "release the e-stop" text. Throws
// NCycleExitException when the cycle is asked to exit meanwhile.
void WaitForEStopRelease(NMachine& machine, const NCycleStatus& status,
                         const std::function<int(int, int, const std::string&)>& ask, const std::string& releaseText);

} // namespace ModeStates
