/*
 * Adds the height of the edge feature being cut to the Z of each path point and smooths the
 * result. PreExecute copies the input step's points and keeps a second, working copy. Each task
 * changes the Z of one point in the working copy only, by the groove, bevel or rimless rule.
 * PostExecute brings these Z values back into the list, smooths them and hands them to the
 * transformed points.
 */
#include "toolpath/edge/NFindZPosition.h"

#include "edgeprofile/NLensProfile.h"
#include "job/outline/NSplineFinder.h"
#include "nutils/file/NFileWriter.h"
#include "nutils/geometry/NInterpolate.h"
#include "tooling/NTool.h"
#include "toolpath/edge/NEdgeStepMath.h"
#include "toolpath/point/NCsvRow.h"
#include "toolpath/point/NCycleParams.h"
#include "toolpath/step/NSpiralParameters.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace {
using NEdgeStepMath::kSmoothingPasses;
// A three-axis tool cuts the rimless edge this much lower (mm).
constexpr double kThreeAxisRimlessDrop = 1.0;

// In these phases FindBevelZPosition looks the bevel up at the point's final position, in the
// others at its base position.
bool CutsOnTheFinalShape(int32_t type)
{
    return type == NSpiralParameters::FINISHING || type == NSpiralParameters::DRY_POLISHING ||
           type == NSpiralParameters::WET_POLISHING;
}
} // namespace

void NFindZPosition_Language::DefineText()
{
    SetText("ERR_RADIUS_NOT_FOUND", "The tool path does not cross the angle that was looked up.");
}

NFindZPosition::NFindZPosition(NPoint5DTaskProcessor* input, NPoint5DTaskProcessor* second,
                               NSpiralParameters* parameters)
    : NPoint5DTaskProcessor(parameters), NWLanguage(NFindZPosition_Language().GetClassID()), mInput(input),
      mSecond(second)
{
    mWorkingCopy.clear();
    SetExportData(true);
}

void NFindZPosition::PreExecute()
{
    mListOfPoints->CopyTransformedPoints(*mInput->GetListOfPoints());
    mWorkingCopy = mListOfPoints->GetPoints();
    mTaskCount = static_cast<uint32_t>(mWorkingCopy.size());
    mZOffsets.assign(mWorkingCopy.size(), 0.0);
}

void NFindZPosition::ExecuteTask(unsigned long task)
{
    // With an empty path the at() calls of the rules would throw.
    if (mTaskCount == 0)
        return;
    // Grooving is tested first, so a groove on a beveled lens follows the groove and not the
    // bevel.
    if (mParameters->GetPhaseType() == NSpiralParameters::GROOVING)
        FindGrooveZPosition(task);
    else if (mParameters->GetBeveledLens())
        FindBevelZPosition(task);
    else
        FindZPosition(task);
}

// The profile is read at the final radius plus the groove depth, or at the final radius alone
// without cycle parameters. Example: radius 25 and depth 0.6 read the groove at 25.6; a height of
// 1.2 there on a carried Z of 0.3 gives 1.5.
void NFindZPosition::FindGrooveZPosition(size_t index)
{
    NPoint5D& point = mWorkingCopy.at(index);
    const double depth = mParameters->GetCycleParams() ? mParameters->GetCycleParams()->GetGrooveDepth() : 0.0;
    const NEdgeProfile::NLensProfileRefValues ref = mParameters->GetLensProfile()->GetRefValues(
        NEdgeProfile::PROFILE_GROOVE, point.GetFinalRadius() + depth, point.GetFinalAngle());
    point.SetZ(ref.Z() + point.GetZ());
}

// Reads the bevel at the point's radius less the wheel's bevel height: radius 25 with a height of
// 0.8 looks it up at 24.2. With another kind of tool, or none, the point keeps the Z it came with.
void NFindZPosition::FindBevelZPosition(size_t index)
{
    const auto* tool = dynamic_cast<const NBevelTool*>(mParameters->GetTool());
    if (tool == nullptr)
        return; // only a bevel wheel has an apex to follow
    NPoint5D& point = mWorkingCopy.at(index);
    const double h = tool->GetBevelHeight();
    // Radius and angle have to come from the same position, so this one flag selects both.
    const bool onFinal = CutsOnTheFinalShape(mParameters->GetPhaseType());
    const double radius = (onFinal ? point.GetFinalRadius() : point.GetBaseRadius()) - h;
    const NAngle angle = onFinal ? point.GetFinalAngle() : point.GetBaseAngle();
    const NEdgeProfile::NLensProfileRefValues ref =
        mParameters->GetLensProfile()->GetRefValues(NEdgeProfile::PROFILE_BEVEL, radius, angle);
    point.SetZ(ref.Z() + point.GetZ());
}

// The rimless edge is read at the base position. An edge height of 2.0 on a carried Z of 0.5 gives
// 2.5 with a four-axis tool and 1.5 with a three-axis one.
void NFindZPosition::FindZPosition(size_t index)
{
    NPoint5D& point = mWorkingCopy.at(index);
    const NEdgeProfile::NLensProfileRefValues ref = mParameters->GetLensProfile()->GetRefValues(
        NEdgeProfile::PROFILE_RIMLESS, point.GetBaseRadius(), point.GetBaseAngle());
    double z = ref.Z() + point.GetZ();
    if (!mParameters->ToolHasFourAxes())
        z -= kThreeAxisRimlessDrop;
    point.SetZ(z);
}

