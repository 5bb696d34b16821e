// The preparation of a loaded job for edging: values the job left open,
// material defaults and frame preferences, tilt bounds, outlines that follow
// the frame, the trace and drill checks of the sides to be edged, the side
// links, and the notifications through which the job model recomputes what
// depends on the new job.

#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/host/DOWNLOAD_JOB.h"
#include "dcs/lensdb/NFramePreferences.h"
#include "edgeprofile/NLensProfileOptions.h"
#include "job/drill/NDrillFeature.h"
#include "job/lens/NLensToolSelection.h"
#include "job/tray/NTray.h"
#include "machine/core/NMachine.h"
#include "machine/prefs/NPreferences.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"
#include "tooling/NMaterialLibrary.h"
#include "tooling/NProcessData.h"
#include "tooling/NTool.h"
#include "tooling/NToolAssembly.h"
#include "tooling/NToolStore.h"

#include <iostream>
#include <vector>

using namespace NUtils;

namespace NEdgerCycleStates {

namespace {

// The same mask goes to CheckIsJobValid for the outlines and for the drill features, so a change
// here alters both kinds of check.
constexpr uint32_t kTraceCheckMask = 16;
constexpr int kTypeBifocal = 2;
constexpr int kTypeTrifocal = 3;
constexpr int kTypeProgressive = 4;
constexpr int kRecheckIntervalMs = 100;
// LimitPolish pairs tools by this distance: a finishing tool with UID 12 matches only a polishing
// tool with UID 212.
constexpr int kPolishToolUidOffset = 200;
constexpr const char* kPolishMaterial = "CR-39";
constexpr const char* kBevelGeometry = "BEVEL";

// Marks the value as changed without altering it, then tells its observers, so that whatever is
// derived from it is worked out again for the new job.
void Notify(NObservable& value)
{
    value.SetChanged(true, nullptr);
    value.NotifyObservers();
}

} // namespace

// True for "R" and "B". It reads the DO afresh at each call, so ResolveSides must have settled the
// DO before this answer means anything.
bool DOWNLOAD_JOB::RightSideCounts() const
{
    const std::string side = status->tray->DO.GetValue();
    return side == "R" || side == "B";
}

bool DOWNLOAD_JOB::LeftSideCounts() const
{
    const std::string side = status->tray->DO.GetValue();
    return side == "L" || side == "B";
}

// On return the DO is one of "R", "L" or "B". The side checks and the choice of the current eye
// build on that, which is why this is the first step of the preparation.
void DOWNLOAD_JOB::ResolveSides()
{
    NJob::NTray& tray = *status->tray;
    const std::string side = tray.DO.IsEmpty() ? std::string() : tray.DO.GetValue();
    if (side == "R" || side == "L" || side == "B")
        return;
    if (!side.empty()) {
        // A DO naming no eye says nothing of which lenses to edge.
        HandleTraceError();
        // The DO was copied into a local string above, so the message can still quote it although
        // HandleTraceError has cleared the tray by now.
        throw NWException(this, "DO_REFUSED", NWStringVar("STRING_A", "DO=" + Shown(side)));
    }
    // Many labs send no DO: the job is for the eyes it carries a trace of
    // (both when it carries none, so that the missing traces are named).
    const bool right = tray.Frame.RightEye.ReceivedFromHost.GetValue();
    const bool left = tray.Frame.LeftEye.ReceivedFromHost.GetValue();
    // Equal flags give "B", whether both traces came or neither did. With only the right trace
    // received the result is "R", with only the left one "L".
    const char* sides = right == left ? "B" : (right ? "R" : "L");
    NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "The job has no DO record: edged as DO=%s.", sides);
    tray.DO.SetValue(sides);
}

