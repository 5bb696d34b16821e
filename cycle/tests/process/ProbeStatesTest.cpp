// The probing phase: the checks of recorded probe points (extra points,
// count, radius, thickness, closure, diameter), the probe-data log, the
// hand-over to the planner, edge finding with a scripted probe, the
// simulated probing run and a stop during the retreat between the passes.

#include "cycle/states/probe/NFrontSearch.h"
#include "cycle/states/probe/PROBE_PHASE.h"
#include "cycle/tests/HostStatesFixture.h"
#include "edgeprofile/NLensCurveProbed.h"
#include "edgeprofile/NProbeData.h"
#include "machine/axis/NAxisPart.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/prefs/NPreferences.h"
#include "machine/probe/NProbe.h"
#include "sim/drives/probe/NSimProbeHead.h"
#include "sim/drives/probe/NSimWorkpiece.h"
#include "job/lens/NLensCurve.h"
#include "toolpath/phase/NCyclePhase.h"
#include "toolpath/planner/NToolPath.h"
#include "toolpath/point/NCycleParams.h"
#include "toolpath/point/NMultiAxisPvtProfile.h"
#include "toolpath/point/NPvtProfile.h"

#include <cmath>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace HostTest;
using NEdgerCycleStates::PROBE_PHASE;
using ArvexTest::ErrorOf;
using ArvexTest::KeyOf;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kPoints = 20;
constexpr double kRadius = 25.0;
constexpr double kSphere = 100.0;

double Sag(double r) { return kSphere - std::sqrt(kSphere * kSphere - r * r); }

// A probing phase whose path is a closed loop of measured points at 25 mm.
class LoopPhase : public NCyclePhase {
public:
    explicit LoopPhase(int type, int points = kPoints)
    {
        mPhaseType = type;
        for (int i = 0; i < points; ++i) {
            NToolPathPoint point;
            point.SetX(kRadius);
            point.SetC(2.0 * kPi * i / points);
            point.SetMeasurePoint(true);
            mToolPath.push_back(point);
        }
        // A short probing profile for the simulated motion system.
        auto profile = std::make_unique<NMultiAxisPvtProfile>();
        for (char axis : std::string("XZC")) {
            auto* list = new NPvtProfile(static_cast<uint8_t>(axis));
            for (int i = 0; i < 3; ++i)
                list->AddPVT(new NPvt(i * 0.01, 0.0, 10, 0.0, 0.0));
            profile->AddAxisPvtProfile(list);
        }
        mPvtProfile = std::move(profile);
        SetHasCalculated(true);
    }
    void Calculate() override {}
};

// A planner that is never started; it only receives the hand-overs.
class ReceivingPlanner : public NToolPath {
public:
    ReceivingPlanner(NJob::NLens* lens, NJob::NEye* eye, NCycleParams* params,
                     NEdgeProfile::NLensProfileOptions* options)
        : NToolPath(lens, eye, params, nullptr, options, 0.25, nullptr, nullptr, false)
    {
    }
    ~ReceivingPlanner() override { StopAndWait(); }
    struct Received {
        bool front = false, back = false, reprobe = false;
        double radius = -1.0;
    };
    Received Full() const
    {
        std::shared_ptr<NEdgeProfile::NLensCurveProbedBySector> f, b;
        bool missing = false, thin = false, small = false;
        Received r;
        GetProbeData(f, b, &missing, &thin, &small, &r.radius);
        r.front = f != nullptr;
        r.back = b != nullptr;
        r.reprobe = small;
        return r;
    }
    Received Initial() const
    {
        std::shared_ptr<NEdgeProfile::NLensCurveProbed> f, b;
        bool missing = false, thin = false, small = false;
        Received r;
        GetInitProbeData(f, b, &missing, &thin, &small, &r.radius);
        r.front = f != nullptr;
        r.back = b != nullptr;
        r.reprobe = small;
        return r;
    }
};

// Recorded points of a loop: front on a sphere, back `thickness` above it,
// at the path's radii (+ radiusError at one index).
struct Recording {
    int count = kPoints;
    double thickness = 3.0;
    int faultAt = -1;
    double radiusError = 0.0;
    double thinAt = -1.0;
    double closureError = 0.0;
    // Which surface's loop the closure error opens: both, or only one.
    enum Side { BOTH, FRONT_ONLY, BACK_ONLY } openSide = BOTH;

    void Fill(NEdgeProfile::NProbeData& front, NEdgeProfile::NProbeData& back) const
    {
        front.ClearPoints();
        back.ClearPoints();
        for (int i = 0; i < count; ++i) {
            const double c = 2.0 * kPi * (i % kPoints) / kPoints;
            const NAngle a(2.0 * kPi - c, NAngle::RADIANS);
            const double r = kRadius + (i == faultAt ? radiusError : 0.0);
            const double z = Sag(r);
            const double open = i == kPoints - 1 ? closureError : 0.0;
            front.AddPoint(a, r, z + (openSide == BACK_ONLY ? 0.0 : open), 0.0);
            back.AddPoint(a, r,
                          z + (openSide == FRONT_ONLY ? 0.0 : open) +
                              (i == faultAt && thinAt >= 0.0 ? thinAt : thickness),
                          0.0);
        }
    }
};

// The probe state with the board-recorded points of an outward pass scripted.
class ScriptedProbe : public PROBE_PHASE {
public:
    using PROBE_PHASE::PROBE_PHASE;
    std::function<void(bool lowerTip)> edgePass;
    std::function<void(bool lowerTip)> profilePass;
    std::vector<bool> passes;

protected:
    void RetrieveProfilePassPoints(bool lowerTip) override
    {
        passes.push_back(lowerTip);
        if (profilePass)
            profilePass(lowerTip);
    }
    void RetrieveEdgePassPoints(bool lowerTip) override
    {
        if (edgePass)
            edgePass(lowerTip);
    }
};

