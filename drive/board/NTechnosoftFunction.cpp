/*
 * Runs one labelled routine of a drive's program and keeps a list of the routines asked for so
 * far. Execute stores the time-out, refuses to start while SRL shows a call in execution, makes
 * the cancelable call and, when asked to wait, polls SRL until the call ends or is aborted. SRL
 * speaks for the drive, so the check in one function object also sees a call started through
 * another. The list creates a function on first request, under its mutex, and the reference it
 * hands out holds until Clear.
 */
#include "drive/board/NTechnosoftFunction.h"

#include "drive/access/NTechnosoftClock.h"
#include "drive/lib/TmlLib.h"

#include <vector>

void NTechnosoftFunction_Language::DefineText()
{
    SetText("UNABLE_TO_EXEC_FUNCTION", "Axis %AXIS_NAME%: Unable to execute function %FCT_NAME%.");
    SetText("UNABLE_TO_EXEC_UNSAFE_FUNCTION", "Axis %AXIS_NAME%: Unable to execute unsafe function %FCT_NAME%.");
    SetText("UNABLE_TO_ABORT_FUNCTION", "Axis %AXIS_NAME%: Unable to abort call of function %FCT_NAME%.");
    SetText("FCT_ALREADY_RUNNING", "Axis %AXIS_NAME%: A function was already running while calling %FCT_NAME%.");
    SetText("FCT_TIMEOUT", "Axis %AXIS_NAME%: Timeout executing function %FCT_NAME%.");
    SetText("FCT_CALL", "Axis %AXIS_NAME%: Calling function %FCT_NAME%.");
}

namespace {
constexpr unsigned long kPollMs = 20;
constexpr unsigned long kAbortSettleMs = 100;
} // namespace

// The SRL register is kept as a plain pointer and must outlive the function.
NTechnosoftFunction::NTechnosoftFunction(NTechnosoftBoardSettings* settings, const std::string& label,
                                         NTechnosoftRegister_SRL* srl)
    : NTechnosoftAxisTmlLib(settings, static_cast<const NUtils::NWLanguage*>(this)),
      NWLanguage(NTechnosoftFunction_Language().GetClassID()),
      mName(label),
      mSRL(srl)
{
}

NUtils::NWStringVar NTechnosoftFunction::GetErrorStringVar() const
{
    NUtils::NWStringVar vars = NTechnosoftAxisTmlLib::GetErrorStringVar();
    vars.Set("FCT_NAME", mName);
    return vars;
}

void NTechnosoftFunction::Throw(const char* key) const
{
    throw NUtils::NWException(static_cast<const NUtils::NWLanguage*>(this), key, GetErrorStringVar());
}

void NTechnosoftFunction::Execute(unsigned timeoutMs, bool wait)
{
    // Stored even without wait, so that a later WaitIsDone measures this call against its own
    // time-out.
    mTimeout = timeoutMs;
    NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_DBG, "Calling function <%s>.", mName.c_str());
    CheckIsNotRunning();
    SafelyCall();
    if (wait) {
        WaitIsDone();
        return;
    }
    NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_DBG, "Function <%s> called.", mName.c_str());
}

// Leaves mCallTime and mTimeout as they were, so a WaitIsDone after it would measure against the
// last safe call.
void NTechnosoftFunction::ExecuteUnsafe()
{
    NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_DBG, "Calling function <%s> in unsafe mode.",
              mName.c_str());
    SelectAxis();
    if (!TS_CALL_Label(mName.c_str()))
        Throw("UNABLE_TO_EXEC_UNSAFE_FUNCTION");
}

void NTechnosoftFunction::CheckIsNotRunning() const
{
    if (!IsRunning())
        return;
    NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_ERR, "A function is already running.");
    Throw("FCT_ALREADY_RUNNING");
}

void NTechnosoftFunction::SafelyCall()
{
    SelectAxis();
    const bool called = TS_CancelableCALL_Label(mName.c_str());
    // Taken once the call has returned, so the time spent sending it does not count towards the
    // time-out.
    mCallTime = NTechnosoftClock::GetTickMs();
    if (called)
        return;
    NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Function call failed.");
    Throw("UNABLE_TO_EXEC_FUNCTION");
}

bool NTechnosoftFunction::IsRunning() const
{
    // Judged on the status just read (the held copy may meanwhile take a
    // newer drive message).
    return NTechnosoftRegister_SRL::IsFunctionCallsInExecution(mSRL->Get());
}

void NTechnosoftFunction::WaitIsDone() const
{
    while (IsRunning()) {
        // The sum is 64-bit and does not wrap. With a call at tick 1000 and a time-out of 500,
        // tick 1500 still waits and 1501 aborts; as SRL is read between pauses of 20 ms, the abort
        // can come a little later.
        if (NTechnosoftClock::GetTickMs() > mCallTime + mTimeout) {
            // If the drive still runs after the abort, Abort throws UNABLE_TO_ABORT_FUNCTION and
            // FCT_TIMEOUT is not reached.
            Abort();
            NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Function <%s> timeout.", mName.c_str());
            Throw("FCT_TIMEOUT");
        }
        NTechnosoftClock::Sleep(kPollMs);
    }
    NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_DBG, "Function <%s> ended.", mName.c_str());
}

void NTechnosoftFunction::Abort() const
{
    SelectAxis();
    TS_ABORT();
    // TS_ABORT returns no result, so success is judged from SRL, read once after this pause.
    NTechnosoftClock::Sleep(kAbortSettleMs);
    if (IsRunning()) {
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_ERR,
                  "Unable to abort function call during timeout error.");
        Throw("UNABLE_TO_ABORT_FUNCTION");
    }
    NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_DBG, "Function <%s> aborted.", mName.c_str());
}

// ---------------------------------------------------------------------------

NTechnosoftFunctionList::NTechnosoftFunctionList(NTechnosoftBoardSettings* settings, NTechnosoftRegister_SRL* srl)
    : mSettings(settings), mSRL(srl)
{
}

NTechnosoftFunction& NTechnosoftFunctionList::GetFunction(const std::string& label)
{
    return Add(label);
}

bool NTechnosoftFunctionList::Exist(const std::string& label) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mFunctions.count(label) != 0;
}

NTechnosoftFunction& NTechnosoftFunctionList::Add(const std::string& label)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Yields an empty slot for a new label. The map holds pointers, so references handed out
    // earlier stay valid as it grows.
    auto& slot = mFunctions[label];
    if (!slot)
        slot = std::make_unique<NTechnosoftFunction>(mSettings, label, mSRL);
    return *slot;
}

void NTechnosoftFunctionList::StopAllFunctions()
{
    // The pointers are copied so that the mutex is free during the aborts, which take at least 100
    // ms each and would otherwise block GetFunction. Clear must not run meanwhile, since it
    // destroys the functions pointed to.
    std::vector<NTechnosoftFunction*> functions;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (auto& entry : mFunctions)
            functions.push_back(entry.second.get());
    }
    for (NTechnosoftFunction* function : functions)
        function->Abort();
}

void NTechnosoftFunctionList::Clear()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mFunctions.clear();
}
