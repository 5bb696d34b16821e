// Which phases a lens needs and in which order: the decisions, and the
// sequence that calls the builders and links each cutting phase to the
// cutting result it starts from.

#include "toolpath/planner/NToolPath.h"

#include "toolpath/planner/NWholeDegreeRadii.h"

#include "job/lens/NLens.h"
#include "job/lens/NLensToolSelection.h"
#include "job/tray/NEye.h"
#include "tooling/NTool.h"
#include "tooling/NToolStore.h"
#include "toolpath/phase/NCyclePhase.h"
#include "toolpath/point/NCycleParams.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "nutils/text/NWException.h"

namespace {
// The order decides where the edge probe goes: 0 puts it behind roughing, 1 before it, and 2 on
// both sides, the second time only if the lens is roughed. Cycle parameters that are missing count
// as 0.
constexpr int kProbeBeforeFinish = 0;
constexpr int kProbeBeforeRough = 1;
constexpr int kProbeBoth = 2;
} // namespace

void NToolPath::DetermineCyclePhases(std::unique_ptr<NCyclePhase> startPhase)
{
    const auto start = std::chrono::steady_clock::now();
    const std::string side = mEye ? mEye->GetEyeSide() : "?";
    const std::string material = MaterialLabel();
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2, "Determinging Phases for %s lens with material: %s",
              side.c_str(), material.c_str());

    NCyclePhase* link = nullptr;
    // link is the phase the next one is attached to, and each builder moves it on. lastCutting
    // remembers the last phase that shaped the outline, at first the start phase, so that later
    // steps can go back past probes and pauses.
    NCyclePhase* lastCutting = AddPhase(std::move(startPhase), &link);
    NCyclePhase* lastFinishing = nullptr;

    if (ShouldRecutProbe())
        PrepareRecutProbingPhase(&link);

    const int probeOrder = mCycleParams ? mCycleParams->GetProbeOrder() : kProbeBeforeFinish;
    std::printf("determine cycle phases with probe order of : %d\n", probeOrder);
    std::fflush(stdout);

    if (probeOrder == kProbeBeforeFinish && ShouldInitialProbe())
        PrepareInitialProbingPhase(&link);
    if (material != "Pattern" && (probeOrder == kProbeBeforeRough || probeOrder == kProbeBoth))
        PrepareProbingPhase(&link);

    const bool rough = ShouldRough();
    if (rough) {
        PrepareRoughingPhase(&link);
        // Kept now because the probing and pausing phases below move link on although they cut
        // nothing.
        lastCutting = link;
    }
    // With order 2 and no roughing, the probe added above already measures the same edge, so it is
    // not repeated.
    if (probeOrder == kProbeBeforeFinish || (probeOrder == kProbeBoth && rough))
        PrepareProbingPhase(&link);
    PreparePausingPhase(&link);

    if (ShouldAdvancedRough() && ShouldRough()) {
        // Advanced roughing starts from the roughing result, so link is taken back past the probe
        // and the pause.
        link = lastCutting;
        PrepareAdvancedRoughingPhase(&link);
        lastCutting = link;
    }
    const bool poly = material == "Poly";
    const bool shelveFirst = mCycleParams != nullptr && mCycleParams->GetCanShelveBeforeFinish();

    if (ShouldGroove())
        PrepareGroovingPhase(&link, 0.0);
    if (ShouldShelve() && shelveFirst) {
        link = lastCutting;
        for (int index = 0; index < 3; ++index)
            PrepareShelvingPhase(&link, index);
    }
    if (ShouldFinish()) {
        // When shelving may come first, finishing still starts from the last roughing result and
        // not from the shelving phases just added. Otherwise it follows whatever was added last.
        if (lastCutting != nullptr && shelveFirst)
            link = lastCutting;
        PrepareFinishingPhase(&link);
        lastFinishing = link;
    }
    if (ShouldShelve() && !shelveFirst)
        for (int index = 0; index < 3; ++index)
            PrepareShelvingPhase(&link, index);

    const bool sbBeforePolish = mCycleParams != nullptr && mCycleParams->GetSBBeforePolish();
    if (sbBeforePolish && ShouldSafetyBevel()) {
        // The shelving phases may have moved link on; the safety bevel has to start from the
        // finished edge.
        if (lastFinishing != nullptr)
            link = lastFinishing;
        PrepareSafetyBevelingPhase(&link);
    }
    const size_t beforePolish = mPhases.size();
    if (ShouldPolish()) {
        // Polishing links to the finishing phase even if safety bevels were added in between. If
        // no polishing phase is built, link stays there and lastFinishing keeps its value;
        // otherwise a later safety bevel starts from the last polishing phase.
        link = lastFinishing;
        PreparePolishingPhase(&link);
        lastFinishing = link;
    }
    // Polish asked for and no polishing phase built: no wheel of this
    // machine polishes this lens (or none pairs with its finishing wheel).
    bool polished = false;
    // Only phases added since beforePolish are looked at. The raw type is compared, and the
    // partial types are listed too.
    for (size_t i = beforePolish; i < mPhases.size(); ++i) {
        const int type = mPhases[i]->GetRawPhaseType();
        polished = polished || type == NCyclePhase::PHASE_DRY_POLISHING || type == NCyclePhase::PHASE_WET_POLISHING ||
                   type == NCyclePhase::PHASE_PARTIAL_DRY_POLISHING || type == NCyclePhase::PHASE_PARTIAL_WET_POLISHING;
    }
    mPolishLeftOut = mLens->Polish.GetValue() && !polished && MaterialLabel() != "Pattern";
    if (ShouldSafetyBevel() && !sbBeforePolish) {
        if (lastFinishing != nullptr)
            link = lastFinishing;
        PrepareSafetyBevelingPhase(&link);
    }
    if (ShouldGroove() && ShouldPolish() && poly)
        PrepareGroovingPhase(&link, 0.1);
    if (ShouldDrill())
        PrepareDrillingPhase(&link);

    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2, "Completed determination of required cycle phases (%0.3fs).",
              static_cast<double>(elapsed) / 1000.0);
}