// Runs in a fixed order: sides, defaults, tilt bounds, outlines, checks, links, notifications. A
// refused DO or trace leaves by an exception after the tray was cleared, so the later steps are
// not reached. A job dropped at the drill question runs through to the end, and jobCleared carries
// that decision to JobDataReady.
void DOWNLOAD_JOB::PostDownloadSteps()
{
    NJob::NTray& tray = *status->tray;
    NJob::NLens* lenses[] = {&tray.RightLens, &tray.LeftLens};
    // Reset for each job, otherwise a job dropped earlier would keep this one from becoming ready.
    jobCleared = false;

    ResolveSides();

    std::cout << "PostDownloadSteps" << std::endl;
    std::cout << "RightLens LType = " << tray.RightLens.Type.GetValue() << std::endl;
    std::cout << "LeftLens LType = " << tray.LeftLens.Type.GetValue() << std::endl;

    // Type 0 means the job left the lens type open. It becomes 1 before the materials, defaults
    // and notifications below are handled.
    for (NJob::NLens* lens : lenses)
        if (lens->Type.GetValue() == 0)
            lens->Type = 1;

    // A job for both eyes starts with the right one. The left eye is chosen only for a DO of "L".
    status->eyeSide.SetValue(RightSideCounts() ? NEdgerCycleStatus::kRightEye : NEdgerCycleStatus::kLeftEye);

    // The probing choices of the last job go back to the stored ones.
    if (NPreferences* preferences = status->preferences) {
        preferences->ActiveProbeOrder.GoToID(preferences->ProbeOrder.GetId(), NListParam::CURRENT_MOVED);
        preferences->ActiveInitProbeStyle.GoToID(preferences->InitProbeStyle.GetId(), NListParam::CURRENT_MOVED);
    }

    // A switch the operator set counts as requested by the job.
    for (NJob::NLens* lens : lenses) {
        if (lens->FrontSB.GetValue())
            lens->SavedFrontSB = true;
        if (lens->BackSB.GetValue())
            lens->SavedBackSB = true;
        if (lens->Polish.GetValue())
            lens->SavedPolish = true;
    }

    // The edge style the frame codes gave when the table has not their pair.
    if (!tray.Frame.EdgeStyleNote().empty())
        NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_USR, "%s", tray.Frame.EdgeStyleNote().c_str());

    // Both flags start false, so the tool lists of a side are refreshed further down only if the
    // material update reported success for it.
    bool rightMaterialOk = false;
    bool leftMaterialOk = false;
    UpdateTrayMaterials(rightMaterialOk, leftMaterialOk);

    // A recut brings the values its earlier edging left in the tray file, so neither the defaults
    // nor the preferences are applied over them.
    if (tray.Source.GetId() != NJob::NTray::SOURCE_RECUT) {
        std::cout << "Update tray with material defaults then frame preferences" << std::endl;
        // The material defaults must come first: the frame preferences are applied to a tray that
        // already holds them.
        UpdateTrayWithMaterialDefaults();
        machine->GetFramePreferences()->UpdateTray(tray.Frame.RightEye, tray.RightLens, tray.Frame.LeftEye,
                                                   tray.LeftLens, false);
    }

    // The limit is taken in radians, and each of the six modifiers below gets the range from 0 to
    // this value. None of them can be negative.
    const double maxTilt = machine->GetLensProfileOptions()->Shelf.MaxTiltShelf.GetRadians();
    for (NUIAngleParam* modifier :
         {&tray.RightLens.BevelPosition.EdgeAngle.Modifier, &tray.LeftLens.BevelPosition.EdgeAngle.Modifier,
          &tray.RightLens.ShelfPosition.EdgeAngle.Modifier, &tray.LeftLens.ShelfPosition.EdgeAngle.Modifier,
          &tray.RightLens.GrooveAngle.Modifier, &tray.LeftLens.GrooveAngle.Modifier})
        modifier->SetRange(0.0, maxTilt);

    // The outlines are taken from the frame before the trace checks, because those checks look at
    // the lens shapes and not at the frame traces.
    tray.RightLens.EdgeShape.UpdateFromFrame();
    tray.LeftLens.EdgeShape.UpdateFromFrame();
    tray.RightLens.ShelfShape.UpdateFromFrame();
    tray.LeftLens.ShelfShape.UpdateFromFrame();
    // A stop or an exit ends the wait (Wait raises them).
    while (tray.RightLens.EdgeShape.IsShapeUpdating() || tray.LeftLens.EdgeShape.IsShapeUpdating())
        Wait(kRecheckIntervalMs);

    // Placed after the wait, when neither edge shape is still being updated.
    tray.UpdateDxDy();

    // An eye may have no tool selection. Both pointers are therefore tested at each use, here for
    // the lists and later for the observers.
    NJob::NLensToolSelection* rightTools = tray.Frame.RightEye.GetToolSelection();
    NJob::NLensToolSelection* leftTools = tray.Frame.LeftEye.GetToolSelection();
    if (rightMaterialOk && rightTools != nullptr)
        rightTools->UpdateLists();
    if (leftMaterialOk && leftTools != nullptr)
        leftTools->UpdateLists();

    // Each trace check throws when an outline of a side to be edged is invalid, with the tray
    // already cleared. The first bad outline ends the preparation, so the operator gets one
    // message and not several.
    CheckRightLensTrace();
    CheckLeftLensTrace();
    CheckRightShelfTrace();
    CheckLeftShelfTrace();
    // Unlike the trace checks this one does not throw on a refusal. It sets jobCleared, and the
    // steps below still run on the cleared tray.
    CheckDrillRecords();

    tray.Frame.RightEye.EdgeTrace.SetFrameSide('R');
    tray.RightLens.EdgeShape.SetFrameSide('R');
    tray.Frame.LeftEye.EdgeTrace.SetFrameSide('L');
    tray.LeftLens.EdgeShape.SetFrameSide('L');

    // The sides are linked after both have been filled and checked, and the tool selections start
    // observing only after that.
    tray.LinkSides();
    if (rightTools != nullptr)
        rightTools->AddObservers();
    if (leftTools != nullptr)
        leftTools->AddObservers();

    // Lenses the operator dropped at the drill question are no job to edge.
    tray.JobDataReady = !jobCleared;

    // A HeightAll of 0 stands for no common height, so nothing is notified for that lens.
    for (NJob::NLens* lens : lenses)
        if (lens->ShelfPosition.HeightAll.GetValue() != 0.0)
            Notify(lens->ShelfPosition);

    LimitPolish();

    tray.Frame.RightEye.Drill.PostJobInitialize();
    tray.Frame.LeftEye.Drill.PostJobInitialize();

    // From here on the observers are told of values that were set while the job was being loaded
    // or prepared. JobDataReady already has its final value at this point.
    Notify(tray.RightLens.Type);
    Notify(tray.LeftLens.Type);
    // Only the low byte holds the lens type: a value of 0x104 gives 4, a progressive. Types 2, 3
    // and 4 notify the SEGHT, other types the OCHT.
    const int rightType = tray.RightLens.Type.GetValue() & 0xFF;
    if (rightType == kTypeProgressive || rightType == kTypeBifocal || rightType == kTypeTrifocal)
        Notify(tray.RightLens.SEGHT);
    else
        Notify(tray.RightLens.OCHT);
    // The eye was set near the start. It is notified again last, when the data of both sides is
    // complete.
    Notify(status->eyeSide);
}

