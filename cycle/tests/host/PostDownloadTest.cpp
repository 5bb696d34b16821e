// The preparation of a loaded job: which sides' traces are checked and which
// eye comes first, lens types, the drill question, material defaults (not for
// a recut) and the heights the job model recomputes.

#include "cycle/tests/HostStatesFixture.h"
#include "job/drill/NDrillFeature.h"
#include "tooling/NMaterialLibrary.h"
#include "tooling/NProcessData.h"

using namespace HostTest;

namespace {

// A download whose drill check refuses features of one diameter.
class DrillCheckedDownload : public DOWNLOAD_JOB {
public:
    using DOWNLOAD_JOB::DOWNLOAD_JOB;
    // The default lets features of any positive diameter pass until a test picks the one to
    // refuse.
    double invalidDiameter = -1.0;

protected:
    // Replaces the inherited check, so a test decides which features are invalid without having to
    // build a really faulty one. The exact comparison of doubles holds because the tests store the
    // same literal, 1.5, in the feature and in invalidDiameter.
    bool IsDrillFeatureValid(const NJob::NDrillFeature& feature) const override
    {
        return feature.Diameter.GetValue() != invalidDiameter;
    }
};

// Counts notifications without looking at who sent them, so each observed value needs a counter of
// its own. The counter must be removed from the value before it goes out of scope.
struct NotificationCounter : NUtils::NObserver {
    void UpdateObserver(NUtils::NObservable*, void*) override { ++count; }
    int count = 0;
};

} // namespace

class JobPreparation : public HostStates {
protected:
    // The source has to be the local file before a test loads a job, and the packet written here
    // is the J-1042 that most tests start from.
    JobPreparation()
    {
        SetSource(NJob::NTray::SOURCE_LOCAL_FILE);
        folder.WriteFile("jobs/J-1042.job", dcstest::FullJobPacket(200).toBinary(true));
    }

    // Loads the job file; the tray's sides are unlinked again for the test to edit.
    void Load(const std::string& name)
    {
        // Runs the complete download, preparation included, so the tray already holds the defaults
        // and lens types afterwards. The state ends with this method; the tests then edit the tray
        // and run the preparation again through Prepare.
        DOWNLOAD_JOB state(status.get(), machine.get(), name, false);
        Attach(state);
        state.ExecuteState();
        tray->UnlinkSides();
    }

    // Runs only the preparation on the tray as it stands. A refusal comes back as a value, so one
    // table can hold accepted and refused jobs; an exception of another type still fails the test.
    std::optional<NUtils::NWException> Prepare(DOWNLOAD_JOB& state)
    {
        Attach(state);
        try {
            state.PostDownloadSteps();
        } catch (const NUtils::NWException& error) {
            return error;
        }
        return std::nullopt;
    }
};

