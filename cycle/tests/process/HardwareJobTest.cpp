// A whole job with every part on its hardware variant over simulated
// hardware: the drives on the simulated motion library, the main spindle's
// serial drive on a pseudo-terminal, the clamp, door, safety circuit,
// mister, vacuum and drill on the I/O daemon in simulation. The run is
// checked against what the hardware saw.

#include "cycle/tests/FullJobFixture.h"

#include "edgeprofile/NProbeData.h"
#include "machine/core/NMachineParts.h"
#include "sim/hardware/NSimulatedChuck.h"
#include "machine/probe/NProbe.h"
#include "sim/hardware/NSimulatedSpindleDrive.h"
#include "sim/hardware/NSimulatedHardware.h"
#include "sim/hardware/NStandInOperator.h"
#include "machine/io/clamp/NLensClamp.h"
#include "machine/io/common/NControllerPresence.h"
#include "machine/io/safety/NSafety.h"
#include "cycle/states/mode/RESET.h"
#include "machine/io/door/NOperatorDoor.h"
#include "machine/io/mister/NMister.h"
#include "machine/io/vacuum/NVacuum.h"
#include "machine/spindle/NSpindle.h"
#include "machine/hw/NMachineHardwareInterface.h"
#include "drive/board/NTechnosoftBoard.h"
#include "sim/drives/NTmlSimulation.h"
#include "drive/access/NTechnosoftBoardSettings.h"
#include "drive/profile/NCoordinateSystem.h"
#include "machine/drill/NAuxSpindle.h"
#include "toolpath/point/NToolPathPoint.h"

#include <cmath>
#include <optional>

using namespace FullJobTest;

namespace {

// The states a part's state parameter went through, each change once.
class StateRecorder : public NUtils::NObserver {
public:
    explicit StateRecorder(NUtils::NUIStringParam& state) : mState(state)
    {
        mSeen.push_back(mState.GetValue());
        mState.AddObserver(this);
    }
    ~StateRecorder() override { mState.RemoveObserver(this); }
    StateRecorder(const StateRecorder&) = delete;
    StateRecorder& operator=(const StateRecorder&) = delete;

    void UpdateObserver(NUtils::NObservable*, void*) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const std::string now = mState.GetValue();
        if (mSeen.empty() || mSeen.back() != now)
            mSeen.push_back(now);
    }
    std::vector<std::string> Seen() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSeen;
    }

private:
    NUtils::NUIStringParam& mState;
    mutable std::mutex mMutex;
    std::vector<std::string> mSeen;
};

std::string Join(const std::vector<std::string>& items)
{
    std::string text;
    for (const auto& item : items)
        text += item + " ";
    return text;
}

// Whether `wanted` appears in `seen` in this order (other items between).
bool InOrder(const std::vector<std::string>& seen, const std::vector<std::string>& wanted)
{
    auto at = seen.begin();
    for (const std::string& item : wanted) {
        at = std::find(at, seen.end(), item);
        if (at == seen.end())
            return false;
        ++at;
    }
    return true;
}

class FullJobOnHardware : public FullJob {
protected:
    // The phase a state of the run ran: the n-th phase of that name in the
    // planner's order for its n-th run.
    NCyclePhase* PhaseOfState(const std::vector<std::string>& states, size_t at)
    {
        const std::string& state = states[at];
        const std::string name = state.substr(state.find(' ') + 1);
        int seen = 0;
        for (size_t i = 0; i < at; ++i)
            if (states[i].size() > name.size() && states[i].ends_with(" " + name))
                ++seen;
        for (int i = 0; i < status->toolPath->GetNbrPhases(); ++i) {
            NCyclePhase* phase = status->toolPath->GetPhaseByIndex(i);
            if (phase->GetName() == name && seen-- == 0)
                return phase;
        }
        return nullptr;
    }

    // Each spindle phase of the run with its speed in rpm, in run order.
    std::vector<std::pair<std::string, double>> PhaseSpeeds(const std::vector<std::string>& states)
    {
        std::vector<std::pair<std::string, double>> speeds;
        for (size_t i = 0; i < states.size(); ++i) {
            if (!states[i].starts_with("SPINDLE_PHASE "))
                continue;
            const NCyclePhase* phase = PhaseOfState(states, i);
            if (phase == nullptr) {
                ADD_FAILURE() << "no phase for " << states[i];
                return speeds;
            }
            // The phase's speed is in thousands of rpm.
            if (phase->GetMotorSpeed() != 0.0)
                speeds.emplace_back(phase->GetName(), std::fabs(phase->GetMotorSpeed()) * 1000.0);
        }
        return speeds;
    }