// Shared by the four trace checks. An invalid outline clears the job and is reported by the text
// of the given key, which takes the place of the exception the outline itself raised.
void DOWNLOAD_JOB::CheckTrace(bool sideCounts, const NJob::NShape& outline, const char* key)
{
    // A side that is not edged may lack a trace, so its outline is not looked at. A job with a DO
    // of "R" passes whatever the left shape holds.
    if (!sideCounts)
        return;
    try {
        outline.CheckIsJobValid(kTraceCheckMask);
    } catch (const NWException&) {
        HandleTraceError();
        throw NWException(GetStringID(key));
    }
}

void DOWNLOAD_JOB::CheckRightLensTrace()
{
    CheckTrace(RightSideCounts(), status->tray->RightLens.EdgeShape, "RIGHT_LENS_TRACE_INVALID");
}

void DOWNLOAD_JOB::CheckLeftLensTrace()
{
    CheckTrace(LeftSideCounts(), status->tray->LeftLens.EdgeShape, "LEFT_LENS_TRACE_INVALID");
}

void DOWNLOAD_JOB::CheckRightShelfTrace()
{
    CheckTrace(RightSideCounts(), status->tray->RightLens.ShelfShape, "RIGHT_LENS_SHELF_INVALID");
}

void DOWNLOAD_JOB::CheckLeftShelfTrace()
{
    CheckTrace(LeftSideCounts(), status->tray->LeftLens.ShelfShape, "LEFT_LENS_SHELF_INVALID");
}

// Used for a refused DO, for an invalid outline and for the operator's No at the drill question.
// It only clears: raising an error is left to the caller, and the drill question raises none.
void DOWNLOAD_JOB::HandleTraceError()
{
    NJob::NTray& tray = *status->tray;
    // The job is cleared (frame, traces, drills and lenses): nothing of it
    // may be edged, nor started later, and the page names no job that is
    // not there.
    tray.JobDataReady = false;
    tray.ClearData(true);
    tray.Number.SetValue(std::string());
    // Back to the right eye, so that the current eye does not stay on a side of the job that was
    // dropped.
    status->eyeSide.SetValue(NEdgerCycleStatus::kRightEye);
}

