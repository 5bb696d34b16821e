#pragma once
// Helpers of the probing and drilling phase tests: probe paths read as
// tables, lens surfaces probed on known spheres, and a planner whose phase
// list is the blank phase and what the test adds.

#include "../PathFixture.h"

#include "edgeprofile/NLensCurveProbed.h"
#include "nutils/testing/ErrorKeys.h"
#include "nutils/testing/TestSupport.h"
#include "toolpath/phase/NCyclePhase.h"
#include "toolpath/planner/NToolPath.h"

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace probefixture {

using pathfixture::Deg;
using pathfixture::kPi;

// The indices of the flagged points.
inline std::vector<size_t> Flagged(const std::vector<NToolPathPoint>& path)
{
    std::vector<size_t> flagged;
    for (size_t i = 0; i < path.size(); ++i)
        if (path[i].GetMeasurePoint())
            flagged.push_back(i);
    return flagged;
}

// X of the flagged points.
inline std::vector<double> FlaggedX(const std::vector<NToolPathPoint>& path)
{
    std::vector<double> x;
    for (size_t i : Flagged(path))
        x.push_back(path[i].GetX());
    return x;
}

inline void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance,
                       const std::string& what = "")
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " at " << i;
}

// Lines of a text, the last one without its line end included.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// A lower sphere cap of radius R crossing the lens axis at z0, at radius r.
inline double Cap(double R, double z0, double r)
{
    return z0 + R - std::sqrt(R * R - r * r);
}

// A surface probed once at four radii on a sphere: valid, its base curve
// 530 / R dioptres, its Z offset z0.
inline std::shared_ptr<NEdgeProfile::NLensCurveProbed> Probed(double R, double z0)
{
    NEdgeProfile::NProbeData data;
    for (double r : {10.0, 20.0, 30.0, 15.0})
        data.AddPoint(NAngle(r * 7, NAngle::DEGREES), r, Cap(R, z0, r), 0.0);
    return std::make_shared<NEdgeProfile::NLensCurveProbed>(&data, 0.0);
}

// Readings that give no surface.
inline std::shared_ptr<NEdgeProfile::NLensCurveProbed> Inconsistent()
{
    NEdgeProfile::NProbeData data;
    data.AddPoint(NAngle(0, NAngle::DEGREES), 10.0, 0.5, 0.0);
    data.AddPoint(NAngle(0, NAngle::DEGREES), 20.0, 2.0, 0.0);
    return std::make_shared<NEdgeProfile::NLensCurveProbed>(&data, 0.0);
}

// A full probing pass on a sphere: 24 ring points at 25 mm and two inner
// points; with fewer than 8 ring points the surface is not valid.
inline std::shared_ptr<NEdgeProfile::NLensCurveProbedBySector> BySector(double R, double z0, bool front,
                                                                        unsigned ring = 24)
{
    NEdgeProfile::NProbeData data;
    for (unsigned i = 0; i < ring; ++i)
        data.AddPoint(NAngle(360.0 * i / ring, NAngle::DEGREES), 25.0, Cap(R, z0, 25.0), 0.0);
    data.AddPoint(NAngle(45, NAngle::DEGREES), 5.0, Cap(R, z0, 5.0), 0.0);
    data.AddPoint(NAngle(45, NAngle::DEGREES), 15.0, Cap(R, z0, 15.0), 0.0);
    return std::make_shared<NEdgeProfile::NLensCurveProbedBySector>(data, 0.0, front);
}

// A planner whose phase list is the blank phase and what the builder adds
// (on the planner thread). Stopped and waited for before the builder goes.
class Planner : public NToolPath {
public:
    using Builder = std::function<void(Planner&, NCyclePhase** link)>;

    Planner(pathfixture::Job& job, Builder builder)
        : NToolPath(&job.lens, &job.eye, &job.cycle, nullptr, &job.options, 0.0, nullptr, nullptr, false),
          mBuilder(std::move(builder))
    {
    }
    ~Planner() override { StopAndWait(); }

    void Add(std::unique_ptr<NCyclePhase> phase, NCyclePhase** link) { AddPhase(std::move(phase), link); }
    NJob::NLens* Lens() { return mLens.get(); }
    NEdgeProfile::NLensProfile* Profile() { return mLensProfile.get(); }
    NJob::NEye* Eye() { return mEye; }
    NCycleParams* Cycle() { return mCycleParams; }

protected:
    void DetermineCyclePhases(std::unique_ptr<NCyclePhase> startPhase) override
    {
        NCyclePhase* link = nullptr;
        AddPhase(std::move(startPhase), &link);
        if (mBuilder)
            mBuilder(*this, &link);
    }

private:
    Builder mBuilder;
};

} // namespace probefixture
