/*
 * Carries out the maintenance moves behind the cleaning screen and supplies the settling wait that
 * other states share. Each move runs in one pass of ExecuteState: the door closes,
 * WaitForQuietMachine polls until the machine is quiet, a target position is set, the move command
 * runs to its end and the door opens again. The moves keep no data of their own, and the
 * macro-made GetNextState sends all three back to the maintenance state.
 */
#include "cycle/states/diag/CLEAN_MOVES.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "machine/axis/NAxisPart.h"
#include "machine/axis/NMotionSystem.h"
#include "machine/axis/NXzcAxes.h"
#include "machine/core/NMachine.h"
#include "machine/core/NMachineEventManager.h"
#include "machine/core/NScheduler.h"
#include "machine/io/clamp/NLensClamp.h"
#include "machine/io/door/NOperatorDoor.h"
#include "machine/part/NPartCommand.h"
#include "nutils/text/NWException.h"

#include <chrono>

using namespace NUtils;

namespace NEdgerCycleStates {

namespace {

class CLEAN_MOVES_Language : public NWLanguageDefinition {
public:
    CLEAN_MOVES_Language() : NWLanguageDefinition("Kv4", "CLEAN_MOVES") { LoadText(); }
    void DefineText() override
    {
        SetText("ERR_MACHINE_NOT_SETTLED", "The machine did not settle within %STRING_A% seconds after the door closed.");
    }
};

constexpr unsigned long kSettleLimitMs = 30000;

// Door closed, machine settled.
void CloseDoor(NEdgerCycleState& state, NMachine* machine)
{
    machine->GetOperatorDoor()->mCommandClose->Do(true);
    WaitForQuietMachine(state, machine, kSettleLimitMs);
}

} // namespace

void WaitForQuietMachine(NEdgerCycleState& state, NMachine* machine, unsigned long limitMs)
{
    // A missing event manager or scheduler counts as quiet, so with neither present the wait
    // returns at once.
    NMachineEventManager* events = machine->GetEventManager();
    NScheduler* scheduler = machine->GetScheduler();
    auto busy = [&] {
        return (events != nullptr && events->IsClearingStopRequest()) ||
               (scheduler != nullptr && scheduler->HasTasksScheduled());
    };
    const auto start = std::chrono::steady_clock::now();
    while (busy()) {
        // The limit is tested only while the machine is still busy, so one that settles during the
        // last 100 ms slice passes even if the limit has just run out.
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(limitMs)) {
            CLEAN_MOVES_Language texts;
            // This free function has no language of its own, so the text is fetched under the
            // CLEAN_MOVES class ID whichever state is waiting. The division drops fractions: 30000
            // shows as 30, 1500 would show as 1.
            throw NWException(NWStringID(texts.GetClassID(), "ERR_MACHINE_NOT_SETTLED"),
                              NWStringVar("STRING_A", static_cast<int>(limitMs / 1000)));
        }
        state.Wait(100);
    }
}

#define CLEAN_MOVE_BASICS(NAME)                                                                                \
    NAME::NAME(NEdgerCycleStatus* status, NMachine* machine)                                                   \
        : NEdgerCycleState(status, machine), NWLanguage(NAME##_Language().GetClassID())                        \
    {                                                                                                          \
    }                                                                                                          \
    NCycleState* NAME::GetNextState(NCycleCommand*) { return Maker().MaintenanceReady(status, machine, nullptr); }
CLEAN_MOVE_BASICS(CLEAN_MOVE_BEVEL)
CLEAN_MOVE_BASICS(CLEAN_MOVE_SIZE)
CLEAN_MOVE_BASICS(CLEAN_MOVE_HOME)
#undef CLEAN_MOVE_BASICS

void CLEAN_MOVE_BEVEL::ExecuteState()
{
    NLensClamp* clamp = machine->GetLensClamp();
    clamp->mCommandSoftClose->Do(true);
    CloseDoor(*this, machine);
    NAxisPart* z = machine->GetAxis_Z();
    // The move command takes no position; it uses the target, which therefore has to be set first.
    z->GetTargetPosition().SetValue(31.0);
    z->GetMoveToCommand()->Do(true);
    machine->GetOperatorDoor()->mCommandOpen->Do(true);
    clamp->mCommandSoftOpen->Do(true);
    ShowScreen(SCREEN_CLEANING);
}

void CLEAN_MOVE_SIZE::ExecuteState()
{
    CloseDoor(*this, machine);
    NAxisPart* x = machine->GetAxis_X();
    x->GetTargetPosition().SetValue(45.0);
    x->GetMoveToCommand()->Do(true);
    machine->GetOperatorDoor()->mCommandOpen->Do(true);
    ShowScreen(SCREEN_CLEANING);
}

void CLEAN_MOVE_HOME::ExecuteState()
{
    NLensClamp* clamp = machine->GetLensClamp();
    clamp->mCommandSoftClose->Do(true);
    CloseDoor(*this, machine);
    NXzcAxes* xzc = machine->GetXzcAxes();
    xzc->SetTargetPosition(NMultiAxisMotion::TARGET_POSITION_LOAD, NMultiAxisMotion::SPEED_PROFILE_STANDARD);
    xzc->GetMotionSystem()->mMoveToCommand->Do(true);
    machine->GetOperatorDoor()->mCommandOpen->Do(true);
    // The clamp lets go last, after the move has ended and the door is open.
    clamp->mCommandSoftOpen->Do(true);
    ShowScreen(SCREEN_CLEANING);
}

} // namespace NEdgerCycleStates
