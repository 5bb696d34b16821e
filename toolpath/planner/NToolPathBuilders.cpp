// The phase builders: each takes its phase's tool and material settings,
// hands the tool to the lens profile's section, builds the phase with its
// parameter block, appends it and links it behind the running link.

#include "toolpath/planner/NToolPath.h"

#include "edgeprofile/NLensProfile.h"
#include "job/lens/NLens.h"
#include "job/lens/NLensToolSelection.h"
#include "job/tray/NEye.h"
#include "nutils/text/NWException.h"
#include "tooling/NPhaseSettings.h"
#include "tooling/NTool.h"
#include "toolpath/phase/NPausePhase.h"
#include "toolpath/phase/drill/NDrillingPhase.h"
#include "toolpath/phase/probe/NInitialProbePhase.h"
#include "toolpath/phase/probe/NProbePhase.h"
#include "toolpath/phase/probe/NRecutProbePhase.h"
#include "toolpath/phase/cutting/NAdvancedRoughingPhase.h"
#include "toolpath/phase/cutting/NFinishingPhase.h"
#include "toolpath/phase/cutting/NGroovingPhase.h"
#include "toolpath/phase/cutting/NPolishingPhase.h"
#include "toolpath/phase/cutting/NRoughingPhase.h"
#include "toolpath/phase/cutting/NSafetyBevelPhase.h"
#include "toolpath/phase/cutting/NSegmentedShelvingPhase.h"
#include "toolpath/phase/cutting/NShelvingPhase.h"
#include "toolpath/point/NCycleParams.h"
#include "toolpath/step/NSpiralParameters.h"

#include <mutex>

namespace {

// The phases of this machine.
NToolPathPhaseFactory MachinePhases()
{
    // Six kinds of phase are made through these entries; roughing, finishing, grooving, plain
    // shelving, safety beveling, polishing and pausing are built directly by their Prepare
    // methods. A factory may leave an entry empty: the builders test it before the call and raise
    // ERR_PHASE_NOT_AVAILABLE.
    NToolPathPhaseFactory f;
    f.advancedRoughing = [](NSpiralParameters* p, NJob::NShape* shape) {
        return std::unique_ptr<NCyclePhase>(std::make_unique<NAdvancedRoughingPhase>(p, shape));
    };
    f.segmentedShelving = [](NSpiralParameters* p, NJob::NShape* lens, NJob::NShape* shelf, int number, int index) {
        return std::unique_ptr<NCyclePhase>(std::make_unique<NSegmentedShelvingPhase>(p, lens, shelf, number, index));
    };
    f.initialProbe = [](NSpiralParameters* p, NJob::NShape* shape, NTool* tool, double hysteresis) {
        // The hysteresis is no constructor argument, so it is set here, before the phase is handed
        // out as a plain NCyclePhase. The recut and edge probes do the same.
        auto phase = std::make_unique<NInitialProbePhase>(p, shape, tool, false);
        phase->SetProbeHysteresis(hysteresis);
        return std::unique_ptr<NCyclePhase>(std::move(phase));
    };
    f.recutProbe = [](NSpiralParameters* p, NJob::NShape* shape, NTool* tool, double hysteresis) {
        auto phase = std::make_unique<NRecutProbePhase>(p, shape, tool);
        phase->SetProbeHysteresis(hysteresis);
        return std::unique_ptr<NCyclePhase>(std::move(phase));
    };
    f.edgeProbe = [](NSpiralParameters* p, NJob::NShape* shape, NTool* tool, bool further, bool segmentedShelf,
                     double hysteresis) {
        auto phase = std::make_unique<NProbePhase>(p, shape, nullptr, tool, further, segmentedShelf);
        phase->SetProbeHysteresis(hysteresis);
        return std::unique_ptr<NCyclePhase>(std::move(phase));
    };
    f.drilling = [](NSpiralParameters* p, NJob::NShape* shape, NJob::NDrillFeature* feature,
                    NDrillToolMaterialSettings* settings) {
        return std::unique_ptr<NCyclePhase>(std::make_unique<NDrillingPhase>(p, shape, feature, settings));
    };
    return f;
}

// The static is built on first use, so it does not depend on the order in which source files are
// initialised. The reference is to shared state: use it only while holding DefaultFactoryLock, as
// the two accessors below do.
NToolPathPhaseFactory& DefaultFactory()
{
    static NToolPathPhaseFactory factory = MachinePhases();
    return factory;
}

std::mutex& DefaultFactoryLock()
{
    static std::mutex lock;
    return lock;
}

// Gives the log calls a C string for the tool's name, "?" for a null tool. The text lives in one
// buffer per thread, so the pointer holds only until the next call on the same thread: two calls
// in one argument list would both show the same name.
const char* NameOf(const NTool* tool)
{
    static thread_local std::string name;
    name = tool ? tool->GetName() : std::string("?");
    return name.c_str();
}

// A missing eye counts as having no segments, so callers need no null check of their own. Together
// with HasStyle it decides whether a builder makes the partial kind of a phase.
bool HasSegments(const NJob::NEye* eye)
{
    return eye != nullptr && eye->EdgeStyle.NumSegments.GetValue() > 0;
}

bool HasStyle(const NJob::NEye* eye, NJob::NFrameType type)
{
    return eye != nullptr && eye->EdgeStyle.HasStyle(type);
}

} // namespace