// Deletes the invalid drill features first and asks afterwards. By the time the question is shown
// the tray holds only features that passed, and the operator decides whether to edge the job
// without the others.
void DOWNLOAD_JOB::CheckDrillRecords()
{
    NJob::NTray& tray = *status->tray;
    bool deleted = false;
    auto check = [this, &deleted](NJob::NDrill& drill) {
        int index = 0;
        // The index moves on only past a feature that stays. With three features of which the
        // second is invalid, index 1 is deleted and then looked at again, as the third has moved
        // there.
        while (index < drill.GetNumFeatures()) {
            if (IsDrillFeatureValid(drill.GetFeature(index))) {
                ++index;
            } else {
                drill.DeleteFeature(index);
                deleted = true;
            }
        }
    };
    if (RightSideCounts())
        check(tray.Frame.RightEye.Drill);
    if (LeftSideCounts())
        check(tray.Frame.LeftEye.Drill);
    // Without a deletion there is nothing to decide, so no dialog is shown.
    if (!deleted)
        return;

    NCycleMessage dialog;
    dialog.type = NCycleMessage::MSG_TYPE_SILENT;
    dialog.buttons = NCycleMessage::MSG_BUTTONS_YES_NO;
    dialog.text = NWException(GetStringID("LENS_DRILL_ERROR")).GetStringTranslatedForUI(false);
    SendCycleMessage(dialog);
    // Only an explicit No drops the job. With another answer it goes on with the remaining
    // features.
    if (dialog.responseId.GetValue() == NCycleMessage::RES_NO) {
        HandleTraceError();
        jobCleared = true;
    }
}

bool DOWNLOAD_JOB::IsDrillFeatureValid(const NJob::NDrillFeature& feature) const
{
    // Turns the exception of the check into a plain answer, so that one bad feature does not end
    // the loop over the others.
    try {
        feature.CheckIsJobValid(kTraceCheckMask);
        return true;
    } catch (const NWException&) {
        return false;
    }
}

// Fills in what the job left open from the material named in each lens. The IsEmpty tests let a
// value sent with the job win over the default.
void DOWNLOAD_JOB::UpdateTrayWithMaterialDefaults()
{
    NJob::NTray& tray = *status->tray;
    for (NJob::NLens* lens : {&tray.RightLens, &tray.LeftLens}) {
        try {
            NMaterialLibrary* library = machine->GetProcessData()->GetMaterialLibrary(false);
            // The material is looked up by the label of the lens. A name the library does not know
            // leaves that lens as it is, and the loop goes on with the other one.
            NMaterial* material = library->GetMaterialByName(lens->Material.GetLabel());
            if (material == nullptr)
                continue;
            if (lens->Polish.IsEmpty() && material->activatePolish.GetValue())
                NMaterial::SetIfEmpty(lens->Polish, true);
            if (lens->BackSB.IsEmpty() && material->activateBackSafetyBevel.GetValue())
                lens->BackSBWidth.SetValue(material->defaultBSBWidth.GetValue());
        } catch (const std::exception&) {
            // A lens without its material's defaults; the other lens still gets them.
        }
    }
}

// Marks, in each tool assembly that cannot do four axes, which finishing bevel tools share their
// geometry with the polishing bevel tool. Both abilities are judged for the one material named in
// kPolishMaterial.
void DOWNLOAD_JOB::LimitPolish()
{
    NToolStore* store = machine->GetProcessData()->GetToolStore(false);
    NListParam assemblies;
    store->GetListOfToolAssembly(assemblies, true);
    for (unsigned a = 0; a < assemblies.GetItemCount(); ++a) {
        auto* assembly = static_cast<NToolAssembly*>(assemblies.GetListItem(static_cast<int>(a))->GetItem());
        if (assembly == nullptr || assembly->CanDoFourAxes())
            continue;
        NListParam toolList;
        assembly->GetListOfTool(toolList);
        // List entries without a tool are left out here, so the two loops below need no null test.
        std::vector<NTool*> tools;
        for (unsigned t = 0; t < toolList.GetItemCount(); ++t)
            if (auto* tool = static_cast<NTool*>(toolList.GetListItem(static_cast<int>(t))->GetItem()))
                tools.push_back(tool);

        // Should several bevel tools of the assembly be able to polish, the last one in the list
        // is the one compared.
        const NTool* polishing = nullptr;
        for (const NTool* tool : tools)
            if (tool->GetGeometry() == kBevelGeometry && tool->GetProcessData().CanPolish(kPolishMaterial))
                polishing = tool;
        // Without a polishing bevel tool no finishing tool matches one.
        for (NTool* tool : tools)
            if (tool->GetGeometry() == kBevelGeometry && tool->GetProcessData().CanFinish(kPolishMaterial))
                tool->SetMatchesPolishGeometry(polishing != nullptr &&
                                               tool->GetUID() + kPolishToolUidOffset == polishing->GetUID());
    }
}

} // namespace NEdgerCycleStates
