// A whole job on the simulated machine with the real planner: a lab's job
// file with a bevel, polish and drill holes is downloaded, the lens probed,
// cut phase by phase, paused for the operator's adjustment and resumed,
// drilled and finished, as the cycle engine hands the states on; then the
// job log and the files the run leaves behind.

#include "cycle/tests/FullJobFixture.h"

#include "cycle/states/process/FINISH_PROCESS.h"

#include "machine/counters/NCounters.h"
#include "machine/counters/NMachineCounters.h"
#include "nutils/file/NSafeFile.h"
#include "nutils/system/NDiskSpace.h"
#include "job/outline/NSplineFinder.h"
#include "toolpath/phase/drill/NDrillingPhase.h"
#include "dcs/tests/ScriptedHost.h"
#include "dcs/tests/SocketPeer.h"
#include "tooling/NMaterialLibrary.h"

#include <mutex>
#include <thread>

using namespace FullJobTest;

namespace {

// The distance of a point from a closed outline, taken as the polygon of
// its points (mm).
double DistanceFromOutline(const NJob::NShape& outline, double x, double y)
{
    double nearest = std::numeric_limits<double>::infinity();
    const int n = outline.GetNumPoints();
    for (int i = 0; i < n; ++i) {
        const double ax = outline[i].X.GetValue(), ay = outline[i].Y.GetValue();
        const double bx = outline[(i + 1) % n].X.GetValue(), by = outline[(i + 1) % n].Y.GetValue();
        const double dx = bx - ax, dy = by - ay;
        const double length2 = dx * dx + dy * dy;
        const double t = length2 > 0.0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / length2, 0.0, 1.0) : 0.0;
        nearest = std::min(nearest, std::hypot(x - (ax + t * dx), y - (ay + t * dy)));
    }
    return nearest;
}

