/*
 * Computes the Z of a safety-bevel path in three stages. PreExecute copies the input step's
 * points, moves them to the profile's reference points and stores them in mWorkingCopy.
 * ExecuteTask then handles one point per call, reading neighbours from mWorkingCopy and writing Z
 * into mListOfPoints, so shifts made by other tasks do not influence it. PostExecute smooths Z and
 * copies the result to the transformed points, which AppendRow prints. Front and back share this
 * code, with mFront choosing the profile, the sign and the reach test.
 */
#include "toolpath/edge/NFindSBZPosition.h"

#include "edgeprofile/NLensProfile.h"
#include "job/lens/NLens.h"
#include "nutils/text/NWException.h"
#include "tooling/NTool.h"
#include "toolpath/edge/NEdgeStepMath.h"
#include "toolpath/point/NCsvRow.h"
#include "toolpath/step/NSpiralParameters.h"

#include <cmath>
#include <utility>

namespace {
using NEdgeStepMath::kSmoothingPasses;
} // namespace

void NFindSBZPosition_Language::DefineText()
{
    SetText("ERR_TOOL_NOT_ANGLED", "A safety bevel needs an angled tool.");
}

NFindSBZPosition::NFindSBZPosition(bool front, NPoint5DTaskProcessor* input, NSpiralParameters* parameters,
                                   double minEdge)
    : NPoint5DTaskProcessor(parameters), NWLanguage(NFindSBZPosition_Language().GetClassID()), mFront(front),
      mInput(input), mMinEdge(minEdge), mLogSource(front ? "FindFSBZPosition" : "FindBSBZPosition")
{
    const auto* tool = dynamic_cast<const NAngledTool*>(parameters->GetTool());
    const NJob::NLens* lens = parameters->GetLens();
    if (tool && lens) {
        // With an angle of 30 degrees and a width of 0.5, the front term is 0.25 and the back term
        // about 0.433. Without an angled tool or a lens the term stays 0.
        const double alpha = tool->GetAngle().GetRadians();
        mWidthTerm = front ? std::fabs(std::sin(alpha)) * lens->FrontSBWidth.GetValue()
                           : std::cos(std::fabs(alpha)) * lens->BackSBWidth.GetValue();
    }
    mWorkingCopy.clear();
    SetExportData(true);
}

std::string NFindSBZPosition::GetTaskName() const
{
    return mFront ? "FindAltFrontSBZPosition" : "FindBackSBZPosition";
}

unsigned long NFindSBZPosition::GetNumberOfTask() const
{
    return mInput->GetListOfPoints()->GetNbrOfPoint();
}

void NFindSBZPosition::PreExecute()
{
    // Checked before the tasks start, because AdjustForCollateralDamage uses the cast tool without
    // a null test.
    if (dynamic_cast<const NAngledTool*>(mParameters->GetTool()) == nullptr)
        throw NUtils::NWException(GetStringID("ERR_TOOL_NOT_ANGLED"));
    mListOfPoints->CopyPoints(*mInput->GetListOfPoints());
    FindZPosition();
}

void NFindSBZPosition::FindZPosition()
{
    NEdgeProfile::NLensProfile* profile = mParameters->GetLensProfile();
    const int type = mFront ? NEdgeProfile::PROFILE_FRONT_SB : NEdgeProfile::PROFILE_BACK_SB;
    const NEdgeProfile::NLensProfile::FixedOutlinesScope fixedOutlines(profile);
    for (NPoint5D& point : mListOfPoints->GetPoints()) {
        const NEdgeProfile::NLensProfileReference ref = profile->GetRefPoint(type, point.GetShapeIndex());
        point.SetZ(ref.Z.GetValue());
        point.SetFinalRA(ref.R.GetValue(), ref.A.GetAngle());
        point.SetTilt(NAngle());
        mWorkingCopy.push_back(point);
    }
}