    // The drives' last streamed points, read back into the planner's
    // coordinates through the axes' units and the coordinate system of the
    // part that ran the last phase, against that phase's last tool-path
    // point. Tolerance: one drive count and a little (X and Z: 80 motor
    // turns per inch at 800 counts a turn, 0.0004 mm; C: 10160 counts a
    // turn, 0.035 degrees).
    void ExpectDrivesEndWhereTheLastPhaseEnds(const std::vector<std::string>& states)
    {
        constexpr double kToleranceMm = 0.001;
        constexpr double kToleranceDegrees = 0.05;
        const int count = status->toolPath->GetNbrPhases();
        ASSERT_GT(count, 0);
        NCyclePhase* last = status->toolPath->GetPhaseByIndex(count - 1);
        const auto ran = std::find_if(states.rbegin(), states.rend(), [](const std::string& state) {
            return state.starts_with("SPINDLE_PHASE ") || state.starts_with("DRILL_PHASE ") ||
                   state.starts_with("AUX_SPINDLE_PHASE ") || state.starts_with("GROOVE_PHASE ");
        });
        ASSERT_NE(ran, states.rend()) << Trace(states);
        const size_t at = static_cast<size_t>(states.rend() - ran) - 1;
        ASSERT_EQ(PhaseOfState(states, at), last) << "the run's last cut " << *ran << " is not the planner's last phase "
                                                   << last->GetName();
        ASSERT_FALSE(last->GetToolPath()->empty());
        const NToolPathPoint end = last->GetToolPath()->back();
        NCoordinateSystem* system = ran->starts_with("SPINDLE_PHASE ")
                                        ? machine->GetSpindle()->GetCoordinateSystem()
                                        : machine->GetAuxSpindle()->GetCoordinateSystem();
        ASSERT_NE(system, nullptr);

        // Machine positions (mm, degrees) where each drive's last point put it.
        auto endedAt = [&](const char* board) {
            const NTechnosoftBoardSettings* settings = machine->GetHardwareInterface()->GetBoard(board)->GetSettings();
            const std::vector<NTmlSimulation::PvtPoint> points = NTmlSimulation::Instance().GetRunPoints(settings->GetId());
            EXPECT_FALSE(points.empty()) << "drive " << board << " ran no profile";
            return points.empty() ? std::nan("") : settings->GetAxisSettings().IUtoPOS(points.back().mPosition);
        };
        // The X axis on board Y, Z on board X, C on board C.
        const double x = endedAt("Y"), z = endedAt("X"), c = endedAt("C");
        const double xOffset = end.GetXRotationOffset(), zOffset = end.GetZRotationOffset();
        EXPECT_NEAR(system->ExtractX(x, 0, z, 0, c, xOffset, zOffset), end.GetX(), kToleranceMm) << last->GetName();
        EXPECT_NEAR(system->ExtractZ(x, 0, z, 0, c, xOffset, zOffset), end.GetZ(), kToleranceMm) << last->GetName();
        // C as the planner streams it: degrees, carried on from turn to turn.
        EXPECT_NEAR(system->ExtractC(x, 0, z, 0, c, 0, 0), last->GetFinalCPosition(), kToleranceDegrees)
            << last->GetName();
    }

    // Runs the lens of the side chosen from PREPARE_PROCESS to its end: it is
    // edged (back at READY, probed all round and finished) and the probe
    // measured the blank in the chuck.
    void ExpectLensEdged(const NSimBlank& blank)
    {
        std::vector<std::string> states;
        std::string end;
        try {
            end = EdgerTest::Describe(RunFrom(new PREPARE_PROCESS(status.get(), machine.get()), states).get());
        } catch (const NUtils::NWException& failure) {
            FAIL() << "the run failed after " << Trace(states) << ": "
                   << testing::PrintToString(ArvexTest::KeyChain(failure)) << " "
                   << failure.GetStringTranslatedForUI(false);
        }
        EXPECT_EQ(end, "READY:home") << Trace(states);
        for (const char* phase : {"PROBE_PHASE Probing", "SPINDLE_PHASE Finishing"})
            EXPECT_NE(std::find(states.begin(), states.end(), phase), states.end()) << Trace(states);
        ExpectProbeReadingsOnTheBlank(blank);
    }

