/*
 * Plans the cut of one lens on a thread of its own: it checks the material, settles the shapes,
 * builds an ordered list of phases and calculates them one after another. Start sets this going,
 * and Execute runs on the planner thread while other threads hand in probe results, ask for values
 * of the current phase or request a stop. A hand-over stores its data first and then completes the
 * current phase's task. Stop and terminate requests meet the preparation under one semaphore, so a
 * request that comes before the phase list is published is remembered and applied on publication.
 */
#include "toolpath/planner/NToolPath.h"
#include "toolpath/planner/NToolPathFinalShapeWork.h"

#include "edgeprofile/NLensCurveProbed.h"
#include "edgeprofile/NLensProfile.h"
#include "job/lens/NLens.h"
#include "job/tray/NEye.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NThreadPool.h"
#include "toolpath/phase/NCyclePhase.h"
#include "toolpath/step/NSpiralParameters.h"
#include "tooling/NMaterialLibrary.h"
#include "tooling/NTool.h"
#include "job/lens/NLensToolSelection.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <malloc.h>

// The names between percent signs are filled in when a message is raised: VerifyLensMaterial
// passes a value named MATERIAL for %MATERIAL%. A name changed here must be changed at the
// throwing code as well.
void NToolPath_Language::DefineText()
{
    SetText("ERR_NO_ROUGHING_TOOL", "There is no roughing tool assigned for this job.");
    SetText("ERR_NO_FINISHING_TOOL", "There is no finishing tool assigned for this job.");
    SetText("ERR_NO_REF_FOR_SHELVING_TOOL", "There is no reference tool for shelving job.");
    SetText("ERR_NO_REF_FOR_FRONT_SB_TOOL", "There is no reference tool for front sb job.");
    SetText("ERR_NO_REF_FOR_BACK_SB_TOOL", "There is no reference tool for back sb job.");
    SetText("ERR_BASE_BEVEL_CURVE_MODIFIY",
            "The requested base bevel curve of %DBL_A% Dpt. does not fit. The closest curve that would fit is "
            "%DBL_B% Dpt. Would you like to continue edging?");
    SetText("ERR_UNSUPPORTED_NUM_SHELF_SEGS", "Unsupported # of shelving segments.");
    SetText("DRILL_WILL_COLLIDE", "A drill feature will collide with auxiliary spindle.");
    SetText("ERR_NO_FRONT_SB_TOOL", "There is no front safety bevel tool assigned for this job.");
    SetText("ERR_NO_BACK_SB_TOOL", "There is no back safety bevel tool assigned for this job.");
    SetText("ERR_PHASE_NOT_AVAILABLE", "The %PHASE% phase is not available on this machine.");
    SetText("ERR_TOOL_NOT_ANGLED_FOR_PHASE",
            "The %PHASE% phase needs an angled safety-bevel wheel of its side; the tool %TOOL% is not one.");
    SetText("ERR_NO_LENS_MATERIAL",
            "The job gives no lens material (no LMATID or LMATTYPE): choose the lens material before edging.");
    SetText("ERR_UNKNOWN_LENS_MATERIAL",
            "The lens material of this job (%MATERIAL%) is not known on this machine: choose the lens material "
            "before edging.");
}

// The lens is copied, so the pointer must not be null and later changes to the caller's lens do
// not reach the plan. The eye is kept as a pointer, not copied, and must outlive the planner's use
// of it.
NToolPath::NToolPath(NJob::NLens* lens, NJob::NEye* eye, NCycleParams* cycleParams,
                     NJob::NLensToolSelection* toolSelection, NEdgeProfile::NLensProfileOptions* options,
                     double probeHysteresis, NChuck* chuck, NTopSideClamp* topSideClamp, bool simulation)
    : NWLanguage(NToolPath_Language().GetClassID()),
      NThread(this, NThread::HIGHEST, "NToolPath", Workers()),
      mLens(std::make_unique<NJob::NLens>(*lens)),
      mEye(eye),
      mChuck(chuck),
      mTopSideClamp(topSideClamp),
      mCycleParams(cycleParams),
      mToolSelection(toolSelection),
      mSimulation(simulation),
      mProbeHysteresis(probeHysteresis),
      mPhaseFactory(DefaultPhaseFactory())
{
    // The profile is given the address of the planner's own lens copy, so it is built after the
    // copy and the destructor drops it before the copy.
    mLensProfile = std::make_unique<NEdgeProfile::NLensProfile>(
        NEdgeProfile::VIEW_MIRRORED, NEdgeProfile::BASE_ADD_THICKNESS, mEye, mLens.get());
    mLensProfile->SetOptions(options);
}

