/*
 * Waits until its phase has been calculated, brings the job's lens up to date, lets the operator
 * adjust it, stores the job's files and settles open questions before the tool path is told to go
 * on. The tray and the tool path each hold a lens, and values are copied between them in both
 * directions. Files are written before the questions, so the tray is saved again when the
 * collision check changes drill angles. A stop or a refused question leaves as an exception, and
 * the tool path is then not told that the pause is complete.
 */
#include "cycle/states/phase/PAUSE_PHASE.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/process/PREPARE_PROCESS.h"
#include "cycle/states/process/ProcessSuccessors.h"
#include "edgeprofile/NLensProfile.h"
#include "job/drill/NDrillFeature.h"
#include "job/lens/NLensToolSelection.h"
#include "job/tray/NTray.h"
#include "machine/core/NMachine.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/prefs/NPreferences.h"
#include "nutils/file/NFolder.h"
#include "nutils/geometry/NAngle.h"
#include "nutils/text/NWException.h"
#include "nutils/text/NWTranslator.h"
#include "nutils/thread/NLog.h"
#include "toolpath/phase/NCyclePhase.h"
#include "toolpath/planner/NToolPath.h"

#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using namespace NUtils;

namespace NEdgerCycleStates {

namespace {

// The probe and final-shape files of a job inside its folder.
const char* const kJobDataFiles[] = {"/RightProbeData.xml",     "/LeftProbeData.xml",     "/RightFinalShape.xml",
                                     "/LeftFinalShape.xml",     "/RightProbeChemData.xml", "/LeftProbeChemData.xml",
                                     "/RightFinalChemShape.xml", "/LeftFinalChemShape.xml"};

// Uses the form of remove that reports through an error code, so a missing or locked file is
// passed over without an exception.
void RemoveFile(const std::string& path)
{
    std::error_code error;
    fs::remove(path, error);
}

} // namespace

void PAUSE_PHASE_Language::DefineText()
{
    SetText("EDGING_PROCESS", "Edging in process...");
    SetText("ERROR_IN_PROBE_DATA", "An error has been detected in the probe data.");
    SetText("DRILL_WILL_COLLIDE", "A drill feature will collide with auxiliary spindle.");
    SetText("DRILL_WILL_COLLIDE_CHANGE_ANGLE", "Drill feature %INT_A% collision avoidable, would you like to change "
                                               "angle from %DBL_A% to %DBL_B% to continue?");
}

PAUSE_PHASE::PAUSE_PHASE(NEdgerCycleStatus* status, NMachine* machine, ProcessQueue* processStates)
    : NEdgerCycleProcessState(status, machine, processStates), NWLanguage(PAUSE_PHASE_Language().GetClassID())
{
}

NCycleState* PAUSE_PHASE::GetNextState(NCycleCommand* command)
{
    if (command != nullptr && !command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    return MakeSelectNextPhase(status, machine);
}

// Each side value other than the right eye counts as left here. ExecuteState and CopyOperatorEdits
// therefore test for an unknown side themselves.
bool PAUSE_PHASE::IsRight() const { return status->eyeSide.GetValue() == NEdgerCycleStatus::kRightEye; }

// Refers to the lens inside the tray, so writing through it changes the job itself. There must be
// a tray.
NJob::NLens& PAUSE_PHASE::CurrentLens() const { return IsRight() ? status->tray->RightLens : status->tray->LeftLens; }

NJob::NEye& PAUSE_PHASE::CurrentEye() const
{
    return IsRight() ? status->tray->Frame.RightEye : status->tray->Frame.LeftEye;
}

// The number becomes part of paths that are written and deleted, so it is used only when it passes
// as a file name. An empty result tells each caller to leave the job's files alone.
std::string PAUSE_PHASE::SafeJobNumber() const
{
    const std::string number = status->tray->Number.GetValue();
    if (NJob::NTray::IsValidJobNumber(number))
        return number;
    NLog::Log(logSourcePointer, NLog::LOG_CYCLE, NLog::LEVEL_ERR,
              "Job number is not a valid file name, recut files are not written");
    return {};
}

// The lens carries two recut marks, and the clip flag of the eye decides which one counts. With
// the clip flag set, Recut alone does not make this a recut run; without it, ChemClipRecut does
// not.
bool PAUSE_PHASE::IsRecutRun() const
{
    const bool clip = CurrentEye().Drill.EdgeChemClip.GetValue();
    const NJob::NLens& lens = CurrentLens();
    return (lens.Recut.GetValue() && !clip) || (lens.ChemClipRecut.GetValue() && clip);
}

void PAUSE_PHASE::ExecuteState()
{
    // The lens values read below belong to the tool path, so nothing is copied until the phase has
    // been calculated. A null phase skips the wait.
    while (phase != nullptr && !phase->HasBeenCalculated())
        Wait(kPollMs);

    const int side = status->eyeSide.GetValue();
    NToolPath* toolPath = status->toolPath;
    NJob::NLens* planned = toolPath != nullptr ? toolPath->GetCurrentLens() : nullptr;
    const bool knownSide = side == NEdgerCycleStatus::kRightEye || side == NEdgerCycleStatus::kLeftEye;
    // The tray's lens takes over the curves and thickness of the tool path's lens, so the saved
    // job and the drill collision check work with the same values as the tool path.
    if (planned != nullptr && knownSide && status->tray != nullptr) {
        NJob::NLens& lens = CurrentLens();
        lens.BackCurve = planned->BackCurve;
        lens.FrontCurve = planned->FrontCurve;
        lens.Thickness.SetValue(planned->Thickness.GetValue());
    }

    // Read before SaveJobFiles, which sets the recut marks itself. Read after it, a first run with
    // a valid job number would look like a recut.
    const bool recut = status->tray != nullptr && knownSide && IsRecutRun();
    if (status->IsPauseModeActive() && !recut && status->activeCalibration == nullptr)
        AdjustPause();
    const bool save = status->activeCalibration == nullptr && status->tray != nullptr && knownSide;
    if (save)
        SaveJobFiles();
    NewPauseStyle();
    // The saved job keeps the drill angles as they will be cut.
    if (save && mDrillAnglesChanged)
        SaveTray();
    {
        // AdjustPause leaves CanBeResumed false when it returns normally, so the flag is set again
        // here. When it ends by an exception it has already set the flag itself.
        auto lock = status->Lock();
        status->CanBeResumed.SetValue(true);
    }
    // Comes last because the questions and the collision check can still end the phase.
    if (toolPath != nullptr)
        toolPath->PauseComplete();
}

void PAUSE_PHASE::AdjustPause()
{
    {
        // The lock ends with this block. Held through the polling loop, it would keep out other
        // users of the status lock for the whole pause.
        auto lock = status->Lock();
        status->CanBeStopped.SetValue(false);
        status->CanBeResumed.SetValue(false);
    }
    status->SetStateInfo(kAdjustInfo);
    // Called on each way out by exception, so that CanBeResumed does not stay false. The stop path
    // runs it twice, which only sets the same value again.
    auto allowResume = [this] {
        auto lock = status->Lock();
        status->CanBeResumed.SetValue(true);
    };
    bool resumed = false;
    try {
        for (;;) {
            if (resumed) {
                CopyOperatorEdits();
                return;
            }
            // Resume is tested before stop, so if both are requested the resume wins. The request
            // is cleared at once so that it ends only this pause.
            if (status->IsResumeRequested()) {
                status->SetResumeRequested(false);
                resumed = true;
                continue;
            }
            if (status->IsStopRequested()) {
                allowResume();
                throw NCycleStopException();
            }
            Wait(kPollMs);
        }
    } catch (...) {
        // Covers a failure in Wait or CopyOperatorEdits as well as the stop thrown above.
        allowResume();
        throw;
    }
}

// Carries the adjustable values from the tray to the tool path's own lens and eye, the opposite
// direction to the copy in ExecuteState. Only the fields listed here cross over, so a further
// adjustable value needs its own line.
void PAUSE_PHASE::CopyOperatorEdits()
{
    NToolPath* toolPath = status->toolPath;
    if (toolPath == nullptr)
        return;
    NJob::NLens* lens = toolPath->GetCurrentLens();
    NJob::NEye* eye = toolPath->GetCurrentEye();
    const int side = status->eyeSide.GetValue();
    if (side != NEdgerCycleStatus::kRightEye && side != NEdgerCycleStatus::kLeftEye)
        return;
    const NJob::NLens& edited = CurrentLens();
    const NJob::NEye& editedEye = CurrentEye();
    if (lens != nullptr) {
        lens->BackSBWidth.SetValue(edited.BackSBWidth.GetValue());
        lens->BevelPosition.Type.GoToID(edited.BevelPosition.Type.GetId(), NListParam::CHANGE_TYPE(5));
        lens->BevelPosition.Curve.SetValue(edited.BevelPosition.Curve.GetValue());
        lens->BevelPosition.Modifier.SetValue(edited.BevelPosition.Modifier.GetValue());
    }
    if (eye != nullptr) {
        eye->Groove.Width.SetValue(editedEye.Groove.Width.GetValue());
        eye->Groove.Depth.SetValue(editedEye.Groove.Depth.GetValue());
    }
}

// ---------------------------------------------------------------- recut store

void PAUSE_PHASE::SaveTray()
{
    const std::string job = SafeJobNumber();
    // A clip run does not write the tray, so the copy stored by a run without the clip stays as it
    // is.
    if (job.empty() || CurrentEye().Drill.EdgeChemClip.GetValue())
        return;
    // The store folder is joined without a slash and the last-job folder with one, so kStoreFolder
    // has to end in a separator.
    status->tray->SaveToXml(std::string(kStoreFolder) + job + ".xml");
    status->tray->SaveToXml(std::string(kLastJobFolder) + "/" + job + ".xml");
}

void PAUSE_PHASE::SaveJobFiles()
{
    NFolder folders;
    folders.CreateFolder(kStoreFolder);
    folders.CreateFolder(kLastJobFolder);
    // Clearing comes before writing, because the probe file saved below is on the list that
    // DeleteFilesIfNotInRecut removes. That method also reads the recut marks, so SetRecut has to
    // follow it.
    DeleteNonMatchingFiles();
    DeleteFilesIfNotInRecut();
    SaveTray();
    const std::string job = SafeJobNumber();
    SaveProbeData();
    // Without a job number no recut data was kept: the lens is not a recut.
    if (!job.empty())
        SetRecut();
    RemoveOldFiles();
}

void PAUSE_PHASE::DeleteNonMatchingFiles()
{
    const std::string job = SafeJobNumber();
    if (job.empty())
        return;
    std::error_code error;
    // Paths are collected first and removed after the scan, because a directory iterator does not
    // promise what it shows of entries removed while it runs. A folder that cannot be opened gives
    // no entries.
    std::vector<fs::path> files;
    std::vector<fs::path> folders;
    for (const fs::directory_entry& entry : fs::directory_iterator(kLastJobFolder, error)) {
        // The number may stand anywhere in the name: for job 123 both 123.xml and the folder 123
        // stay, and so does 41234.xml.
        if (entry.path().filename().string().find(job) != std::string::npos)
            continue;
        // A symbolic link to a directory is put with the files, so only the link is removed and
        // not what it points to.
        if (entry.is_directory(error) && !entry.is_symlink(error))
            folders.push_back(entry.path());
        else
            files.push_back(entry.path());
    }
    for (const fs::path& file : files)
        fs::remove(file, error);
    for (const fs::path& folder : folders)
        fs::remove_all(folder, error);
}

void PAUSE_PHASE::DeleteFilesIfNotInRecut()
{
    NJob::NTray& tray = *status->tray;
    // One mark on either side is enough to keep the files of both sides, since the list below
    // covers right and left together.
    if (tray.RightLens.Recut.GetValue() || tray.LeftLens.Recut.GetValue() ||
        tray.Frame.RightEye.Drill.EdgeChemClip.GetValue() || tray.Frame.LeftEye.Drill.EdgeChemClip.GetValue())
        return;
    const std::string job = SafeJobNumber();
    if (job.empty())
        return;
    for (const char* name : kJobDataFiles) {
        RemoveFile(std::string(kStoreFolder) + job + name);
        RemoveFile(std::string(kLastJobFolder) + "/" + job + name);
    }
}

void PAUSE_PHASE::SaveProbeData()
{
    const std::string job = SafeJobNumber();
    NToolPath* toolPath = status->toolPath;
    if (job.empty() || toolPath == nullptr || toolPath->GetLensProfile() == nullptr)
        return;
    const std::string store = std::string(kStoreFolder) + job;
    const std::string last = std::string(kLastJobFolder) + "/" + job;
    NFolder folders;
    folders.CreateFolder(store);
    folders.CreateFolder(last);
    const NJob::NFrame& frame = status->tray->Frame;
    std::string name;
    // The eye and its clip flag pick the name: the right eye with a clip writes
    // RightProbeChemData.xml. The names must match kJobDataFiles, or the clearing for a new job
    // would miss them.
    if (IsRight())
        name = frame.RightEye.Drill.EdgeChemClip.GetValue() ? "/RightProbeChemData.xml" : "/RightProbeData.xml";
    else
        name = frame.LeftEye.Drill.EdgeChemClip.GetValue() ? "/LeftProbeChemData.xml" : "/LeftProbeData.xml";
    toolPath->GetLensProfile()->SaveToXml(store + name);
    toolPath->GetLensProfile()->SaveToXml(last + name);
}

void PAUSE_PHASE::SetRecut()
{
    const bool clip = CurrentEye().Drill.EdgeChemClip.GetValue();
    if (!clip)
        ForceUnlinkOfTools();
    // The same clip flag picks the mark here and in IsRecutRun, so the next run of this lens
    // counts as a recut and skips AdjustPause.
    if (clip)
        CurrentLens().ChemClipRecut.SetValue(true);
    else
        CurrentLens().Recut.SetValue(true);
}

void PAUSE_PHASE::ForceUnlinkOfTools()
{
    // Both eyes are unlinked, whichever side is being processed; an eye without a tool selection
    // is skipped.
    for (NJob::NEye* eye : {&status->tray->Frame.RightEye, &status->tray->Frame.LeftEye})
        if (NJob::NLensToolSelection* selection = eye->GetToolSelection())
            selection->UnlinkTools();
}

void PAUSE_PHASE::RemoveOldFiles()
{
    NFolder store;
    if (!store.FolderExists(kStoreFolder))
        return;
    // The folder path ends in a separator, and parent_path takes off just that: /data/store/
    // becomes /data/store. This is the form in which a job folder's parent is compared below.
    const fs::path storePath = fs::absolute(kStoreFolder).lexically_normal().parent_path();
    NFolder folder(kStoreFolder);
    while (folder.GetNumberOfFiles() > kMaxStoredFiles) {
        // Scanned on each pass because the last pass removed a file. An old list could name that
        // file again, and the failed remove would end the loop too early.
        folder.ScanForFiles();
        const std::string oldest = folder.GetOldestFile();
        if (oldest.empty())
            return;
        std::error_code error;
        if (!fs::remove(oldest, error))
            return; // nothing removed: the count would never fall
        // The job's folder sits beside its tray file "<job>.xml". Only a tray
        // file of a job number names a folder to remove, and only one inside
        // the store: the store itself is never removed.
        const fs::path file(oldest);
        if (file.extension() != ".xml" || !NJob::NTray::IsValidJobNumber(file.stem().string()))
            continue;
        const fs::path jobFolder = fs::absolute(file.parent_path() / file.stem()).lexically_normal();
        if (jobFolder.parent_path() != storePath || jobFolder == storePath)
            continue;
        // symlink_status does not follow links, so a link that stands in place of the job folder
        // is left alone.
        if (fs::is_directory(fs::symlink_status(jobFolder, error)))
            fs::remove_all(jobFolder, error);
    }
}

// ---------------------------------------------------------------- questions

void PAUSE_PHASE::NewPauseStyle()
{
    std::vector<NLensProfileQuestions> questions;
    if (status->toolPath != nullptr) {
        try {
            status->toolPath->VerifyLensProfile(questions);
        } catch (const NCycleStopException&) {
            // A stop passes through unchanged, while another NWException is turned into a stop
            // that carries the error.
            throw;
        } catch (const NWException& error) {
            throw NCycleStopException(error);
        }
    }
    NPreferences* preferences = machine->GetPreferences();
    // Without preferences the answer is no, so the operator is asked.
    const bool autoAccept = preferences != nullptr && preferences->AutoAcceptToolpathQuestions.GetValue();
    for (NLensProfileQuestions& question : questions) {
        NCycleMessage message;
        message.type = NCycleMessage::MSG_TYPE_INPUT;
        // A question with a parameter asks for a value and offers OK alone; one without is
        // answered by Yes or No.
        message.buttons = question.mParam != nullptr ? NCycleMessage::MSG_BUTTONS_OK : NCycleMessage::MSG_BUTTONS_YES_NO;
        message.text = question.mQuestion.GetValue();
        // The number decides the casts below: 1 is read as NIntParam and 2 as NDoubleParam, while
        // 0 marks a question without a parameter.
        const int paramType = question.mParam != nullptr ? question.mParam->GetType() : 0;
        // The operator starts from the parameter's present value.
        if (paramType == 1)
            message.intValueA.SetValue(static_cast<NIntParam*>(question.mParam)->GetValue());
        else if (paramType == 2)
            message.doubleValueA.SetValue(static_cast<NDoubleParam*>(question.mParam)->GetValue());
        // When questions are accepted automatically, the message still holds the present value
        // filled in above, so the action receives that value unchanged.
        if (autoAccept)
            message.responseId.SetValue(NCycleMessage::RES_YES);
        else
            SendCycleMessage(message);
        // Actions run question by question, so those accepted before a No have already taken
        // effect.
        if (message.responseId.GetValue() == NCycleMessage::RES_NO)
            throw NCycleStopException();
        // The entered value is not written to the parameter here but given to the question's
        // action; a missing action is skipped. A parameter of another type takes the plain action,
        // as a question without one does.
        if (paramType == 1) {
            if (question.mIntAction)
                question.mIntAction(message.intValueA.GetValue());
        } else if (paramType == 2) {
            if (question.mDoubleAction)
                question.mDoubleAction(message.doubleValueA.GetValue());
        } else if (question.mAction) {
            question.mAction();
        }
    }
    // Runs after the actions, so the check sees whatever the answers changed.
    CheckForDrillCollision();
}

void PAUSE_PHASE::CheckForDrillCollision()
{
    if (status->tray == nullptr)
        return;
    NJob::NEye& eye = CurrentEye();
    NJob::NLens& lens = CurrentLens();
    NPreferences* preferences = machine->GetPreferences();
    const bool autoAccept = preferences != nullptr && preferences->AutoAcceptToolpathQuestions.GetValue();
    // Tells ExecuteState whether the tray must be saved a second time.
    mDrillAnglesChanged = false;
    // Without a front curve in the job the preparation could not check the
    // features: they are checked now, on the probed curve, and the ones the
    // check does not tilt stay at the standard angle.
    const bool firstCheck = status->drillCheckAfterProbing.exchange(false);
    // Remembers which features were tilted here, so that the closing pass does not set them back
    // to the standard angle.
    std::set<int> tilted;
    for (int i = 0; i < eye.Drill.GetNumFeatures(); ++i) {
        NJob::NDrillFeature& feature = eye.Drill.GetFeature(i);
        // Minus one degree marks that no angle is proposed. If a collision is reported and the
        // value still reads -1, there is nothing to offer the operator and the phase fails with an
        // exception.
        NAngle proposed(-1.0, NAngle::DEGREES);
        if (!feature.DoesFeatureCollide(lens, &proposed))
            continue;
        if (proposed.GetDegrees() == -1.0)
            throw NWException(this, "DRILL_WILL_COLLIDE");
        NWStringVar vars("INT_A", i);
        // Only a feature in ANGLE_ANGLE mode has a fixed angle to show; for the others the word
        // Dynamic takes the number's place in the text.
        if (feature.AngleMode.GetId() == NJob::NDrillFeature::ANGLE_ANGLE)
            vars.Set("DBL_A", feature.Angle.GetDegrees());
        else
            vars.Set("DBL_A", "Dynamic");
        vars.Set("DBL_B", proposed.GetDegrees());
        NCycleMessage message;
        message.type = NCycleMessage::MSG_TYPE_ERROR;
        message.buttons = NCycleMessage::MSG_BUTTONS_YES_NO;
        message.text =
            NWTranslator::GetTranslatedText(NWStringIdVar(GetStringID("DRILL_WILL_COLLIDE_CHANGE_ANGLE"), vars)).Str();
        // Each colliding feature is asked about on its own, as the
        // preparation asks: a yes for one is no yes for the next.
        if (autoAccept)
            message.responseId.SetValue(NCycleMessage::RES_YES);
        else
            SendCycleMessage(message);
        if (message.responseId.GetValue() == NCycleMessage::RES_NO)
            throw NCycleStopException();
        // The mode is switched together with the angle, so that a feature that was dynamic now
        // holds the accepted value as its fixed angle.
        feature.AngleMode.GoToID(NJob::NDrillFeature::ANGLE_ANGLE);
        feature.Angle.SetDegrees(proposed.GetDegrees());
        tilted.insert(i);
        mDrillAnglesChanged = true;
    }
    if (!firstCheck)
        return;
    // Fixes the angle of each feature the check left alone. With features 0 to 3 and only feature
    // 1 tilted, to 8 degrees say, features 0, 2 and 3 get kDrillAngleDegrees and feature 1 keeps
    // its 8.
    for (int i = 0; i < eye.Drill.GetNumFeatures(); ++i) {
        if (tilted.count(i) != 0)
            continue;
        NJob::NDrillFeature& feature = eye.Drill.GetFeature(i);
        feature.AngleMode.GoToID(NJob::NDrillFeature::ANGLE_ANGLE);
        feature.Angle.SetDegrees(PREPARE_PROCESS::kDrillAngleDegrees);
        // Set even when nothing collided, because the angles in the tray saved earlier no longer
        // match.
        mDrillAnglesChanged = true;
    }
}

} // namespace NEdgerCycleStates