// Replaces the factory for whoever asks afterwards; copies already handed out by
// DefaultPhaseFactory keep their old entries.
void NToolPath::SetDefaultPhaseFactory(NToolPathPhaseFactory factory)
{
    std::lock_guard lock(DefaultFactoryLock());
    DefaultFactory() = std::move(factory);
}

// Returns by value, and the copy is made while the lock is held, so the caller can go on using it
// without the lock even if another thread sets a new default.
NToolPathPhaseFactory NToolPath::DefaultPhaseFactory()
{
    std::lock_guard lock(DefaultFactoryLock());
    return DefaultFactory();
}

// Does not return: it throws in every case, so the code behind each "if (!mPhaseFactory...)" test
// can call the entry without a further check.
void NToolPath::PhaseNotAvailable(const char* phase) const
{
    throw NUtils::NWException(static_cast<const NUtils::NWLanguage*>(this), "ERR_PHASE_NOT_AVAILABLE",
                              NUtils::NWStringVar("PHASE", phase));
}

// Phases and their parameters hold raw pointers into the settings block, so the block has to
// outlive the builder that fetched it. This stores it in mSettings and returns the raw pointer for
// use. The shared_ptr<void> remembers how to delete the real type, which lets blocks of different
// types share one list.
template <class Settings>
Settings* NToolPath::Keep(std::unique_ptr<Settings> settings)
{
    Settings* raw = settings.get();
    mSettings.push_back(std::shared_ptr<void>(std::move(settings)));
    return raw;
}

std::string NToolPath::MaterialLabel() const
{
    return mLens->Material.GetLabel();
}

// The stock that finishing takes off, read from the finishing tool's settings for this material.
// ShouldRough compares the blank against it. Throws when there is no tool selection or no
// finishing tool.
double NToolPath::FinishTakeOff() const
{
    NTool* finishing = mToolSelection ? mToolSelection->GetFinishingTool() : nullptr;
    VerifyTool(finishing, "ERR_NO_FINISHING_TOOL");
    // This block is needed only for the one number, so it is not passed to Keep and is freed on
    // return.
    const auto settings = finishing->GetProcessData().GetFinishProcessData(MaterialLabel());
    return settings->mSpiralToolSettings.mGeneral.takeOff.GetValue();
}

// Bundles what a phase needs to know about lens, eye, profile, tool and cycle. The pointers are
// borrowed from the planner, and settings must point into a block held by Keep. Drilling passes
// null here, because its settings go to the phase itself.
std::unique_ptr<NSpiralParameters> NToolPath::CreateSpiralParameters(int phaseType, NTool* tool,
                                                                     NSpiralToolMaterialSettings* settings)
{
    return std::make_unique<NSpiralParameters>(phaseType, mLens.get(), mEye, mLensProfile.get(), tool, mCycleParams,
                                               settings, mSimulation);
}

// Turns a missing tool into an exception with the given message key. The builders call it before
// they use the tool, so a null tool selection, which they map to a null tool, ends here as well.
void NToolPath::VerifyTool(const NTool* tool, const char* key) const
{
    if (tool == nullptr)
        throw NUtils::NWException(static_cast<const NUtils::NWLanguage*>(this), key);
}

