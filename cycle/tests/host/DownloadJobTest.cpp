// The job download: a local job file loaded and prepared, the host's status
// codes and which of them drop the host link (from job files, a scripted
// host on loopback and one on a pseudo-terminal), failed downloads that
// never read as ready data, and recut jobs found under their stored names.

#include "cycle/engine/NEdgerCycleCommand.h"
#include "cycle/states/mode/READY.h"
#include "cycle/tests/HostStatesFixture.h"
#include "job/drill/NDrillFeature.h"
#include "dcs/link/NDcsConnectionToHost.h"
#include "dcs/tests/PseudoTerminal.h"
#include "dcs/tests/ScriptedHost.h"
#include "dcs/tests/SocketPeer.h"
#include "edgeprofile/NLensProfileOptions.h"
#include "machine/prefs/NUIPreferences.h"
#include "nutils/testing/TestSupport.h"

#include <atomic>
#include <thread>

using namespace HostTest;
using namespace dcstest;

namespace {

// A job with a trace of 100 points for each eye named in `traces`; one
// radius of the trace of `brokenEye` ('R' or 'L'), if given, is out of range.
std::string JobWithTraces(const std::string& records, const std::string& traces, char brokenEye = 0)
{
    std::string text;
    for (size_t start = 0; start < records.size();) {
        const size_t end = std::min(records.find('\n', start), records.size());
        text += records.substr(start, end - start) + "\r\n";
        start = end + 1;
    }
    NDcsPacket packet(text);
    for (const char eye : traces) {
        std::vector<int> radii = OvalRadii(100, eye == 'R' ? 25.0 : 25.5, eye == 'R' ? 17.5 : 18.0);
        if (eye == brokenEye)
            radii[37] = 5000; // 50 mm: no frame is that wide
        packet.addShape(std::string(1, eye), 100, radii.data(), nullptr);
    }
    return packet.toBinary(true);
}

} // namespace

class JobDownload : public HostStates {
protected:
    // Runs a download as the engine would; the error it raises, if any.
    std::optional<NUtils::NWException> Download(const std::string& name, bool diagnostic = false)
    {
        state = std::make_unique<DOWNLOAD_JOB>(status.get(), machine.get(), name, diagnostic);
        Attach(*state);
        try {
            state->ExecuteState();
        } catch (const NUtils::NWException& error) {
            return error;
        }
        return std::nullopt;
    }

    // Jobs from a scripted host on loopback, without initialisation, in
    // 800-point traces.
    void HostOnLoopback(unsigned short port)
    {
        RemoteHost(port, NDcsOptions::INIT_NONE);
        Options().Trcfmt.GoToID(3);
        Options().TrcNumPts.GoToID(800);
        Options().TrcAngle.GoToID('U');
        SetSource(NJob::NTray::SOURCE_HOST);
    }

    std::unique_ptr<DOWNLOAD_JOB> state;
};

TEST_F(JobDownload, LocalJobFileIsLoadedAndPrepared)
{
    folder.WriteFile("jobs/J-1042.job", FullJobPacket(400).toBinary(true));
    SetSource(NJob::NTray::SOURCE_LOCAL_FILE);
    machine->GetUIPreferences()->PauseEnabled.SetValue(true);
    status->eyeSide.SetValue(NEdgerCycleStatus::kLeftEye);

    ASSERT_EQ(Download("J-1042"), std::nullopt);

    EXPECT_EQ(tray->Number.GetValue(), "J-1042");
    EXPECT_TRUE(tray->JobDataReady.GetValue());
    EXPECT_EQ(tray->RightLens.EdgeShape.GetNumPoints(), 400);
    EXPECT_EQ(status->eyeSide.GetValue(), NEdgerCycleStatus::kRightEye); // "DO" is "B"
    EXPECT_TRUE(status->IsShowPauseButton());
    EXPECT_TRUE(status->IsPauseModeActive());
    // Tilt angles stay between 0 and the shelf option's largest tilt.
    const double maxTilt = machine->GetLensProfileOptions()->Shelf.MaxTiltShelf.GetRadians();
    for (const NUtils::NUIAngleParam* modifier :
         {&tray->RightLens.BevelPosition.EdgeAngle.Modifier, &tray->LeftLens.ShelfPosition.EdgeAngle.Modifier,
          &tray->LeftLens.GrooveAngle.Modifier}) {
        EXPECT_EQ(modifier->GetMin(), 0.0);
        EXPECT_DOUBLE_EQ(modifier->GetMax(), maxTilt);
    }
    EXPECT_NE(AllLogs().find("Request to download job 'J-1042'."), std::string::npos);
    std::unique_ptr<NCycleState> next(state->GetNextState(nullptr));
    EXPECT_EQ(EdgerTest::Describe(next.get()), "READY:home");
}