NToolPath::~NToolPath()
{
    mAlive.reset();
    Stop();
    // The thread may still be inside a phase's calculation: it must have
    // left every phase before the phases go.
    WaitForEnd();
    // The final outline's work ahead (a thread that never ran Execute left
    // it untaken) is done before its record goes.
    if (mFinalShapeWorked.valid())
        mFinalShapeWorked.wait();
    // A phase's exported steps may read an earlier phase's results: every
    // file is written before any phase goes.
    for (const auto& phase : mPhases)
        phase->WaitForExport();
    // Taken from the back, so a later phase goes before the earlier ones it may be linked to;
    // clearing the vector would not promise that order.
    while (!mPhases.empty())
        mPhases.pop_back();
    mSettings.clear();
    mLensProfile.reset();
    mLens.reset();
}

namespace {

// A plan takes some tens of megabytes in point lists of a few hundred
// kilobytes to several megabytes and gives them back at its end. With
// glibc's adaptive limits the larger lists come from mmap and go back to the
// system when freed, and a freed heap top goes back too, so every plan
// faulted its memory in page by page anew. The process keeps up to 64 MB of
// freed memory instead, and lists below 32 MB come from the heap (the HMI
// codec asks the same of the process).
void KeepFreedMemoryForPlans()
{
    ::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

} // namespace

// All planners share this one pool. The initialiser of the static runs once, even if several
// threads make the first call together.
NThreadPool& NToolPath::Workers()
{
    // Never destroyed: a planner may still be planning while the process
    // ends, and its thread must not be waited for then.
    static NThreadPool* const pool = [] {
        // The limits are set before the pool exists, so they already hold when its threads make
        // their first allocations.
        KeepFreedMemoryForPlans();
        return new NThreadPool("NToolPath");
    }();
    return *pool;
}

// Makes the given number of pool threads touch memory ahead of the first plan, and blocks until
// the last of them is done. With zero planners nothing is run and the wait ends at once.
void NToolPath::WarmUp(size_t planners, size_t bytesEach)
{
    NThreadPool& pool = Workers();
    // Every thread reserved before any runs, so each is a different one.
    std::vector<NThreadPool::Worker*> threads;
    for (size_t i = 0; i < planners; ++i)
        threads.push_back(&pool.Reserve());
    std::mutex mutex;
    std::condition_variable done;
    size_t running = threads.size();
    for (NThreadPool::Worker* thread : threads) {
        // The size is captured by value and the rest by reference; the references stay valid
        // because this function does not return before every job has counted itself off.
        pool.Run(*thread, [&, bytesEach] {
            // Taken in pieces a plan's lists are made of, each page written
            // once, and given back: the thread's heap keeps the pages.
            constexpr size_t kPiece = 256 * 1024;
            constexpr size_t kPage = 4096;
            std::vector<void*> pieces;
            // The amount is rounded up to whole pieces: 300 KB takes two pieces, 512 KB in all,
            // and 0 takes none. If memory runs out, the loop ends early with what it has.
            for (size_t taken = 0; taken < bytesEach; taken += kPiece) {
                void* piece = std::malloc(kPiece);
                if (piece == nullptr)
                    break;
                // One write per page is enough to make the system back it, 64 writes for a piece.
                // The volatile access keeps the compiler from dropping stores to memory that is
                // freed unread.
                for (size_t at = 0; at < kPiece; at += kPage)
                    static_cast<volatile char*>(piece)[at] = 0;
                pieces.push_back(piece);
            }
            // Nothing is freed until all the pieces are held; freeing inside the loop above would
            // let malloc hand out the same piece again and warm only that one.
            for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
                std::free(*it);
            // The count and the notification share the lock, so the waiting thread cannot see
            // zero, return and destroy the condition variable while it is still being notified.
            std::lock_guard<std::mutex> lock(mutex);
            if (--running == 0)
                done.notify_all();
        });
    }
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return running == 0; });
}

void NToolPath::StopAndWait()
{
    Stop();
    WaitForEnd();
}