// The finished outline the planner cut the lens to lies on the spline fit of
// the lab's trace, and every drilled feature where the job puts it: the
// middle of the drill's path, read on the lens (the spindle turns the lens
// the other way, so a point at angle C of the spindle sits at -C on the
// lens), is the middle of the feature.
void ExpectOutlineAndHolesInPlace(NToolPath& plan, const NJob::NLens& lens, int features)
{
    const NJob::NShape fit = NJob::NSplineFinder(lens.EdgeShape).FindSpline();
    const NJob::NShape& finished = plan.GetCurrentLens()->EdgeShape;
    ASSERT_GT(finished.GetNumPoints(), 100);
    double worst = 0.0;
    for (int i = 0; i < finished.GetNumPoints(); ++i)
        worst = std::max(worst, DistanceFromOutline(fit, finished[i].X.GetValue(), finished[i].Y.GetValue()));
    EXPECT_LT(worst, 0.05) << "the finished outline leaves the spline fit of the trace";

    int drilled = 0;
    for (int i = 0; i < plan.GetNbrPhases(); ++i) {
        auto* drilling = dynamic_cast<NDrillingPhase*>(plan.GetPhaseByIndex(i));
        if (drilling == nullptr || !drilling->NeedToExecute())
            continue;
        const std::vector<NToolPathPoint>& path = *drilling->GetToolPath();
        ASSERT_FALSE(path.empty()) << "drilling phase " << i;
        ++drilled;
        double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX, maxY = -minX;
        for (const NToolPathPoint& p : path) {
            const double x = p.GetX() * std::cos(-p.GetC()), y = p.GetX() * std::sin(-p.GetC());
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        const NJob::NDrillFeature& feature = *drilling->mDrillFeature;
        EXPECT_NEAR((minX + maxX) / 2, (feature.StartX.GetValue() + feature.EndX.GetValue()) / 2, 0.01)
            << "drilling phase " << i;
        EXPECT_NEAR((minY + maxY) / 2, (feature.StartY.GetValue() + feature.EndY.GetValue()) / 2, 0.01)
            << "drilling phase " << i;
    }
    EXPECT_EQ(drilled, features) << "not every feature of the job was drilled";
}

// The box (width, height) of a closed outline's points (mm).
std::pair<double, double> BoxOf(const NJob::NShape& outline)
{
    double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX, maxY = -minX;
    for (int i = 0; i < outline.GetNumPoints(); ++i) {
        minX = std::min(minX, outline[i].X.GetValue());
        maxX = std::max(maxX, outline[i].X.GetValue());
        minY = std::min(minY, outline[i].Y.GetValue());
        maxY = std::max(maxY, outline[i].Y.GetValue());
    }
    return {maxX - minX, maxY - minY};
}

// A job of the lab corpus (app/jobs/lab/) with some of its records changed,
// each record line given whole as it stands and as it is to be.
std::string CorpusJobChanged(const std::string& prefix, const std::vector<std::pair<std::string, std::string>>& changes)
{
    const fs::path corpus = fs::path(ARVEX_SOURCE_DIR) / "app/jobs/lab";
    for (const auto& entry : fs::directory_iterator(corpus)) {
        if (entry.path().filename().string().rfind(prefix + "-", 0) != 0)
            continue;
        std::string text = CycleTest::ReadFile(entry.path());
        for (const auto& [from, to] : changes) {
            size_t at = 0;
            size_t replaced = 0;
            while ((at = text.find(from + "\r\n", at)) != std::string::npos) {
                if (at == 0 || text[at - 1] == '\n') {
                    text.replace(at, from.size(), to);
                    ++replaced;
                }
                at += to.size();
            }
            EXPECT_GT(replaced, 0u) << from << " not in job " << prefix;
        }
        return text;
    }
    ADD_FAILURE() << "no job " << prefix << " in the corpus";
    return {};
}

// The lab host on loopback: answers each request with the next job text,
// framed, as the scripted lab host does.
class LabHost {
public:
    LabHost(NDcsOptions& options, std::vector<std::string> jobs) : mJobs(std::move(jobs))
    {
        unsigned short port = 0;
        mListener = dcstest::Listen(port);
        options.ConnectionPortType.GoToID(NDcsOptions::PORT_ETHERNET);
        options.Connection.GoToID(NDcsOptions::CONNECTION_REMOTE);
        options.IpAddress.SetValue("127.0.0.1");
        options.Port.SetValue(port);
        options.Initialization.GoToID(NDcsOptions::INIT_NONE);
        mThread = std::thread([this] {
            dcstest::Socket s = dcstest::Accept(mListener);
            dcstest::ScriptedHost host(s.Fd());
            for (const std::string& job : mJobs) {
                host.ReadRecords();
                host.SendByte(NDcsElement::mACK);
                host.Exchange(NDcsPacket(job).toBinary(true));
            }
        });
    }
    ~LabHost() { mThread.join(); }

private:
    std::vector<std::string> mJobs;
    dcstest::Socket mListener;
    std::thread mThread;
};

// The questions and notices among the dialogs seen from `from` on: every
// dialog with a button for the operator.
std::vector<std::string> OperatorSteps(const std::vector<CycleTest::SeenDialog>& seen, size_t from)
{
    std::vector<std::string> steps;
    for (size_t i = from; i < seen.size(); ++i)
        if (seen[i].buttons != NCycleMessage::MSG_BUTTONS_NONE)
            steps.push_back(seen[i].text);
    return steps;
}

} // namespace

// The lab's job from the host; the error the download raised, if any.
std::optional<NUtils::NWException> FullJob::DownloadFromHost(const std::string& name)
{
    tray->Source.GoToID(NJob::NTray::SOURCE_HOST);
    DOWNLOAD_JOB download(status.get(), machine.get(), name, false);
    Attach(download);
    try {
        download.ExecuteState();
    } catch (const NUtils::NWException& error) {
        std::unique_ptr<NCycleState> next(download.HandleError(error.what()));
        EXPECT_EQ(EdgerTest::Describe(next.get()), "READY:production");
        return error;
    }
    std::unique_ptr<NCycleState> next(download.GetNextState(nullptr));
    EXPECT_EQ(EdgerTest::Describe(next.get()), "READY:home");
    return std::nullopt;
}