// The probe state with the lower tip read off a simulated blank: the
// simulated probe head over that blank, with the axes where the state sent
// them. The reading is the probe's too (what the state reads next from it).
// An outward edge pass records what the machine's drives record: the place
// the pass starts from (passStartX, the X axis before the pass), then every
// 1 mm of X travel while the tip is on the blank; startRecordedTwice has
// the drives record the start twice. Its tips touch what is in the chuck
// although the machine is the simulated one.
class ProbeOverBlank : public PROBE_PHASE {
public:
    using PROBE_PHASE::PROBE_PHASE;
    const NSimWorkpiece* blank = nullptr;
    NSimProbeHead head;
    std::vector<double> readings;
    double passStartX = 0.0;
    bool startRecordedTwice = false;

protected:
    bool TipsTouchTheLens() const override { return true; }
    double ReadingAt(double x) const
    {
        return head.Reading(blank, x, machine->GetAxis_Z()->GetTargetPosition().GetValue(),
                            machine->GetAxis_C()->GetTargetPosition().GetValue());
    }
    double LowerTipReading() override
    {
        const double reading = ReadingAt(machine->GetAxis_X()->GetTargetPosition().GetValue());
        readings.push_back(reading);
        NProbe& probe = *machine->GetProbe();
        probe.mProbeRawValue.SetValue(reading);
        probe.UpdateReadingMM();
        return reading;
    }
    void RetrieveEdgePassPoints(bool) override
    {
        NProbe& probe = *machine->GetProbe();
        const double z = machine->GetAxis_Z()->GetTargetPosition().GetValue();
        const NAngle c(machine->GetAxis_C()->GetTargetPosition().GetValue(), NAngle::DEGREES);
        // The lower tip moves outward as X goes down.
        for (int k = 0; k < 85; ++k) {
            const double x = passStartX - k;
            const double reading = ReadingAt(x);
            if (reading > -0.5)
                break;
            probe.AddProbeReading(x, z, c, reading, false);
            if (k == 0 && startRecordedTwice)
                probe.AddProbeReading(x, z, c, reading, false);
        }
    }
};

} // namespace

class ProbeStates : public HostStates {
protected:
    ProbeStates()
    {
        status->processStates = &queue;
        status->eyeSide.SetValue(NEdgerCycleStatus::kRightEye);
        Prefs().SimulateProbing.SetValue(false);
        Prefs().ProbeLoop.SetValue(0);
        Prefs().ActiveProbeOrder.GoToID(0);
        params.SetShelveBeforeFinish(false);
        tray->RightLens.Diameter.SetValue(70.0);
        MakeCircle(tray->RightLens.EdgeShape, 25.0);
        planner = std::make_unique<ReceivingPlanner>(&tray->RightLens, &tray->Frame.RightEye, &params,
                                                     machine->GetLensProfileOptions());
        status->toolPath = planner.get();
        fs::create_directories("temp");
    }
    ~ProbeStates() override
    {
        queue.clear();
        status->toolPath = nullptr;
        planner.reset();
    }

    NPreferences& Prefs() { return *machine->GetPreferences(); }
    NProbe& Probe() { return *machine->GetProbe(); }

    static void MakeCircle(NJob::NShape& shape, double radius)
    {
        shape.Clear();
        for (int i = 0; i < 72; ++i) {
            const double a = i * 2.0 * kPi / 72;
            shape.AddPoint(radius * std::cos(a), radius * std::sin(a), 0.0);
        }
    }

    template <class State = PROBE_PHASE>
    std::unique_ptr<State> MakeProbe(NCyclePhase& phase)
    {
        auto state = std::make_unique<State>(status.get(), machine.get(), &queue);
        state->SetPhase(&phase);
        Attach(*state);
        return state;
    }
    // A retry probing state queued behind the running one.
    void QueueRetry(NCyclePhase& phase)
    {
        auto retry = std::make_unique<PROBE_PHASE>(status.get(), machine.get(), &queue);
        retry->SetPhase(&phase);
        queue.insert(queue.begin(), std::move(retry));
    }
    void Answer(int response)
    {
        responder.SetScript([response](const CycleTest::SeenDialog& dialog) -> std::optional<CycleTest::Answer> {
            if (dialog.buttons == NCycleMessage::MSG_BUTTONS_YES_NO)
                return CycleTest::Answer{response, {}, 0};
            return CycleTest::DialogResponder::AnswerOk(dialog);
        });
    }
    bool Asked(const std::string& text) const
    {
        for (const auto& dialog : responder.Seen())
            if (dialog.text == text)
                return true;
        return false;
    }

    NEdgerCycleProcessState::ProcessQueue queue;
    NCycleParams params;
    std::unique_ptr<ReceivingPlanner> planner;
};

// ---------------------------------------------------------------- verification