// The work on the final outline is started before the planner thread is let go, so it is already
// under way when Execute begins its preparation.
void NToolPath::Start()
{
    StartFinalShapeWork();
    Resume();
}

void NToolPath::Execute()
{
    const std::string side = mEye ? mEye->GetEyeSide() : "?";
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Start tool path thread for %s Eye", side.c_str());

    PrepareForCalculations();

    for (const auto& owned : mPhases) {
        {
            // The semaphore is held for the test alone, not during the calculation; otherwise Stop
            // would have to wait for a whole phase before it could release anything.
            NUtils::NSemaphoreGuard guard(mStopSemaphore);
            if (mStopRequested.load())
                break;
        }
        NCyclePhase* phase = owned.get();
        NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Start calculations for phase:  %s",
                  phase->GetDescription().c_str());
        // Set before the calculation starts, because probe results and pause completions go to the
        // current phase while it is being worked on.
        mCurrentPhase.store(phase, std::memory_order_release);
        const auto start = std::chrono::steady_clock::now();
        // A terminate request does not set mStopRequested; it marks the phases instead, so the
        // loop needs this second test besides the one above.
        if (phase->IsTerminating())
            break;
        phase->Calculate();
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2, "Completed phase calculations (%0.3fs).",
                  static_cast<double>(elapsed) / 1000.0);
        // The order matters: the phase is first marked as calculated, then its task is waited for,
        // and only after that is its calculation system released.
        phase->SetHasCalculated(true);
        phase->WaitForTask();
        phase->ReleaseCalculationSystem();
    }
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Toolpath Complete");
}

// The material is verified first, so a job without a usable one throws before any shape is worked
// out. The phases are determined before their shape offsets are updated.
void NToolPath::PrepareForCalculations()
{
    VerifyLensMaterial();
    DefineFinalShape();
    DefineShelfShape();
    DetermineCyclePhases(GetStartPhase());
    UpdatePhaseShapeOffsets();
    MeasureFinishedShape();
    LogUnsetReductions();

    // Published under the stop lock: a stop that came during preparation
    // found no list to walk, so its phases are told here.
    NUtils::NSemaphoreGuard guard(mStopSemaphore);
    mPhasesPrepared.store(true, std::memory_order_release);
    // A stop takes precedence over a terminate request, and nothing is lost by that, since
    // ReleasePhases also prepares each phase to terminate.
    if (mStopRequested.load())
        ReleasePhases();
    else if (mTerminateRequested)
        TerminatePhases();
}

// Only writes log lines and changes nothing in the plan. Without a roughing tool, a material label
// or settings for that label it returns silently.
void NToolPath::LogUnsetReductions()
{
    NTool* tool = mToolSelection ? mToolSelection->GetRoughingTool() : nullptr;
    if (tool == nullptr || MaterialLabel().empty())
        return;
    const NMaterial* material = nullptr;
    try {
        material = tool->GetMaterialSettings(MaterialLabel());
    } catch (const NUtils::NWException&) {
        // The phases that read the material report it missing.
        return;
    }
    if (material == nullptr)
        return;
    for (const std::string& unset : NSpiralParameters::UnsetReductions(*material))
        NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Material %s: %s not set, no reduction applied",
                  MaterialLabel().c_str(), unset.c_str());
}

// The list takes ownership; the returned pointer is only a view of the phase. It is read before
// the move, because the unique pointer is empty afterwards.
NCyclePhase* NToolPath::AddPhase(std::unique_ptr<NCyclePhase> phase, NCyclePhase** link)
{
    NCyclePhase* added = phase.get();
    mPhases.push_back(std::move(phase));
    if (added != nullptr)
        added->UpdatePreviousPhase(link);
    return added;
}

// Flag and list are handled under the same semaphore as in PrepareForCalculations. Either the
// phases are already published and are released here, or the preparation finds the flag set and
// releases them itself. It can be called more than once: StopAndWait calls it, and the destructor
// calls it again.
void NToolPath::Stop()
{
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_DBG, "Stop requested.");
    mStopSemaphore.Acquire();
    mStopRequested.store(true);
    if (mPhasesPrepared.load(std::memory_order_acquire))
        ReleasePhases();
    mStopSemaphore.Release();
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_DBG, "Stopped: the phases are released.");
}