// Metal and plastic frames count as bevelled; without an eye the type falls back to 0.
// PrepareSafetyBeveling uses the answer to decide whether its reference must be a bevel wheel.
bool NToolPath::IsBeveledLens() const
{
    const int type = mEye ? mEye->EdgeStyle.Type.GetId() : 0;
    return type == NJob::FRAME_METAL || type == NJob::FRAME_PLASTIC;
}

// ---------------------------------------------------------------- probing

void NToolPath::PrepareRecutProbingPhase(NCyclePhase** link)
{
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Preparing Recut Probing Phase");
    AddRecutProbingPhase(link);
}

void NToolPath::AddRecutProbingPhase(NCyclePhase** link)
{
    // Without cycle parameters, or for the material "Pattern", no phase is added and link stays
    // where it was. This comes before the tool check, so such a lens does not fail here for want
    // of a roughing tool.
    if (mCycleParams == nullptr || MaterialLabel() == "Pattern")
        return;
    NTool* tool = mToolSelection ? mToolSelection->GetRoughingTool() : nullptr;
    VerifyTool(tool, "ERR_NO_ROUGHING_TOOL");
    if (!mPhaseFactory.recutProbe)
        PhaseNotAvailable("Recut Probing");
    auto* settings = Keep(tool->GetProcessData().GetRoughProcessData(MaterialLabel()));
    // The parameters leave their unique_ptr through release(), so from here on this side no longer
    // frees them. The settings pointer inside them stays valid because the block was given to Keep
    // first.
    auto phase = mPhaseFactory.recutProbe(
        CreateSpiralParameters(NCyclePhase::PHASE_RECUT_PROBING, tool, &settings->mSpiralToolSettings).release(),
        &mFinalShape, tool, mProbeHysteresis);
    phase->mChuck = mChuck;
    phase->mTopSideClamp = mTopSideClamp;
    AddPhase(std::move(phase), link);
}

void NToolPath::PrepareInitialProbingPhase(NCyclePhase** link)
{
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Preparing Initial Probing Phase");
    // AddInitialProbingPhase can return without adding anything. Comparing the sizes makes sure
    // that mPhases.back() below is the new probe and not a phase that was there before, such as
    // the start phase.
    const size_t before = mPhases.size();
    AddInitialProbingPhase(link, 0, false);
    if (mPhases.size() > before && mCycleParams != nullptr && mCycleParams->GetProbeBlankOffset() &&
        MaterialLabel() != "Pattern")
        mPhases.back()->mDecentration = true;
}

void NToolPath::AddInitialProbingPhase(NCyclePhase** link, int, bool)
{
    if (mCycleParams == nullptr || MaterialLabel() == "Pattern")
        return;
    NTool* tool = mToolSelection ? mToolSelection->GetRoughingTool() : nullptr;
    VerifyTool(tool, "ERR_NO_ROUGHING_TOOL");
    if (!mPhaseFactory.initialProbe)
        PhaseNotAvailable("Initial Probing");
    auto* settings = Keep(tool->GetProcessData().GetRoughProcessData(MaterialLabel()));
    auto phase = mPhaseFactory.initialProbe(
        CreateSpiralParameters(NCyclePhase::PHASE_INITIAL_PROBING, tool, &settings->mSpiralToolSettings).release(),
        &mFinalShape, tool, mProbeHysteresis);
    phase->mChuck = mChuck;
    phase->mTopSideClamp = mTopSideClamp;
    AddPhase(std::move(phase), link);
}

void NToolPath::PrepareProbingPhase(NCyclePhase** link)
{
    // Existing probe data makes both passes unnecessary, so nothing is added and the following
    // phase links directly to whatever came before.
    if (mLensProfile->HasProbeData()) {
        std::printf("Skip preparing probing because we have probe data already\n");
        std::fflush(stdout);
        return;
    }
    // AddProbingPhase uses the tool selection and the finishing tool without checking them, so
    // this guard must come first. A missing finishing tool means no probing here, not an
    // exception.
    if (mCycleParams == nullptr || mToolSelection == nullptr || mToolSelection->GetFinishingTool() == nullptr)
        return;
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Preparing Probing Phase");
    // Two phases are added, first with further off and then with it on, so the second one links
    // behind the first.
    AddProbingPhase(link, 0, false);
    AddProbingPhase(link, 0, true);
}

