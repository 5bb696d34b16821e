#pragma once
// The base of every machine part: its commands (owned), the status and
// setting entries the diagnostics pages show, its revision, an error slot
// with an error flag, the link to the machine's main power line and the
// flags the machine and the part's commands drive.
//
// Parts are created by the factories of their variants (CreateIfRevMatch)
// from the revision strings of machine.xml: see IsSimulationRev.

#include "nutils/param/NBoolParam.h"
#include "nutils/param/NUIParam.h"
#include "nutils/text/NWException.h"
#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class NPartCommand;

class NPart_Language : public NUtils::NWLanguageDefinition {
public:
    NPart_Language() : NWLanguageDefinition("Kv4", "NPart") { LoadText(); }
    void DefineText() override;
};

// A named entry of a part's settings list; the parameter belongs to the part.
class NPartSetting {
public:
    NPartSetting(const NUtils::NWStringID& name, NUtils::NParam* param) : mName(name), mParam(param) {}
    virtual ~NPartSetting() = default;
    NUtils::NParam* Get() const { return mParam; }
    const NUtils::NWStringID& GetName() const { return mName; }
    std::string GetTranslatedName() const;

private:
    NUtils::NWStringID mName;
    NUtils::NParam* mParam;
};

// A named entry of a part's status list; the parameter belongs to the part.
class NPartStatus {
public:
    NPartStatus(const NUtils::NWStringID& name, NUtils::NParam* param) : mName(name), mParam(param) {}
    virtual ~NPartStatus() = default;
    NUtils::NParam* Get() const { return mParam; }
    const NUtils::NWStringID& GetName() const { return mName; }
    std::string GetTranslatedName() const;

private:
    NUtils::NWStringID mName;
    NUtils::NParam* mParam;
};

class NPart {
public:
    NPart(const std::string& uid, const NUtils::NWStringID& name, const std::string& revision,
          bool shownInDiagnostics);
    NPart(const NPart&) = delete;
    NPart& operator=(const NPart&) = delete;
    // Deletes every command, then every status and setting entry.
    virtual ~NPart();

    // Called by the machine's parts update thread; the flag tells whether a
    // motion profile runs. SlowUpdate returns whether it did real work.
    virtual bool SlowUpdate(bool profileRunning);
    virtual void FastUpdate(bool profileRunning);
    virtual bool ResetInitFlagsIfNeeded(bool force);

    // The part owns the command from now on; a listed one is offered to the operator.
    void AddCommand(NPartCommand* command, bool listed);
    void DeleteCommand(NPartCommand* command);
    void AddStatus(NPartStatus* status);
    void AddSetting(NPartSetting* setting);
    const std::vector<NPartCommand*>& GetListOfCommands() const { return mListedCommands; }
    const std::vector<NPartCommand*>& GetAllCommands() const { return mAllCommands; }
    const std::vector<NPartStatus*>& GetListOfStatus() const { return mStatuses; }
    const std::vector<NPartSetting*>& GetListOfSettings() const { return mSettings; }

    const NUtils::NWStringID& GetName() const { return mNameId; }
    // The name's English text (the language the texts are defined in).
    std::string GetEnglishName() const;
    // The name in the current language, then " (", the revision and ")".
    std::string GetTranslatedName() const;
    std::string GetUID() const { return mUid; }
    std::string GetRevision() const { return mRevision.GetValue(); }
    NPartCommand* GetInitCommand() const { return mInitCommand; }
    const NLogSource& GetLogSource() const { return mLogSrc; }
    bool IsShownInDiagnostics() const { return mShownInDiagnostics.GetValue(); }

    // Whether the revision starts with "Sim".
    bool IsInSimulation() const;
    // The creation rule of every part factory: the simulated variant is built
    // when this holds; the hardware variant when simulation is false and the
    // revision is "A"; otherwise the part is absent.
    static bool IsSimulationRev(bool simulation, const std::string& revision);

    void ConnectPowerLine(NUtils::NBoolParam* line);
    bool IsMainPowerLineOn() const;
    // Throws MAIN_POWER_OFF while a connected line is off.
    void CheckMainPowerLine() const;

    void FireError(NUtils::NWException error);
    void ClearError();
    NUtils::NWException GetError() const;
    bool HasError() const { return mErrorFlag.GetValue(); }
    NUtils::NUIBoolParam& GetErrorFlag() { return mErrorFlag; }
    bool CanCheckForMotionBoardError() const;

    void Stop(const NUtils::NWException* cause);
    void StopCommands(const NUtils::NWException* cause);
    // Runs the commands marked to run on a stop; never lets an exception out.
    void StopHardware();
    void ClearStopRequest();
    void ClearStopForAllCommands();
    void SetOverride(bool override);
    // Runs the init command, if any, and waits for it.
    void Init();

    bool NeedsReboot() const { return mNeedsReboot.load(); }
    void SetNeedsReboot(bool needs) { mNeedsReboot = needs; }
    bool IsErrorCheckEnabled() const { return mErrorCheckEnabled.load(); }
    void SetErrorCheckEnabled(bool enabled) { mErrorCheckEnabled = enabled; }
    NUtils::NBoolParam* GetForceDriveReset() const { return mForceDriveReset.load(); }
    void SetForceDriveReset(NUtils::NBoolParam* param) { mForceDriveReset = param; }

    NUtils::NUIStringParam& GetRevisionParam() { return mRevision; }

protected:
    void SetInitCommand(NPartCommand* command) { mInitCommand = command; }

    std::vector<NPartCommand*> mListedCommands;
    std::vector<NPartStatus*> mStatuses;
    std::vector<NPartSetting*> mSettings;
    NUtils::NWLanguage mPartTexts;
    std::vector<NPartCommand*> mAllCommands;
    NUtils::NWStringID mNameId;
    std::string mUid;
    std::atomic<NUtils::NBoolParam*> mMainPowerLine{nullptr};
    NUtils::NUIStringParam mRevision;
    NLogSource mLogSrc;

private:
    mutable std::mutex mErrorLock; // mError
    NUtils::NWException mError;
    NUtils::NUIBoolParam mErrorFlag;
    NPartCommand* mInitCommand = nullptr;
    std::atomic<bool> mNeedsReboot{false};
    std::atomic<NUtils::NBoolParam*> mForceDriveReset{nullptr};
    std::atomic<bool> mErrorCheckEnabled{false};
    NUtils::NBoolParam mShownInDiagnostics;
};
