/*
 * Converts path points one by one into timed machine-axis points and then derives the axis
 * velocities in a single pass. Each task appends at most one point to the shared tool-path vector
 * and times it from the last point there, so tasks must run in ascending order. Velocities have to
 * wait for PostExecute, when all the times are known.
 */
#include "toolpath/step/NConvertToPVT.h"

#include "edgeprofile/NLensProfile.h"
#include "job/tray/NEye.h"
#include "nutils/text/NWException.h"
#include "toolpath/point/NCsvRow.h"
#include "toolpath/point/NPathMath.h"
#include "toolpath/step/NSpiralParameters.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace {
using NPathMath::kTwoPi;
// Times are compared against whole milliseconds with this slack, so that a
// period such as 0.07 s (70.00000000000001 ms in binary) stays 70 ms.
constexpr double kMillisecondSlack = 1e-9;

double RadiansToDegrees(double radians)
{
    return radians * 180.0 / std::numbers::pi;
}

// The time of a segment rounded up to whole milliseconds, in seconds.
double WholeMilliseconds(double seconds)
{
    // For example, 0.0701 s is 70.1 ms and becomes 0.071 s. A zero time yields negative zero,
    // which the caller's test for t <= 0.0 still catches.
    return std::ceil(seconds * 1000.0 - kMillisecondSlack) / 1000.0;
}

bool IsShelving(int32_t type)
{
    return type == NSpiralParameters::SHELVING || type == NSpiralParameters::SEGMENTED_SHELVING;
}
} // namespace

void NConvertToPVT_Language::DefineText()
{
    SetText("ERR_SINGLE_POINT_PATH", "The tool path holds a single point; it cannot be timed.");
}

NConvertToPVT::NConvertToPVT(NPoint5DTaskProcessor* predecessor, std::vector<NToolPathPoint>* toolPath,
                             NSpiralParameters* parameters, bool timedByFeed)
    : NPoint5DTaskProcessor(parameters), mToolPath(toolPath),
      mTimedByFeed(timedByFeed), mPredecessor(predecessor)
{
    // Done on construction and not in PreExecute: points added to the vector in between stay, and
    // the first converted point is timed from the last of them.
    mToolPath->clear();
    SetExportData(true);
}

void NConvertToPVT::PreExecute()
{
    mListOfPoints->CopyTransformedPoints(*mPredecessor->GetListOfPoints());
    mTaskCount = mListOfPoints->GetNbrOfPoint();
    // At most one profile point per path point.
    mToolPath->reserve(mToolPath->size() + mTaskCount);
}

void NConvertToPVT::ExecuteTask(unsigned long task)
{
    if (mTaskCount != 0)
        ConvertToolPathToPVT(task);
}

void NConvertToPVT::PostExecute()
{
    if (mTaskCount == 0)
        return;
    CalcToolPathVelocity(*mToolPath);
    // From here on the count is that of the tool-path points, which AppendRow's rows index. It can
    // be smaller than the path, since points without a move are dropped.
    mTaskCount = mToolPath->size();
}

// Distance along X from the target point on the lens to the tool centre: the tool's radius less
// the target radius projected onto the tool's direction. With the tool at 100, the target at 30
// and 60 degrees between them this gives 100 - 30 * 0.5 = 85. Shelving points carry their offset
// ready-made.
double NConvertToPVT::CalculateXRotationOffset(const NPoint5D& point) const
{
    const int32_t type = mParameters->GetPhaseType();
    if (IsShelving(type))
        return point.GetShelfOffset();
    if (type == NSpiralParameters::GROOVING) {
        const double dx = point.GetX() - point.GetFinalX();
        const double dy = point.GetY() - point.GetFinalY();
        const double d = std::hypot(dx, dy);
        double targetX = point.GetFinalX();
        double targetY = point.GetFinalY();
        // With the tool centre exactly on the final point there is no direction to shift along, so
        // the depth is left out and the division by zero avoided. Otherwise a final point (30, 0),
        // a tool at (100, 0) and a depth of 0.5 give the target (30.5, 0) and an offset of 69.5.
        if (d > 0.0) {
            // The groove's bottom lies its depth beyond the final shape, towards the tool.
            const double depth = mParameters->GetEye() ? mParameters->GetEye()->Groove.Depth.GetValue() : 0.0;
            targetX += depth * dx / d;
            targetY += depth * dy / d;
        }
        const double radius = std::hypot(targetX, targetY);
        const double theta = std::atan2(targetY, targetX);
        return point.GetRadius() - radius * std::cos(NAngle::AngleDelta(point.GetAngle().GetRadians(), theta));
    }
    return point.GetRadius() -
           point.GetFinalRadius() *
               std::cos(NAngle::AngleDelta(point.GetAngle().GetRadians(), point.GetFinalAngle().GetRadians()));
}