    // The points the probe on the drives recorded lie on the faces of the
    // blank in the chuck: the lower tip's on its front, the upper tip's on
    // its back, each within the model's resolution (a count of the probe, one
    // of the Z drive, and what the face rises over a count of the X drive).
    void ExpectProbeReadingsOnTheBlank(const NSimBlank& blank)
    {
        NProbe* probe = machine->GetProbe();
        const double resolution = probe->ConvertFromIU(1) + 0.001;
        // One point per measuring point of the full probe's path, and the
        // centre point the reading where the probe started gives.
        size_t measured = 0;
        for (int i = 0; i < status->toolPath->GetNbrPhases(); ++i) {
            NCyclePhase* phase = status->toolPath->GetPhaseByIndex(i);
            if (phase->GetPhaseType() == NCyclePhase::PHASE_PROBING)
                measured = static_cast<size_t>(std::count_if(phase->GetToolPath()->begin(), phase->GetToolPath()->end(),
                                                             [](const NToolPathPoint& point) {
                                                                 return point.GetMeasurePoint();
                                                             }));
        }
        ASSERT_GT(measured, 0u) << "the job has no full probe";
        const struct {
            const char* name;
            const NEdgeProfile::NProbeData& data;
            bool front;
        } tips[] = {{"lower tip", probe->mLowerProbeData, true}, {"upper tip", probe->mUpperProbeData, false}};
        for (const auto& tip : tips) {
            EXPECT_EQ(tip.data.GetNbrPoints(), measured + 1) << tip.name;
            double worst = 0.0;
            std::string where;
            unsigned valid = 0;
            for (const NEdgeProfile::NProbePoint* point : tip.data.GetProbePoints()) {
                if (!point->IsValid())
                    continue;
                ++valid;
                const double angle = point->GetAngle().GetRadians();
                const double x = point->GetRadius() * std::cos(angle);
                const double y = point->GetRadius() * std::sin(angle);
                EXPECT_TRUE(blank.Covers(x, y)) << tip.name << " off the blank at " << point->ToString();
                const double face = tip.front ? blank.LowerFace(x, y) : blank.UpperFace(x, y);
                const double error = std::fabs(point->GetPosition() - face);
                if (error > worst) {
                    worst = error;
                    where = point->ToString() + " against " + std::to_string(face);
                }
            }
            EXPECT_EQ(valid, tip.data.GetNbrPoints()) << tip.name << ": points off the lens or in the dead band";
            EXPECT_LE(worst, resolution) << tip.name << ": worst point " << where;
        }
    }
};

TEST_F(FullJobOnHardware, BevelWithDrillHolesAsTheHardwareSawIt)
{
    StartOnSimulatedHardware();
    ASSERT_FALSE(HasFatalFailure());
    NSimulatedSpindleDrive* drive = Simulated()->GetSpindleDrive();
    ASSERT_NE(drive, nullptr) << "the spindle does not talk to a simulated drive";
    const size_t speedsBefore = drive->CommandedSpeeds().size();

    std::unique_ptr<StateRecorder> door, clamp;
    std::optional<NSimBlank> blank;
    const Run run = EdgeJob("2208", [&] {
        door = std::make_unique<StateRecorder>(machine->GetOperatorDoor()->mCurrentState);
        clamp = std::make_unique<StateRecorder>(machine->GetLensClamp()->mCurrentState);
        // The blank the job's lens describes, as the cycle puts it on the chuck.
        blank = NSimulatedChuck::BlankOfLens(tray->RightLens);
    });
    ASSERT_FALSE(HasFailure()) << "the run failed after " << Trace(run.states);
    EXPECT_EQ(run.states, ReadNonEmptyLines(fs::path(ARVEX_TEST_DATA) / "fulljob/2208.states"))
        << "trace: " << Trace(run.states);
    EXPECT_EQ(run.end, "READY:home");
    EXPECT_EQ(run.engages, 1);
    EXPECT_EQ(run.parks, 1);

    // The spindle's drive was asked for each cut's speed, phase after phase
    // in the order they ran (other speeds between: turn-on, the slower
    // spindle while the lens is probed, the ramp down).
    std::vector<double> speeds = drive->CommandedSpeeds();
    speeds.erase(speeds.begin(), speeds.begin() + static_cast<std::ptrdiff_t>(speedsBefore));
    const std::vector<std::pair<std::string, double>> wanted = PhaseSpeeds(run.states);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_GE(wanted.size(), 2u) << "fewer cuts than the job has: " << Trace(run.states);
    const double step = NSimulatedSpindleDrive::RpmPerCount() + 1.0;
    auto asked = speeds.begin();
    for (const auto& [name, phaseRpm] : wanted) {
        const double rpm = phaseRpm;
        const auto same = [&](double commanded) { return std::fabs(std::fabs(commanded) - rpm) <= step; };
        // A phase at the speed of the one before it needs no new command.
        if (asked != speeds.begin() && same(*(asked - 1)))
            continue;
        asked = std::find_if(asked, speeds.end(), same);
        ASSERT_NE(asked, speeds.end()) << name << " at " << rpm << " rpm not asked of the drive in its turn; asked: "
                                       << testing::PrintToString(speeds);
        ++asked;
    }

    // The profiles the drives ran end where the planner's last phase ends.
    ExpectDrivesEndWhereTheLastPhaseEnds(run.states);

    // The probe measured the blank.
    ASSERT_TRUE(blank) << "the job's lens describes no blank";
    ExpectProbeReadingsOnTheBlank(*blank);

    // The door and the clamp, as the daemon's boards reported them.
    const std::vector<std::string> doorSeen = door->Seen();
    const std::vector<std::string> clampSeen = clamp->Seen();
    EXPECT_TRUE(InOrder(clampSeen, {"CLOSING", "CLOSE", "OPENING", "OPEN"})) << "clamp: " << Join(clampSeen);
    EXPECT_TRUE(InOrder(doorSeen, {"CLOSING", "CLOSE", "OPENING", "OPEN"})) << "door: " << Join(doorSeen);
}

