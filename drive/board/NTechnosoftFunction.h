#pragma once
// TML functions of a drive's own program (homing, moving to a limit,
// stopping, probing), called by their labels. A function is not called while
// another one of that drive still runs (the drive's SRL tells), is waited for
// with a time-out, and is aborted when it overstays.

#include "drive/access/NTechnosoftAxisTmlLib.h"
#include "drive/access/NTechnosoftRegister.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class NTechnosoftFunction_Language : public NUtils::NWLanguageDefinition {
public:
    NTechnosoftFunction_Language() : NWLanguageDefinition("NTechnosoft", "NTechnosoftFunction") { LoadText(); }
    void DefineText() override;
};

class NTechnosoftFunction : private NTechnosoftAxisTmlLib, private NUtils::NWLanguage {
public:
    NTechnosoftFunction(NTechnosoftBoardSettings* settings, const std::string& label, NTechnosoftRegister_SRL* srl);
    ~NTechnosoftFunction() override = default;

    // Calls the function (FCT_ALREADY_RUNNING when another runs,
    // UNABLE_TO_EXEC_FUNCTION when the call fails); with wait, waits for its
    // end (FCT_TIMEOUT after the time-out, once aborted).
    void Execute(unsigned timeoutMs, bool wait);
    // A plain call: no running check, no time-out, no wait.
    void ExecuteUnsafe();
    // UNABLE_TO_ABORT_FUNCTION when the drive still runs it afterwards.
    void Abort() const;
    void WaitIsDone() const;
    // Re-reads SRL: whether function calls are in execution.
    bool IsRunning() const;
    void CheckIsNotRunning() const;
    void SafelyCall();
    NUtils::NWStringVar GetErrorStringVar() const override;

    const std::string& GetName() const { return mName; }

private:
    [[noreturn]] void Throw(const char* key) const;

    std::string mName;
    NTechnosoftRegister_SRL* mSRL;
    uint64_t mCallTime = 0;
    unsigned mTimeout = 0;
};

class NTechnosoftFunctionList {
public:
    NTechnosoftFunctionList(NTechnosoftBoardSettings* settings, NTechnosoftRegister_SRL* srl);
    virtual ~NTechnosoftFunctionList() { Clear(); }
    NTechnosoftFunctionList(const NTechnosoftFunctionList&) = delete;
    NTechnosoftFunctionList& operator=(const NTechnosoftFunctionList&) = delete;

    // Created on first use; never fails.
    NTechnosoftFunction& GetFunction(const std::string& label);
    bool Exist(const std::string& label) const;
    NTechnosoftFunction& Add(const std::string& label);
    // Aborts every function created so far, in label order; the first failing
    // abort ends the loop with its error.
    void StopAllFunctions();
    void Clear();

private:
    NTechnosoftBoardSettings* mSettings;
    NTechnosoftRegister_SRL* mSRL;
    mutable std::mutex mMutex;
    std::map<std::string, std::unique_ptr<NTechnosoftFunction>> mFunctions;
};