TEST_F(JobDownload, HostStatusCodesAreReportedWithTheirTexts)
{
    struct Case {
        int code;
        const char* key; // nullptr: not reported
        const char* textStart;
        bool dropsConnection;
    };
    const Case cases[] = {
        {1, "JOB_NOT_FOUND", "Job not found.", false},
        {6, "INVALID_JOB_ID", "Invalid job ID.", false},
        {8, "HOST_ERROR", "Host error.", false},
        {3, "GENERAL_ERROR", "General, defined by host", true},
        {12, "OUT_OF_SYNC", "Out of sync.", true},
        {21, "SUBSCRIPTION_INVALID", "Subscription invalid", true},
        {31, "ANOMALOUS_DEVICE_STATE_ERROR", "Anomalous device state error", true},
        {25, nullptr, "", false},
        {32, nullptr, "", false},
    };
    SetSource(NJob::NTray::SOURCE_LOCAL_FILE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string name = "S" + std::to_string(c.code);
        folder.WriteFile("jobs/" + name + ".job",
                         JobPacketText("JOB=" + name + "\nSTATUS=" + std::to_string(c.code) + "\nDO=B"));
        const auto error = Download(name);
        if (c.key == nullptr) {
            EXPECT_EQ(error, std::nullopt);
            EXPECT_TRUE(tray->JobDataReady.GetValue());
            continue;
        }
        ASSERT_NE(error, std::nullopt);
        EXPECT_EQ(ArvexTest::KeyOf(*error), c.key);
        EXPECT_EQ(error->GetStringTranslatedForUI(false).rfind(c.textStart, 0), 0u);
        EXPECT_EQ(state->DropsHostConnection(), c.dropsConnection);
        // A job the host refused is no job to edge.
        EXPECT_FALSE(tray->JobDataReady.GetValue());
    }

    // The code of a refused job is not reported again for the next job,
    // which carries no STATUS record.
    ASSERT_NE(Download("S6"), std::nullopt);
    folder.WriteFile("jobs/N1.job", JobPacketText("JOB=N1\nDO=B"));
    EXPECT_EQ(Download("N1"), std::nullopt);
    EXPECT_TRUE(tray->JobDataReady.GetValue());
}

TEST_F(JobDownload, FailedDownloadLeavesClearedLensesThatAreNotReady)
{
    folder.WriteFile("jobs/J-1042.job", FullJobPacket(400).toBinary(true));
    folder.WriteFile("J-1042.job", FullJobPacket(400).toBinary(true));
    SetSource(NJob::NTray::SOURCE_LOCAL_FILE);
    for (const char* name : {"J-9999", "../J-1042"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Download("J-1042"), std::nullopt);
        status->eyeSide.SetValue(NEdgerCycleStatus::kLeftEye);

        const auto error = Download(name, true);
        ASSERT_NE(error, std::nullopt);
        EXPECT_EQ(ArvexTest::KeyOf(*error), "ERR_NO_LOCAL_FILE");
        EXPECT_EQ(tray->RightLens.EdgeShape.GetNumPoints(), 0);
        EXPECT_EQ(tray->LeftLens.EdgeShape.GetNumPoints(), 0);
        EXPECT_EQ(status->eyeSide.GetValue(), NEdgerCycleStatus::kRightEye);
        EXPECT_FALSE(tray->JobDataReady.GetValue());
        EXPECT_FALSE(state->IsDiagnosticRun());
        std::unique_ptr<NCycleState> next(state->HandleError("failed"));
        EXPECT_EQ(EdgerTest::Describe(next.get()), "READY:production");
    }
}

TEST_F(JobDownload, HostDownloadWithoutAConnectionIsAnError)
{
    folder.WriteFile("jobs/J-1042.job", FullJobPacket(400).toBinary(true));
    SetSource(NJob::NTray::SOURCE_LOCAL_FILE);
    ASSERT_EQ(Download("J-1042"), std::nullopt);

    Options().Connection.GoToID(NDcsOptions::CONNECTION_NONE);
    SetSource(NJob::NTray::SOURCE_HOST);
    const auto error = Download("J-1042");
    ASSERT_NE(error, std::nullopt);
    EXPECT_EQ(ArvexTest::KeyOf(*error), "ERR_NO_CONNECTION");
    EXPECT_EQ(error->GetStringTranslatedForUI(false), "Unable to establish a host connection");
    EXPECT_FALSE(tray->JobDataReady.GetValue());
    EXPECT_EQ(tray->RightLens.EdgeShape.GetNumPoints(), 0);
}