TEST_F(ProbeStates, RecordedFullProbesAreCheckedBeforeAnythingReachesThePlanner)
{
    const std::string inconsistent =
        "The recorded probe readings are inconsistent. Would you like to reprobe 2mm smaller?";
    const std::string fellOff = "The probes fell off the lens during probing.  Would you like to reprobe 2mm smaller?";
    struct Case {
        const char* name;
        Recording recording;
        bool retry;
        const char* stopKey;    // the cycle stops with this key
        std::string question;   // or asks this, answered Yes
        bool handedOver;        // real surfaces reach the planner
    };
    const Case cases[] = {
        {"clean loop", {}, false, nullptr, "", true},
        {"three extra points", {kPoints + 3}, false, nullptr, "", true},
        {"radius off by 1.2 with retry", {kPoints, 3.0, 5, 1.2}, true, nullptr, inconsistent, false},
        {"radius off by 1.2", {kPoints, 3.0, 5, 1.2}, false, "ERR_INVALID_PROBE_DATA", "", false},
        {"radius off by 0.9", {kPoints, 3.0, 5, 0.9}, false, nullptr, "", true},
        {"0.4 thick with retry", {kPoints, 3.0, 7, 0.0, 0.4}, true, nullptr, fellOff, false},
        {"0.4 thick", {kPoints, 3.0, 7, 0.0, 0.4}, false, "ERR_PROBES_FELL_OFF_LENS", "", false},
        {"loop open by 0.15 with retry", {kPoints, 3.0, -1, 0.0, -1.0, 0.15}, true, nullptr, inconsistent, false},
        {"loop open by 0.15", {kPoints, 3.0, -1, 0.0, -1.0, 0.15}, false, "ERR_STOPPING_CYCLE", "", false},
        {"loop open by just under 0.1", {kPoints, 3.0, -1, 0.0, -1.0, 0.0999}, false, nullptr, "", true},
        // Either surface alone out of tolerance fails the check.
        {"front loop open by 0.15",
         {kPoints, 3.0, -1, 0.0, -1.0, 0.15, Recording::FRONT_ONLY},
         false,
         "ERR_STOPPING_CYCLE",
         "",
         false},
        {"back loop open by 0.15",
         {kPoints, 3.0, -1, 0.0, -1.0, 0.15, Recording::BACK_ONLY},
         false,
         "ERR_STOPPING_CYCLE",
         "",
         false},
        {"front loop open by 0.15 with retry",
         {kPoints, 3.0, -1, 0.0, -1.0, 0.15, Recording::FRONT_ONLY},
         true,
         nullptr,
         inconsistent,
         false},
    };
    Answer(NCycleMessage::RES_YES);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopPhase phase(NCyclePhase::PHASE_PROBING);
        queue.clear();
        if (c.retry)
            QueueRetry(phase);
        auto probe = MakeProbe(phase);
        probe->lowerStartReading = Sag(std::hypot(0.0, Probe().GetLowerTip().GetProbeCoordinateSystem().mYOffset.GetValue()));
        probe->upperStartReading = probe->lowerStartReading + 3.0;
        NEdgeProfile::NProbeData front, back;
        c.recording.Fill(front, back);
        status->lowerSectorCurve.reset();
        planner->SetProbeData(nullptr, nullptr, false, false, false, -1.0);
        const size_t dialogs = responder.Count();
        if (c.stopKey != nullptr) {
            bool stopped = false;
            std::string key;
            try {
                probe->VerifyAndSetProbeData(front, back);
            } catch (const NCycleStopException& error) {
                stopped = true;
                key = KeyOf(error);
            } catch (const NUtils::NWException& error) {
                key = KeyOf(error);
            }
            EXPECT_TRUE(stopped) << "not a cycle stop: " << key;
            EXPECT_EQ(key, c.stopKey);
            EXPECT_EQ(responder.Count(), dialogs) << "a stop without retry asks nothing";
        } else {
            EXPECT_NO_THROW(probe->VerifyAndSetProbeData(front, back));
        }
        if (!c.question.empty()) {
            EXPECT_TRUE(Asked(c.question));
            EXPECT_TRUE(planner->Full().reprobe) << "the Yes asks the planner to reprobe smaller";
        }
        const auto received = planner->Full();
        EXPECT_EQ(received.front && received.back, c.handedOver);
        if (c.handedOver) {
            // The extra points are gone, the centre points added.
            EXPECT_EQ(front.GetNbrPoints(), static_cast<unsigned>(kPoints + 1));
            EXPECT_NE(status->lowerSectorCurve, nullptr);
            EXPECT_NEAR(tray->RightLens.Thickness.GetValue(), 3.0, 0.05);
            // Both surfaces lie on the same sphere, 3 mm apart: the job's
            // curves keep the lens 3 mm thick out to its edge, and the back
            // curve has the front curve's size.
            const NJob::NLens& lens = tray->RightLens;
            const NAngle zero(0.0, NAngle::RADIANS);
            for (double r : {10.0, 20.0}) {
                const double thickness = lens.Thickness.GetValue() + lens.BackCurve.GetLensSag(zero, r, false) -
                                         lens.FrontCurve.GetLensSag(zero, r, true);
                EXPECT_NEAR(thickness, 3.0, 0.1) << "at " << r << " mm";
            }
            EXPECT_NEAR(std::fabs(lens.BackCurve.BaseCurve.GetValue()), std::fabs(lens.FrontCurve.BaseCurve.GetValue()),
                        0.05);
        }
    }
}

TEST_F(ProbeStates, ExtraPointsThatAreNobodysNearestGoFromTheEndAndACountStillWrongStops)
{
    LoopPhase phase(NCyclePhase::PHASE_PROBING);
    auto probe = MakeProbe(phase);
    NEdgeProfile::NProbeData front, back;
    Recording{kPoints}.Fill(front, back);
    // Three outliers between the recorded points, the second far out.
    for (int i : {3, 11, 17}) {
        front.AddPoint(NAngle(2.0 * kPi - 2.0 * kPi * (i + 0.5) / kPoints, NAngle::RADIANS), i == 11 ? 40.0 : kRadius,
                       1.0, 0.0);
    }
    std::vector<NToolPathPoint> expected(phase.GetToolPath()->begin(), phase.GetToolPath()->end());
    probe->RemoveExtraProbePoints(front, expected);
    ASSERT_EQ(front.GetNbrPoints(), static_cast<unsigned>(kPoints));
    for (unsigned i = 0; i < front.GetNbrPoints(); ++i)
        EXPECT_NEAR(front.GetPoint(i)->GetRadius(), kRadius, 1e-9) << i;
    // Exactly as many as expected: nothing goes.
    probe->RemoveExtraProbePoints(front, expected);
    EXPECT_EQ(front.GetNbrPoints(), static_cast<unsigned>(kPoints));

    // Fewer than expected cannot be mended.
    NEdgeProfile::NProbeData shortFront, shortBack;
    Recording{kPoints - 2}.Fill(shortFront, shortBack);
    EXPECT_EQ(KeyOf(ErrorOf([&] { probe->VerifyAndSetProbeData(shortFront, shortBack); })), "ERR_WRONG_NUMBER_POINTS");
}

TEST_F(ProbeStates, OnlyAFullProbeIsVerifiedHere)
{
    struct Case {
        int type;
        std::string error;
    };
    for (const Case& c : {Case{NCyclePhase::PHASE_INITIAL_PROBING, "ERR_UNKNOWN_PROBING"},
                          Case{NCyclePhase::PHASE_RECUT_PROBING, "Implmenetation removed"}}) {
        LoopPhase phase(c.type);
        auto probe = MakeProbe(phase);
        NEdgeProfile::NProbeData front, back;
        Recording{}.Fill(front, back);
        const NUtils::NWException error = ErrorOf([&] { probe->VerifyAndSetProbeData(front, back); });
        EXPECT_TRUE(KeyOf(error) == c.error || error.GetStringTranslatedForUI(false).find(c.error) != std::string::npos)
            << c.type << ": " << KeyOf(error);
        EXPECT_FALSE(planner->Full().front);
    }
}