// Has to run after the last task, since until then the new Z values exist only in the working
// copy.
void NFindZPosition::PostExecute()
{
    if (mTaskCount == 0)
        return;
    std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    // Only Z is taken over; everything else in the points stays as it was copied from the input.
    for (size_t i = 0; i < points.size() && i < mWorkingCopy.size(); ++i)
        points[i].SetZ(mWorkingCopy[i].GetZ());
    const bool bevelOrGroove =
        mParameters->GetBeveledLens() || mParameters->GetPhaseType() == NSpiralParameters::GROOVING;
    if (bevelOrGroove && mParameters->GetLensProfile()->mBevel.WasAutomaticCenteringUsed())
        NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2,
                  "Extended smoothing because automatic bevel centering");
    else
        NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2,
                  "normal smoothing because did not use automatic bevel centering");
    SmoothZ(kSmoothingPasses);
    // Copied after the smoothing, so the transformed points carry the final Z. The count then
    // follows that list, which is the one AppendRow reads.
    mListOfPoints->CopyPointsToTransformed();
    mTaskCount = static_cast<uint32_t>(mListOfPoints->GetNbrOfTransformedPoint());
}

void NFindZPosition::Smooth(std::vector<double>& values)
{
    NEdgeStepMath::SmoothPass(values, 0);
}

// The passes run on a plain array, each on the result of the one before. With 0 passes the points
// get their own Z back.
void NFindZPosition::SmoothZ(unsigned passes)
{
    std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    std::vector<double> z(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        z[i] = points[i].GetZ();
    for (unsigned p = 0; p < passes; ++p)
        Smooth(z);
    for (size_t i = 0; i < points.size(); ++i)
        points[i].SetZ(z[i]);
}

// Builds a shape with the point index as X and the Z value as Y, so the fitted heights are read
// back from Y. For 400 points X runs from 0 to 399.
void NFindZPosition::SmoothZSplines()
{
    std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    if (points.empty())
        return;
    NJob::NShape values("", nullptr);
    for (size_t i = 0; i < points.size(); ++i)
        values.AddPoint(static_cast<double>(i), points[i].GetZ(), 0.0);
    const NJob::NShape fitted = NJob::NSplineFinder(values).FindSplineZ();
    // A fit with fewer points than the path leaves the remaining points at their old Z.
    for (size_t i = 0; i < points.size() && static_cast<int>(i) < fitted.GetNumPoints(); ++i)
        points[i].SetZ(fitted[static_cast<int>(i)].Y.GetValue());
    SmoothZ(5);
}

double NFindZPosition::InterpolateBase(const std::vector<NPoint5D>& points, double angle, uint32_t* start) const
{
    return NEdgeStepMath::InterpolateRadius(points, angle, start, true, GetStringID("ERR_RADIUS_NOT_FOUND"));
}

bool NFindZPosition::InterpolateEx(double angle, double& result, double a1, double a2, double r1, double r2)
{
    return NUtils::NInterpolate::InterpolateEx(angle, result, a1, a2, r1, r2);
}

// A tool that is no bevel wheel counts as height 0, so ExportData then reads the profile at the
// unchanged base radius.
double NFindZPosition::BevelHeight() const
{
    const auto* tool = dynamic_cast<const NBevelTool*>(mParameters->GetTool());
    return tool ? tool->GetBevelHeight() : 0.0;
}

// Writes the list's own points, not the transformed ones. If the file cannot be opened it returns
// without a message.
void NFindZPosition::ExportData(const std::string& path) const
{
    NFileWriter writer(path, NFileWriter::MODE_TEXT);
    writer.Open();
    if (!writer.IsOpen())
        return;
    writer.Write(std::string("Point,Back,Front,Bevel,ContactX,ContactY,\n"));
    const std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    const double h = BevelHeight();
    // Taken from the first point and added to the Z of every row; outside grooving, or with an
    // empty path, it is 0.
    const double g = mParameters->GetPhaseType() == NSpiralParameters::GROOVING && !points.empty()
                         ? points.front().GetGrooveOffset()
                         : 0.0;
    const NEdgeProfile::NLensProfile* profile = mParameters->GetLensProfile();
    char line[128];
    for (size_t i = 0; i < points.size(); ++i) {
        const NPoint5D& p = points[i];
        const double radius = p.GetBaseRadius() - h;
        // snprintf never writes past the buffer; a row longer than 127 characters would be cut.
        std::snprintf(line, sizeof line, "%d,%f,%f,%f,%f,%f,\n", static_cast<int>(i),
                      profile->GetBack(radius, p.GetBaseAngle()), profile->GetFront(radius, p.GetBaseAngle()),
                      p.GetZ() + g, p.GetBaseX(), p.GetBaseY());
        writer.Write(std::string(line));
    }
    writer.Close();
}

void NFindZPosition::AppendRow(std::string& text, unsigned long row) const
{
    const std::vector<NPoint5D>& points = mListOfPoints->GetTransformedPoints();
    if (row >= points.size())
        return;
    NCsvRow out(text);
    if (row == 0)
        out << "X,Y,Z,FinalR,FinalA,ZOffsets\n";
    const NPoint5D& p = points[row];
    // The groove offset is added for the output only; the Z stored in the point does not include
    // it.
    out << p.GetX() << "," << p.GetY() << "," << p.GetZ() + p.GetGrooveOffset() << "," << p.GetFinalRadius() << ","
        << p.GetFinalAngle().GetRadians() << "," << (row < mZOffsets.size() ? mZOffsets[row] : 0.0);
}