TEST_F(JobDownload, ScriptedHostStatusCodesKeepOrDropTheLink)
{
    unsigned short port = 0;
    Socket listener = Listen(port);
    HostOnLoopback(port);

    const std::vector<std::string> replies{ScriptedHost::Framed({"JOB=4711", "STATUS=6"}),
                                           FullJobPacket(400).toBinary(true),
                                           ScriptedHost::Framed({"JOB=4712", "STATUS=12"})};
    std::vector<std::vector<std::string>> requests;
    std::thread hostThread([&] {
        Socket s = Accept(listener);
        ScriptedHost host(s.Fd());
        for (const std::string& reply : replies) {
            requests.push_back(host.ReadRecords());
            host.SendByte(NDcsElement::mACK);
            host.Exchange(reply);
        }
    });

    // Status 6: "Invalid job ID.", the link stays.
    auto error = Download("4711");
    ASSERT_NE(error, std::nullopt);
    EXPECT_EQ(error->GetStringTranslatedForUI(false), "Invalid job ID.");
    const auto link = status->GetHostConnection();
    ASSERT_NE(link, nullptr);
    std::unique_ptr<NCycleState> next(state->HandleError("failed"));
    EXPECT_EQ(EdgerTest::Describe(next.get()), "READY:production");
    EXPECT_EQ(status->GetHostConnection(), link);
    EXPECT_FALSE(tray->JobDataReady.GetValue());

    // A job on the same link.
    EXPECT_EQ(Download("J-1042"), std::nullopt);
    EXPECT_TRUE(tray->JobDataReady.GetValue());
    EXPECT_EQ(tray->Number.GetValue(), "J-1042");
    EXPECT_EQ(tray->LeftLens.EdgeShape.GetNumPoints(), 400);

    // Status 12: out of sync, the link is dropped and made again next time.
    error = Download("4712");
    ASSERT_NE(error, std::nullopt);
    EXPECT_EQ(ArvexTest::KeyOf(*error), "OUT_OF_SYNC");
    EXPECT_TRUE(state->DropsHostConnection());
    next.reset(state->HandleError("failed"));
    EXPECT_EQ(status->GetHostConnection(), nullptr);
    hostThread.join();

    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], (std::vector<std::string>{"REQ=EDG", "JOB=4711", "DEV=EDG", "VEN=ZRV", "MODEL=Kv4",
                                                     "TRCFMT=3;800;U;B", "DRLFMT=C", "DRLFMT=E", "DRLFMT=B"}));
}

// The host closes the line after a job (an idle time-out between jobs): the
// next download connects again and brings its job.
TEST_F(JobDownload, ALineTheHostClosedIsMadeAgainForTheNextJob)
{
    unsigned short port = 0;
    Socket listener = Listen(port);
    HostOnLoopback(port);

    std::atomic<int> served{0};
    std::thread hostThread([&] {
        for (int session = 0; session < 2; ++session) {
            Socket s = Accept(listener);
            if (s.Fd() < 0)
                return; // nobody came again
            ScriptedHost host(s.Fd());
            host.ReadRecords();
            host.SendByte(NDcsElement::mACK);
            host.Exchange(FullJobPacket(400).toBinary(true));
            ++served;
        } // each session's socket closes here
    });

    ASSERT_EQ(Download("J-1042"), std::nullopt);
    const auto first = status->GetHostConnection();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return served.load() == 1 && first->IsLineLost(); }, 5000))
        << "the edger did not see the host close the line";

    const auto error = Download("J-1042");
    EXPECT_EQ(error, std::nullopt) << (error ? error->GetStringTranslatedForUI(false) : "");
    EXPECT_TRUE(tray->JobDataReady.GetValue());
    EXPECT_EQ(tray->LeftLens.EdgeShape.GetNumPoints(), 400);
    EXPECT_NE(status->GetHostConnection(), first);
    hostThread.join();
    EXPECT_EQ(served.load(), 2);
}

TEST_F(JobDownload, SerialHostOnAPseudoTerminal)
{
    PseudoTerminal terminal;
    ASSERT_FALSE(terminal.Device().empty());
    Options().ConnectionPortType.GoToID(NDcsOptions::PORT_SERIAL);
    Options().Connection.GoToID(NDcsOptions::CONNECTION_SERIAL);
    Options().Initialization.GoToID(NDcsOptions::INIT_NONE);
    Options().SimulationSerialPort.SetValue(terminal.Device());
    Options().BaudRate.GoToID(4);
    Options().TrcNumPts.GoToID(400);
    Options().TrcAngle.GoToID(4);
    SetSource(NJob::NTray::SOURCE_HOST);

    std::vector<std::string> request;
    std::thread hostThread([&] {
        ScriptedHost host(terminal.Master());
        request = host.ReadRecords();
        host.SendByte(NDcsElement::mACK);
        host.Exchange(FullJobPacket(400).toBinary(true));
    });
    const auto error = Download("J-1042");
    hostThread.join();

    EXPECT_EQ(error, std::nullopt);
    EXPECT_TRUE(tray->JobDataReady.GetValue());
    EXPECT_EQ(tray->Number.GetValue(), "J-1042");
    std::vector<std::string> offers;
    for (const std::string& line : request)
        if (line.rfind("TRCFMT=", 0) == 0)
            offers.push_back(line);
    EXPECT_EQ(offers, (std::vector<std::string>{"TRCFMT=1;400;E;B", "TRCFMT=1;400;U;B", "TRCFMT=1;400;C;B"}));
}