TEST_F(ProbeStates, TheBlankDiameterGrowsToHoldTheShapeUpToTheLimit)
{
    struct Case {
        double measured, maximum, shapeRadius, startDiameter;
        double diameter;       // afterwards
        bool cutout;
    };
    const Case cases[] = {
        {-1.0, 85.0, 40.0, 70.0, 85.0, false}, // the shape needs more than the blank: up to the limit
        {-1.0, 85.0, 43.0, 70.0, 70.0, true},  // more than the limit holds
        {-1.0, 85.0, 30.0, 70.0, 70.0, false}, // the shape fits
        {72.0, -1.0, 30.0, 70.0, 72.0, false}, // measured larger: taken
        {60.0, -1.0, 30.0, 70.0, 70.0, false}, // measured smaller: kept
        {0.0, -1.0, 36.0, 70.0, 70.0, true},   // a zero circle: the shape is tested against the blank
        {120.0, -1.0, 30.0, 70.0, 100.0, false}, // beyond what a diameter holds: held at its largest
        {std::nan(""), -1.0, 30.0, 70.0, 70.0, false},
    };
    LoopPhase phase(NCyclePhase::PHASE_PROBING);
    auto probe = MakeProbe(phase);
    for (const Case& c : cases) {
        tray->RightLens.Diameter.SetValue(c.startDiameter);
        MakeCircle(tray->RightLens.EdgeShape, c.shapeRadius);
        if (c.cutout)
            EXPECT_EQ(KeyOf(ErrorOf([&] { probe->SetDiameterIfNeeded(c.measured, c.maximum); })), "ERR_CUTOUT_DETECTED")
                << c.shapeRadius;
        else
            EXPECT_NO_THROW(probe->SetDiameterIfNeeded(c.measured, c.maximum)) << c.shapeRadius;
        EXPECT_NEAR(tray->RightLens.Diameter.GetValue(), c.diameter, 1e-9) << c.shapeRadius << " " << c.measured;
        EXPECT_NEAR(planner->GetCurrentLens()->Diameter.GetValue(), c.diameter == c.startDiameter ? 70.0 : c.diameter,
                    1e-9);
        planner->GetCurrentLens()->Diameter.SetValue(70.0);
    }
}

TEST_F(ProbeStates, FindOriginGivesTheCircleThroughThreePointsAndZeroForALine)
{
    double cx, cy, r;
    PROBE_PHASE::FindOrigin(3.0 + 5.0, -2.0, 3.0, -2.0 + 5.0, 3.0 - 5.0, -2.0, cx, cy, r);
    EXPECT_NEAR(cx, 3.0, 1e-9);
    EXPECT_NEAR(cy, -2.0, 1e-9);
    EXPECT_NEAR(r, 5.0, 1e-9);
    PROBE_PHASE::FindOrigin(0.0, 0.0, 1.0, 1.0, 2.0, 2.0, cx, cy, r);
    EXPECT_EQ(cx, 0.0);
    EXPECT_EQ(cy, 0.0);
    EXPECT_EQ(r, 0.0);
}

TEST_F(ProbeStates, TheProbeLogHasEightyFieldsAndStartsAgainAboveItsLimit)
{
    LoopPhase phase(NCyclePhase::PHASE_PROBING);
    auto probe = MakeProbe(phase);
    NEdgeProfile::NProbeData front, back;
    Recording{45}.Fill(front, back);
    NEdgeProfile::NProbeData few;
    few.AddPoint(NAngle(0.0, NAngle::RADIANS), 25.0, 1.25, 0.0);
    auto lines = [] {
        std::ifstream in(PROBE_PHASE::kProbeLogPath);
        std::vector<std::string> all;
        for (std::string line; std::getline(in, line);)
            all.push_back(line);
        return all;
    };
    fs::remove(PROBE_PHASE::kProbeLogPath);
    probe->LogProbeData(&back, &few);
    auto written = lines();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(std::count(written[0].begin(), written[0].end(), ','), 80);
    // The back list comes first, then the front's single position.
    EXPECT_NE(written[0].find(",1.250000,,"), std::string::npos) << written[0];

    struct Case {
        uintmax_t size;
        size_t linesAfter;
    };
    for (const Case c : {Case{PROBE_PHASE::kProbeLogMaxBytes, 2}, Case{PROBE_PHASE::kProbeLogMaxBytes + 1, 1}}) {
        {
            std::ofstream out(PROBE_PHASE::kProbeLogPath, std::ios::trunc | std::ios::binary);
            out << std::string(c.size - 1, 'x') << '\n';
        }
        probe->LogProbeData(&back, &front);
        EXPECT_EQ(lines().size(), c.linesAfter) << c.size;
    }
}

TEST_F(ProbeStates, TheDecentredProbeKeepsTheWidestPassAndTheTriggerPathTurnsForward)
{
    struct Pass {
        double r0, r1, r2;
        int kept;
    };
    for (const Pass& c : {Pass{30.1, 30.4, 30.4, 1}, Pass{30.4, 30.4, 30.4, 0}, Pass{29.0, 30.0, 31.0, 2},
                          Pass{31.0, 30.0, 29.0, 0}})
        EXPECT_EQ(PROBE_PHASE::WidestPass(c.r0, c.r1, c.r2), c.kept) << c.r0 << " " << c.r1 << " " << c.r2;

    std::vector<NToolPathPoint> path;
    for (double c : {350.0, 10.0, 30.0}) {
        NToolPathPoint point;
        point.SetX(20.0);
        point.SetC(c * kPi / 180.0);
        point.SetMeasurePoint(true);
        path.push_back(point);
    }
    path.insert(path.begin() + 1, NToolPathPoint()); // not measured: left out
    const std::vector<NToolPathPoint> trigger = PROBE_PHASE::TriggerPathPoints(path);
    ASSERT_EQ(trigger.size(), 3u);
    const double expected[] = {350.0, 370.0, 390.0};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(trigger[i].GetC(), expected[i], 1e-9) << i;
    EXPECT_NEAR(trigger[0].GetX(), 20.0, 1e-12);
    EXPECT_NEAR(trigger[2].GetX(), 19.9, 1e-12);
}

// ---------------------------------------------------------------- runs