// A lab job as labs often send it: both eyes, and neither the lens material
// nor the blank (no diameter, no thickness; the front curve only). The
// machine refuses to edge it until the operator chooses the material; then
// the stand-in operator puts in the usual blank with the job's front curve,
// the probe measures it and both lenses are edged.
class FullJobUnknownBlank : public FullJobOnHardware {};

TEST_F(FullJobUnknownBlank, EdgedRightAndLeftOnceTheOperatorChoosesTheMaterial)
{
    StartOnSimulatedHardware();
    ASSERT_FALSE(HasFatalFailure());
    folder.WriteFile("jobs/2209.job", CycleTest::ReadFile(fs::path(ARVEX_TEST_DATA) / "fulljob" / "2209.job"));
    machine->GetUIPreferences()->PauseEnabled.SetValue(false);
    Download("2209");
    ASSERT_FALSE(HasFatalFailure());
    for (const NJob::NLens* lens : {&tray->RightLens, &tray->LeftLens})
        ASSERT_FALSE(NSimulatedChuck::BlankOfLens(*lens)) << "the job describes its blank";

    // Started as it came: refused before anything is cut, naming the material.
    std::vector<std::string> refused;
    const NUtils::NWException error =
        ArvexTest::ErrorOf([&] { RunFrom(new PREPARE_PROCESS(status.get(), machine.get()), refused); });
    const std::vector<std::string> keys = ArvexTest::KeyChain(error);
    EXPECT_NE(std::find(keys.begin(), keys.end(), "ERR_NO_LENS_MATERIAL"), keys.end())
        << testing::PrintToString(keys);
    for (const std::string& state : refused)
        EXPECT_EQ(state.find("_PHASE"), std::string::npos) << "cut before the refusal: " << Trace(refused);
    queue.clear();
    delete status->toolPath;
    status->toolPath = nullptr;

    // The operator chooses the material for both lenses.
    for (NJob::NLens* lens : {&tray->RightLens, &tray->LeftLens}) {
        int id = -1;
        for (unsigned i = 0; i < lens->Material.GetItemCount(); ++i)
            if (lens->Material.GetListItem(static_cast<int>(i))->GetLabel() == "CR-39")
                id = lens->Material.GetListItem(static_cast<int>(i))->GetId();
        ASSERT_GE(id, 0) << "no CR-39 among the materials";
        lens->Material.GoToID(id);
    }

    const NSimBlankShape usual = Simulated()->GetUsualBlank();
    for (const int side : {NEdgerCycleStatus::kRightEye, NEdgerCycleStatus::kLeftEye}) {
        const bool right = side == NEdgerCycleStatus::kRightEye;
        SCOPED_TRACE(right ? "right" : "left");
        status->eyeSide.SetValue(side);
        // What the stand-in puts on the chuck: the usual blank with the
        // job's own front curve (the probing then gives the lens its
        // measured size).
        const NJob::NLens& lens = right ? tray->RightLens : tray->LeftLens;
        const std::optional<NSimBlank> blank = NStandInOperator::BlankFor(&lens, usual);
        ASSERT_TRUE(blank);
        EXPECT_DOUBLE_EQ(blank->Shape().mDiameter, usual.mDiameter);
        EXPECT_DOUBLE_EQ(blank->Shape().mCentreThickness, usual.mCentreThickness);
        EXPECT_NE(blank->Shape().mFrontRadius, usual.mFrontRadius) << "the job's own front curve";
        ExpectLensEdged(*blank);
    }
}