// Both callers hold mStopSemaphore, so this must not acquire it again.
void NToolPath::ReleasePhases()
{
    try {
        for (const auto& phase : mPhases) {
            // Marked before its task is completed, so that whatever goes on after the task finds
            // the phase already terminating.
            phase->PrepareToTerminate();
            phase->ImprovedTaskComplete(this);
            phase->StopTaskSystem();
        }
    } catch (...) {
        // A phase that fails to let go must not keep the others or the stop lock.
    }
}

// Milder than ReleasePhases: the phases are told to terminate, but their tasks are not completed
// and their task systems keep running.
void NToolPath::TerminatePhases()
{
    for (const auto& phase : mPhases)
        phase->PrepareToTerminate();
}

// Before the phases are published the request is only noted, and PrepareForCalculations carries it
// out; the list is not walked while it may still be growing.
void NToolPath::PrepareToTerminate()
{
    NUtils::NSemaphoreGuard guard(mStopSemaphore);
    if (mPhasesPrepared.load(std::memory_order_acquire))
        TerminatePhases();
    else
        mTerminateRequested = true;
}

NCyclePhase* NToolPath::GetPhaseByIndex(int index) const
{
    // The sign is tested before the cast, since -1 would turn into a huge unsigned value. With
    // three phases, 0 to 2 give a phase, while -1 and 3 give null.
    if (index < 0 || static_cast<size_t>(index) >= mPhases.size())
        return nullptr;
    return mPhases[static_cast<size_t>(index)].get();
}

// Gives the first phase of the type in planning order, so a later one of the same type is not
// found this way; null if there is none.
NCyclePhase* NToolPath::GetPhaseByType(int type) const
{
    for (const auto& phase : mPhases)
        if (phase->GetPhaseType() == type)
            return phase.get();
    return nullptr;
}

// Reads the value from the phase being worked on, so the answer changes as the plan advances;
// without a current phase it is 0.
double NToolPath::GetTiltReduction()
{
    const NCyclePhase* phase = GetCurrentPhase();
    return phase ? phase->GetTiltReduction() : 0.0;
}

double NToolPath::GetTiltLimitation() const
{
    const NCyclePhase* phase = GetCurrentPhase();
    return phase ? phase->GetTiltLimitation() : 0.0;
}

double NToolPath::GetEdgeThinning() const
{
    const NCyclePhase* phase = GetCurrentPhase();
    return phase ? phase->GetEdgeThinning() : 0.0;
}

// The shape is copied into the planner. A null pointer leaves the blank shape set earlier as it
// is.
void NToolPath::SetBlankShape(NJob::NShape* shape)
{
    if (shape != nullptr)
        mBlankShape = *shape;
}

void NToolPath::SetStatus(StatusEnum status)
{
    // Once the status has reached kFinalStatus or beyond, it stays. If another thread changes it
    // in between, the exchange fails and loads the new value into current, and the loop tests that
    // again, so a late update cannot overwrite a final status.
    StatusEnum current = mStatus.load();
    while (current < kFinalStatus && !mStatus.compare_exchange_weak(current, status)) {
    }
}

// ---------------------------------------------------------------- hand-over

void NToolPath::CompleteCurrentTask()
{
    if (NCyclePhase* phase = GetCurrentPhase())
        phase->TaskComplete(this);
}

// Everything is stored before the task is completed, because completion lets the phase go on and
// read it. The three flags and the tip radius are shared with SetProbeData, so the later of the
// two calls determines them.
void NToolPath::SetInitProbeData(std::shared_ptr<NEdgeProfile::NLensCurveProbed> front,
                                 std::shared_ptr<NEdgeProfile::NLensCurveProbed> back, bool missingLens,
                                 bool lensTooThin, bool lensTooSmall, double probeTipRadius)
{
    mInitFrontCurve = std::move(front);
    mInitBackCurve = std::move(back);
    mMissingLens = missingLens;
    mLensTooThin = lensTooThin;
    mLensTooSmall = lensTooSmall;
    mProbeTipRadius = probeTipRadius;
    std::printf("NToolpath::SetProbeData\n");
    std::fflush(stdout);
    CompleteCurrentTask();
}