TEST_F(ProbeStates, ASimulatedFullProbeHandsTheJobsSurfacesOverAndDropsTheUnneededRetry)
{
    Prefs().SimulateProbing.SetValue(true);
    tray->RightLens.FrontCurve.BaseCurve.SetValue(4.0);
    tray->RightLens.BackCurve.BaseCurve.SetValue(6.0);
    tray->RightLens.BackCurve.CrossCurve.SetValue(6.0);
    tray->RightLens.Thickness.SetValue(2.5);
    LoopPhase phase(NCyclePhase::PHASE_PROBING);
    LoopPhase retryPhase(NCyclePhase::PHASE_PROBING);
    retryPhase.SetNeedToExecute(false);
    QueueRetry(retryPhase);
    auto probe = MakeProbe(phase);
    probe->ExecuteState();
    EXPECT_EQ(status->cycleType.GetValue(), 3);
    const auto received = planner->Full();
    EXPECT_TRUE(received.front && received.back);
    EXPECT_FALSE(received.reprobe);
    EXPECT_EQ(Probe().mLowerProbeData.GetNbrPoints(), static_cast<unsigned>(kPoints + 1));
    EXPECT_TRUE(queue.empty()) << "the retry probe the planner does not need stays queued";
    NCycleCommand command;
    std::unique_ptr<NCycleState> next(probe->GetNextState(&command));
    EXPECT_TRUE(command.HasBeenProcessed());
    ASSERT_NE(next, nullptr);
    probe.reset();
    EXPECT_FALSE(Probe().mEnableProbeVarPolls.GetValue());
}

TEST_F(ProbeStates, WhileTheProbeLoopCountsTheSameFullProbeRunsAgainAndHandsNothingOver)
{
    Prefs().SimulateProbing.SetValue(true);
    Prefs().ProbeLoop.SetValue(1);
    LoopPhase phase(NCyclePhase::PHASE_PROBING);
    auto probe = MakeProbe(phase);
    probe->ExecuteState();
    EXPECT_FALSE(planner->Full().front);
    NCycleCommand command;
    std::unique_ptr<NCycleState> next(probe->GetNextState(&command));
    EXPECT_EQ(Prefs().ProbeLoop.GetValue(), 0);
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue.front()->GetPhase(), &phase);
    EXPECT_EQ(queue.front()->GetStateID(), "PROBE_PHASE");
}

TEST_F(ProbeStates, AnEmptyProbePathIsSkippedInSimulation)
{
    LoopPhase empty(NCyclePhase::PHASE_INITIAL_PROBING, 0);
    auto skipped = MakeProbe(empty);
    EXPECT_NO_THROW(skipped->ExecuteState());
    EXPECT_EQ(status->cycleType.GetValue(), 1);
    EXPECT_FALSE(planner->Initial().front);
}

TEST_F(ProbeStates, EdgeFindingWithAScriptedProbeAssumesTheBackSurfaceAndHandsOverTheInitialCurves)
{
    Prefs().InitProbeStyle.GoToID(0);
    LoopPhase phase(NCyclePhase::PHASE_INITIAL_PROBING);
    auto probe = MakeProbe<ScriptedProbe>(phase);
    NProbe& sensor = Probe();
    // The boards record the front surface rising as the tip moves outward;
    // the edge reading then jumps: the tip fell off.
    probe->edgePass = [&](bool lowerTip) {
        ASSERT_TRUE(lowerTip);
        for (int i = 1; i <= 6; ++i) {
            const double x = 4.0 * i;
            sensor.AddProbeReading(x, 0.0, NAngle(0.0, NAngle::DEGREES), Sag(x), false);
        }
        sensor.mEdgeLowerProbeValue.SetValue(12.0);
    };
    try {
        probe->ProbeLensForInitialProbing();
    } catch (const NUtils::NWException& error) {
        FAIL() << testing::PrintToString(ArvexTest::KeyChain(error)) << " " << error.GetStringTranslatedForUI(false);
    }
    // Front points: start, six recorded, the edge; then trimmed to three.
    EXPECT_EQ(sensor.mLowerProbeData.GetNbrPoints(), 3u);
    ASSERT_EQ(sensor.mUpperProbeData.GetNbrPoints(), 3u);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_NEAR(sensor.mUpperProbeData.GetPoint(i)->GetPosition() - sensor.mLowerProbeData.GetPoint(i)->GetPosition(),
                    PROBE_PHASE::kAssumedThickness, 1e-9)
            << i;
    EXPECT_NE(status->initialLowerCurve, nullptr);
    EXPECT_NE(status->initialUpperCurve, nullptr);
    const auto received = planner->Initial();
    EXPECT_TRUE(received.front && received.back);
}

TEST_F(ProbeStates, ATipThatNeverFallsOffTheEdgeIsRefused)
{
    LoopPhase phase(NCyclePhase::PHASE_INITIAL_PROBING);
    auto probe = MakeProbe<ScriptedProbe>(phase);
    NAxisPart* x = machine->GetAxis_X();
    // The simulated edge search reports a reading of 0: inside the lower
    // tip's band, so at the edge the tip still touches the lens.
    Probe().GetLowerTip().GetProbeCoordinateSystem().mDeadband.SetValue(1.0);
    struct Case {
        bool reachedLimit;
        bool refused;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        Probe().mLowerProbeData.ClearPoints();
        probe->edgePass = [&](bool) {
            // The boards recorded the surface at the same height all the way out.
            Probe().AddProbeReading(PROBE_PHASE::kEdgeSearchLimitX - 1.0,
                                    machine->GetAxis_Z()->GetActualPosition().GetValue(),
                                    NAngle(machine->GetAxis_C()->GetActualPosition().GetValue(), NAngle::DEGREES), 0.0,
                                    false);
            const double end = c.reachedLimit ? PROBE_PHASE::kEdgeSearchLimitX : 20.0;
            x->GetTargetPosition().SetValue(PROBE_PHASE::kEdgeSearchLimitX);
            x->GetActualPosition().SetValue(end);
        };
        Probe().SetCoordinateSystem(NProbe::PROBE_COORD_SYSTEM_LOWER);
        if (c.refused)
            EXPECT_EQ(KeyOf(ErrorOf([&] { probe->FindEdge(true); })), "ERR_NO_PULL_OFF");
        else
            EXPECT_NO_THROW(probe->FindEdge(true));
    }
}