TEST_F(JobDownload, RecutJobsAreFoundUnderTheirStoredNames)
{
    struct Case {
        const char* title;
        const char* storedAs; // file name in previousjobs/, nullptr: none
        const char* asked;
        bool found;
    };
    const Case cases[] = {
        {"own name", "123.xml", "123", true},
        {"one leading zero", "0123.xml", "123", true},
        {"two leading zeros", "00123.xml", "123", true},
        {"three leading zeros", "000123.xml", "123", false},
        {"missing", nullptr, "123", false},
        {"a path out of the folder", "../123.xml", "../123", false},
        {"an absolute path", "123.xml", "/tmp/123", false},
    };
    {
        // A stored job holds what its download brought, traces included.
        NJob::NTray stored;
        FullJobPacket(400).Parse(&stored, nullptr);
        stored.Number.SetValue("123");
        stored.Source.GoToID(NJob::NTray::SOURCE_RECUT);
        ASSERT_TRUE(stored.SaveToXml(folder / "stored.xml"));
    }
    folder.WriteFile("previousjobs/123/RightProbeData.xml", "<root/>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        for (const char* name : {"123.xml", "0123.xml", "00123.xml", "000123.xml"})
            std::filesystem::remove(folder.Path() / "previousjobs" / name);
        std::filesystem::remove(folder.Path() / "123.xml");
        if (c.storedAs != nullptr)
            std::filesystem::copy_file(folder.Path() / "stored.xml", folder.Path() / "previousjobs" / c.storedAs,
                                       std::filesystem::copy_options::overwrite_existing);
        SetSource(NJob::NTray::SOURCE_RECUT);
        const auto error = Download(c.asked);
        if (!c.found) {
            ASSERT_NE(error, std::nullopt);
            EXPECT_EQ(ArvexTest::KeyOf(*error), "JOB_NOT_FOUND");
            EXPECT_EQ(error->GetStringTranslatedForUI(false), "Job not found.");
            continue;
        }
        ASSERT_EQ(error, std::nullopt);
        EXPECT_EQ(tray->Number.GetValue(), "123");
        // Only the right lens's probe data was kept by the earlier run.
        EXPECT_TRUE(tray->RightLens.Recut.GetValue());
        EXPECT_TRUE(tray->RightLens.Finished.GetValue());
        EXPECT_FALSE(tray->LeftLens.Recut.GetValue());
        EXPECT_FALSE(tray->LeftLens.Finished.GetValue());
        EXPECT_FALSE(tray->RightLens.ChemClipRecut.GetValue());
        EXPECT_FALSE(tray->LeftLens.ChemClipRecut.GetValue());
    }

    folder.WriteFile("previousjobs/123/LeftProbeChemData.xml", "<root/>");
    std::filesystem::copy_file(folder.Path() / "stored.xml", folder.Path() / "previousjobs" / "123.xml",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(Download("123"), std::nullopt);
    EXPECT_TRUE(tray->LeftLens.ChemClipRecut.GetValue());
    EXPECT_FALSE(tray->LeftLens.Recut.GetValue());
    EXPECT_NE(AllLogs().find("Request to load recut job '123'."), std::string::npos);
}

// A job whose edge-style segment the style cannot hold (a whole turn) is
// refused with a keyed error that names the job's record, and is no job to
// edge.
TEST_F(JobDownload, ASegmentTheEdgeStyleCannotHoldRefusesTheJobNamingItsRecord)
{
    SetSource(NJob::NTray::SOURCE_LOCAL_FILE);
    folder.WriteFile("jobs/W1.job", JobPacketText("JOB=W1\nDO=B\nFTYP=2\n_BEVEL=B;7;0;36000"));
    const auto error = Download("W1");
    ASSERT_NE(error, std::nullopt);
    EXPECT_EQ(ArvexTest::KeyChain(*error), (std::vector<std::string>{"ERR_RECORD_REFUSED", "ERR_EDGE_STYLE_RANGE_ERROR"}));
    const std::string text = error->GetStringTranslatedForUI(false);
    EXPECT_NE(text.find("_BEVEL=B;7;0;36000"), std::string::npos) << text;
    EXPECT_FALSE(tray->JobDataReady.GetValue());
    EXPECT_EQ(tray->Frame.RightEye.EdgeStyle.GetNumSegments(), 0);
    EXPECT_EQ(tray->Frame.LeftEye.EdgeStyle.GetNumSegments(), 0);
    std::unique_ptr<NCycleState> next(state->HandleError("refused"));
    EXPECT_EQ(EdgerTest::Describe(next.get()), "READY:production");
}

// A job without DO (most labs send none) is checked and edged for the eyes
// it carries a trace of, right first; the DO of the job before does not count.
TEST_F(JobDownload, AJobWithoutDoIsEdgedForTheEyesItCarriesATraceOf)
{
    struct Case {
        const char* traces;
        const char* error; // nullptr: none
        const char* sides; // the DO the job is edged with
        int eye;
    };
    const Case cases[] = {
        {"RL", nullptr, "B", NEdgerCycleStatus::kRightEye},
        {"R", nullptr, "R", NEdgerCycleStatus::kRightEye},
        {"L", nullptr, "L", NEdgerCycleStatus::kLeftEye},
        // Without any trace: both eyes, the right one's trace missing first.
        {"", "RIGHT_LENS_TRACE_INVALID", nullptr, NEdgerCycleStatus::kRightEye},
    };
    SetSource(NJob::NTray::SOURCE_LOCAL_FILE);
    folder.WriteFile("jobs/ONE.job", JobWithTraces("JOB=ONE\nSTATUS=0\nDO=R", "RL"));
    int job = 0;
    for (const Case& c : cases) {
        const std::string name = "N" + std::to_string(++job);
        SCOPED_TRACE(name + " traces " + c.traces);
        ASSERT_EQ(Download("ONE"), std::nullopt);
        folder.WriteFile("jobs/" + name + ".job", JobWithTraces("JOB=" + name + "\nSTATUS=0", c.traces));
        const auto error = Download(name);
        EXPECT_EQ(status->eyeSide.GetValue(), c.eye);
        if (c.error == nullptr) {
            ASSERT_EQ(error, std::nullopt) << error->GetStringTranslatedForUI(false);
            EXPECT_TRUE(tray->JobDataReady.GetValue());
            EXPECT_EQ(tray->DO.GetValue(), c.sides);
            continue;
        }
        ASSERT_NE(error, std::nullopt);
        EXPECT_EQ(ArvexTest::KeyOf(*error), c.error);
        EXPECT_FALSE(tray->JobDataReady.GetValue());
    }
}

// A job refused at its download (here a radius no frame has) leaves nothing
// in the tray, and a start finds no job to edge instead of planning nothing.
TEST_F(JobDownload, AJobThatFailedToLoadLeavesNothingToStart)
{
    SetSource(NJob::NTray::SOURCE_LOCAL_FILE);
    folder.WriteFile("jobs/J-1042.job", FullJobPacket(400).toBinary(true));
    folder.WriteFile("jobs/B1.job",
                     JobWithTraces("JOB=B1\nSTATUS=0\nDO=B\nDRILLE=B;C;20;3;1.2;20;3;0;1;F;0;;;;;;0", "RL", 'R'));
    status->resetDone = true;
    status->resetRequired = false;
    auto start = [&]() -> std::unique_ptr<NCycleState> {
        NEdgerCycleCommand command;
        command.Post(NEdgerCycleStates::READY::kStartProcess);
        NEdgerCycleStates::READY ready(status.get(), machine.get(), false);
        Attach(ready);
        std::unique_ptr<NCycleState> next;
        try {
            next.reset(ready.GetNextState(&command));
        } catch (const NUtils::NWException& error) {
            EXPECT_TRUE(command.HasBeenProcessed());
            EXPECT_EQ(ArvexTest::KeyOf(error), "NO_JOB_TO_EDGE");
            EXPECT_EQ(error.GetStringTranslatedForUI(false), "No job is loaded to edge: download a job first.");
            next.reset(ready.HandleError("no job"));
        }
        return next;
    };

    ASSERT_EQ(Download("J-1042"), std::nullopt);
    const auto error = Download("B1");
    ASSERT_NE(error, std::nullopt);
    EXPECT_EQ(ArvexTest::KeyOf(*error), "ERR_R_INVALID");
    EXPECT_FALSE(tray->JobDataReady.GetValue());
    for (const NJob::NEye* eye : {&tray->Frame.RightEye, &tray->Frame.LeftEye}) {
        EXPECT_EQ(eye->EdgeTrace.GetNumPoints(), 0);
        EXPECT_EQ(eye->Drill.GetNumFeatures(), 0);
    }
    EXPECT_EQ(tray->RightLens.EdgeShape.GetNumPoints(), 0);
    EXPECT_EQ(EdgerTest::Describe(start().get()), "READY:production");

    // A job that failed to come at all leaves nothing either.
    ASSERT_EQ(Download("J-1042"), std::nullopt);
    ASSERT_NE(Download("J-9999"), std::nullopt);
    EXPECT_EQ(tray->Frame.RightEye.EdgeTrace.GetNumPoints(), 0);
    EXPECT_EQ(EdgerTest::Describe(start().get()), "READY:production");

    // With the job loaded, the start goes ahead.
    ASSERT_EQ(Download("J-1042"), std::nullopt);
    EXPECT_EQ(EdgerTest::Describe(start().get()), "PREPARE_PROCESS");
    // Any other error in READY still asks for a reset.
    NEdgerCycleStates::READY ready(status.get(), machine.get(), false);
    std::unique_ptr<NCycleState> afterError(ready.HandleError("a part failed"));
    EXPECT_EQ(EdgerTest::Describe(afterError.get()), "WAIT_FOR_RESET");
}

// A job refused once it came, by the checks of its preparation (a DO that
// names no eye, no trace for the eyes it is for, its drill features
// dropped at the question), leaves nothing of it, its number neither: the
// page names no job that is not there.
TEST_F(JobDownload, AJobRefusedByItsPreparationLeavesNoJobNumber)
{
    // Every drill feature fails its check: the operator is asked.
    struct DrillsRefused : DOWNLOAD_JOB {
        using DOWNLOAD_JOB::DOWNLOAD_JOB;
        bool IsDrillFeatureValid(const NJob::NDrillFeature&) const override { return false; }
    };
    struct Case {
        const char* number;
        const char* records;
        const char* traces;
        const char* error; // nullptr: the job is dropped without one
    };
    const Case cases[] = {
        {"P1", "DO=X", "RL", "DO_REFUSED"},
        {"P2", "DO=B", "", "RIGHT_LENS_TRACE_INVALID"},
        {"P3", "DO=B\nDRILLE=B;C;20;3;1.2;20;3;0;1;F;0;;;;;;0", "RL", nullptr},
    };
    SetSource(NJob::NTray::SOURCE_LOCAL_FILE);
    folder.WriteFile("jobs/J-1042.job", FullJobPacket(400).toBinary(true));
    responder.SetScript([](const CycleTest::SeenDialog& dialog) -> std::optional<CycleTest::Answer> {
        if (dialog.buttons == NCycleMessage::MSG_BUTTONS_YES_NO)
            return CycleTest::Answer{NCycleMessage::RES_NO, {}, 0};
        return CycleTest::DialogResponder::AnswerOk(dialog);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        ASSERT_EQ(Download("J-1042"), std::nullopt);
        ASSERT_EQ(tray->Number.GetValue(), "J-1042");
        folder.WriteFile(std::string("jobs/") + c.number + ".job",
                         JobWithTraces(std::string("JOB=") + c.number + "\nSTATUS=0\n" + c.records, c.traces));
        DrillsRefused download(status.get(), machine.get(), std::string(c.number), false);
        Attach(download);
        std::optional<NUtils::NWException> error;
        try {
            download.ExecuteState();
        } catch (const NUtils::NWException& raised) {
            error = raised;
        }
        if (c.error == nullptr) {
            EXPECT_EQ(error, std::nullopt) << error->GetStringTranslatedForUI(false);
        } else {
            ASSERT_NE(error, std::nullopt);
            EXPECT_EQ(ArvexTest::KeyOf(*error), c.error);
        }
        EXPECT_FALSE(tray->JobDataReady.GetValue());
        EXPECT_EQ(tray->Number.GetValue(), "");
        EXPECT_EQ(tray->RightLens.EdgeShape.GetNumPoints(), 0);
        EXPECT_EQ(tray->LeftLens.EdgeShape.GetNumPoints(), 0);
        EXPECT_EQ(status->eyeSide.GetValue(), NEdgerCycleStatus::kRightEye);
    }
}

// The host answers a request with another job than the one asked for: a lens
// cut for the wrong job is scrapped, so the operator is asked first, with
// both numbers; NO keeps nothing of it. Numbers that differ only as labs
// write them (leading zeros, blanks) are the same job, and a request without
// a job number is not asked about.
TEST_F(JobDownload, AnotherJobThanTheOneAskedForIsEdgedOnlyWhenTheOperatorSaysSo)
{
    struct Case {
        const char* asked;
        const char* sent;
        int answer; // NCycleMessage::RES_NONE: no question
        bool edged;
    };
    const Case cases[] = {
        {"4711", "4712", NCycleMessage::RES_NO, false},
        {"4711", "4712", NCycleMessage::RES_YES, true},
        {"0042", "42", NCycleMessage::RES_NONE, true},
        {"42", " 042", NCycleMessage::RES_NONE, true},
        {"", "4712", NCycleMessage::RES_NONE, true},
    };
    unsigned short port = 0;
    Socket listener = Listen(port);
    HostOnLoopback(port);
    std::thread hostThread([&] {
        Socket s = Accept(listener);
        ScriptedHost host(s.Fd());
        for (const Case& c : cases) {
            host.ReadRecords();
            host.SendByte(NDcsElement::mACK);
            host.Exchange(JobWithTraces(std::string("JOB=") + c.sent + "\nSTATUS=0\nDO=B", "RL"));
        }
    });

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("asked \"") + c.asked + "\" sent \"" + c.sent + "\"");
        responder.SetScript([answer = c.answer](const CycleTest::SeenDialog& dialog) -> std::optional<CycleTest::Answer> {
            if (dialog.buttons == NCycleMessage::MSG_BUTTONS_YES_NO)
                return CycleTest::Answer{answer, {}, 0};
            return CycleTest::DialogResponder::AnswerOk(dialog);
        });
        const size_t seenBefore = responder.Seen().size();
        const auto error = Download(c.asked);
        ASSERT_EQ(error, std::nullopt) << error->GetStringTranslatedForUI(false);
        std::vector<std::string> questions;
        const auto seen = responder.Seen();
        for (size_t i = seenBefore; i < seen.size(); ++i)
            if (seen[i].buttons == NCycleMessage::MSG_BUTTONS_YES_NO)
                questions.push_back(seen[i].text);
        if (c.answer == NCycleMessage::RES_NONE)
            EXPECT_EQ(questions, std::vector<std::string>{});
        else
            EXPECT_EQ(questions, std::vector<std::string>{"Job 4711 was asked for, but the host sent job 4712.\n"
                                                          "Edge job 4712?"});
        EXPECT_EQ(tray->JobDataReady.GetValue(), c.edged);
        if (c.edged) {
            EXPECT_EQ(tray->Number.GetValue(), std::string(c.sent).substr(std::string(c.sent).find_first_not_of(' ')));
            EXPECT_EQ(tray->RightLens.EdgeShape.GetNumPoints(), 100);
        } else {
            // Nothing of the job the host sent is kept.
            EXPECT_EQ(tray->Number.GetValue(), "");
            EXPECT_EQ(tray->Frame.RightEye.EdgeTrace.GetNumPoints(), 0);
            EXPECT_EQ(tray->RightLens.EdgeShape.GetNumPoints(), 0);
            EXPECT_EQ(tray->LeftLens.EdgeShape.GetNumPoints(), 0);
        }
        std::unique_ptr<NCycleState> next(state->GetNextState(nullptr));
        EXPECT_EQ(EdgerTest::Describe(next.get()), "READY:home");
    }
    hostThread.join();
}