// Both lenses of the downloaded job edged in turn, right then left, each
// back to READY on the spline fit of its trace and within 0.05 mm of its box.
void FullJob::EdgeBothLenses(const std::vector<std::string>& phases)
{
    machine->GetUIPreferences()->PauseEnabled.SetValue(true);
    for (const int side : {NEdgerCycleStatus::kRightEye, NEdgerCycleStatus::kLeftEye}) {
        const bool right = side == NEdgerCycleStatus::kRightEye;
        SCOPED_TRACE(right ? "right lens" : "left lens");
        status->eyeSide.SetValue(side);
        std::vector<std::string> states;
        Operator resume(*status);
        try {
            std::unique_ptr<NCycleState> end = RunFrom(new PREPARE_PROCESS(status.get(), machine.get()), states);
            EXPECT_EQ(EdgerTest::Describe(end.get()), "READY:home") << Trace(states);
        } catch (const NUtils::NWException& error) {
            ADD_FAILURE() << "the run failed after " << Trace(states) << ": "
                          << testing::PrintToString(ArvexTest::KeyChain(error)) << " "
                          << error.GetStringTranslatedForUI(false);
            return;
        }
        auto at = states.begin();
        for (const std::string& phase : phases) {
            at = std::find(at, states.end(), phase);
            ASSERT_NE(at, states.end()) << phase << " not in order in " << Trace(states);
            ++at;
        }
        const NJob::NLens& lens = right ? tray->RightLens : tray->LeftLens;
        ASSERT_NE(status->toolPath, nullptr);
        ExpectOutlineAndHolesInPlace(*status->toolPath, lens, 0);
        const auto asked = BoxOf(NJob::NSplineFinder(lens.EdgeShape).FindSpline());
        const auto edged = BoxOf(status->toolPath->GetCurrentLens()->EdgeShape);
        EXPECT_NEAR(edged.first, asked.first, 0.05) << "box width";
        EXPECT_NEAR(edged.second, asked.second, 0.05) << "box height";
        EXPECT_TRUE(lens.Finished.GetValue());
        queue.clear();
    }
}

// A frame-library record for a grooved frame, edge type 3 with frame type 1
// (a pair the edge-style table lacks), from the lab host: both lenses take
// the groove, the codes stay as sent, the log says why, and after the
// operator chose the material (a frame record gives none) both lenses are
// grooved and edged to their box.
TEST_F(FullJob, AGroovedFrameRecordOfEdgeType3AndFrameType1FromTheLabHostIsEdgedRightAndLeft)
{
    LabHost host(Options(), {CorpusJobChanged("2005", {{"JOB=2005", "JOB=2007"}, {"ETYP=1", "ETYP=3"}})});
    ASSERT_EQ(DownloadFromHost("2007"), std::nullopt);
    EXPECT_TRUE(tray->JobDataReady.GetValue());
    EXPECT_EQ(tray->Frame.Etyp.GetValue(), 3);
    EXPECT_EQ(tray->Frame.Ftyp.GetValue(), 1);
    EXPECT_EQ(tray->Frame.RightEye.EdgeStyle.Type.GetId(), NJob::FRAME_GROOVE);
    EXPECT_EQ(tray->Frame.LeftEye.EdgeStyle.Type.GetId(), NJob::FRAME_GROOVE);
    EXPECT_NE(AllLogs().find("The frame codes ETYP 3 and FTYP 1 are no pair of the edge-style table; ETYP 3 alone "
                             "names the edge style Groove, which the job takes."),
              std::string::npos);

    // The material step.
    const NMaterial* material = machine->GetProcessData()->GetMaterialLibrary(false)->GetMaterialByName("CR-39");
    ASSERT_NE(material, nullptr);
    for (NJob::NLens* lens : {&tray->RightLens, &tray->LeftLens})
        lens->Material.GoToID(material->lmatType.GetValue());

    EdgeBothLenses({"SPINDLE_PHASE Roughing", "SPINDLE_PHASE Grooving", "SPINDLE_PHASE Finishing"});
}

