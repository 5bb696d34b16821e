#pragma once
// The cycle engine: runs the whole machine as a state machine on one thread.
//
// The thread executes the current state, then polls it every 25 ms for its
// successor while operator commands arrive through the shared command slot,
// hands over to the successor and deletes the state that has run. Every
// exception a state raises becomes a successor chosen by the failing state's
// own handlers (exit, stop, error); errors also go to the error history
// "logs/ErrorHistory.csv", are shown to the operator and are followed by a
// backup of the working folder. Only an exit request (or the destructor) ends
// the thread.
//
// Other threads (the HMI binding and pages) call SendCommand, Stop,
// ClearStop, SendCycleMessage, IsInState, WaitForState and
// IsDisplayingMessage. The current state is handed over and deleted under
// the cleanup lock, and those calls look at the current state only under it,
// so none of them ever reaches a state that is being deleted.

#include "cycle/engine/NCycleCommand.h"
#include "cycle/engine/NCycleMessage.h"
#include "nutils/param/NParamGroup.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NSemaphore.h"
#include "nutils/thread/NThread.h"

#include <atomic>
#include <exception>
#include <string>
#include <vector>

class NCycleState;
class NCycleStatus;

class NCycle : public NThread {
public:
    // The thread is created suspended: the loop starts when the owner calls Resume.
    NCycle(NCycleState* initialState, NCycleStatus* status, NCycleCommand* command, const std::string& name);
    // Ends the thread (an exit request for a running state), then deletes the status.
    ~NCycle() override;

    void Execute() override;

    // Ends the thread (an exit request for a running state) and waits for
    // it, as the destructor does; for an application that ends in order.
    void End() { EndThread(); }

    // Asks the running state to stop: StopRequested, then the state's
    // SendStopToMachine on the calling thread. Never throws.
    virtual void Stop();
    // Clears StopRequested and ResumeRequested.
    virtual void ClearStop();

    // Posts a command (the fields the receiving state reads go in `arguments`).
    // Refused while the current state shows a dialog: a command still pending
    // is dropped as well, and the ticket reads REFUSED. With wait, first
    // waits (25 ms polls, no time limit) while the previous command has not
    // been taken; a cycle that ends meanwhile cancels the post. The ticket
    // tells the sender what became of the command.
    NCycleCommand::Ticket SendCommand(int code, bool wait, const NCycleCommand::Arguments& arguments = {});
    // Runs the current state's dialog on the calling thread (a dialog with
    // buttons blocks until answered); nothing without a current state.
    void SendCycleMessage(NCycleMessage& message);
    // The current state shows a dialog that is not answered yet.
    bool IsDisplayingMessage();

    NCycleMessage* GetMessagePointer() { return &message; }
    NUtils::NParamGroup& GetParamsGroup() { return paramGroup; }
    NCycleStatus* GetStatus() const { return status; }
    NCycleCommand* GetCommand() const { return command; }
    bool IsTerminated() const { return terminated.load(); }

    bool IsInState(const std::string& stateId) const;
    // The first ID of the list that equals CycleState, polled every 25 ms; ""
    // when the time-out (ms) passes or the cycle ends. kNoTimeout waits
    // without limit; 0 returns "" at once.
    std::string WaitForState(const std::vector<std::string>& stateIds, unsigned long timeoutMs) const;
    bool WaitForState(const std::string& stateId, unsigned long timeoutMs) const;

    // Error history lines (see the file's format in NCycle.cpp).
    void LogError(const std::exception& error);
    void LogError(const std::string& text);
    // An error dialog with OK; waits for the operator. Swallows everything.
    void ShowException(const NUtils::NWException& error);
    // The error with the cause of a machine stop first: a command that a
    // stop ended wraps the stop's cause (the door opened, a drive failed)
    // in its own errors; the operator reads the cause, then what it
    // interrupted. An error without such a cause is returned as it is.
    static NUtils::NWException CauseFirst(const NUtils::NWException& error);
    // A dialog without buttons that names the failure and the state.
    void ShowFatalError(const std::string& kind, const std::string& text);

    static constexpr unsigned long kNoTimeout = 4294967295UL;
    static constexpr unsigned long kPollMs = 25;
    static constexpr const char* kErrorHistoryPath = "logs/ErrorHistory.csv";

protected:
    // The successor after a tool-change exception of a calibration. The
    // engine knows no concrete state: the edger's cycle names its own.
    virtual NCycleState* CreateToolChangeState(NCycleState* failingState);
    // The backup of the working folder into "./backups/" after an error (any
    // failure of it is swallowed).
    virtual void TakeErrorBackup();
    // The serial number the error backup is named after, or null. The engine
    // knows no machine: the edger's cycle returns the serial number of the
    // machine of the failing state (GetMachinePointer).
    virtual NUtils::NStringParam* GetSerialNumberForBackup() { return nullptr; }
    // Ends the thread once; both this destructor and a derived one call it,
    // so the thread never outlives members that a derived cycle gave it.
    void EndThread();
    // The state being executed, or null (between deletion and hand-over).
    // Only for the cycle thread; other threads use the locked calls above.
    NCycleState* CurrentState() const { return currentState; }

private:
    void MainExecuteLoop(NCycleState*& nextState);
    void WaitForNextState(NCycleState*& nextState);
    void CleanupMemory();
    void UpdateNextState(NCycleState*& nextState);
    void CaughtStdException(const std::exception& error, NCycleState*& nextState);
    void CaughtUnknownException(NCycleState*& nextState);
    void Log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // Declared first: the records below report into it.
    NUtils::NParamGroup paramGroup;
    std::atomic<bool> terminated{false};
    NUtils::NSemaphore cleanupSema;
    NCycleState* currentState;
    NLogSource logSource;
    NCycleCommand* command;
    NCycleMessage message;
    NCycleStatus* status;
    std::string lastExceptionText;
    bool ended = false;
};