TEST_F(JobPreparation, TheSidesToEdgeDecideTheTraceChecksAndTheFirstEye)
{
    struct Case {
        const char* edge;  // "DO"
        const char* traces; // the eyes whose trace stays
        const char* error; // nullptr: none
        int eye;
    };
    // Every refused case expects the right eye, even the DO of L whose left trace is missing. For
    // B the right trace is reported first when both are gone, as the case without DO and traces
    // shows.
    const Case cases[] = {
        {"L", "L", nullptr, NEdgerCycleStatus::kLeftEye},
        {"R", "R", nullptr, NEdgerCycleStatus::kRightEye},
        {"B", "RL", nullptr, NEdgerCycleStatus::kRightEye},
        {"R", "L", "RIGHT_LENS_TRACE_INVALID", NEdgerCycleStatus::kRightEye},
        {"B", "R", "LEFT_LENS_TRACE_INVALID", NEdgerCycleStatus::kRightEye},
        {"L", "R", "LEFT_LENS_TRACE_INVALID", NEdgerCycleStatus::kRightEye},
        // No DO: the eyes the job carries a trace of, right first; without
        // any trace both, each trace missing.
        {"", "RL", nullptr, NEdgerCycleStatus::kRightEye},
        {"", "R", nullptr, NEdgerCycleStatus::kRightEye},
        {"", "L", nullptr, NEdgerCycleStatus::kLeftEye},
        {"", "", "RIGHT_LENS_TRACE_INVALID", NEdgerCycleStatus::kRightEye},
        // A DO that names no eye refuses the job, naming its record.
        {"X", "RL", "DO_REFUSED", NEdgerCycleStatus::kRightEye},
        {"RL", "RL", "DO_REFUSED", NEdgerCycleStatus::kRightEye},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("DO \"") + c.edge + "\" traces " + c.traces);
        // Each case starts from a freshly loaded job, because the one before has cleared traces or
        // lens shapes in the same tray.
        Load("J-1042");
        const std::string traces = c.traces;
        // A trace leaves its marks in three places: the frame's trace, the flag that it was
        // received and the lens's edge shape. All three are reset so that the eye looks as if the
        // host had sent nothing for it.
        if (traces.find('R') == std::string::npos) {
            tray->Frame.RightEye.EdgeTrace.Clear();
            tray->Frame.RightEye.ReceivedFromHost.SetValue(false);
            tray->RightLens.EdgeShape.Clear();
        }
        if (traces.find('L') == std::string::npos) {
            tray->Frame.LeftEye.EdgeTrace.Clear();
            tray->Frame.LeftEye.ReceivedFromHost.SetValue(false);
            tray->LeftLens.EdgeShape.Clear();
        }
        // Overwrites the DO that came with the job file, so the preparation sees the case's value.
        tray->DO.SetValue(c.edge);
        DOWNLOAD_JOB state(status.get(), machine.get(), std::string("J-1042"), false);
        const auto error = Prepare(state);
        // Checked before the cases part, so the eye is verified for refused jobs too.
        EXPECT_EQ(status->eyeSide.GetValue(), c.eye);
        if (c.error == nullptr) {
            EXPECT_EQ(error, std::nullopt);
            EXPECT_TRUE(tray->JobDataReady.GetValue());
            continue;
        }
        // The error is dereferenced next, so a missing one has to end the test here.
        ASSERT_NE(error, std::nullopt);
        EXPECT_EQ(ArvexTest::KeyOf(*error), c.error);
        // The refusal must quote the record as received: a DO of X has to appear in the text as
        // <DO=X>.
        if (std::string(c.error) == "DO_REFUSED") {
            const std::string text = error->GetStringTranslatedForUI(false);
            EXPECT_NE(text.find(std::string("<DO=") + c.edge + ">"), std::string::npos) << text;
        }
        // A trace error leaves no lens data and nothing ready to edge.
        EXPECT_FALSE(tray->JobDataReady.GetValue());
        EXPECT_EQ(tray->RightLens.EdgeShape.GetNumPoints(), 0);
        EXPECT_EQ(tray->LeftLens.EdgeShape.GetNumPoints(), 0);
    }
    // A job without any trace, through the whole download.
    folder.WriteFile("jobs/D0.job", JobPacketText("JOB=D0\nDO=B", ""));
    // Here the packet itself lacks the traces, so the refusal has to come out of ExecuteState and
    // not just out of the preparation step.
    DOWNLOAD_JOB state(status.get(), machine.get(), std::string("D0"), false);
    Attach(state);
    const auto error = ArvexTest::ErrorOf([&] { state.ExecuteState(); });
    EXPECT_EQ(error.GetStringTranslatedForUI(false), "The provided trace data for the right lens is invalid");
    EXPECT_FALSE(tray->JobDataReady.GetValue());
    // The returned state belongs to the caller, so it is held in a unique_ptr.
    std::unique_ptr<NCycleState> next(state.HandleError("failed"));
    EXPECT_EQ(EdgerTest::Describe(next.get()), "READY:production");
}

