#pragma once
// Phases for the tests of the phase base and the planner: a plain phase
// whose calculation is whatever the test gives it, and a probe-like phase
// that holds the planner until the cycle hands data back; plus small builders
// of plane paths.

#include "PathFixture.h"

#include "nutils/thread/NSemaphore.h"
#include "toolpath/phase/NCyclePhase.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace phasefixture {

using pathfixture::Deg;
using pathfixture::kPi;

// A phase of a given type whose calculation the test supplies.
class TestPhase : public NCyclePhase {
public:
    explicit TestPhase(int32_t type = PHASE_ROUGHING, std::string description = "Test")
        : mDescription(std::move(description))
    {
        mPhaseType = type;
    }
    explicit TestPhase(NSpiralParameters* parameters) : NCyclePhase(parameters), mDescription("Test") {}

    std::string GetDescription() const override { return mDescription; }
    std::string GetName() const override { return mDescription; }
    void Calculate() override
    {
        ++mCalculations;
        if (mCalculate)
            mCalculate(*this);
    }
    int32_t GetPhaseStatus() const override { return mStatus; }

    std::string mDescription;
    std::function<void(TestPhase&)> mCalculate;
    std::atomic<int> mCalculations{0};
    int32_t mStatus = 0;
};

// Holds the planner thread in WaitForTask until TaskComplete (which runs
// the given hand-over first) or ImprovedTaskComplete releases it.
class WaitingPhase : public TestPhase {
public:
    explicit WaitingPhase(std::string description = "Waiting") : TestPhase(PHASE_PROBING, std::move(description)) {}

    void WaitForTask() override
    {
        mWaiting = true;
        mSema.Acquire();
        mWaiting = false;
        mWaited = true;
    }
    void TaskComplete(NToolPath* toolPath) override
    {
        ++mCompletions;
        if (mHandOver)
            mHandOver(toolPath);
        mSema.Release();
    }
    void ImprovedTaskComplete(NToolPath*) override
    {
        mReleasedByStop = true;
        mSema.Release();
    }
    NUtils::NSemaphore* GetCycleStateSema() override { return &mSema; }

    NUtils::NSemaphore mSema{"TestPhaseSema", 0, 1};
    std::function<void(NToolPath*)> mHandOver;
    std::atomic<bool> mWaiting{false};
    std::atomic<bool> mWaited{false};
    std::atomic<bool> mReleasedByStop{false};
    std::atomic<int> mCompletions{0};
};

inline NPoint PolarPoint(double radius, double angle, double tilt = 0.0)
{
    NPoint point;
    point.SetRA(radius, angle);
    point.SetTilt(tilt);
    return point;
}

inline NPoint XYPoint(double x, double y)
{
    NPoint point;
    point.SetXY(x, y);
    return point;
}

// A closed counter-clockwise circle of plane points from angle 0.
inline std::vector<NPoint> CirclePath(double radius, int count)
{
    std::vector<NPoint> path;
    for (int i = 0; i < count; ++i)
        path.push_back(PolarPoint(radius, 2 * kPi * i / count));
    return path;
}

// A counter-clockwise square of side 2a with perEdge points per edge,
// starting at the middle of the right edge.
inline std::vector<NPoint> SquarePath(double a, int perEdge)
{
    std::vector<NPoint> path;
    const NJob::NShape shape = pathfixture::Square(a, perEdge);
    for (int i = 0; i < shape.GetNumPoints(); ++i)
        path.push_back(XYPoint(shape[i].X.GetValue(), shape[i].Y.GetValue()));
    return path;
}

// Whether two outlines hold the same points in the same order (X and Y
// within a nanometre).
inline bool SamePoints(const NJob::NShape& a, const NJob::NShape& b)
{
    if (a.GetNumPoints() != b.GetNumPoints())
        return false;
    for (int i = 0; i < a.GetNumPoints(); ++i)
        if (std::fabs(a[i].X.GetValue() - b[i].X.GetValue()) > 1e-9 ||
            std::fabs(a[i].Y.GetValue() - b[i].Y.GetValue()) > 1e-9)
            return false;
    return true;
}

} // namespace phasefixture