// Expects a non-null tool selection with a finishing tool, which PrepareProbingPhase has checked.
// The probe runs with the finishing tool's own settings, not with those of the roughing tool as
// the initial and recut probes do.
void NToolPath::AddProbingPhase(NCyclePhase** link, int, bool further)
{
    NTool* tool = mToolSelection->GetFinishingTool();
    if (!mPhaseFactory.edgeProbe)
        PhaseNotAvailable("Probing");
    auto* settings = Keep(tool->GetProcessData().GetFinishProcessData(MaterialLabel()));
    auto phase = mPhaseFactory.edgeProbe(
        CreateSpiralParameters(NCyclePhase::PHASE_PROBING, tool, &settings->mSpiralToolSettings).release(),
        &mFinalShape, tool, further, mSegmentedShelf, mProbeHysteresis);
    AddPhase(std::move(phase), link);
}

// ---------------------------------------------------------------- cutting

void NToolPath::PrepareRoughingPhase(NCyclePhase** link)
{
    NTool* tool = mToolSelection ? mToolSelection->GetRoughingTool() : nullptr;
    VerifyTool(tool, "ERR_NO_ROUGHING_TOOL");
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Preparing Roughing Phase (Tool = %s)", NameOf(tool));
    auto* settings = Keep(tool->GetProcessData().GetRoughProcessData(MaterialLabel()));
    // Roughing is worked out on the rimless section whatever the frame type. The section holds one
    // tool at a time, so a later builder that sets mRimless, such as advanced roughing, replaces
    // this one.
    mLensProfile->mRimless.SetTool(tool);
    AddPhase(std::make_unique<NRoughingPhase>(
                 CreateSpiralParameters(NCyclePhase::PHASE_ROUGHING, tool, &settings->mSpiralToolSettings).release(),
                 &mFinalShape),
             link);
}

void NToolPath::PreparePausingPhase(NCyclePhase** link)
{
    // A pause cuts nothing: it needs neither tool nor settings, only the simulation flag. Without
    // cycle parameters it is left out.
    if (mCycleParams == nullptr)
        return;
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Preparing Pausing Phase");
    AddPhase(std::make_unique<NPausePhase>(mSimulation), link);
}

void NToolPath::PrepareAdvancedRoughingPhase(NCyclePhase** link)
{
    // Despite the phase's name the tool is the finishing one, so the message key is the one for a
    // missing finishing tool. It also takes over the rimless section from the roughing tool.
    NTool* tool = mToolSelection ? mToolSelection->GetFinishingTool() : nullptr;
    VerifyTool(tool, "ERR_NO_FINISHING_TOOL");
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Preparing Advanced Roughing Phase (Tool = %s)",
              NameOf(tool));
    mLensProfile->mRimless.SetTool(tool);
    auto* settings = Keep(tool->GetProcessData().GetAdvancedRoughMaterialSettings(MaterialLabel()));
    if (!mPhaseFactory.advancedRoughing)
        PhaseNotAvailable("Advanced Roughing");
    auto parameters =
        CreateSpiralParameters(NCyclePhase::PHASE_ADVANCED_ROUGHING, tool, &settings->mSpiralToolSettings);
    // Must be set before release() gives the parameters away. The pointer leads into the same kept
    // block as the spiral settings, so both live equally long.
    parameters->SetAdvancedRoughSettings(&settings->mAdvancedRoughSettings);
    AddPhase(mPhaseFactory.advancedRoughing(parameters.release(), &mFinalShape), link);
}

void NToolPath::PrepareFinishingPhase(NCyclePhase** link)
{
    NTool* tool = mToolSelection ? mToolSelection->GetFinishingTool() : nullptr;
    VerifyTool(tool, "ERR_NO_FINISHING_TOOL");
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Preparing Finishing Phase (Tool = %s)", NameOf(tool));
    // The frame type picks the section that finishing cuts with: rimless frames use mRimless, and
    // all other types, as well as a missing eye, use mBevel. PrepareSafetyBeveling later copies
    // mBevel as its reference, so finishing has to be prepared before it.
    if (mEye && mEye->EdgeStyle.Type.GetId() == NJob::FRAME_RIMLESS)
        mLensProfile->mRimless.SetTool(tool);
    else
        mLensProfile->mBevel.SetTool(tool);
    auto* settings = Keep(tool->GetProcessData().GetFinishProcessData(MaterialLabel()));
    AddPhase(std::make_unique<NFinishingPhase>(
                 CreateSpiralParameters(NCyclePhase::PHASE_FINISHING, tool, &settings->mSpiralToolSettings).release(),
                 &mFinalShape),
             link);
}