bool NToolPath::ShouldInitialProbe()
{
    // Decided in three steps: these conditions rule the probe out, the next ones demand it, and
    // only then do curve and blank size count. A recut lens is therefore not probed here even if
    // probing is forced.
    if ((mCycleParams && mCycleParams->GetSimulatedProbing()) || mLens->Recut.GetValue() ||
        (mEye && mEye->Drill.EdgeChemClip.GetValue()))
        return false;
    if (mLens->ForceInitialProbing.GetValue() || (mCycleParams && mCycleParams->GetProbeBlankOffset()))
        return true;

    const NJob::NLensCurve& front = mLens->FrontCurve;
    const double largest = std::max(mLens->EdgeShape.GetA(), mLens->EdgeShape.GetB());
    const double diameter = mLens->Diameter.GetValue();
    std::printf("FrontCurve: %f\n", front.BaseCurve.GetValue());
    std::printf("FrontCurve V: %d E: %d \n", front.BaseCurve.IsValid() ? 1 : 0, front.BaseCurve.IsEmpty() ? 1 : 0);
    std::printf("Current Blank Diameter %.2f vs Shape Diameter %.2f", diameter, largest);
    std::fflush(stdout);

    bool result = true;
    // A known front curve, or no roughing, makes the probe unnecessary, but an outline larger than
    // the blank overrides both. With a valid curve and a diameter of 70, a largest size of 60
    // gives false and 72 gives true.
    if (!ShouldRough() || (front.BaseCurve.IsValid() && !front.BaseCurve.IsEmpty()))
        result = false;
    if (largest > diameter)
        result = true;
    return result;
}