TEST_F(ProbeStates, AFullProbeOnTheSimulatedMachineRunsBothPassesAndHandsTheSurfacesOver)
{
    LoopPhase phase(NCyclePhase::PHASE_PROBING);
    auto probe = MakeProbe<ScriptedProbe>(phase);
    NProbe& sensor = Probe();
    NEdgeProfile::NProbeData front, back;
    Recording{}.Fill(front, back);
    probe->profilePass = [&](bool lowerTip) {
        NEdgeProfile::NProbeData& into = lowerTip ? sensor.mLowerProbeData : sensor.mUpperProbeData;
        into.ClearPoints();
        for (NEdgeProfile::NProbePoint* point : (lowerTip ? front : back).GetProbePoints())
            into.AddPoint(point);
    };
    fs::remove(PROBE_PHASE::kProbeLogPath);
    try {
        probe->ExecuteState();
    } catch (const NUtils::NWException& error) {
        FAIL() << testing::PrintToString(ArvexTest::KeyChain(error)) << " " << error.GetStringTranslatedForUI(false);
    }
    EXPECT_EQ(probe->passes, (std::vector<bool>{true, false}));
    const auto received = planner->Full();
    EXPECT_TRUE(received.front && received.back);
    EXPECT_FALSE(received.reprobe);
    EXPECT_NE(status->lowerSectorCurve, nullptr);
    EXPECT_TRUE(fs::exists(PROBE_PHASE::kProbeLogPath));
}

TEST_F(ProbeStates, ATipOffTheLensInTheLowerPassAsksToReprobeAndRunsNoUpperPass)
{
    LoopPhase phase(NCyclePhase::PHASE_PROBING);
    LoopPhase retryPhase(NCyclePhase::PHASE_PROBING);
    // The planner has not yet marked its retry phase as needed when the
    // state looks at the queue: the retry must stay all the same.
    retryPhase.SetNeedToExecute(false);
    struct Case {
        bool retry;
        int answer;
        const char* stopKey;
    };
    for (const Case c : {Case{true, NCycleMessage::RES_YES, nullptr}, Case{true, NCycleMessage::RES_NO, "ERR_STOPPING_CYCLE"},
                         Case{false, NCycleMessage::RES_YES, "ERR_PROBES_FELL_OFF_LENS"}}) {
        queue.clear();
        if (c.retry)
            QueueRetry(retryPhase);
        Answer(c.answer);
        planner->SetProbeData(nullptr, nullptr, false, false, false, -1.0);
        auto probe = MakeProbe<ScriptedProbe>(phase);
        probe->profilePass = [&](bool) {
            Probe().mLowerProbeData.ClearPoints();
            Probe().mLowerProbeData.AddPoint(NAngle(0.0, NAngle::RADIANS), kRadius, 1.0, 0.0);
            Probe().mLowerProbeData.GetLastPoint()->SetIsValid(false);
        };
        const size_t dialogs = responder.Count();
        if (c.stopKey == nullptr) {
            EXPECT_NO_THROW(probe->ExecuteState());
            EXPECT_TRUE(planner->Full().reprobe);
            EXPECT_TRUE(probe->IsReprobeRequested());
            EXPECT_EQ(queue.size(), 1u) << "the retry probe stays queued";
        } else {
            EXPECT_EQ(KeyOf(ErrorOf([&] { probe->ExecuteState(); })), c.stopKey);
            EXPECT_FALSE(planner->Full().reprobe);
        }
        EXPECT_EQ(responder.Count() - dialogs, c.retry ? 1u : 0u);
        EXPECT_EQ(probe->passes, std::vector<bool>{true}) << "no upper pass after the lower tip fell off";
    }
}

TEST_F(ProbeStates, AStopDuringTheRetreatAfterTheLowerPassStaysAStopAndNothingMoves)
{
    LoopPhase phase(NCyclePhase::PHASE_PROBING);
    auto probe = MakeProbe(phase);
    NAxisPart* z = machine->GetAxis_Z();
    const double before = z->GetActualPosition().GetValue();
    status->SetStopRequested(true);
    EXPECT_THROW(probe->RetreatToSafe(), NCycleStopException);
    EXPECT_DOUBLE_EQ(z->GetActualPosition().GetValue(), before);
    status->SetStopRequested(false);
}

// ---------------------------------------------------------------- the front of an unknown blank

namespace {

constexpr double kStart = 27.0;

// A blank of that front (dioptres; 0 plano) and a back of the same curve.
std::optional<NSimBlank> BlankOfFront(double dioptres)
{
    NSimBlankShape shape;
    shape.mFrontRadius =
        dioptres == 0.0 ? 0.0 : NJob::NLensCurve::DioptersToRadius(dioptres, NEdgerCycleStates::NFrontSearch::kCurveIndex);
    shape.mBackRadius = shape.mFrontRadius;
    return NSimBlank::Make(shape);
}

} // namespace

// A lab job without blank data (no diameter, thickness or curves): the
// initial probe's tip starts 1 mm inside the outline's largest radius of
// 28 mm. The lower tip is calibrated to read its ideal reading on a plano
// front at the chuck face.
class FrontSearch : public ProbeStates {
protected:
    FrontSearch()
    {
        phase.GetToolPath()->front().SetX(kStart);
        MakeCircle(tray->RightLens.EdgeShape, 28.0);
        tray->RightLens.FrontCurve.BaseCurve.SetValue(NJob::NLensCurve::kCurveNotGiven);
        probe = MakeProbe<ProbeOverBlank>(phase);
        machine->GetAxis_Z()->GetTargetSpeed().SetValue(10000.0);
        machine->GetAxis_C()->GetTargetPosition().SetValue(0.0);
        Calibrate(-4.0);
    }
    // The lower tip with that ideal reading (mm), over the start of the path.
    void Calibrate(double ideal)
    {
        Probe().mIdealLowerReading.SetValue(ideal);
        NProbeCoordinateSystem& tip = Probe().GetLowerTip().GetProbeCoordinateSystem();
        tip.mXOffset.SetValue(probe->head.mLower.mXOffset);
        tip.mYOffset.SetValue(probe->head.mLower.mYOffset);
        tip.mZOffset.SetValue(ideal - NSimCalibrationDisk::kDiskLowerFace + probe->head.mLower.mContactHeight);
        tip.mDeadband.SetValue(0.0);
        probe->passStartX = tip.ConvertX(kStart, 0, 0, 0, 0, 0, 0);
        machine->GetAxis_X()->GetTargetPosition().SetValue(probe->passStartX);
        machine->GetAxis_X()->GetMoveToCommand()->Do(true);
    }

    LoopPhase phase{NCyclePhase::PHASE_INITIAL_PROBING};
    std::unique_ptr<ProbeOverBlank> probe;
};