void NToolPath::PrepareGroovingPhase(NCyclePhase** link, double extraOffset)
{
    NTool* tool = mToolSelection ? mToolSelection->GetGroovingTool() : nullptr;
    // Unlike roughing and finishing, grooving is optional: without a tool the builder returns
    // quietly and leaves link unchanged.
    if (tool == nullptr)
        return;
    const bool partial = HasSegments(mEye);
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2,
              partial ? "Preparing Partial Grooving Phase (Tool = %s)" : "Preparing Grooving Phase (Tool = %s)",
              NameOf(tool));
    mLensProfile->mGroove.SetTool(tool);
    auto* settings = Keep(tool->GetProcessData().GetGrooveProcessData(MaterialLabel()));
    auto parameters =
        CreateSpiralParameters(partial ? NCyclePhase::PHASE_PARTIAL_GROOVING : NCyclePhase::PHASE_GROOVING, tool,
                               &settings->mSpiralToolSettings);
    // The widening settings are handed over only when the groove is not limited to segments; a
    // partial groove goes without them.
    if (!partial)
        parameters->SetGrooveSettings(&settings->mGrooveWideningSettings);
    // extraOffset is 0.0 for the normal groove and 0.1 for the second one, which
    // DetermineCyclePhases adds after polishing "Poly".
    AddPhase(std::make_unique<NGroovingPhase>(parameters.release(), &mFinalShape, extraOffset), link);
}

// Called with index 0, 1 and 2, each call adding one phase. Every call also sets the shelf
// section's tool and reference again, to the same values as long as the tool selection does not
// change.
void NToolPath::PrepareShelvingPhase(NCyclePhase** link, int index)
{
    NTool* tool = mToolSelection ? mToolSelection->GetShelvingTool() : nullptr;
    if (tool == nullptr)
        return;
    auto* settings = Keep(tool->GetProcessData().GetShelfProcessData(MaterialLabel()));
    std::unique_ptr<NCyclePhase> phase;
    // The segmented kind gets the lens outline as well as the shelf outline and comes from the
    // factory. The plain kind is built here from the shelf outline alone.
    if (mSegmentedShelf) {
        if (!mPhaseFactory.segmentedShelving)
            PhaseNotAvailable("Segmented Shelving");
        auto parameters =
            CreateSpiralParameters(NCyclePhase::PHASE_SEGMENTED_SHELVING, tool, &settings->mSpiralToolSettings);
        parameters->SetSegmentedShelvingSettings(&settings->mSegmentedShelfSettings);
        phase = mPhaseFactory.segmentedShelving(parameters.release(), &mFinalShape, &mShelfShape, 1, index);
    } else {
        phase = std::make_unique<NShelvingPhase>(
            CreateSpiralParameters(NCyclePhase::PHASE_SHELVING, tool, &settings->mSpiralToolSettings).release(),
            &mShelfShape, index);
    }
    // Of the three shelving phases only the first is switched on at this point.
    // EnableAdditionalShelvingPhases can turn on the others later, without the list being built
    // again.
    phase->SetNeedToExecute(index == 0);
    AddPhase(std::move(phase), link);

    // The shelf is placed from the bevel the frame asks for: the last bevel
    // tool among the finishing choices is its reference.
    NTool* reference = nullptr;
    NUtils::NListParam& choices = mToolSelection->GetList(NJob::NLensToolSelection::FINISHING);
    // Entry 0 is not looked at. The loop does not stop at a hit, so the last match wins: with
    // BEVEL tools at entries 1 and 3 and a plain wheel at 2, the reference is the tool at 3.
    for (unsigned i = 1; i < choices.GetItemCount(); ++i) {
        const NUtils::NListItem* item = choices.GetListItem(static_cast<int>(i));
        auto* candidate = item ? static_cast<NTool*>(item->GetItem()) : nullptr;
        if (candidate != nullptr && candidate->GetGeometry() == "BEVEL")
            reference = candidate;
    }
    VerifyTool(reference, "ERR_NO_REF_FOR_SHELVING_TOOL");
    mLensProfile->mShelf.SetBevelTool(reference);
    mLensProfile->mShelf.SetTool(tool);
}