// The probe's reach on the whole machine: the same lab job as above on a
// 55 mm-wide outline, centred on the block (2210) and decentred as lab jobs
// are, reaching 29 mm from the block centre (2212). On a +10 D front the
// full probe follows the front round either outline and both lenses of each
// are edged; on +12 D (2211) the front at the pass's start stands out of the
// lower tip's reach even after the start's move, so the lens is refused
// before anything is cut, naming the curve and the readings.
class FullJobProbeReach : public FullJobOnHardware {
protected:
    // Downloads the job and chooses the material, as the operator does.
    void Prepare(const std::string& job)
    {
        folder.WriteFile("jobs/" + job + ".job",
                         CycleTest::ReadFile(fs::path(ARVEX_TEST_DATA) / "fulljob" / (job + ".job")));
        machine->GetUIPreferences()->PauseEnabled.SetValue(false);
        Download(job);
        ASSERT_FALSE(HasFatalFailure());
        queue.clear();
        delete status->toolPath;
        status->toolPath = nullptr;
        for (NJob::NLens* lens : {&tray->RightLens, &tray->LeftLens}) {
            int id = -1;
            for (unsigned i = 0; i < lens->Material.GetItemCount(); ++i)
                if (lens->Material.GetListItem(static_cast<int>(i))->GetLabel() == "CR-39")
                    id = lens->Material.GetListItem(static_cast<int>(i))->GetId();
            ASSERT_GE(id, 0) << "no CR-39 among the materials";
            lens->Material.GoToID(id);
        }
    }
    // Edges both lenses of that +10 D job, the full probe measuring each
    // blank's front and back all round.
    void EdgeRightAndLeft(const std::string& job)
    {
        const NSimBlankShape usual = Simulated()->GetUsualBlank();
        Prepare(job);
        ASSERT_FALSE(HasFatalFailure());
        for (const int side : {NEdgerCycleStatus::kRightEye, NEdgerCycleStatus::kLeftEye}) {
            const bool right = side == NEdgerCycleStatus::kRightEye;
            SCOPED_TRACE(testing::Message() << job << (right ? " right" : " left"));
            status->eyeSide.SetValue(side);
            const NJob::NLens& lens = right ? tray->RightLens : tray->LeftLens;
            const std::optional<NSimBlank> blank = NStandInOperator::BlankFor(&lens, usual);
            ASSERT_TRUE(blank);
            ExpectLensEdged(*blank);
            EXPECT_NEAR(lens.FrontCurve.BaseCurve.GetValue(), 10.0, 0.1) << "the probed front";
        }
    }
};

// The lab job's decentred outline (2212, its own suite so that it runs beside
// the other whole-machine tests).
class FullJobProbeReachDecentred : public FullJobProbeReach {};

TEST_F(FullJobProbeReachDecentred, ADecentredOutlineOnATenDioptreFrontIsEdgedRightAndLeft)
{
    StartOnSimulatedHardware();
    ASSERT_FALSE(HasFatalFailure());
    EdgeRightAndLeft("2212");
}

TEST_F(FullJobProbeReach, AFrontTheFullProbeFollowsIsEdgedAndOneItWouldLoseIsRefusedBeforeAnyCut)
{
    StartOnSimulatedHardware();
    ASSERT_FALSE(HasFatalFailure());
    EdgeRightAndLeft("2210");
    ASSERT_FALSE(HasFatalFailure());

    Prepare("2211");
    ASSERT_FALSE(HasFatalFailure());
    status->eyeSide.SetValue(NEdgerCycleStatus::kRightEye);
    std::vector<std::string> refused;
    const NUtils::NWException error =
        ArvexTest::ErrorOf([&] { RunFrom(new PREPARE_PROCESS(status.get(), machine.get()), refused); });
    const std::vector<std::string> keys = ArvexTest::KeyChain(error);
    EXPECT_NE(std::find(keys.begin(), keys.end(), "ERR_INVALID_FC"), keys.end()) << testing::PrintToString(keys);
    EXPECT_NE(std::find(keys.begin(), keys.end(), "ERR_FC_BEYOND_PROBE_REACH"), keys.end())
        << testing::PrintToString(keys);
    const std::string text = error.GetStringTranslatedForUI(false);
    EXPECT_NE(text.find("The probed front curve of +12."), std::string::npos) << text;
    EXPECT_NE(text.find("the tip follows the front only between -8.0 mm, its arm's stop, and 0.0 mm, where it "
                        "leaves the front."),
              std::string::npos)
        << text;
    for (const std::string& state : refused)
        EXPECT_FALSE(state.starts_with("SPINDLE_PHASE")) << "cut before the refusal: " << Trace(refused);
}