TEST_F(JobPreparation, InvalidDrillFeaturesAreDroppedAfterOneQuestion)
{
    // The job is loaded again for each answer, since YES removes a feature and NO clears the
    // lenses.
    for (const int answer : {NCycleMessage::RES_YES, NCycleMessage::RES_NO}) {
        SCOPED_TRACE(answer == NCycleMessage::RES_YES ? "YES" : "NO");
        Load("J-1042");
        NJob::NDrill& drill = tray->Frame.RightEye.Drill;
        // Copies of the first feature fill the list up to three, so the packet must bring at least
        // one. The check after the loop also catches a packet with more than three.
        while (drill.GetNumFeatures() < 3)
            drill.AddFeature(NJob::NDrillFeature(drill.GetFeature(0)));
        ASSERT_EQ(drill.GetNumFeatures(), 3);
        // The feature to be refused, 1.5, sits between two valid ones, so the test also shows that
        // its removal keeps both neighbours and their order.
        drill.GetFeature(0).Diameter.SetValue(1.0);
        drill.GetFeature(1).Diameter.SetValue(1.5);
        drill.GetFeature(2).Diameter.SetValue(2.0);

        // The responder keeps its dialogs over the whole test, so the count is taken after loading
        // and only the dialogs of the preparation are measured.
        const size_t before = responder.Count();
        responder.SetScript([answer](const CycleTest::SeenDialog& dialog) -> std::optional<CycleTest::Answer> {
            // Recognises the drill question by its buttons alone; its wording is compared further
            // down.
            if (dialog.buttons == NCycleMessage::MSG_BUTTONS_YES_NO)
                return CycleTest::Answer{answer, {}, 0};
            return CycleTest::DialogResponder::AnswerOk(dialog);
        });
        DrillCheckedDownload state(status.get(), machine.get(), std::string("J-1042"), false);
        state.invalidDiameter = 1.5;
        const auto error = Prepare(state);
        // Neither answer raises an error. A NO shows only in the emptied lens data and the tray
        // not being ready.
        EXPECT_EQ(error, std::nullopt);

        const auto seen = responder.Seen();
        ASSERT_EQ(seen.size(), before + 1);
        EXPECT_EQ(seen.back().buttons, NCycleMessage::MSG_BUTTONS_YES_NO);
        EXPECT_EQ(seen.back().text, "The Drill Records for this job were not all Valid, would you like to continue "
                                    "with the invalid feature(s) disabled?");
        if (answer == NCycleMessage::RES_YES) {
            // Of 1.0, 1.5 and 2.0 the middle one is gone, and 2.0 has moved from index 2 to index
            // 1.
            ASSERT_EQ(drill.GetNumFeatures(), 2);
            EXPECT_EQ(drill.GetFeature(0).Diameter.GetValue(), 1.0);
            EXPECT_EQ(drill.GetFeature(1).Diameter.GetValue(), 2.0);
            EXPECT_TRUE(tray->JobDataReady.GetValue());
        } else {
            // The operator dropped the job's lenses: nothing is ready to edge.
            EXPECT_EQ(tray->RightLens.EdgeShape.GetNumPoints(), 0);
            EXPECT_FALSE(tray->JobDataReady.GetValue());
            EXPECT_EQ(status->eyeSide.GetValue(), NEdgerCycleStatus::kRightEye);
        }
    }
}

// A job without DO carrying both traces has the drill records of both eyes
// checked.
TEST_F(JobPreparation, AJobWithoutDoHasTheDrillsOfBothEyesChecked)
{
    Load("J-1042");
    // With DO empty the preparation has to work out the sides from the traces, and it writes the
    // result, B, back to the tray.
    tray->DO.SetValue("");
    NJob::NDrill& left = tray->Frame.LeftEye.Drill;
    ASSERT_GT(left.GetNumFeatures(), 0);
    const int features = left.GetNumFeatures();
    // Only a feature of the left eye is made invalid. If the empty DO led to a check of the right
    // eye alone, the left list would keep its length and the test would fail.
    left.GetFeature(0).Diameter.SetValue(1.5);
    responder.SetScript([](const CycleTest::SeenDialog& dialog) -> std::optional<CycleTest::Answer> {
        if (dialog.buttons == NCycleMessage::MSG_BUTTONS_YES_NO)
            return CycleTest::Answer{NCycleMessage::RES_YES, {}, 0};
        return CycleTest::DialogResponder::AnswerOk(dialog);
    });
    // Taken after loading, so dialogs shown by the download itself do not count.
    const size_t before = responder.Count();
    DrillCheckedDownload state(status.get(), machine.get(), std::string("J-1042"), false);
    state.invalidDiameter = 1.5;
    EXPECT_EQ(Prepare(state), std::nullopt);
    EXPECT_EQ(responder.Count(), before + 1);
    EXPECT_EQ(left.GetNumFeatures(), features - 1);
    EXPECT_EQ(tray->DO.GetValue(), "B");
    EXPECT_EQ(status->eyeSide.GetValue(), NEdgerCycleStatus::kRightEye);
}