// The back bevel is added first and the front one links behind it. Either call may add nothing,
// and then link passes through unchanged.
void NToolPath::PrepareSafetyBevelingPhase(NCyclePhase** link)
{
    PrepareBackSafetyBevelingPhase(link);
    PrepareFrontSafetyBevelingPhase(link);
}

void NToolPath::PrepareBackSafetyBevelingPhase(NCyclePhase** link)
{
    PrepareSafetyBeveling(link, false);
}

void NToolPath::PrepareFrontSafetyBevelingPhase(NCyclePhase** link)
{
    PrepareSafetyBeveling(link, true);
}

// Builds one side's safety bevel in a fixed order: decide whether it is wanted, check tool and
// angle, set up the profile section with its reference, then create the phase. The checks come
// first so that a wrong tool throws before the section or the phase list is touched.
void NToolPath::PrepareSafetyBeveling(NCyclePhase** link, bool front)
{
    const NJob::NFrameType style = front ? NJob::FRAME_FRONT_SAFETY_BEVEL : NJob::FRAME_BACK_SAFETY_BEVEL;
    const bool partial = HasSegments(mEye) && HasStyle(mEye, style);
    // A partial bevel is wanted because a segment asks for it, so the lens-wide question is then
    // skipped. That matters because the two Should methods also write to the lens: they are not
    // called from here when partial is true.
    if (!partial && !(front ? ShouldFrontSafetyBevel() : ShouldBackSafetyBevel()))
        return;
    NTool* tool = mToolSelection ? (front ? mToolSelection->GetFrontSBTool() : mToolSelection->GetBackSBTool())
                                 : nullptr;
    // A segment that asks for a safety bevel without a tool for it cannot be cut.
    VerifyTool(tool, front ? "ERR_NO_FRONT_SB_TOOL" : "ERR_NO_BACK_SB_TOOL");
    const char* text = front ? (partial ? "Preparing Partial Front Safety Beveling Phase (Tool = %s)"
                                        : "Preparing Front Safety Beveling Phase (Tool = %s)")
                             : (partial ? "Preparing Partial Back Safety Beveling Phase (Tool = %s)"
                                        : "Preparing Back Safety Beveling Phase (Tool = %s)");
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, text, NameOf(tool));
    // Checked here, before anything moves: the phase's calculation would
    // refuse the tool only after the lens has been roughed. A front safety
    // bevel is cut by a positive angle, a back one by a negative angle.
    const auto* angled = dynamic_cast<const NAngledTool*>(tool);
    // A tool that is not an NAngledTool gets angle 0, which fails for both sides. So +45 passes
    // only for the front, -45 only for the back, and 0 for neither.
    const double angle = angled != nullptr ? angled->GetAngle().GetDegrees() : 0.0;
    if (front ? !(angle > 0.0) : !(angle < 0.0)) {
        NUtils::NWStringVar vars("PHASE", front ? "Front Safety Beveling" : "Back Safety Beveling");
        vars.Set("TOOL", tool->GetName());
        throw NUtils::NWException(static_cast<const NUtils::NWLanguage*>(this), "ERR_TOOL_NOT_ANGLED_FOR_PHASE", vars);
    }

    NEdgeProfile::NLensProfileSB& section =
        front ? static_cast<NEdgeProfile::NLensProfileSB&>(mLensProfile->mFrontSB)
              : static_cast<NEdgeProfile::NLensProfileSB&>(mLensProfile->mBackSB);
    section.SetTool(tool);
    // The reference is the frame bevel as the finishing phase cuts it, tool included.
    auto* reference = new NEdgeProfile::NLensProfileBevel(mLensProfile->mBevel);
    // The reference is a copy of the bevel section as it stands now, so a later SetTool on
    // mLensProfile->mBevel does not reach it. It also means that the phases prepared before this
    // call decide which tool the copy carries.
    section.SetReferenceProfile(reference);
    if (IsBeveledLens()) {
        // A bevelled lens is safety-bevelled from its frame bevel: the
        // reference must be the bevel wheel that cuts it, never a plain wheel.
        const NTool* bevel = reference->GetTool();
        // A wheel of another geometry is treated like a missing one, so both cases end in the same
        // exception below.
        if (bevel != nullptr && bevel->GetGeometry() != NBevelTool::GetGeometry())
            bevel = nullptr;
        VerifyTool(bevel, front ? "ERR_NO_REF_FOR_FRONT_SB_TOOL" : "ERR_NO_REF_FOR_BACK_SB_TOOL");
    } else if (reference->GetTool() == nullptr && mToolSelection != nullptr) {
        // On a rimless lens the bevel section has no tool of its own;
        // bevelled segments are still cut with the finishing tool.
        reference->SetTool(mToolSelection->GetFinishingTool());
    }

    int type = 0;
    std::unique_ptr<NCyclePhase> phase;
    if (front) {
        auto* settings = Keep(tool->GetProcessData().GetFrontSafetyBevelProcessData(MaterialLabel()));
        type = partial ? NCyclePhase::PHASE_PARTIAL_FRONT_SAFETY_BEVELING : NCyclePhase::PHASE_FRONT_SAFETY_BEVELING;
        phase = std::make_unique<NFrontSBPhase>(
            CreateSpiralParameters(type, tool, &settings->mSpiralToolSettings).release(), &mFinalShape);
    } else {
        auto* settings = Keep(tool->GetProcessData().GetBackSafetyBevelProcessData(MaterialLabel()));
        type = partial ? NCyclePhase::PHASE_PARTIAL_BACK_SAFETY_BEVELING : NCyclePhase::PHASE_BACK_SAFETY_BEVELING;
        phase = std::make_unique<NBackSBPhase>(
            CreateSpiralParameters(type, tool, &settings->mSpiralToolSettings).release(), &mFinalShape);
    }
    AddPhase(std::move(phase), link);
}