// A fault on the simulated hardware, raised once the first spindle phase's
// profile runs on the drives: the run ends with the error, the machine is
// left safe (spindle at rest, vacuum and mister off, no profile running) and
// reports the fault.
class FullJobFaultOnHardware : public FullJob {
protected:
    struct Outcome {
        std::vector<std::string> states;
        std::vector<std::string> keys; // the error the run ended with
        bool faultRaised = false;
    };

    // The fault raised once the first cut runs, or before the run when
    // `beforeRun`.
    Outcome RunWithFault(const std::function<void()>& fault, bool beforeRun = false)
    {
        Outcome outcome;
        StartOnSimulatedHardware();
        if (HasFatalFailure())
            return outcome;
        machine->GetUIPreferences()->PauseEnabled.SetValue(false);
        Download("2208");
        if (HasFatalFailure())
            return outcome;
        std::atomic<bool> done{beforeRun};
        std::atomic<bool> raised{false};
        if (beforeRun) {
            fault();
            raised = true;
        }
        std::thread injector([&] {
            if (ArvexTest::WaitUntil(
                    [&] {
                        return done || (status->GetCycleState() == "SPINDLE_PHASE" &&
                                        machine->GetMachineParts()->IsMotionProfileRunning());
                    },
                    120000) &&
                !done) {
                fault();
                raised = true;
            }
        });
        HandledRun run = RunWithErrorHandling(new PREPARE_PROCESS(status.get(), machine.get()));
        outcome.states = std::move(run.states);
        outcome.keys = std::move(run.keys);
        done = true;
        injector.join();
        outcome.faultRaised = raised;
        return outcome;
    }

    void ExpectSafe()
    {
        NSpindle* spindle = machine->GetSpindle();
        EXPECT_TRUE(ArvexTest::WaitUntil([&] { return spindle->GetActualSpeed().GetValue() == 0; }, 10000))
            << "the spindle still turns at " << spindle->GetActualSpeed().GetValue() << " rpm";
        EXPECT_TRUE(ArvexTest::WaitUntil([&] { return !machine->GetVacuum()->mIsOn.GetValue(); }, 10000))
            << "the vacuum stayed on";
        EXPECT_TRUE(ArvexTest::WaitUntil([&] { return !machine->GetMister()->mPumpOn.GetValue(); }, 10000))
            << "the mister stayed on";
        EXPECT_TRUE(ArvexTest::WaitUntil([&] { return !machine->GetMachineParts()->IsMotionProfileRunning(); },
                                         10000))
            << "the profile still runs";
    }
};

// One machine on simulated hardware per test program: each fault in a suite
// (a process) of its own.
class FullJobDriveFault : public FullJobFaultOnHardware {};
class FullJobLostDaemon : public FullJobFaultOnHardware {};
class FullJobDoorStuck : public FullJobFaultOnHardware {};

TEST_F(FullJobDriveFault, DriveErrorMidCutStopsTheRunSafely)
{
    const Outcome outcome = RunWithFault([&] {
        // A position error on the drive of board X, as a drive that lost
        // its following reports it.
        NTechnosoftBoard* board = machine->GetHardwareInterface()->GetBoard("X");
        NTmlSimulation::Instance().InjectMotionError(static_cast<uint8_t>(board->GetSettings()->GetId()), 0x0100,
                                                     true);
    });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(outcome.faultRaised) << "the run ended before its cut: " << Trace(outcome.states);
    EXPECT_FALSE(outcome.keys.empty()) << "the run went on past the drive error: " << Trace(outcome.states);
    ExpectSafe();
}

