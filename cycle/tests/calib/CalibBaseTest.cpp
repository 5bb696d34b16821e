// The calibration base: the step loop with its hooks, Cancel and jumps; the
// door retries; the clamp, door and axis step operations; value entry; the
// runout dialog; loading and clearing a calibration job; the failure
// handling and the probing preference calibrations set.

#include "cycle/tests/CalibTestSupport.h"
#include "machine/axis/NAxisPart.h"
#include "machine/io/clamp/NLensClamp.h"
#include "machine/io/door/NOperatorDoor_Simulated.h"
#include "machine/part/NCycleExceptions.h"
#include "job/lens/NLens.h"

#include <functional>

using namespace CalibTest;
using EdgerTest::Describe;

namespace {

class STEPS_THREE_Language : public NUtils::NWLanguageDefinition {
public:
    STEPS_THREE_Language() : NWLanguageDefinition("Kv4", "CALIB_BASE_STEPS_THREE") { LoadText(); }
    void DefineText() override
    {
        SetText("1", "First step");
        SetText("2", "Second step");
        SetText("3", "Third step");
    }
};

class STEPS_NONE_Language : public NUtils::NWLanguageDefinition {
public:
    STEPS_NONE_Language() : NWLanguageDefinition("Kv4", "CALIB_BASE_STEPS_NONE") { LoadText(); }
    void DefineText() override { SetText("START", "not a step"); }
};

// A calibration whose hooks the test scripts; it records them in a trace.
class SCRIPTED_CALIBRATION : public NEdgerCalibrationCycleState, public NUtils::NWLanguage {
public:
    SCRIPTED_CALIBRATION(NEdgerCycleStatus* status, NMachine* machine, const NUtils::NWClassID& texts)
        : NEdgerCalibrationCycleState(status, machine), NWLanguage(texts)
    {
    }
    void ExecuteState() override { ShowCalibrationSteps(this); }
    NCycleState* GetNextState(NCycleCommand*) override { return nullptr; }
    void PreCalibrationStep(NCycleMessage* m) override
    {
        events.push_back("pre" + std::to_string(mStep));
        if (pre)
            pre(*this, *m);
    }
    void PostCalibrationStep(NCycleMessage* m) override
    {
        events.push_back("post" + std::to_string(mStep));
        if (post)
            post(*this, *m);
    }
    void CancelCalibration(NCycleMessage* m) override
    {
        events.push_back("cancel" + std::to_string(mStep));
        if (cancel)
            cancel(*this, *m);
    }

    using Hook = std::function<void(SCRIPTED_CALIBRATION&, NCycleMessage&)>;
    Hook pre, post, cancel;
    std::vector<std::string> events;
};

std::string Join(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : " ") + item;
    return text;
}

class CalibBase : public CalibStates {
protected:
    std::unique_ptr<SCRIPTED_CALIBRATION> Make(const NUtils::NWClassID& texts)
    {
        auto state = std::make_unique<SCRIPTED_CALIBRATION>(status.get(), machine.get(), texts);
        Attach(*state);
        return state;
    }
    std::unique_ptr<SCRIPTED_CALIBRATION> Make() { return Make(STEPS_THREE_Language().GetClassID()); }
};

} // namespace