// A frame record whose codes name no edge style (edge type 1 beside frame
// type 7) is refused at the start, before anything moves, naming both codes
// and what to do; the job stays downloaded, and once the operator chose the
// style (and the material) the same download is edged.
TEST_F(FullJob, AFrameRecordNamingNoEdgeStyleIsRefusedAtTheStartAndKeepsItsDownload)
{
    folder.WriteFile("jobs/2010.job",
                     CorpusJobChanged("2005", {{"JOB=2005", "JOB=2010"}, {"FTYP=1", "FTYP=7"}}));
    Download("2010");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(tray->JobDataReady.GetValue());
    EXPECT_EQ(tray->Frame.RightEye.EdgeStyle.Type.GetId(), NJob::FRAME_NONE);

    std::vector<std::string> states;
    const NUtils::NWException error =
        ArvexTest::ErrorOf([&] { RunFrom(new PREPARE_PROCESS(status.get(), machine.get()), states); });
    EXPECT_EQ(ArvexTest::KeyOf(error), "ERR_EDGE_STYLE_NOT_CHOSEN");
    EXPECT_EQ(error.GetStringTranslatedForUI(false),
              "The job's edge type ETYP 1 with frame type FTYP 7 names no edge style this machine knows: choose the "
              "edge style of the lens, then start the job again.");
    EXPECT_EQ(states, std::vector<std::string>{"PREPARE_PROCESS"});
    EXPECT_TRUE(tray->JobDataReady.GetValue()) << "the refused job lost its download";
    EXPECT_EQ(tray->RightLens.EdgeShape.GetNumPoints(), 400);

    // The operator's choices, then the same job started again.
    tray->Frame.RightEye.EdgeStyle.Type.GoToID(NJob::FRAME_PLASTIC);
    EXPECT_EQ(tray->Frame.LeftEye.EdgeStyle.Type.GetId(), NJob::FRAME_PLASTIC);
    const NMaterial* material = machine->GetProcessData()->GetMaterialLibrary(false)->GetMaterialByName("CR-39");
    ASSERT_NE(material, nullptr);
    for (NJob::NLens* lens : {&tray->RightLens, &tray->LeftLens})
        lens->Material.GoToID(material->lmatType.GetValue());
    status->eyeSide.SetValue(NEdgerCycleStatus::kRightEye);
    machine->GetUIPreferences()->PauseEnabled.SetValue(true);
    states.clear();
    Operator resume(*status);
    std::unique_ptr<NCycleState> end = RunFrom(new PREPARE_PROCESS(status.get(), machine.get()), states);
    EXPECT_EQ(EdgerTest::Describe(end.get()), "READY:home") << Trace(states);
    EXPECT_NE(std::find(states.begin(), states.end(), "SPINDLE_PHASE Finishing"), states.end()) << Trace(states);
}

// From the lab host in one session: a job whose traces come in a vendor's
// format 6 is refused at its download, before anything moves, with the
// format named; the next job, complete but with a lab's own LMATID this
// machine does not know beside a known LMATTYPE, is edged right and left as
// the LMATTYPE's material without any operator step.
TEST_F(FullJob, ATraceFormatNotReadIsRefusedAndTheNextJobWithAnUnknownLmatidIsEdgedByItsLmattype)
{
    LabHost host(Options(), {CorpusJobChanged("2002", {{"JOB=2002", "JOB=2009"},
                                                   {"TRCFMT=1;400;E;R;F", "TRCFMT=6;400;E;R;F"},
                                                   {"TRCFMT=1;400;E;L;F", "TRCFMT=6;400;E;L;F"}}),
                         CorpusJobChanged("2002", {{"JOB=2002", "JOB=2008"}, {"LMATID=1;1", "LMATID=47;47"}})});
    const size_t dialogsBefore = responder.Seen().size();
    const auto refused = DownloadFromHost("2009");
    ASSERT_NE(refused, std::nullopt);
    EXPECT_EQ(refused->GetStringTranslatedForUI(false), "The host sent the trace in format 6, which this machine "
                                                        "does not read: send it in format 1, 2, 3 or 4.");
    EXPECT_FALSE(tray->JobDataReady.GetValue());
    EXPECT_EQ(tray->Number.GetValue(), "");
    EXPECT_EQ(tray->RightLens.EdgeShape.GetNumPoints(), 0);
    EXPECT_EQ(OperatorSteps(responder.Seen(), dialogsBefore), std::vector<std::string>{});
    EXPECT_FALSE(status->IsCycleRunning());

    ASSERT_EQ(DownloadFromHost("2008"), std::nullopt);
    EXPECT_TRUE(tray->JobDataReady.GetValue());
    for (const NJob::NLens* lens : {&tray->RightLens, &tray->LeftLens}) {
        EXPECT_EQ(lens->Material.GetLabel(), "CR-39");
        EXPECT_FALSE(lens->Thick.GetValue());
    }
    EXPECT_NE(AllLogs().find("Right lens: the lens material LMATID 47 is not known on this machine; its LMATTYPE 1 "
                             "is: the lens is edged as CR-39 (regular settings)."),
              std::string::npos);
    EdgeBothLenses({"SPINDLE_PHASE Roughing", "SPINDLE_PHASE Grooving", "SPINDLE_PHASE Finishing",
                    "SPINDLE_PHASE WetPolishing"});
    EXPECT_EQ(OperatorSteps(responder.Seen(), dialogsBefore), std::vector<std::string>{});
    // Each lens's start says on the page what it is edged as.
    int told = 0;
    for (const CycleTest::SeenDialog& seen : responder.Seen())
        if (seen.text.find("The lens material LMATID 47 is not known on this machine: the lens is edged as CR-39, "
                           "its LMATTYPE 1, with the regular settings") != std::string::npos)
            ++told;
    EXPECT_EQ(told, 2);
}