void NConvertToPVT::ConvertToolPathToPVT(size_t index)
{
    const NPoint5D& point = mListOfPoints->GetPoint(index);
    const int32_t type = mParameters->GetPhaseType();
    const bool fourAxes = mParameters->ToolHasFourAxes();

    const double grooveOffset = type == NSpiralParameters::GROOVING ? point.GetGrooveOffset() : 0.0;
    // The general case adds the phase's Z offset. Shelving, and finishing or advanced roughing on
    // four axes, take the bare Z; four-axis grooving leaves out the Z offset but keeps the groove
    // offset. The Z offset is passed on as the Z rotation offset in every case.
    double z = point.GetZ() + mParameters->GetZOffset() + grooveOffset;
    if (((type == NSpiralParameters::FINISHING || type == NSpiralParameters::ADVANCED_ROUGHING) && fourAxes) ||
        IsShelving(type))
        z = point.GetZ();
    else if (type == NSpiralParameters::GROOVING && fourAxes)
        z = point.GetZ() + grooveOffset;

    // C is the point's angle plus half a turn, brought back by one turn if it leaves the range of
    // -2 pi to 2 pi: 270 degrees becomes 450 and then 90. One correction is enough for angles
    // within a full turn either way.
    double c = point.GetAngle().GetRadians() + std::numbers::pi;
    if (c > kTwoPi)
        c -= kTwoPi;
    else if (c < -kTwoPi)
        c += kTwoPi;

    NToolPathPoint out;
    out.SetP(std::hypot(point.GetX(), point.GetY()), 0.0, z, 0.0, point.GetTilt().GetRadians(), c,
             std::hypot(point.GetBaseX(), point.GetBaseY()), 0.0);
    // A point feed of zero stands for the phase's feed.
    const double feed = point.GetFeedRate() != 0.0 ? point.GetFeedRate() : mParameters->GetFeedRate();
    const NToolPathPoint* previous = mToolPath->empty() ? nullptr : &mToolPath->back();

    if (mTimedByFeed) {
        static const NPoint5D origin(0.0, 0.0, 0.0, 0.0, 0.0);
        // The first path point has no predecessor and is measured from the origin. This is the
        // previous path point, whereas the pointer above is the last point kept; the two part ways
        // once a point has been dropped.
        const NPoint5D& previous5D = index == 0 ? origin : mListOfPoints->GetPoint(index - 1);
        const bool moves = IsShelving(type) ? out.CalcShelvingVT(previous, feed, point, previous5D)
                                            : out.CalcToolPathVT(previous, feed, point, previous5D);
        if (!moves)
            return;
    } else {
        const NEdgeProfile::NLensProfile* profile = mParameters->GetLensProfile();
        // The period is given in milliseconds and used in seconds, so 70 becomes 0.07. Without a
        // profile it is zero, and the points then get no velocity.
        const double period = profile ? profile->Options().Rimless.TimeBtwPoints.GetValue() / 1000.0 : 0.0;
        out.SetTime(previous ? period : 0.0);
    }
    out.SetRotationOffset(CalculateXRotationOffset(point), mParameters->GetZOffset());
    mToolPath->push_back(out);
}

void NConvertToPVT::CalcToolPathVelocity(std::vector<NToolPathPoint>& path)
{
    // An empty path passes through untouched, as the loop below starts at the second point.
    if (path.size() == 1)
        throw NUtils::NWException(NUtils::NWStringID(NConvertToPVT_Language().GetClassID(), "ERR_SINGLE_POINT_PATH"));
    for (size_t i = 1; i < path.size(); ++i) {
        const NToolPathPoint& p = path[i - 1];
        NToolPathPoint& q = path[i];
        // The rounded time serves only the velocities; the time stored in the point stays as it
        // was.
        const double t = WholeMilliseconds(q.GetTime());
        if (t <= 0.0) {
            // No time to move in: the drives get no velocity rather than an infinite one.
            q.SetVelX(0.0);
            q.SetVelZ(0.0);
            q.SetVelC(0.0);
            if (i == 1) {
                path[0].SetVelX(0.0);
                path[0].SetVelZ(0.0);
            }
            continue;
        }
        // Z and C count the other way round on the drives.
        q.SetVelX((q.GetX() - p.GetX()) / t);
        // The operands are swapped to turn the sign: Z rising from 1.0 to 1.2 in 0.1 s gives -2. C
        // is in degrees per second and goes through AngleDelta because its values were wrapped; a
        // plain difference would show almost a full turn where C passes 2 pi.
        q.SetVelZ((p.GetZ() - q.GetZ()) / t);
        q.SetVelC((0.0 - RadiansToDegrees(NAngle::AngleDelta(q.GetC(), p.GetC()))) / t);
        if (i == 1) {
            path[0].SetVelX(q.GetVelX());
            path[0].SetVelZ(q.GetVelZ());
        }
    }
}

void NConvertToPVT::AppendRow(std::string& text, unsigned long row) const
{
    const NToolPathPoint& p = mToolPath->at(row);
    NCsvRow out(text);
    if (row == 0)
        out << "X,Y,Z,A,B,C,X Rotation,Z Rotation,Time(ms)\n";
    out << p.GetX() << "," << p.GetY() << "," << p.GetZ() << "," << p.GetA() << "," << p.GetB() << "," << p.GetC()
        << "," << p.GetXRotationOffset() << "," << p.GetZRotationOffset() << "," << p.GetTime() * 1000.0;
}
