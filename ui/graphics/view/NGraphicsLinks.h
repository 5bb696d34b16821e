#pragma once
// What the lens views take from the machine and from the cycle's status,
// each through a small interface, so that the views need neither of them
// whole.

#include <memory>

class NChuckStore;

namespace NUtils {
class NObservable;
}
namespace NEdgeProfile {
class NLensCurveProbed;
class NLensCurveProbedBySector;
} // namespace NEdgeProfile

// What the views need of the machine.
class NGraphicsMachine {
public:
    virtual ~NGraphicsMachine() = default;
    // The chuck store of the process data; may raise "No Process data
    // loaded." while the process data has not been loaded.
    virtual NChuckStore* GetChuckStore() = 0;
    // The chuck- and clamp-selection lists that the machine handed to the
    // store; none while it has not.
    virtual NUtils::NObservable* GetChuckSelection() = 0;
    virtual NUtils::NObservable* GetClampSelection() = 0;
    // Marks every part of the machine as needing a reboot; never fails.
    virtual void SetMachineNeedToReboot() = 0;
    // The port the edge-profile picture stream listens on (a machine setting).
    virtual int GetPictureStreamPort() { return 8080; }
};

// The probed surfaces of the lens being edged, as the cycle's status keeps
// them (each may be missing).
struct NProbedSurfaces {
    std::shared_ptr<NEdgeProfile::NLensCurveProbedBySector> frontBySector;
    std::shared_ptr<NEdgeProfile::NLensCurveProbedBySector> backBySector;
    std::shared_ptr<NEdgeProfile::NLensCurveProbed> initialFront;
    std::shared_ptr<NEdgeProfile::NLensCurveProbed> initialBack;
};

// Where the edge-profile view reads them: one consistent reading per call.
class NProbedSurfaceSource {
public:
    virtual ~NProbedSurfaceSource() = default;
    virtual NProbedSurfaces GetProbedSurfaces() const = 0;
};