TEST_F(FullJob, GrooveWithPolishAndDrillHolesFromDownloadToReady)
{
    const unsigned cyclesBefore = machine->GetCounters()->GetCycleNumber();
    const Run run = EdgeJob("2207", [&] {
        // On the tool page the operator polishes wet with the finisher only.
        rightTools->GetList(NJob::NLensToolSelection::WET_POLISHING).GoToID(301);
        rightTools->GetList(NJob::NLensToolSelection::DRY_POLISHING).GoToID(NJob::NLensToolSelection::kNoneId);
        ASSERT_NE(rightTools->GetWetPolishingTool(), nullptr);
        ASSERT_EQ(rightTools->GetDryPolishingTool(), nullptr);
    });
    ASSERT_FALSE(HasFailure()) << "the run failed after " << Trace(run.states);

    // Probed after roughing, paused once for the adjustment, the groove, the
    // finish and the polish on the main spindle, then both holes drilled
    // with one engage and one park of the drill.
    EXPECT_EQ(run.states, ReadNonEmptyLines(fs::path(ARVEX_TEST_DATA) / "fulljob/2207.states"))
        << "trace: " << Trace(run.states);
    // The second groove is meant: a polished Poly lens is grooved before
    // finishing and again after the polishing (with an extra offset of
    // 0.1 mm); any other material, or a lens without polish, is grooved once.
    EXPECT_EQ(tray->RightLens.Material.GetLabel(), "Poly");
    EXPECT_TRUE(tray->RightLens.Polish.GetValue());
    std::vector<size_t> grooving;
    size_t polishing = run.states.size();
    size_t finishing = run.states.size();
    for (size_t i = 0; i < run.states.size(); ++i) {
        if (run.states[i] == "SPINDLE_PHASE Grooving")
            grooving.push_back(i);
        if (run.states[i] == "SPINDLE_PHASE WetPolishing")
            polishing = i;
        if (run.states[i] == "SPINDLE_PHASE Finishing")
            finishing = i;
    }
    ASSERT_EQ(grooving.size(), 2u) << "trace: " << Trace(run.states);
    EXPECT_LT(grooving[0], finishing);
    EXPECT_LT(polishing, grooving[1]);
    EXPECT_EQ(run.end, "READY:home");
    EXPECT_EQ(run.pauses, 1) << "the operator was not asked once to adjust and resume";
    EXPECT_EQ(run.engages, 1) << "the drill was not engaged exactly once for its two holes";
    EXPECT_EQ(run.parks, 1) << "the drill was not parked exactly once after its two holes";
    EXPECT_FALSE(machine->GetAuxSpindle()->mIsEngaged.GetValue()) << "the drill was left engaged";

    // The run is over: queue used up, counted once, lens finished.
    EXPECT_TRUE(queue.empty());
    EXPECT_FALSE(status->IsCycleRunning());
    EXPECT_EQ(machine->GetCounters()->GetCycleNumber(), cyclesBefore + 1);
    EXPECT_TRUE(tray->RightLens.Finished.GetValue());

    // The job log: a grooved, drilled and polished Poly lens, no recut.
    const std::string log = CycleTest::ReadFile("logs/job.csv");
    EXPECT_TRUE(std::regex_search(log, std::regex("\n[0-9/]{10} [0-9:.]{12}, [0-9]+:[0-9]{2}, 2207, N, Poly, "
                                                  "N, N, Y, Y, Y, N, N, N, N, N, \n$")))
        << "job log:\n" << log;

    // The recut store and the last job's data hold the job, its probed
    // surfaces and its final shape.
    for (const char* store : {"previousjobs", "temp/LastJobData"})
        for (const char* file : {"2207.xml", "2207/RightProbeData.xml", "2207/RightFinalShape.xml"})
            EXPECT_TRUE(fs::is_regular_file(fs::path(store) / file)) << store << "/" << file << " was not saved";
    EXPECT_NE(CycleTest::ReadFile("previousjobs/2207.xml").find("2207"), std::string::npos)
        << "the saved job does not name its job";

    // The cycle log holds the run's steps in order.
    const std::string all = AllLogs();
    size_t at = 0;
    for (const char* line : {"Request to download job '2207'.", "Starting process.", "Spindle phase is Roughing",
                             "Simulate probing by sector", "Spindle phase is Grooving", "Spindle phase is Finishing",
                             "Spindle phase is WetPolishing", "Spindle phase is Grooving", "Finishing process."}) {
        const size_t found = all.find(line, at);
        EXPECT_NE(found, std::string::npos) << "no \"" << line << "\" after the earlier lines of the cycle log";
        if (found != std::string::npos)
            at = found;
    }
}