TEST_F(FullJobLostDaemon, LostDaemonMidCutStopsTheRunSafely)
{
    const Outcome outcome = RunWithFault([&] { hardware->daemon.Kill(); });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(outcome.faultRaised) << "the run ended before its cut: " << Trace(outcome.states);
    EXPECT_FALSE(outcome.keys.empty()) << "the run went on without the I/O daemon: " << Trace(outcome.states);
    NSpindle* spindle = machine->GetSpindle();
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return spindle->GetActualSpeed().GetValue() == 0; }, 10000))
        << "the spindle still turns at " << spindle->GetActualSpeed().GetValue() << " rpm";
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return !machine->GetMachineParts()->IsMotionProfileRunning(); }, 10000))
        << "the profile still runs";
}

// The reset that follows a fault of the link, as the operator presses it,
// with the e-stop released: it must not ask to release it (a view of the
// safety inputs that stays unsafe asks again and again for ever; after a
// few asks the test lets the reset go on by hand, and fails).
class FullJobLinkFault : public FullJobFaultOnHardware {
protected:
    void ResetToReady()
    {
        std::atomic<int> estopAsks{0};
        responder.SetScript([&](const CycleTest::SeenDialog& dialog) -> std::optional<CycleTest::Answer> {
            if (dialog.text.find("E-STOP") != std::string::npos && ++estopAsks > 3)
                machine->GetSafety()->mEStop.SetValue(false, false, nullptr, true, true);
            return CycleTest::DialogResponder::AnswerOk(dialog);
        });
        status->SetStopRequested(false);
        NEdgerCycleStates::RESET reset(status.get(), machine.get(), nullptr);
        Attach(reset);
        try {
            reset.ExecuteState();
            NCycleCommand command;
            std::unique_ptr<NCycleState> next(reset.GetNextState(&command));
            EXPECT_EQ(EdgerTest::Describe(next.get()), "READY:home");
        } catch (const NUtils::NWException& error) {
            ADD_FAILURE() << "the reset failed: " << testing::PrintToString(ArvexTest::KeyChain(error)) << " "
                          << error.GetStringTranslatedForUI(false);
        }
        responder.SetScript(CycleTest::DialogResponder::AnswerOk);
        EXPECT_EQ(estopAsks.load(), 0) << "the reset asked to release a released e-stop";
        status->SetStopRequested(false);
    }

    // The safety inputs as the daemon reports them at rest: e-stop
    // released, door shut.
    bool SafetyInputsAtRest()
    {
        NSafety* safety = machine->GetSafety();
        NOperatorDoor* door = machine->GetOperatorDoor();
        return !safety->mEStop.GetValue() && !safety->mDoorSwitch.GetValue() &&
               door->mSensorSafetySwitch.GetValue();
    }
};
class FullJobDaemonRestart : public FullJobLinkFault {};
class FullJobBrokerOutage : public FullJobLinkFault {};
class FullJobDaemonStall : public FullJobLinkFault {};

// The daemon crashes at READY and is started again: the machine takes its
// readings as it publishes them and is brought back by the reset alone.
// Meanwhile a second application on the same broker is refused, and this
// one goes on.
TEST_F(FullJobDaemonRestart, ACrashedDaemonStartedAgainIsTakenBackByTheReset)
{
    StartOnSimulatedHardware();
    ASSERT_FALSE(HasFatalFailure());
    // Ready: the door stands open for the lens.
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return !machine->GetSafety()->mEStop.GetValue(); }, 10000));
    EXPECT_THROW(NControllerPresence::CheckNoOther(hardware->broker.Address()), NUtils::NWException);

    NIoDaemonWatch& watch = machine->GetMachineParts()->GetDaemonWatch();
    hardware->daemon.Kill();
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return watch.IsGone(); }, 10000)) << "the daemon's will did not come";
    EXPECT_TRUE(machine->GetSafety()->mEStop.GetValue());
    EXPECT_FALSE(machine->GetOperatorDoor()->mSensorSafetySwitch.GetValue());

    // It starts again with its door shut.
    ASSERT_TRUE(hardware->daemon.Start());
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return !watch.IsGone() && SafetyInputsAtRest(); }, 20000))
        << "e-stop " << machine->GetSafety()->mEStop.GetValue() << ", door switch "
        << machine->GetSafety()->mDoorSwitch.GetValue() << ", door shut "
        << machine->GetOperatorDoor()->mSensorSafetySwitch.GetValue();
    ResetToReady();
    EXPECT_TRUE(machine->IsMachineRunning());
}