// Checks the type numbers stored for both lenses, and that the height recomputed for the right
// lens follows the right lens's type alone.
TEST_F(JobPreparation, LensTypesAndTheHeightTheRightLensTypeNeeds)
{
    struct Case {
        const char* types; // LTYPE record, nullptr: none
        int rightType;
        int leftType;
        bool segmentHeight; // SEGHT notified rather than OCHT
    };
    // The record lists the right lens first. SV is stored as 1, BI as 2, TR as 3 and PR as 4. For
    // "SV;PR" the optical centre height is expected although the left lens is progressive, because
    // only the right type decides.
    const Case cases[] = {
        {"PR;SV", 4, 1, true},
        {"BI;PR", 2, 4, true},
        {"TR;SV", 3, 1, true},
        {"SV;PR", 1, 4, false},
        {nullptr, 1, 1, false}, // no type: single vision
    };
    int job = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.types ? c.types : "none");
        // Every case gets its own job name, T1 to T5, and so its own file.
        const std::string name = "T" + std::to_string(++job);
        std::string records = "JOB=" + name + "\nDO=B";
        if (c.types != nullptr)
            records += std::string("\nLTYPE=") + c.types;
        folder.WriteFile("jobs/" + name + ".job", JobPacketText(records));
        NotificationCounter segment;
        NotificationCounter optical;
        Load(name);
        // Attached only after loading, because the download sets and recomputes the heights as
        // well and would blur the count.
        tray->RightLens.SEGHT.AddObserver(&segment);
        tray->RightLens.OCHT.AddObserver(&optical);
        DOWNLOAD_JOB state(status.get(), machine.get(), name, false);
        EXPECT_EQ(Prepare(state), std::nullopt);
        // The tray outlives this pass of the loop while the counters do not, so they are detached
        // before anything else can notify them.
        tray->RightLens.SEGHT.RemoveObserver(&segment);
        tray->RightLens.OCHT.RemoveObserver(&optical);
        // Only the low byte is compared; higher bits of the type are not part of this test.
        EXPECT_EQ(tray->RightLens.Type.GetValue() & 0xFF, c.rightType);
        EXPECT_EQ(tray->LeftLens.Type.GetValue() & 0xFF, c.leftType);
        // How often a height is notified does not matter, but exactly one of the two must be.
        EXPECT_EQ(segment.count > 0, c.segmentHeight);
        EXPECT_EQ(optical.count > 0, !c.segmentHeight);
    }
}

TEST_F(JobPreparation, MaterialDefaultsFillWhatTheJobLeftOpenExceptOnARecut)
{
    // The materials must be in the library before a job is loaded, since the look-up happens
    // during the download.
    NMaterialLibrary* library = machine->GetProcessData()->GetMaterialLibrary(true);
    NMaterial* material = library->AddNewMaterial("Testex");
    ASSERT_NE(material, nullptr);
    material->lmatType.SetValue(77);
    material->activatePolish.SetValue(true);
    material->activateBackSafetyBevel.SetValue(true);
    material->defaultBSBWidth.SetValue(0.7);
    // A second material makes the look-up a real choice: 77 must lead to Testex and not to
    // whichever entry is there.
    library->AddNewMaterial("Other")->lmatType.SetValue(78);

    // A job that says nothing about polishing gets the material's choice.
    folder.WriteFile("jobs/M1.job", JobPacketText("JOB=M1\nDO=B\nLMATTYPE=77;77"));
    // No call of Prepare is needed, since loading already applies the defaults. POLISH is absent
    // from the packet, so the lens takes Testex's true, and the back bevel width becomes 0.7.
    Load("M1");
    EXPECT_EQ(tray->RightLens.Material.GetLabel(), "Testex");
    for (NJob::NLens* lens : {&tray->RightLens, &tray->LeftLens}) {
        EXPECT_TRUE(lens->Polish.GetValue());
        EXPECT_DOUBLE_EQ(lens->BackSBWidth.GetValue(), 0.7);
    }
    EXPECT_TRUE(tray->JobDataReady.GetValue());

    // One that says no keeps it.
    folder.WriteFile("jobs/M2.job", JobPacketText("JOB=M2\nDO=B\nLMATTYPE=77;77\nPOLISH=0"));
    Load("M2");
    // POLISH=0 is an answer and not an open value, so Testex's activated polish must not replace
    // it.
    EXPECT_FALSE(tray->RightLens.Polish.GetValue());
    EXPECT_FALSE(tray->LeftLens.Polish.GetValue());

    // A recut keeps the job as it was edged.
    Load("M1");
    // Both values differ from what Testex would give: an empty polish would become true and 0.2
    // would become 0.7 if the defaults were applied again.
    for (NJob::NLens* lens : {&tray->RightLens, &tray->LeftLens}) {
        lens->Polish.SetEmpty(true);
        lens->BackSBWidth.SetValue(0.2);
    }
    // Switched only after loading, since Load reads the job from the local file source.
    SetSource(NJob::NTray::SOURCE_RECUT);
    DOWNLOAD_JOB recut(status.get(), machine.get(), std::string("M1"), false);
    EXPECT_EQ(Prepare(recut), std::nullopt);
    for (NJob::NLens* lens : {&tray->RightLens, &tray->LeftLens}) {
        EXPECT_TRUE(lens->Polish.IsEmpty());
        EXPECT_DOUBLE_EQ(lens->BackSBWidth.GetValue(), 0.2);
    }
}