// Every blank from plano up to the steepest front the planner verifies is
// found, whatever the ideal reading is set to, with the tip pressed by no
// more than its ideal reading: the steps follow the setting.
TEST_F(FrontSearch, EveryFrontUpToTheSteepestIsFoundPressedByNoMoreThanTheIdealReading)
{
    for (const double ideal : {-2.0, -4.0, -6.0}) {
        Calibrate(ideal);
        ASSERT_DOUBLE_EQ(Probe().mIdealLowerReading.GetValue(), ideal);
        for (const double front : {0.0, 2.0, 4.0, 6.0, 8.0, 10.0, 12.0, 13.0, 14.0}) {
            SCOPED_TRACE(testing::Message() << "ideal " << ideal << " mm, front " << front << " D");
            const std::optional<NSimBlank> blank = BlankOfFront(front);
            ASSERT_TRUE(blank);
            probe->blank = &*blank;
            probe->readings.clear();
            double lowest = -1.0, highest = -1.0;
            const bool found = probe->FindFrontSurface(kStart, lowest, highest);
            EXPECT_TRUE(found) << testing::PrintToString(probe->readings);
            if (!found)
                continue;
            const double reading = probe->readings.back();
            EXPECT_LE(reading, -PROBE_PHASE::kNoLensReading);
            EXPECT_GE(reading, ideal - 1e-9) << "pressed beyond its ideal reading";
        }
    }
}

// Without a blank the tip looks at every height up to the steepest front,
// goes back down to where it started and says where it looked.
TEST_F(FrontSearch, WithoutABlankTheTipComesBackDownAndTheStopSaysWhereItLooked)
{
    struct Case {
        double ideal;
        size_t looks; // heights up to the 11.3 mm of a 14 D front at 27 mm
    };
    for (const Case c : {Case{-2.0, 13}, Case{-4.0, 5}, Case{-6.0, 4}}) {
        SCOPED_TRACE(c.ideal);
        Calibrate(c.ideal);
        NAxisPart* z = machine->GetAxis_Z();
        const double before = z->GetActualPosition().GetValue();
        probe->blank = nullptr;
        probe->readings.clear();
        double lowest = -1.0, highest = -1.0;
        EXPECT_FALSE(probe->FindFrontSurface(kStart, lowest, highest));
        EXPECT_EQ(probe->readings.size(), c.looks);
        EXPECT_DOUBLE_EQ(lowest, 0.0);
        EXPECT_DOUBLE_EQ(highest, NEdgerCycleStates::NFrontSearch::Highest(kStart));
        EXPECT_NEAR(highest, 11.32, 0.01);
        EXPECT_NEAR(z->GetTargetPosition().GetValue(), before, 1e-9) << "the tip is left raised";
        EXPECT_NEAR(z->GetActualPosition().GetValue(), before, 1e-6) << "the tip is left raised";

        const NCycleStopException stop = probe->NoFrontSurfaceError(kStart, lowest, highest);
        EXPECT_EQ(KeyOf(stop), "ERR_NO_LENS_DETECTED");
        const std::string text = stop.GetStringTranslatedForUI(false);
        EXPECT_NE(text.find("No lens was detected."), std::string::npos) << text;
        EXPECT_NE(text.find("27.0 mm from the block centre, searched from 0.0 to 11.3 mm"), std::string::npos) << text;
        EXPECT_NE(text.find("+14 D"), std::string::npos) << text;
    }
}

// The initial probe after the front search: the curve handed on (to the
// job's lens and to the planner) is the blank's, from points 1 mm apart;
// the drives' record of the pass's start is not doubled by the state's own.
TEST_F(FrontSearch, TheInitialProbeHandsOnTheBlanksFrontCurve)
{
    Prefs().InitProbeStyle.GoToID(0);
    for (const double front : {2.0, 6.0, 10.0}) {
        SCOPED_TRACE(testing::Message() << "front " << front << " D");
        Calibrate(-4.0); // the tip back at the start of the path
        const std::optional<NSimBlank> blank = BlankOfFront(front);
        ASSERT_TRUE(blank);
        probe->blank = &*blank;
        tray->RightLens.FrontCurve.BaseCurve.SetValue(NJob::NLensCurve::kCurveNotGiven);
        planner->SetInitProbeData(nullptr, nullptr, false, false, false, -1.0);
        double lowest = 0.0, highest = 0.0;
        ASSERT_TRUE(probe->FindFrontSurface(kStart, lowest, highest));
        try {
            probe->ProbeLensForInitialProbing();
        } catch (const NUtils::NWException& error) {
            FAIL() << testing::PrintToString(ArvexTest::KeyChain(error)) << " " << error.GetStringTranslatedForUI(false);
        }
        const NEdgeProfile::NProbeData& lower = Probe().mLowerProbeData;
        ASSERT_EQ(lower.GetNbrPoints(), 3u);
        for (unsigned i = 1; i < 3; ++i)
            EXPECT_NEAR(lower.GetPoint(i)->GetRadius() - lower.GetPoint(i - 1)->GetRadius(), 1.0, 0.05) << i;
        ASSERT_NE(status->initialLowerCurve, nullptr);
        EXPECT_TRUE(status->initialLowerCurve->IsValid());
        EXPECT_NEAR(status->initialLowerCurve->GetBaseCurve(), front, 0.05);
        EXPECT_NEAR(tray->RightLens.FrontCurve.BaseCurve.GetValue(), front, 0.05);
        EXPECT_TRUE(planner->Initial().front);
    }
}

// Drives that record the pass's start twice leave two points of one place:
// no curve is taken from them, and the job's lens keeps what it had.
TEST_F(FrontSearch, PointsOfOnePlaceGiveNoCurveAndTheLensKeepsItsOwn)
{
    Prefs().InitProbeStyle.GoToID(0);
    const std::optional<NSimBlank> blank = BlankOfFront(6.0);
    ASSERT_TRUE(blank);
    probe->blank = &*blank;
    probe->startRecordedTwice = true;
    double lowest = 0.0, highest = 0.0;
    ASSERT_TRUE(probe->FindFrontSurface(kStart, lowest, highest));
    probe->ProbeLensForInitialProbing();
    ASSERT_NE(status->initialLowerCurve, nullptr);
    EXPECT_FALSE(status->initialLowerCurve->IsValid()) << status->initialLowerCurve->GetBaseCurve() << " D";
    EXPECT_EQ(tray->RightLens.FrontCurve.BaseCurve.GetValue(), NJob::NLensCurve::kCurveNotGiven);
    EXPECT_TRUE(planner->Initial().front) << "the planner gets the surfaces and refuses them";
}