TEST_F(FullJob, BevelWithDrillHolesFromDownloadToReady)
{
    const Run run = EdgeJob("2208");
    ASSERT_FALSE(HasFailure()) << "the run failed after " << Trace(run.states);
    EXPECT_EQ(run.states, ReadNonEmptyLines(fs::path(ARVEX_TEST_DATA) / "fulljob/2208.states"))
        << "trace: " << Trace(run.states);
    EXPECT_EQ(run.end, "READY:home");
    EXPECT_EQ(run.pauses, 1);
    EXPECT_EQ(run.engages, 1);
    EXPECT_EQ(run.parks, 1);
    const std::string log = CycleTest::ReadFile("logs/job.csv");
    EXPECT_TRUE(std::regex_search(log, std::regex("\n[0-9/]{10} [0-9:.]{12}, [0-9]+:[0-9]{2}, 2208, N, Poly, "
                                                  "N, Y, N, Y, N, N, N, N, N, N, \n$")))
        << "job log:\n" << log;
    EXPECT_TRUE(fs::is_regular_file("previousjobs/2208/RightFinalShape.xml"));
}

// With the working folder's disk short of a lens's room (its job files would
// fit, not what the logs may still grow) a downloaded lens is not started:
// the operator is told, nothing moves and the cycle is back at READY; once
// there is room again the same lens is edged from its preparation to READY.
TEST_F(FullJob, ALensWaitsForTheRoomItsFilesNeedAndIsEdgedOnceTheRoomIsBack)
{
    auto disk = std::make_shared<NUtils::NFakeDiskSpace>();
    NUtils::NScopedDiskSpace scoped(disk);
    const Run refused =
        EdgeJob("2208", [&] { disk->SetFreeBytes(NEdgerCycleStates::PREPARE_PROCESS::kJobFilesBytes + 1000000); });
    ASSERT_FALSE(HasFailure()) << "the run failed after " << Trace(refused.states);
    EXPECT_EQ(refused.states, std::vector<std::string>{"PREPARE_PROCESS"});
    EXPECT_EQ(refused.end.rfind("READY", 0), 0u) << refused.end;
    EXPECT_EQ(refused.engages, 0);
    EXPECT_FALSE(status->IsCycleRunning());
    EXPECT_FALSE(fs::exists("previousjobs/2208/RightFinalShape.xml"));

    disk->SetFreeBytes(std::nullopt);
    const Run run = EdgeJob("2208");
    ASSERT_FALSE(HasFailure()) << "the run failed after " << Trace(run.states);
    EXPECT_EQ(run.states, ReadNonEmptyLines(fs::path(ARVEX_TEST_DATA) / "fulljob/2208.states"))
        << "trace: " << Trace(run.states);
    EXPECT_EQ(run.end, "READY:home");
    EXPECT_TRUE(fs::is_regular_file("previousjobs/2208/RightFinalShape.xml"));
}