bool NToolPath::ShouldRough()
{
    // Throws for a missing selection too, which is why the next line can use mToolSelection
    // without a check. Every caller of ShouldRough can get these exceptions.
    VerifyTool(mToolSelection ? mToolSelection->GetRoughingTool() : nullptr, "ERR_NO_ROUGHING_TOOL");
    VerifyTool(mToolSelection->GetFinishingTool(), "ERR_NO_FINISHING_TOOL");
    const double stock = FinishTakeOff();

    try {
        std::error_code ignored;
        std::filesystem::create_directories("temp", ignored);
        mBlankShape.Export("temp/BlankShape.csv");
    } catch (const NUtils::NWException&) {
        // A diagnostic file only.
    }
    // The degrees where the blank leaves less than the stock beyond the final outline.
    int counted = 0;
    const std::vector<double> blank = NWholeDegreeRadii::Of(mBlankShape);
    // With no blank radii the final list stays empty as well, so the loop does not index into an
    // empty vector. Nothing is counted then, and the lens is roughed.
    const std::vector<double> final = blank.empty() ? std::vector<double>() : NWholeDegreeRadii::Of(mFinalShape);
    for (size_t degree = 0; degree < final.size(); ++degree)
        if (blank[degree] < final[degree] + stock)
            ++counted;
    // Roughing is left out only if all 360 degrees are short of stock. With a final radius of 30.0
    // and a stock of 0.5, a blank at 30.4 is counted and one at 30.5 is not; a single uncounted
    // degree is enough to rough.
    bool rough = counted != 360;
    // A blank that is tight all round is still roughed if the lens is no recut and its outline is
    // wider or higher than the blank diameter.
    if (!rough && !mLens->Recut.GetValue()) {
        const double diameter = mLens->Diameter.GetValue();
        rough = mLens->EdgeShape.GetA() > diameter || mLens->EdgeShape.GetB() > diameter;
    }
    std::printf("Should Rough = %s\n", rough ? "true" : "false");
    std::fflush(stdout);
    return rough;
}

bool NToolPath::ShouldAdvancedRough()
{
    NTool* finishing = mToolSelection ? mToolSelection->GetFinishingTool() : nullptr;
    if (finishing == nullptr || mEye == nullptr || mEye->EdgeStyle.Type.GetId() != NJob::FRAME_RIMLESS)
        return false;
    const NToolStoreLocation* location = finishing->GetLocation();
    return location != nullptr && location->HasFourAxes();
}

bool NToolPath::ShouldFinish()
{
    // Either throws or returns true, so lastFinishing is set by the time polishing is decided.
    VerifyTool(mToolSelection ? mToolSelection->GetFinishingTool() : nullptr, "ERR_NO_FINISHING_TOOL");
    return true;
}

bool NToolPath::ShouldGroove()
{
    return mToolSelection && mToolSelection->GetGroovingTool() && mEye && mEye->EdgeStyle.HasStyle(NJob::FRAME_GROOVE);
}

bool NToolPath::ShouldShelve()
{
    return mToolSelection && mToolSelection->GetShelvingTool() && mShelfShape.GetNumPoints() > 0;
}

bool NToolPath::ShouldBackSafetyBevel()
{
    // This question also writes: the lens's BackSB flag is derived anew from the width on each
    // call, so a flag set by hand is lost, and a width of 0 clears it.
    mLens->BackSB.SetValue(mLens->BackSBWidth.GetValue() != 0.0);
    return mLens->BackSB.GetValue() && mToolSelection && mToolSelection->GetBackSBTool();
}

bool NToolPath::ShouldFrontSafetyBevel()
{
    // Front safety bevels come only from edge-style segments (partial phases).
    mLens->FrontSBWidth.SetValue(0.0);
    mLens->FrontSB.SetValue(false);
    return mLens->FrontSB.GetValue() && mToolSelection && mToolSelection->GetFrontSBTool();
}

bool NToolPath::ShouldSafetyBevel()
{
    // Both are called before the results are combined. A direct || would skip the front call when
    // the back one is true, and the values it resets on the lens would then stay.
    const bool back = ShouldBackSafetyBevel();
    const bool front = ShouldFrontSafetyBevel();
    return back || front;
}

bool NToolPath::ShouldPolish()
{
    if (!mLens->Polish.GetValue())
        return false;
    const int type = mEye ? mEye->EdgeStyle.Type.GetId() : 0;
    if (type == NJob::FRAME_GROOVE || type == NJob::FRAME_RIMLESS)
        return true;
    if (mToolSelection == nullptr)
        return true;
    const NTool* finishing = mToolSelection->GetFinishingTool();
    const NTool* wet = mToolSelection->GetWetPolishingTool();
    const NTool* dry = mToolSelection->GetDryPolishingTool();
    // The wheels pair by UID: a finishing wheel 12 needs a polishing wheel 212. If there is a wet
    // wheel, it alone decides, and the dry one is not consulted even when the wet one does not
    // match.
    if (finishing && wet)
        return wet->GetUID() == finishing->GetUID() + 200;
    if (finishing && dry)
        return dry->GetUID() == finishing->GetUID() + 200;
    return mLens->Polish.GetValue();
}

bool NToolPath::ShouldDrill()
{
    return mToolSelection && mToolSelection->GetDrillingTool() && mEye && mEye->Drill.NumFeatures.GetValue() > 0;
}