double NFindSBZPosition::GetOffsetForLimits(size_t index) const
{
    const NPoint5D& point = mWorkingCopy.at(index);
    const NEdgeProfile::NLensProfile* profile = mParameters->GetLensProfile();
    const double thickness = profile->GetBack(point.GetFinalRadius(), point.GetFinalAngle()) -
                             profile->GetFront(point.GetFinalRadius(), point.GetFinalAngle());
    // For a minimum edge of 1.0, a thickness of 0.8 and a width term of 0.25 the offset is 0.45;
    // at a thickness of 1.0 or more it is 0.
    return mMinEdge > thickness ? mWidthTerm + (mMinEdge - thickness) : 0.0;
}

void NFindSBZPosition::ExecuteTask(unsigned long task)
{
    AdjustForCollateralDamage(task);
}

// Finds the deepest overlap d between the cone at this point and the rest of the path, then moves
// Z by d plus the thin-edge offset, to lower Z for the front and higher Z for the back.
void NFindSBZPosition::AdjustForCollateralDamage(size_t index)
{
    const auto* tool = dynamic_cast<const NAngledTool*>(mParameters->GetTool());
    const double toolRadius = tool->GetRadius();
    const double cuttingRadius = tool->GetCuttingRadius();
    const double tanBeta = std::tan(tool->GetComplementaryAngle().GetRadians());
    const NPoint5D& a = mWorkingCopy.at(index);
    double d = 0.0;
    for (size_t i = 0; i < mWorkingCopy.size(); ++i) {
        if (i == index)
            continue;
        const NPoint5D& other = mWorkingCopy[i];
        const double h = std::hypot(a.GetX() - other.GetFinalX(), a.GetY() - other.GetFinalY());
        // The cone reaches the other point only within the tool's radius.
        const bool outside = mFront ? h - cuttingRadius > toolRadius - cuttingRadius
                                    : std::fabs(h - cuttingRadius) > toolRadius - cuttingRadius;
        // With a cutting radius of 4 and a tool radius of 5, the front looks at distances from 0
        // to 5, the back from 3 to 5.
        if (outside)
            continue;
        const double l = mFront ? a.GetZ() - other.GetZ() : other.GetZ() - a.GetZ();
        if (l < 0.0)
            continue;
        // The cone's height difference at that distance: 1 past the cutting radius with tanBeta 2
        // gives 0.5, so a Z difference l of 0.8 leaves an overlap of 0.3.
        const double o = std::fabs(h - cuttingRadius) / tanBeta;
        if (l > o && l - o > d)
            d = l - o;
    }
    const double e = GetOffsetForLimits(index);
    mListOfPoints->GetPoint(index).SetZ(mFront ? a.GetZ() - (e + d) : a.GetZ() + (e + d));
}

void NFindSBZPosition::PostExecute()
{
    SmoothZ();
    mListOfPoints->CopyPointsToTransformed();
}

void NFindSBZPosition::Smooth(std::vector<double>& values)
{
    NEdgeStepMath::SmoothPass(values, 0);
}

void NFindSBZPosition::SmoothZ()
{
    std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    std::vector<double> z(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        z[i] = points[i].GetZ();
    // Spreads a shift over its neighbours: a lone 0.4 drops to 0.2 in the first pass. The first
    // and last Z stay put.
    for (unsigned p = 0; p < kSmoothingPasses; ++p)
        Smooth(z);
    for (size_t i = 0; i < points.size(); ++i)
        points[i].SetZ(z[i]);
}

void NFindSBZPosition::AddZSpiraling()
{
    std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    const NListOfPoint5D& input = *mInput->GetListOfPoints();
    for (size_t i = 0; i < points.size() && i < input.GetNbrOfPoint(); ++i)
        points[i].SetZ(points[i].GetZ() + input.GetPoint(i).GetZ());
}

void NFindSBZPosition::AppendRow(std::string& text, unsigned long row) const
{
    const std::vector<NPoint5D>& points = mListOfPoints->GetTransformedPoints();
    if (row >= points.size())
        return;
    NCsvRow out(text);
    if (row == 0)
        out << "X,Y,Z,CX,CY,FX,FY\n";
    const NPoint5D& p = points[row];
    out << p.GetX() << "," << p.GetY() << "," << p.GetZ() << "," << p.GetBaseX() << "," << p.GetBaseY() << ","
        << p.GetFinalX() << "," << p.GetFinalY();
}