// The broker stands still for 5 s during the first cut: the machine stops
// once the link is found lost, the cut goes no further; the daemon has put
// its outputs in their safe state; once the broker goes on the reset brings
// the machine to READY and the next lens is edged.
TEST_F(FullJobBrokerOutage, ABrokerOutageMidCutStopsTheMachineAndTheResetBringsItBack)
{
    std::thread outage;
    // Seen at the end of the outage, before the broker goes on (and may
    // hand over wills).
    std::atomic<bool> unsafeDuringTheOutage{false};
    const Outcome outcome = RunWithFault([&] {
        ASSERT_TRUE(hardware->broker.Freeze(true));
        outage = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::seconds(5));
            unsafeDuringTheOutage = machine->GetMachineParts()->GetDaemonWatch().IsGone() &&
                                    machine->GetSafety()->mEStop.GetValue();
            hardware->broker.Freeze(false);
        });
    });
    if (outage.joinable())
        outage.join();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(outcome.faultRaised) << "the run ended before its cut: " << Trace(outcome.states);
    EXPECT_FALSE(outcome.keys.empty()) << "the run went on without the broker: " << Trace(outcome.states);
    ASSERT_FALSE(outcome.states.empty());
    EXPECT_EQ(std::count_if(outcome.states.begin(), outcome.states.end(),
                            [](const std::string& state) { return state.starts_with("SPINDLE_PHASE"); }),
              1)
        << "cut on without the broker: " << Trace(outcome.states);
    EXPECT_TRUE(unsafeDuringTheOutage) << "the safety inputs were not taken for unsafe without the broker";

    ExpectSafe();
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return !machine->GetMachineParts()->GetDaemonWatch().IsGone(); }, 30000));
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return SafetyInputsAtRest(); }, 20000));
    ResetToReady();
    ASSERT_FALSE(HasFailure());

    const Run next = EdgeJob("2208");
    ASSERT_FALSE(HasFailure()) << "the next job failed after " << Trace(next.states);
    EXPECT_EQ(next.end, "READY:home");
    EXPECT_TRUE(tray->RightLens.Finished.GetValue());
}

// The daemon stands still for 3 s at READY (SIGSTOP): the machine stops on
// the stale safety readings, the daemon, going on, takes the application
// for gone and switches its outputs off, and the application loses sight of
// it until it is heard again. Its parts stayed where they were (the pump
// off): each request of the state a part is in is answered all the same,
// so after the reset the next two lenses are edged, none stopped half way
// for want of an answer.
TEST_F(FullJobDaemonStall, AfterTheDaemonStoodStillTheNextTwoLensesAreEdged)
{
    StartOnSimulatedHardware();
    ASSERT_FALSE(HasFatalFailure());
    // Ready: the door stands open for the lens.
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return !machine->GetSafety()->mEStop.GetValue(); }, 10000));

    NIoDaemonWatch& watch = machine->GetMachineParts()->GetDaemonWatch();
    ASSERT_TRUE(hardware->daemon.Freeze(true));
    // How long it stands still is the fault itself, not a wait for anything.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_TRUE(hardware->daemon.Freeze(false));
    EXPECT_TRUE(
        ArvexTest::WaitUntil([&] { return !watch.IsGone() && !machine->GetSafety()->mEStop.GetValue(); }, 30000))
        << "gone " << watch.IsGone() << ", e-stop " << machine->GetSafety()->mEStop.GetValue();
    ResetToReady();
    ASSERT_FALSE(HasFailure());

    for (int lens = 1; lens <= 2; ++lens) {
        SCOPED_TRACE("lens " + std::to_string(lens) + " after the stall");
        tray->RightLens.Finished.SetValue(false);
        const Run next = EdgeJob("2208");
        ASSERT_FALSE(HasFailure()) << "the job failed after " << Trace(next.states);
        EXPECT_EQ(next.end, "READY:home") << Trace(next.states);
        EXPECT_TRUE(tray->RightLens.Finished.GetValue());
    }
}

TEST_F(FullJobDoorStuck, DoorStuckOpenCutsNothing)
{
    const Outcome outcome = RunWithFault([&] { ASSERT_TRUE(hardware->daemon.JamDoor(true)); }, true);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(outcome.faultRaised);
    EXPECT_FALSE(outcome.keys.empty()) << "the run went on with the door open: " << Trace(outcome.states);
    for (const std::string& state : outcome.states)
        EXPECT_EQ(state.find("SPINDLE_PHASE"), std::string::npos) << "cut with the door open: " << Trace(outcome.states);
    ExpectSafe();
    EXPECT_NE(machine->GetOperatorDoor()->mCurrentState.GetValue(), "CLOSE");
}

} // namespace