// The working folder's disk fills during a lens's finishing: the lens is
// still edged to READY and counted, and every file it could not write is told
// with its cause; its job-log line waits and is written, before the next
// lens's, once there is room again, under the log's header.
TEST_F(FullJob, ALensCutWhileTheDiskFillsKeepsItsJobLogLineAndItsCounts)
{
    std::mutex toldLock;
    std::vector<std::pair<std::string, std::string>> told;
    const NUtils::NSafeFile::FailureListener previous =
        NUtils::NSafeFile::SetFailureListener([&](const std::string& path, const std::string& why) {
            const std::lock_guard<std::mutex> lock(toldLock);
            told.emplace_back(path, why);
        });
    auto disk = std::make_shared<NUtils::NFakeDiskSpace>();
    NUtils::NScopedDiskSpace scoped(disk);
    const auto fullCount = [this] {
        NMaterialCounter* counter =
            machine->GetCounters()->GetMaterialCounters().GetMaterialCounter(tray->RightLens.Material.GetLabel());
        return counter->GetFullCountParam()->GetValue();
    };
    const auto toldOf = [&](const std::string& path) {
        const std::lock_guard<std::mutex> lock(toldLock);
        for (const auto& [file, why] : told)
            if (file == path)
                return why;
        return std::string();
    };

    Download("2208");
    ASSERT_FALSE(HasFatalFailure());
    const int countedBefore = fullCount();
    beforeState = [&](const std::string& state) {
        if (state == "SPINDLE_PHASE Finishing")
            disk->SetFreeBytes(0);
    };
    const Run full = EdgeJob("2208");
    beforeState = {};
    ASSERT_FALSE(HasFailure()) << "the run failed after " << Trace(full.states);
    EXPECT_EQ(full.end, "READY:home") << Trace(full.states);
    EXPECT_EQ(fullCount(), countedBefore + 1) << "the lens cut under the full disk is counted";
    for (const char* file : {"logs/job.csv", "previousjobs/2208/RightFinalShape.xml"})
        EXPECT_NE(toldOf(file).find("no space left"), std::string::npos) << file << " told: " << toldOf(file);
    EXPECT_EQ(CycleTest::ReadFile("logs/job.csv").find("2208"), std::string::npos);

    disk->SetFreeBytes(std::nullopt);
    const Run next = EdgeJob("2207");
    ASSERT_FALSE(HasFailure()) << "the run failed after " << Trace(next.states);
    EXPECT_EQ(fullCount(), countedBefore + 2);
    const std::string log = CycleTest::ReadFile("logs/job.csv");
    EXPECT_TRUE(std::regex_match(log, std::regex(std::string(NEdgerCycleStates::FINISH_PROCESS::kJobLogHeader) +
                                                 "[0-9/]{10} [0-9:.]{12}, [0-9]+:[0-9]{2}, 2208, N, Poly, [^\n]*\n"
                                                 "[0-9/]{10} [0-9:.]{12}, [0-9]+:[0-9]{2}, 2207, N, Poly, [^\n]*\n")))
        << "job log:\n" << log;
    NUtils::NSafeFile::SetFailureListener(previous);
}

