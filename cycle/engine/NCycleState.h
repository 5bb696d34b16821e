#pragma once
// The base of every state that the cycle engine runs.
//
// The engine calls, in this order: SetMessagePointer, SetLogSourcePointer,
// SendCycleState, ExecuteState, then GetNextState every 25 ms until it hands
// back a successor; when anything throws, one of HandleExit, HandleStop or
// HandleError chooses the successor instead. The successor returned belongs
// to the engine from then on.
//
// Two services every state leans on:
//  - Wait: the cancellable wait. It sleeps in 25 ms slices and turns the
//    application's exit request into NCycleExitException and the operator's
//    stop into NCycleStopException. It is the only place where a stop or an
//    exit interrupts a state between part commands.
//  - SendCycleMessage: shows a dialog through the cycle's one shared dialog
//    record and, when it has buttons (or asks for a screen change), blocks
//    until the HMI has answered it; the answer is copied back into the
//    caller's record.

#include "nutils/param/NObservable.h"

#include <string>

class NCycleCommand;
class NCycleMessage;
class NCycleStatus;
class NLogSource;
class NMachine;

class NCycleState : public NUtils::NObservable {
public:
    explicit NCycleState(NCycleStatus* status);
    // Member-wise: the copy shares the status and the record pointers.
    NCycleState(const NCycleState& other);
    NCycleState& operator=(const NCycleState&) = delete;
    ~NCycleState() override;

    virtual void ExecuteState() = 0;
    virtual void HandleExit() = 0;
    virtual NCycleState* HandleStop(bool force) = 0;
    virtual NCycleState* HandleError(std::string errorText) = 0;
    // The successor for the command (or for none), or null to stay.
    virtual NCycleState* GetNextState(NCycleCommand* command) = 0;
    virtual NMachine* GetMachinePointer() = 0;
    virtual void SendCycleState(std::string paramGroupPath);
    virtual void DisableMenu();
    virtual void EnableMenu();
    // Runs on the thread that asked the cycle for a stop.
    virtual void SendStopToMachine();

    // The class name of the object's dynamic type without its namespaces
    // ("READY" for NEdgerCycleStates::READY).
    std::string GetStateID() const;
    // A dialog is shown through the shared record and not answered yet.
    bool IsDisplayingMessage() const;

    void SetMessagePointer(NCycleMessage* message) { messagePointer = message; }
    void SetLogSourcePointer(NLogSource* source) { logSourcePointer = source; }
    NCycleMessage* GetMessagePointer() const { return messagePointer; }
    NLogSource* GetLogSourcePointer() const { return logSourcePointer; }
    NCycleStatus* GetStatus() const { return status; }

    // Sleeps milliseconds / 25 slices of 25 ms; after each one an exit
    // request throws NCycleExitException, else a stop request throws
    // NCycleStopException. Less than 25 ms returns at once.
    void Wait(unsigned long milliseconds);

    // Shows the dialog and waits for the HMI's answer when it has buttons or
    // is a screen change (type 8). A dialog without buttons also becomes the
    // status's "StateInfo". A stop during the wait ends the dialog (state 3
    // here and in the shared record) and is thrown on; an exit ends it and
    // returns without an answer. Without any HMI observing the shared record
    // the cycle ends: NCycleExitException "No Message Observer (UI)".
    void SendCycleMessage(NCycleMessage& message);

    // The two services without a state, for the engine's dialogs on other
    // threads. WaitOn is Wait on the given status. ShowDialog is
    // SendCycleMessage without the menu calls; it returns false when an exit
    // request ended the dialog unanswered (the menu then stays as it is).
    static void WaitOn(const NCycleStatus& status, unsigned long milliseconds);
    static bool ShowDialog(NCycleMessage& shared, NCycleStatus& status, NCycleMessage& message);

    static constexpr unsigned long kWaitSliceMs = 25;
    static constexpr unsigned long kDialogPollMs = 100;

protected:
    NCycleMessage* messagePointer = nullptr;
    NLogSource* logSourcePointer = nullptr;
    NCycleStatus* status;
};
