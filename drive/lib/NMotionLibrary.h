#pragma once
// What the motion library the program runs on (the TS_ functions of
// TmlLib.h) says of itself. A library that stands in for the drives, such as
// the simulated one, declares itself simulated as the program starts; the
// drive maker's library declares nothing, and the drives are then real.

namespace NMotionLibrary {

// Whether the drives behind the motion library are simulated.
bool IsSimulated();
// Said by a library standing in for the drives (and by tests that play the
// maker's library).
void DeclareSimulated(bool simulated);

} // namespace NMotionLibrary