// The lab-job corpus the scripted lab host serves (app/jobs/lab/), each job
// as the lab sends it, on the machine's factory wheels: edged from the
// download to READY with the phases its kind needs, on the spline fit of its
// trace and with its holes in place, or refused before anything is cut,
// naming why.
TEST_F(FullJob, LabCorpusJobsFromDownloadToReadyOrTheirRefusal)
{
    struct Case {
        const char* number;
        std::vector<std::string> phases; // in this order among the run's states
        const char* refusal;             // the key a refused job ends with
        const char* question = nullptr;  // what the operator is asked (and answers yes) before the cut
    };
    const std::vector<Case> cases = {
        // The metal frame polished on the polishing wheel that pairs with
        // its bevel cutter, dry then wet (each pass again where the edge
        // style's segment asks for it), then its back safety bevel all round
        // and its front safety bevel where the job's edge style marks the edge
        // for it, each on its angled wheel.
        {"2001",
         {"SPINDLE_PHASE Roughing", "SPINDLE_PHASE Finishing", "SPINDLE_PHASE DryPolishing",
          "SPINDLE_PHASE PartialDryPolishing", "SPINDLE_PHASE WetPolishing", "SPINDLE_PHASE PartialWetPolishing",
          "SPINDLE_PHASE BackSafetyBeveling", "SPINDLE_PHASE PartialFrontSafetyBeveling"},
         nullptr},
        // The grooved plastic frame: the groove before the finish, polished
        // wet on the finishing wheel.
        {"2002",
         {"SPINDLE_PHASE Roughing", "SPINDLE_PHASE Grooving", "SPINDLE_PHASE Finishing", "SPINDLE_PHASE WetPolishing"},
         nullptr},
        // The rimless lens finished on the four-axis wheel (its advanced
        // roughing planned with it), then its four holes and slot drilled.
        {"2003",
         {"SPINDLE_PHASE Roughing", "SPINDLE_PHASE Finishing", "DRILL_PHASE Drilling", "DRILL_PHASE Drilling",
          "DRILL_PHASE Drilling", "DRILL_PHASE Drilling", "DRILL_PHASE Drilling"},
         nullptr},
        // The plastic frame's step: the shelf passes are planned, but no
        // state of the machine cuts them, so the operator is asked before
        // the cut and the lens is edged without its step.
        {"2004",
         {"SPINDLE_PHASE Roughing", "SPINDLE_PHASE Finishing"},
         nullptr,
         "This lens asks for a step (shelf), but this machine does not cut steps.\nEdge the lens without the step?"},
        {"2005", {}, "ERR_NO_LENS_MATERIAL"},
        {"2006", {"SPINDLE_PHASE Roughing", "SPINDLE_PHASE Finishing"}, nullptr},
    };
    const fs::path corpus = fs::path(ARVEX_SOURCE_DIR) / "app/jobs/lab";
    for (const auto& entry : fs::directory_iterator(corpus)) {
        const std::string name = entry.path().filename().string();
        folder.WriteFile("jobs/" + name.substr(0, name.find('-')) + ".job", CycleTest::ReadFile(entry.path()));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        if (c.refusal == nullptr) {
            const size_t seenBefore = responder.Seen().size();
            const Run run = EdgeJob(c.number);
            std::vector<std::string> questions;
            const std::vector<CycleTest::SeenDialog> seen = responder.Seen();
            for (size_t i = seenBefore; i < seen.size(); ++i)
                if (seen[i].buttons == NCycleMessage::MSG_BUTTONS_YES_NO)
                    questions.push_back(seen[i].text);
            EXPECT_EQ(questions, c.question ? std::vector<std::string>{c.question} : std::vector<std::string>{});
            ASSERT_FALSE(HasFailure()) << "the run failed after " << Trace(run.states);
            EXPECT_EQ(run.end, "READY:home") << Trace(run.states);
            auto at = run.states.begin();
            for (const std::string& phase : c.phases) {
                at = std::find(at, run.states.end(), phase);
                ASSERT_NE(at, run.states.end()) << phase << " not in order in " << Trace(run.states);
                ++at;
            }
            EXPECT_FALSE(status->toolPath->IsPolishLeftOut()) << "a polish the job asks for was left out";
            ExpectOutlineAndHolesInPlace(*status->toolPath, tray->RightLens, tray->Frame.RightEye.Drill.NumFeatures.GetValue());
            continue;
        }
        Download(c.number);
        ASSERT_FALSE(HasFatalFailure());
        std::vector<std::string> states;
        const NUtils::NWException error = ArvexTest::ErrorOf(
            [&] { RunFrom(new PREPARE_PROCESS(status.get(), machine.get()), states); });
        const std::vector<std::string> keys = ArvexTest::KeyChain(error);
        EXPECT_NE(std::find(keys.begin(), keys.end(), c.refusal), keys.end()) << testing::PrintToString(keys);
        for (const std::string& state : states)
            EXPECT_EQ(state.find("SPINDLE_PHASE"), std::string::npos) << "cut before the refusal: " << Trace(states);
        queue.clear();
        delete status->toolPath;
        status->toolPath = nullptr;
    }
}