void NToolPath::PreparePolishingPhase(NCyclePhase** link)
{
    // Dry comes before wet, and the wet phase links behind the dry one when both are built. If the
    // selection lacks one of the tools, that half adds nothing.
    PrepareDryPolishingPhase(link);
    PrepareWetPolishingPhase(link);
}

void NToolPath::PrepareDryPolishingPhase(NCyclePhase** link)
{
    PreparePolishing(link, mToolSelection ? mToolSelection->GetDryPolishingTool() : nullptr, true);
}

void NToolPath::PrepareWetPolishingPhase(NCyclePhase** link)
{
    PreparePolishing(link, mToolSelection ? mToolSelection->GetWetPolishingTool() : nullptr, false);
}

void NToolPath::PreparePolishing(NCyclePhase** link, NTool* tool, bool dry)
{
    if (tool == nullptr)
        return;
    // Partial polishing applies to a segmented edge that has a metal, plastic or groove style. It
    // leads to two phases below: one of the full type, then one of the partial type.
    const bool partial = HasSegments(mEye) && (HasStyle(mEye, NJob::FRAME_METAL) ||
                                               HasStyle(mEye, NJob::FRAME_PLASTIC) ||
                                               HasStyle(mEye, NJob::FRAME_GROOVE));
    const int fullType = dry ? NCyclePhase::PHASE_DRY_POLISHING : NCyclePhase::PHASE_WET_POLISHING;
    const int partialType = dry ? NCyclePhase::PHASE_PARTIAL_DRY_POLISHING : NCyclePhase::PHASE_PARTIAL_WET_POLISHING;
    const char* text = partial ? (dry ? "Preparing Partial Dry Polishing Phase (Tool = %s)"
                                      : "Preparing Partial Wet Polishing Phase (Tool = %s)")
                               : (dry ? "Preparing Dry Polishing Phase (Tool = %s)"
                                      : "Preparing Wet Polishing Phase (Tool = %s)");
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, text, NameOf(tool));

    NSpiralToolMaterialSettings* settings = nullptr;
    // Only the spiral part of the block is used from here on, but Keep holds the whole block. Both
    // phases of a partial polish can therefore share this pointer.
    if (dry)
        settings = &Keep(tool->GetProcessData().GetDryPolishProcessData(MaterialLabel()))->mSpiralToolSettings;
    else
        settings = &Keep(tool->GetProcessData().GetWetPolishProcessData(MaterialLabel()))->mSpiralToolSettings;
    const double takeOff = settings->mGeneral.takeOff.GetValue();

    // The tool goes into its section before the take-off is looked at. With a take-off of 0 no
    // phase is added, yet the section keeps the polishing tool, and a later builder that reads the
    // section will see it.
    if (partial)
        mLensProfile->mRimless.SetTool(tool);
    else if (mEye && mEye->EdgeStyle.Type.GetId() == NJob::FRAME_RIMLESS)
        mLensProfile->mRimless.SetTool(tool);
    else
        mLensProfile->mBevel.SetTool(tool);
    if (takeOff == 0.0)
        return;

    auto full =
        std::make_unique<NPolishingPhase>(CreateSpiralParameters(fullType, tool, settings).release(), &mFinalShape);
    NCyclePhase* added = AddPhase(std::move(full), link);
    // Only the full phase gets the take-off as its offset; the partial one added below is left
    // without. With a take-off of 0.2, for example, the full phase is set to 0.2.
    added->SetOffset(takeOff);
    if (partial) {
        // The first phase polishes with the rimless section and the second belongs to the bevelled
        // segments, so the bevel section gets the same tool as well.
        mLensProfile->mBevel.SetTool(tool);
        AddPhase(std::make_unique<NPolishingPhase>(CreateSpiralParameters(partialType, tool, settings).release(),
                                                   &mFinalShape),
                 link);
    }
}