TEST_F(CalibBase, TheStepLoopRunsTheHooksAroundEachDialogAndFollowsCancelAndJumps)
{
    using Hook = SCRIPTED_CALIBRATION::Hook;
    struct Case {
        const char* name;
        const char* cancelAt; // dialog text answered with Cancel ("" none)
        Hook pre, post, cancel;
        const char* events;
        int dialogs;
        bool resetRequired;
    };
    const Hook jumpToThree = [](SCRIPTED_CALIBRATION& s, NCycleMessage& m) {
        s.SetStep(2);
        m.responseId = NCycleMessage::RES_OK;
    };
    const Hook skipDialogTwo = [](SCRIPTED_CALIBRATION& s, NCycleMessage& m) {
        if (s.GetStep() == 2)
            m.buttons = NCycleMessage::MSG_BUTTONS_NONE;
    };
    const Hook endAfterOne = [](SCRIPTED_CALIBRATION& s, NCycleMessage&) {
        if (s.GetStep() == 1)
            s.SetStep(99);
    };
    const Case cases[] = {
        {"all OK", "", {}, {}, {}, "pre1 post1 pre2 post2 pre3 post3", 3, false},
        {"Cancel stands", "Second step", {}, {}, {}, "pre1 post1 pre2 cancel2", 2, true},
        {"Cancel jumps on", "Second step", {}, {}, jumpToThree, "pre1 post1 pre2 cancel2 pre3 post3", 3, false},
        {"step without dialog", "", skipDialogTwo, {}, {}, "pre1 post1 pre2 post2 pre3 post3", 2, false},
        {"hook ends the loop", "", {}, endAfterOne, {}, "pre1 post1", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        status->resetRequired = false;
        Script script;
        if (*c.cancelAt)
            script.Always(c.cancelAt, Respond(NCycleMessage::RES_CANCEL));
        Answering(script);
        const size_t before = hmi.Count();
        auto state = Make();
        state->pre = c.pre;
        state->post = c.post;
        state->cancel = c.cancel;
        state->ExecuteState();
        EXPECT_EQ(Join(state->events), c.events);
        EXPECT_EQ(hmi.Count() - before, static_cast<size_t>(c.dialogs));
        EXPECT_EQ(status->resetRequired.load(), c.resetRequired);
    }

    // The dialogs carry the step texts with OK and Cancel.
    const SeenDialog first = hmi.Seen().front();
    EXPECT_EQ(first.text, "First step");
    EXPECT_EQ(first.type, NCycleMessage::MSG_TYPE_INPUT);
    EXPECT_EQ(first.buttons, NCycleMessage::MSG_BUTTONS_OK_CANCEL);
}

TEST_F(CalibBase, StepsAreCountedUpToTheFirstKeyWithoutText)
{
    auto three = Make();
    EXPECT_EQ(NEdgerCalibrationCycleState::CountSteps(*three), 3u);
    auto none = Make(STEPS_NONE_Language().GetClassID());
    EXPECT_EQ(NEdgerCalibrationCycleState::CountSteps(*none), 0u);
    none->ExecuteState();
    EXPECT_TRUE(none->events.empty());
    EXPECT_EQ(hmi.Count(), 0u);
}

TEST_F(CalibBase, AStepOperationActsOnlyAtItsOwnStep)
{
    NLensClamp* clamp = machine->GetLensClamp();
    NOperatorDoor* door = machine->GetOperatorDoor();
    NAxisPart* x = machine->GetAxis_X();
    auto state = Make();
    ASSERT_EQ(state->GetStep(), 1u);
    const double force = clamp->mRequestedForce.GetValue();
    const double xBefore = x->GetActualPosition().GetValue();
    const bool doorClosed = door->mSensorClose.GetValue();
    NCycleMessage dialog;
    dialog.doubleValueA.SetVisible(false);
    dialog.doubleValueA.SetValue(7.0);
    double read = -1.0;

    state->CloseClamp(2, 150.0);
    state->CloseFrontDoor(2);
    state->OpenFrontDoor(2);
    state->OpenClamp(2);
    state->MoveXAxis(2, 10.0);
    state->RaiseZ(2, 10.0);
    state->MoveCarriagesHome(2);
    state->PressOkToStart(2);
    state->ShowBusyMessage(2, "busy");
    state->RotateRunoutTowardsFront(2, &dialog);
    state->EnableDoubleValueEntry(2, &dialog, 50.0, 0.0, 300.0, 6, 2.0);
    state->GetDoubleValue(2, &dialog, &read);

    EXPECT_EQ(clamp->mRequestedForce.GetValue(), force);
    EXPECT_EQ(x->GetActualPosition().GetValue(), xBefore);
    EXPECT_EQ(door->mSensorClose.GetValue(), doorClosed);
    EXPECT_FALSE(dialog.doubleValueA.IsVisible());
    EXPECT_EQ(read, -1.0);
    EXPECT_EQ(hmi.Count(), 0u);
}

TEST_F(CalibBase, ValueEntryFillsTheNumberFieldAndReadsItBack)
{
    auto state = Make();
    NCycleMessage dialog;
    dialog.doubleValueA.SetVisible(false);
    state->EnableDoubleValueEntry(1, &dialog, 50.0, 0.0, 300.0, 6, 2.0);
    EXPECT_TRUE(dialog.doubleValueA.IsVisible());
    EXPECT_EQ(dialog.doubleValueA.GetValue(), 50.0);
    EXPECT_EQ(dialog.doubleValueA.GetMin(), 0.0);
    EXPECT_EQ(dialog.doubleValueA.GetMax(), 300.0);
    EXPECT_EQ(dialog.doubleValueA.GetUnit(), 6);
    EXPECT_EQ(dialog.doubleValueA.GetPrecision(), 2u);

    state->EnableIntValueEntry(1, &dialog, 3, -5, 5, 1);
    EXPECT_EQ(dialog.doubleValueA.GetValue(), 3.0);
    EXPECT_EQ(dialog.doubleValueA.GetMin(), -5.0);
    EXPECT_EQ(dialog.doubleValueA.GetPrecision(), 0u);

    // A number of decimals that is no number shows none.
    state->EnableDoubleValueEntry(1, &dialog, 1.0, 0.0, 2.0, 1, std::nan(""));
    EXPECT_EQ(dialog.doubleValueA.GetPrecision(), 0u);

    dialog.doubleValueA.SetValue(1.25);
    double read = 0.0;
    state->GetDoubleValue(1, &dialog, &read);
    EXPECT_EQ(read, 1.25);
}

TEST_F(CalibBase, TheDoorIsRetriedAfterEachFailureUntilTheOperatorGivesUp)
{
    NOperatorDoor* door = machine->GetOperatorDoor();
    auto* jammable = dynamic_cast<NOperatorDoor_Simulated*>(door);
    ASSERT_NE(jammable, nullptr);
    const int closeTimeout = door->mCloseTimeout.GetValue();
    const std::string retry = "Unable to close door and initialize machine.  Please verify";
    struct Case {
        const char* name;
        std::vector<int> answers; // to the retry dialogs, in order
        int failures;             // closes that fail before the door works
        bool fails;
        int retryDialogs;
    };
    const Case cases[] = {
        {"three failures confirmed", {NCycleMessage::RES_OK, NCycleMessage::RES_OK, NCycleMessage::RES_OK}, 3, true, 3},
        {"Cancel at the first retry", {NCycleMessage::RES_CANCEL}, 3, true, 1},
        {"works at the second attempt", {NCycleMessage::RES_OK}, 1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The door is open and jammed: each close fails, after a short
        // time-out, until the fault is gone.
        door->mCloseTimeout.SetValue(closeTimeout);
        jammable->SetJammed(false);
        machine->GetOperatorDoor()->mCommandOpen->Do(true);
        ASSERT_TRUE(door->mSensorOpen.GetValue());
        door->mCloseTimeout.SetValue(1);
        jammable->SetJammed(true);
        auto failuresLeft = std::make_shared<int>(c.failures);
        auto answers = std::make_shared<std::vector<int>>(c.answers);
        hmi.SetScript([=](const SeenDialog& dialog) -> std::optional<Answer> {
            if (dialog.text.find(retry) == std::string::npos)
                return DialogResponder::AnswerOk(dialog);
            if (--*failuresLeft == 0) {
                door->mCloseTimeout.SetValue(closeTimeout);
                jammable->SetJammed(false);
            }
            const int answer = answers->empty() ? NCycleMessage::RES_OK : answers->front();
            if (!answers->empty())
                answers->erase(answers->begin());
            return Respond(answer);
        });
        const size_t before = hmi.Count();
        auto state = Make();
        if (c.fails) {
            try {
                state->CloseFrontDoor(1);
                ADD_FAILURE() << "the door error was not raised";
            } catch (const NUtils::NWException& error) {
                EXPECT_EQ(ArvexTest::KeyOf(error), "DOOR_ERROR");
            }
        } else {
            EXPECT_NO_THROW(state->CloseFrontDoor(1));
            EXPECT_TRUE(door->mSensorClose.GetValue());
        }
        EXPECT_EQ(hmi.Count() - before, static_cast<size_t>(c.retryDialogs));
    }
    door->mCloseTimeout.SetValue(closeTimeout);
    jammable->SetJammed(false);
}

TEST_F(CalibBase, TheClampClosesSoftlyAndWaitsForTheOperatorWhileTheDoorIsOpen)
{
    NLensClamp* clamp = machine->GetLensClamp();
    NOperatorDoor* door = machine->GetOperatorDoor();
    auto state = Make();

    door->mCommandOpen->Do(true);
    ASSERT_TRUE(door->mSensorOpen.GetValue());
    state->CloseClamp(1, 80.0);
    EXPECT_EQ(clamp->mRequestedForce.GetValue(), 80.0);
    ASSERT_EQ(hmi.Count(), 1u);
    EXPECT_EQ(hmi.Seen()[0].text, "Press Ok To Start (operator door will close)");
    EXPECT_EQ(hmi.Seen()[0].buttons, NCycleMessage::MSG_BUTTONS_OK);
    EXPECT_TRUE(door->mSensorClose.GetValue());

    // Door closed: the clamp closes at the force at once, without a question.
    state->OpenClamp(1);
    EXPECT_TRUE(clamp->mIsSoftOpen.GetValue() || clamp->mIsOpen.GetValue());
    state->CloseClamp(1, 150.0);
    EXPECT_EQ(clamp->mRequestedForce.GetValue(), 150.0);
    EXPECT_TRUE(clamp->mIsClosed.GetValue());
    EXPECT_EQ(hmi.Count(), 1u);
}

TEST_F(CalibBase, TheRunoutDialogTurnsTheChuckByTheChosenAmountUntilDone)
{
    NAxisPart* c = machine->GetAxis_C();
    const double start = c->GetActualPosition().GetValue();
    std::vector<int> offered;
    Script script;
    script.Then("Rotate the chuck shaft", Respond(NCycleMessage::RES_OK, [](NCycleMessage& m) {
                    m.listValueA.GoToID(NEdgerCalibrationCycleState::kSmallLeft);
                }))
        .Then("Rotate the chuck shaft", Respond(NCycleMessage::RES_OK, [&offered](NCycleMessage& m) {
                  // The choice made before is selected again.
                  offered.push_back(m.listValueA.GetId());
                  for (unsigned i = 0; i < m.listValueA.GetItemCount(); ++i)
                      offered.push_back(m.listValueA.GetListItem(static_cast<int>(i))->GetId());
                  m.listValueA.GoToID(NEdgerCalibrationCycleState::kRunoutDone);
              }));
    Answering(script);
    auto state = Make();
    NCycleMessage step;
    step.responseId = NCycleMessage::RES_OK;
    state->RotateRunoutTowardsFront(1, &step);
    EXPECT_NEAR(c->GetActualPosition().GetValue(), start - 5.0, 1e-6);
    EXPECT_EQ(offered, (std::vector<int>{-5, 30, 5, -30, -5, 0}));
    EXPECT_EQ(step.responseId.GetValue(), NCycleMessage::RES_OK);

    // Cancel reaches the step's dialog, so the step loop sees a Cancel.
    Script cancel;
    cancel.Always("Rotate the chuck shaft", Respond(NCycleMessage::RES_CANCEL));
    Answering(cancel);
    state->RotateRunoutTowardsFront(1, &step);
    EXPECT_EQ(step.responseId.GetValue(), NCycleMessage::RES_CANCEL);
    EXPECT_NEAR(c->GetActualPosition().GetValue(), start - 5.0, 1e-6);
}

TEST_F(CalibBase, ACalibrationJobIsLoadedForTheRightEyeAndClearedAfterwards)
{
    auto state = Make();
    tray->JobDataReady = true;
    status->eyeSide.SetValue(NEdgerCycleStatus::kLeftEye);
    state->LoadCalibrationJob("004");
    EXPECT_FALSE(tray->JobDataReady.GetValue());
    EXPECT_EQ(status->eyeSide.GetValue(), NEdgerCycleStatus::kRightEye);
    EXPECT_EQ(tray->Number.GetValue(), "004");
    EXPECT_EQ(tray->RightLens.Diameter.GetValue(), 80.0);
    EXPECT_EQ(tray->RightLens.BackCurve.Prism.GetValue(), 0.0);
    // The test shape is 50 mm wide.
    EXPECT_NEAR(tray->RightLens.EdgeShape.GetA(), 50.0, 0.1);

    status->ClearLastJob = false;
    Prefs().SimulateProbing.SetValue(true);
    state->ClearCalibrationJob();
    EXPECT_TRUE(status->ClearLastJob.GetValue());
    EXPECT_FALSE(Prefs().SimulateProbing.GetValue());
    EXPECT_FALSE(tray->RightLens.DownloadingFromJob.GetValue());

    // A job that is not there fails with the local file's error.
    try {
        state->LoadCalibrationJob("999");
        ADD_FAILURE() << "a missing calibration job was loaded";
    } catch (const NUtils::NWException& error) {
        EXPECT_EQ(ArvexTest::KeyOf(error), "ERR_NO_LOCAL_FILE");
    }
}

TEST_F(CalibBase, StopAndErrorLeaveTheCalibrationWithoutItsProbingSettings)
{
    struct Case {
        const char* name;
        std::function<NCycleState*(SCRIPTED_CALIBRATION&)> handle;
        const char* next;
        // Probing is simulated afterwards as the machine is (else off).
        bool asTheMachine;
    };
    const Case cases[] = {
        {"stop", [](SCRIPTED_CALIBRATION& s) { return s.HandleStop(false); }, "DIAGNOSTICS_READY", true},
        {"forced stop", [](SCRIPTED_CALIBRATION& s) { return s.HandleStop(true); }, "DIAGNOSTICS_READY", true},
        {"error", [](SCRIPTED_CALIBRATION& s) { return s.HandleError("failed"); }, "WAIT_FOR_RESET", true},
        {"end", [](SCRIPTED_CALIBRATION& s) { s.ClearCalibrationJob(); return nullptr; }, "none", false},
        // The preferences are saved as the application ends.
        {"exit", [](SCRIPTED_CALIBRATION& s) { s.HandleExit(); return nullptr; }, "none", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prefs().CanInitialProbeInsideShape.SetValue(false);
        status->menuEnabled = false;
        status->resetRequired = false;
        auto state = Make();
        // Constructing a calibration lets the initial probing go inside the shape.
        EXPECT_TRUE(Prefs().CanInitialProbeInsideShape.GetValue());
        // A step switched simulated probing on for a flat test lens.
        Prefs().SimulateProbing.SetValue(true);
        std::unique_ptr<NCycleState> next(c.handle(*state));
        EXPECT_EQ(Describe(next.get()), c.next);
        EXPECT_FALSE(Prefs().CanInitialProbeInsideShape.GetValue());
        // Probing is simulated afterwards only on a simulated machine.
        EXPECT_EQ(Prefs().SimulateProbing.GetValue(), c.asTheMachine && machine->InSimulation());
        if (c.asTheMachine) {
            EXPECT_TRUE(status->menuEnabled);
        }
        EXPECT_FALSE(status->resetRequired);
    }
}