// A lab's own LMATID this machine does not know, beside an LMATTYPE it
// knows, is edged as the LMATTYPE's material with its regular settings (AR
// only from CPID), and the job's log names both codes and the material. A
// known LMATID keeps its own block; a lens known by neither code keeps no
// material, which the planner refuses.
TEST_F(JobPreparation, AnUnknownLmatidTakesTheMaterialOfAKnownLmattype)
{
    NMaterialLibrary* library = machine->GetProcessData()->GetMaterialLibrary(true);
    NMaterial* material = library->AddNewMaterial("Testex");
    ASSERT_NE(material, nullptr);
    material->lmatType.SetValue(77);
    // Each block of the material has its own LMATID: 500 regular, 501 AR, 502 thick. The LMATTYPE
    // 77 belongs to the material as a whole and so cannot tell which block is meant.
    material->regular.LMATID.SetValue(500);
    material->ar.LMATID.SetValue(501);
    material->thick.LMATID.SetValue(502);
    library->AddNewMaterial("Other")->lmatType.SetValue(78);

    // An lmattype of -1 stands for a job without one, and the label "?" is what a lens without a
    // material shows. The last flag tells whether the substitution must be in the log.
    struct Case {
        const char* what;
        int lmatid, lmattype, cpid;
        bool found;
        const char* material;
        bool ar, thick, logged;
    };
    // A known LMATID wins over the LMATTYPE: 502 beside 78 gives Testex with thick settings, not
    // Other. With the unknown 47 the LMATTYPE decides, so 77 gives Testex and 78 gives Other, and
    // AR is on only where CPID is 1. If 99 is unknown too, the lens keeps the AR and Thick it
    // started with.
    const Case cases[] = {
        {"known LMATID, regular", 500, -1, 0, true, "Testex", false, false, false},
        {"known LMATID, thick", 502, 78, 0, true, "Testex", false, true, false},
        {"known LMATID, AR", 501, -1, 0, true, "Testex", true, false, false},
        {"unknown LMATID, known LMATTYPE", 47, 77, 0, true, "Testex", false, false, true},
        {"unknown LMATID, known LMATTYPE, coated", 47, 77, 1, true, "Testex", true, false, true},
        {"unknown LMATID, other known LMATTYPE", 47, 78, 0, true, "Other", false, false, true},
        {"unknown by both", 47, 99, 0, false, "?", false, true, false},
        {"unknown LMATID, no LMATTYPE", 47, -1, 0, false, "?", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NJob::NTray fresh;
        // The status points to a tray on the stack for this case only, so no material or flag
        // carries over from the case before.
        status->tray = &fresh;
        for (NJob::NLens* lens : {&fresh.RightLens, &fresh.LeftLens}) {
            lens->LMATID.SetValue(c.lmatid);
            lens->LMATTYPE.SetValue(c.lmattype);
            lens->CPID.SetValue(c.cpid);
            // AR and Thick start opposite to a thick-less coated lens, so a found material visibly
            // changes Thick to false or AR to true, while a lens without a material is seen to
            // keep false and true.
            lens->AR.SetValue(false);
            lens->Thick.SetValue(true);
        }
        DOWNLOAD_JOB state(status.get(), machine.get(), std::string("M1"), false);
        Attach(state);
        // Both flags start as the opposite of the expected result, so the call must really write
        // them for the checks to pass.
        bool rightOk = !c.found;
        bool leftOk = !c.found;
        state.UpdateTrayMaterials(rightOk, leftOk);
        EXPECT_EQ(rightOk, c.found);
        EXPECT_EQ(leftOk, c.found);
        for (const NJob::NLens* lens : {&fresh.RightLens, &fresh.LeftLens}) {
            EXPECT_EQ(lens->Material.GetLabel(), c.material);
            EXPECT_EQ(lens->AR.GetValue(), c.ar);
            EXPECT_EQ(lens->Thick.GetValue(), c.thick);
        }
        const std::string log = AllLogs();
        // Each lens is reported separately. The coated case expects the same words, "(regular
        // settings)" included, although its AR is on.
        for (const char* side : {"Right", "Left"}) {
            const std::string said = std::string(side) + " lens: the lens material LMATID 47 is not known on this "
                                     "machine; its LMATTYPE " + std::to_string(c.lmattype) +
                                     " is: the lens is edged as " + c.material + " (regular settings).";
            EXPECT_EQ(log.find(said) != std::string::npos, c.logged) << log;
        }
        // The fixture's tray goes back before the local one is destroyed at the end of the pass,
        // or the status would be left pointing to a dead object.
        status->tray = tray.get();
    }
}