// A groove the lab sent at a size the groove cannot take is refused naming
// the job's record, before anything is ready to edge; a groove width of 0
// asks for the frame preferences' default width, which the job then holds.
TEST_F(JobDownload, AGrooveSizeOutOfRangeRefusesTheJobWhileANoughtTakesTheDefault)
{
    SetSource(NJob::NTray::SOURCE_LOCAL_FILE);
    folder.WriteFile("jobs/G1.job",
                     JobPacketText("JOB=G1\nDO=B\nETYP=3\nFTYP=3\nGWIDTH=0;0\nGDEPTH=-0.3;-0.3"));
    const auto error = Download("G1");
    ASSERT_NE(error, std::nullopt);
    EXPECT_EQ(ArvexTest::KeyChain(*error), (std::vector<std::string>{"ERR_RECORD_REFUSED", "ERR_DEPTH_INVALID"}));
    const std::string text = error->GetStringTranslatedForUI(false);
    EXPECT_NE(text.find("GDEPTH=-0.3;-0.3"), std::string::npos) << text;
    EXPECT_FALSE(tray->JobDataReady.GetValue());
    std::unique_ptr<NCycleState> next(state->HandleError("refused"));
    EXPECT_EQ(EdgerTest::Describe(next.get()), "READY:production");

    folder.WriteFile("jobs/G2.job", JobPacketText("JOB=G2\nDO=B\nETYP=3\nFTYP=3\nGWIDTH=0;0\nGDEPTH=0.4;0.4"));
    ASSERT_EQ(Download("G2"), std::nullopt);
    EXPECT_TRUE(tray->JobDataReady.GetValue());
    for (const NJob::NEye* eye : {&tray->Frame.RightEye, &tray->Frame.LeftEye}) {
        EXPECT_EQ(eye->EdgeStyle.Type.GetId(), NJob::FRAME_GROOVE);
        EXPECT_DOUBLE_EQ(eye->Groove.Width.GetValue(), 0.5);
        EXPECT_TRUE(eye->Groove.Width.IsVisible()) << "shown on the grooved job";
        EXPECT_DOUBLE_EQ(eye->Groove.Depth.GetValue(), 0.4);
    }
}