void NToolPath::SetProbeData(std::shared_ptr<NEdgeProfile::NLensCurveProbedBySector> front,
                             std::shared_ptr<NEdgeProfile::NLensCurveProbedBySector> back, bool missingLens,
                             bool lensTooThin, bool lensTooSmall, double probeTipRadius)
{
    mProbedFrontCurve = std::move(front);
    mProbedBackCurve = std::move(back);
    mMissingLens = missingLens;
    mLensTooThin = lensTooThin;
    mLensTooSmall = lensTooSmall;
    mProbeTipRadius = probeTipRadius;
    std::printf("NToolpath::SetProbeData\n");
    std::fflush(stdout);
    CompleteCurrentTask();
}

namespace {
// A curve that was never stored leaves the caller's pointer untouched, so a caller must not take a
// non-empty pointer as proof of a result. Null output pointers are skipped, which lets a caller
// ask for just some of the values.
template <typename Curve>
void CopyProbeResults(const std::shared_ptr<Curve>& storedFront, const std::shared_ptr<Curve>& storedBack,
                      std::shared_ptr<Curve>& front, std::shared_ptr<Curve>& back, bool missing, bool thin,
                      bool small, double radius, bool* missingLens, bool* lensTooThin, bool* lensTooSmall,
                      double* probeTipRadius)
{
    if (storedFront)
        front = storedFront;
    if (storedBack)
        back = storedBack;
    if (missingLens)
        *missingLens = missing;
    if (lensTooThin)
        *lensTooThin = thin;
    if (lensTooSmall)
        *lensTooSmall = small;
    if (probeTipRadius)
        *probeTipRadius = radius;
}
} // namespace

// The curves are handed out as shared pointers, not copies: the caller sees the same curve object
// the planner holds.
void NToolPath::GetInitProbeData(std::shared_ptr<NEdgeProfile::NLensCurveProbed>& front,
                                 std::shared_ptr<NEdgeProfile::NLensCurveProbed>& back, bool* missingLens,
                                 bool* lensTooThin, bool* lensTooSmall, double* probeTipRadius) const
{
    CopyProbeResults(mInitFrontCurve, mInitBackCurve, front, back, mMissingLens, mLensTooThin, mLensTooSmall,
                     mProbeTipRadius, missingLens, lensTooThin, lensTooSmall, probeTipRadius);
}

void NToolPath::GetProbeData(std::shared_ptr<NEdgeProfile::NLensCurveProbedBySector>& front,
                             std::shared_ptr<NEdgeProfile::NLensCurveProbedBySector>& back, bool* missingLens,
                             bool* lensTooThin, bool* lensTooSmall, double* probeTipRadius) const
{
    CopyProbeResults(mProbedFrontCurve, mProbedBackCurve, front, back, mMissingLens, mLensTooThin, mLensTooSmall,
                     mProbeTipRadius, missingLens, lensTooThin, lensTooSmall, probeTipRadius);
}

void NToolPath::PauseComplete()
{
    CompleteCurrentTask();
}

// Returns quietly if the lens has a resolved material. Otherwise it throws one of two errors,
// depending on whether the job gave any code at all.
void NToolPath::VerifyLensMaterial() const
{
    // An id of 0 is valid; a negative id, an empty label or the label "?" each count as
    // unresolved.
    if (mLens->Material.GetId() >= 0 && !mLens->Material.GetLabel().empty() && mLens->Material.GetLabel() != "?")
        return;
    // Every code the job gave: neither names a material this machine knows.
    std::string given;
    if (mLens->LMATID.IsValid() && !mLens->LMATID.IsEmpty() && mLens->LMATID.GetValue() >= 0)
        given = "LMATID " + std::to_string(mLens->LMATID.GetValue());
    // The comma is added only after a first code: an LMATID of 7 and an LMATTYPE of 2 give "LMATID
    // 7, LMATTYPE 2", and the type alone gives "LMATTYPE 2".
    if (mLens->LMATTYPE.IsValid() && !mLens->LMATTYPE.IsEmpty() && mLens->LMATTYPE.GetValue() >= 0)
        given += (given.empty() ? "" : ", ") + std::string("LMATTYPE ") + std::to_string(mLens->LMATTYPE.GetValue());
    if (given.empty())
        throw NUtils::NWException(static_cast<const NUtils::NWLanguage*>(this), "ERR_NO_LENS_MATERIAL");
    throw NUtils::NWException(static_cast<const NUtils::NWLanguage*>(this), "ERR_UNKNOWN_LENS_MATERIAL",
                              NUtils::NWStringVar("MATERIAL", given));
}