void NToolPath::PrepareDrillingPhase(NCyclePhase** link)
{
    NTool* tool = mToolSelection ? mToolSelection->GetDrillingTool() : nullptr;
    if (tool == nullptr || mEye == nullptr)
        return;
    // Fetched once and shared by all the drilling phases below, so it has to stay in Keep for as
    // long as any of them exists.
    auto* settings = Keep(tool->GetProcessData().GetDrillProcessData(MaterialLabel()));
    NJob::NDrill& drill = mEye->Drill;
    const bool allFeatures = drill.RecutPref.GetId() == NJob::NDrill::RECUT_ALL_FEATURES;
    const int count = drill.NumFeatures.GetValue();
    for (int i = 0; i < count; ++i) {
        // NumFeatures is a lens parameter and GetNumFeatures() is what the drill really holds. The
        // loop stops at the smaller of the two: with NumFeatures 4 and only 2 features present, it
        // handles indices 0 and 1.
        if (i >= drill.GetNumFeatures())
            break;
        NJob::NDrillFeature& feature = drill.GetFeature(i);
        if (!feature.IsEnabled())
            continue;
        // On a lens that is already finished only features edited since are drilled, unless the
        // recut preference asks for all of them. On an unfinished lens every enabled feature is
        // drilled.
        if (mLens->Finished.GetValue() && !feature.Edited.GetValue() && !allFeatures)
            continue;
        NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Preparing Drilling Phase #%d (Tool = %s)", i + 1,
                  NameOf(tool));
        if (!mPhaseFactory.drilling)
            PhaseNotAvailable("Drilling");
        // The phase receives the address of the feature inside mEye, not a copy, so the eye and
        // its drill list must stay in place while the phase is in use.
        AddPhase(mPhaseFactory.drilling(CreateSpiralParameters(NCyclePhase::PHASE_DRILLING, tool, nullptr).release(),
                                        &mFinalShape, &feature, &settings->mDrillToolMaterialSettings),
                 link);
    }
}

// ---------------------------------------------------------------- switches

void NToolPath::EnableAdditionalShelvingPhases(bool thirdShelf)
{
    // Plain and segmented shelving phases are counted together, in list order. The builders leave
    // the three flags as on, off, off; with thirdShelf false they become on, on, off, with true
    // all three are on. The first phase is left as it is.
    int seen = 0;
    for (const auto& phase : mPhases) {
        const int type = phase->GetPhaseType();
        if (type != NCyclePhase::PHASE_SHELVING && type != NCyclePhase::PHASE_SEGMENTED_SHELVING)
            continue;
        ++seen;
        if (seen == 2)
            phase->SetNeedToExecute(true);
        else if (seen >= 3)
            phase->SetNeedToExecute(thirdShelf);
    }
}

void NToolPath::DisableFrontSBPhase()
{
    // The phase stays in the list with its links and is only marked as not to be executed. If
    // there is no such phase, nothing happens.
    if (NCyclePhase* phase = GetPhaseByType(NCyclePhase::PHASE_FRONT_SAFETY_BEVELING))
        phase->SetNeedToExecute(false);
}

void NToolPath::DisableGroovePhase()
{
    if (NCyclePhase* phase = GetPhaseByType(NCyclePhase::PHASE_GROOVING))
        phase->SetNeedToExecute(false);
}