namespace {

// A download whose drill check fails as no keyed error does (a library's
// own exception, say).
class DownloadFailingPlainly : public DOWNLOAD_JOB {
public:
    using DOWNLOAD_JOB::DOWNLOAD_JOB;

protected:
    bool IsDrillFeatureValid(const NJob::NDrillFeature&) const override
    {
        throw std::out_of_range("feature index 7 of 2");
    }
};

} // namespace

// Every way a download fails is a download failure: a trace in a format this
// machine does not read (named, with what to send instead), or any exception
// on the way, leaves nothing of the job on the page or to start, the
// operator a dialog with the cause (the engine shows the keyed error it
// raises), and the host's link as it was, since the packet was taken; the
// next job on the link is downloaded.
TEST_F(JobDownload, EveryFailureOfADownloadIsToldAndLeavesNothingOfTheJob)
{
    unsigned short port = 0;
    Socket listener = Listen(port);
    HostOnLoopback(port);

    // A job with its traces in a vendor's format 6, whose radius records
    // hold text.
    const std::string vendor = "JOB=4713\r\nSTATUS=0\r\nDO=B\r\nDBL=19\r\nETYP=3\r\nFTYP=3\r\nGWIDTH=0.8;0.8\r\n"
                               "GDEPTH=0.5;0.5\r\nTRCFMT=6;4;E;R;F\r\nR=Xq;7Rt;0p;Zz\r\n"
                               "TRCFMT=6;4;E;L;F\r\nR=Xq;7Rt;0p;Zz\r\n";
    const std::vector<std::string> replies{FullJobPacket(400).toBinary(true), NDcsPacket(vendor).toBinary(true),
                                           FullJobPacket(400).toBinary(true)};
    std::thread hostThread([&] {
        Socket s = Accept(listener);
        ScriptedHost host(s.Fd());
        for (const std::string& reply : replies) {
            host.ReadRecords();
            host.SendByte(NDcsElement::mACK);
            host.Exchange(reply);
        }
    });

    ASSERT_EQ(Download("J-1042"), std::nullopt);
    ASSERT_TRUE(tray->JobDataReady.GetValue());
    const auto link = status->GetHostConnection();

    const auto error = Download("4713");
    ASSERT_NE(error, std::nullopt);
    EXPECT_EQ(ArvexTest::KeyOf(*error), "ERR_TRACE_FORMAT_NOT_READ");
    EXPECT_EQ(error->GetStringTranslatedForUI(false), "The host sent the trace in format 6, which this machine does "
                                                      "not read: send it in format 1, 2, 3 or 4.");
    EXPECT_FALSE(tray->JobDataReady.GetValue());
    EXPECT_EQ(tray->Number.GetValue(), "");
    EXPECT_EQ(tray->Frame.DBL.GetValue(), 0);
    EXPECT_EQ(tray->RightLens.EdgeShape.GetNumPoints(), 0);
    EXPECT_EQ(tray->Frame.LeftEye.EdgeTrace.GetNumPoints(), 0);
    EXPECT_FALSE(state->DropsHostConnection());
    std::unique_ptr<NCycleState> next(state->HandleError("failed"));
    EXPECT_EQ(EdgerTest::Describe(next.get()), "READY:production");
    EXPECT_EQ(status->GetHostConnection(), link);
    EXPECT_NE(AllLogs().find("Job 4713 not downloaded: "), std::string::npos);

    // The next job on the same link.
    ASSERT_EQ(Download("J-1042"), std::nullopt);
    EXPECT_TRUE(tray->JobDataReady.GetValue());
    EXPECT_EQ(tray->Number.GetValue(), "J-1042");
    EXPECT_EQ(tray->LeftLens.EdgeShape.GetNumPoints(), 400);
    hostThread.join();

    // An exception that is no keyed error is told as the download's failure.
    SetSource(NJob::NTray::SOURCE_LOCAL_FILE);
    folder.WriteFile("jobs/D1.job", JobPacketText("JOB=D1\nDO=B\nDBL=19\nDRILLE=B;C;20;3;1.2;20;3;0;1;F;0;;;;;;0"));
    DownloadFailingPlainly failing(status.get(), machine.get(), std::string("D1"), true);
    Attach(failing);
    try {
        failing.ExecuteState();
        ADD_FAILURE() << "the download did not fail";
    } catch (const NUtils::NWException& plain) {
        EXPECT_EQ(ArvexTest::KeyOf(plain), "ERR_DOWNLOAD_FAILED");
        EXPECT_EQ(plain.GetStringTranslatedForUI(false),
                  "Job D1 could not be read (feature index 7 of 2); nothing of it was kept: check the job at the "
                  "host and download it again.");
    }
    EXPECT_FALSE(tray->JobDataReady.GetValue());
    EXPECT_EQ(tray->Number.GetValue(), "");
    EXPECT_EQ(tray->Frame.DBL.GetValue(), 0);
    EXPECT_EQ(tray->Frame.RightEye.Drill.GetNumFeatures(), 0);
    EXPECT_FALSE(failing.IsDiagnosticRun());
    next.reset(failing.HandleError("failed"));
    EXPECT_EQ(EdgerTest::Describe(next.get()), "READY:production");
}
