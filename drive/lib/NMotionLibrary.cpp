#include "drive/lib/NMotionLibrary.h"

#include <atomic>

namespace {
// Constant-initialised: a library's declaration during static
// initialisation finds it ready.
std::atomic<bool> sSimulated{false};
} // namespace

namespace NMotionLibrary {

bool IsSimulated()
{
    return sSimulated.load();
}

void DeclareSimulated(bool simulated)
{
    sSimulated = simulated;
}

} // namespace NMotionLibrary