// The whole initial probe of a blank the job says nothing of, the tip
// starting at the chuck face: it looks for the front first, so a steep
// front standing beyond the tip's reach there is found and measured, a flat
// one as well.
TEST_F(FrontSearch, TheInitialProbeFindsAndMeasuresAFrontTheJobDoesNotGive)
{
    Prefs().InitProbeStyle.GoToID(0);
    NAxisPart* z = machine->GetAxis_Z();
    const double chuckFace =
        Probe().GetLowerTip().GetProbeCoordinateSystem().ConvertZ(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    for (const double front : {12.0, 9.0, 2.0}) {
        SCOPED_TRACE(testing::Message() << "front " << front << " D");
        Calibrate(-4.0);
        z->GetTargetPosition().SetValue(chuckFace);
        z->GetMoveToCommand()->Do(true);
        const std::optional<NSimBlank> blank = BlankOfFront(front);
        ASSERT_TRUE(blank);
        probe->blank = &*blank;
        tray->RightLens.FrontCurve.BaseCurve.SetValue(NJob::NLensCurve::kCurveNotGiven);
        planner->SetInitProbeData(nullptr, nullptr, false, false, false, -1.0);
        status->initialLowerCurve.reset();
        try {
            probe->ExecuteState();
        } catch (const NUtils::NWException& error) {
            FAIL() << testing::PrintToString(ArvexTest::KeyChain(error)) << " " << error.GetStringTranslatedForUI(false);
        }
        ASSERT_NE(status->initialLowerCurve, nullptr);
        EXPECT_TRUE(status->initialLowerCurve->IsValid());
        EXPECT_NEAR(status->initialLowerCurve->GetBaseCurve(), front, 0.05);
        EXPECT_NEAR(tray->RightLens.FrontCurve.BaseCurve.GetValue(), front, 0.05);
        EXPECT_TRUE(planner->Initial().front);
    }
}

// The initial probe with nothing in the chuck stops before any edge pass,
// saying where the tip looked, and leaves the tip back where it started.
TEST_F(FrontSearch, WithoutABlankTheInitialProbeStopsBeforeAnyPassWithTheTipBackDown)
{
    NAxisPart* z = machine->GetAxis_Z();
    const double chuckFace =
        Probe().GetLowerTip().GetProbeCoordinateSystem().ConvertZ(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    z->GetTargetPosition().SetValue(chuckFace);
    z->GetMoveToCommand()->Do(true);
    probe->blank = nullptr;
    std::string key, text;
    try {
        probe->ExecuteState();
        ADD_FAILURE() << "no stop";
    } catch (const NCycleStopException& stop) {
        key = KeyOf(stop);
        text = stop.GetStringTranslatedForUI(false);
    }
    EXPECT_EQ(key, "ERR_NO_LENS_DETECTED");
    EXPECT_NE(text.find("No lens was detected."), std::string::npos) << text;
    EXPECT_NE(text.find("The probe found no front surface 27.0 mm from the block centre, searched from 0.0 to "
                        "11.3 mm above the chuck face (a flat front up to the steepest front the machine takes, "
                        "+14 D). This lens's outline reaches 28.0 mm from the block centre: the blank may be "
                        "smaller than the outline (56.0 mm across). Check that a blank that covers the outline is "
                        "in the chuck and that its front is not steeper."),
              std::string::npos)
        << text;
    EXPECT_EQ(probe->readings.size(), 5u) << "the heights up to the steepest front in 3 mm steps";
    EXPECT_NEAR(z->GetTargetPosition().GetValue(), chuckFace, 1e-9) << "the tip is left raised";
    EXPECT_NEAR(z->GetActualPosition().GetValue(), chuckFace, 1e-6) << "the tip is left raised";
    EXPECT_EQ(Probe().mLowerProbeData.GetNbrPoints(), 0u) << "an edge pass ran";
    EXPECT_EQ(status->initialLowerCurve, nullptr);
    EXPECT_FALSE(planner->Initial().front);
}

// A blank smaller than the outline leaves the tip, 1 mm inside the outline's
// largest radius, beyond its rim: the stop says that no front was found
// there and that the blank may be smaller than the outline, with where the
// tip looked and where the outline reaches. Without an outline it says
// where the tip looked only.
TEST_F(FrontSearch, ABlankSmallerThanTheOutlineIsToldFromWhereTheTipLookedAndWhereTheOutlineReaches)
{
    struct Case {
        const char* what;
        double blankDiameter; // 0: nothing in the chuck
        double outlineRadius; // 0: no outline
        const char* text;
    };
    const Case cases[] = {
        {"52 mm blank under a 56 mm outline", 52.0, 28.0,
         "The probe found no front surface 27.0 mm from the block centre, searched from 0.0 to 11.3 mm above the "
         "chuck face (a flat front up to the steepest front the machine takes, +14 D). This lens's outline reaches "
         "28.0 mm from the block centre: the blank may be smaller than the outline (56.0 mm across)."},
        {"53 mm blank under a 58 mm outline", 53.0, 29.0,
         "This lens's outline reaches 29.0 mm from the block centre: the blank may be smaller than the outline "
         "(58.0 mm across)."},
        {"no outline", 0.0, 0.0,
         "The probe found no front surface 27.0 mm from the block centre, searched from 0.0 to 11.3 mm above the "
         "chuck face (a flat front up to the steepest front the machine takes, +14 D). Check that a blank is in "
         "the chuck and that its front is not steeper."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Calibrate(-4.0);
        std::optional<NSimBlank> blank;
        if (c.blankDiameter > 0.0) {
            NSimBlankShape shape;
            shape.mDiameter = c.blankDiameter;
            blank = NSimBlank::Make(shape);
            ASSERT_TRUE(blank);
        }
        probe->blank = blank ? &*blank : nullptr;
        if (c.outlineRadius > 0.0)
            MakeCircle(tray->RightLens.EdgeShape, c.outlineRadius);
        else
            tray->RightLens.EdgeShape.Clear();
        std::string key, text;
        try {
            probe->ExecuteState();
            ADD_FAILURE() << "no stop";
        } catch (const NCycleStopException& stop) {
            key = KeyOf(stop);
            text = stop.GetStringTranslatedForUI(false);
        }
        EXPECT_EQ(key, "ERR_NO_LENS_DETECTED");
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        EXPECT_EQ(Probe().mLowerProbeData.GetNbrPoints(), 0u) << "an edge pass ran";
    }
}
