/*
 * Keeps a part's commands in one owning list and passes power line, stop, clear and override
 * requests on to each of them. A stop first marks the commands as stopped, then runs those flagged
 * for stopping; ClearStopRequest takes back the marks and the error. The error sits behind its own
 * mutex, while the flag beside it tells observers. The command lists have no lock, so they must
 * not change while another thread walks them.
 */
#include "machine/part/NPart.h"

#include "machine/part/NPartCommand.h"
#include "nutils/text/NWTranslator.h"

#include <algorithm>
#include <exception>

using NUtils::NBoolParam;
using NUtils::NWException;
using NUtils::NWStringID;
using NUtils::NWTranslator;

void NPart_Language::DefineText()
{
    SetText("MAIN_POWER_OFF", "The main power line is off.");
    SetText("ERR_MACHINE_EXCEPTION", "Machine error.");
}

std::string NPartSetting::GetTranslatedName() const { return NWTranslator::GetTranslatedText(mName).Str(); }

std::string NPartStatus::GetTranslatedName() const { return NWTranslator::GetTranslatedText(mName).Str(); }

// mError looks its text up through mPartTexts, so mPartTexts must stay declared before it in the
// class.
NPart::NPart(const std::string& uid, const NWStringID& name, const std::string& revision, bool shownInDiagnostics)
    : mPartTexts(NPart_Language().GetClassID()),
      mNameId(name),
      mUid(uid),
      mLogSrc(NPartCommand::LogSourceNameOf(uid, false)),
      mError(mPartTexts.GetStringID("ERR_MACHINE_EXCEPTION")),
      mShownInDiagnostics(shownInDiagnostics)
{
    mRevision.Init(revision, "Revision");
    mRevision.SetUILabel("Rev.");
    mErrorFlag.Init(false, "Error");
}

NPart::~NPart()
{
    // Every command is closed, and any update inside it has left, before the first one is deleted.
    for (NPartCommand* command : mAllCommands)
        command->StopObserving();
    for (NPartCommand* command : mAllCommands)
        delete command;
    mAllCommands.clear();
    mListedCommands.clear();
    for (NPartStatus* status : mStatuses)
        delete status;
    for (NPartSetting* setting : mSettings)
        delete setting;
}

bool NPart::SlowUpdate(bool) { return false; }
void NPart::FastUpdate(bool) {}
bool NPart::ResetInitFlagsIfNeeded(bool) { return false; }

void NPart::AddCommand(NPartCommand* command, bool listed)
{
    if (!command)
        return;
    // Add a command only once, since the destructor deletes each entry; one added after
    // ConnectPowerLine has no line until that is called again.
    mAllCommands.push_back(command);
    if (listed)
        mListedCommands.push_back(command);
}

void NPart::DeleteCommand(NPartCommand* command)
{
    mAllCommands.erase(std::remove(mAllCommands.begin(), mAllCommands.end(), command), mAllCommands.end());
    mListedCommands.erase(std::remove(mListedCommands.begin(), mListedCommands.end(), command),
                          mListedCommands.end());
    if (mInitCommand == command)
        mInitCommand = nullptr;
    if (command)
        command->StopObserving();
    delete command;
}

void NPart::AddStatus(NPartStatus* status)
{
    if (status)
        mStatuses.push_back(status);
}

void NPart::AddSetting(NPartSetting* setting)
{
    if (setting)
        mSettings.push_back(setting);
}

std::string NPart::GetEnglishName() const { return NWTranslator::GetText(mNameId, NWTranslator::ENGLISH).Str(); }

std::string NPart::GetTranslatedName() const
{
    return NWTranslator::GetTranslatedText(mNameId).Str() + " (" + GetRevision() + ")";
}

bool NPart::IsInSimulation() const { return GetRevision().compare(0, 3, "Sim") == 0; }

bool NPart::IsSimulationRev(bool simulation, const std::string& revision)
{
    // With simulation on, "A" gives true and "NONE" false; with it off, "Sim" gives true but
    // "Sim2" false, although IsInSimulation accepts both.
    return (simulation && revision != "NONE") || revision == "SimulationMode" || revision == "Sim";
}

void NPart::ConnectPowerLine(NBoolParam* line)
{
    mMainPowerLine = line;
    for (NPartCommand* command : mAllCommands)
        command->ConnectPowerLine(line);
}

bool NPart::IsMainPowerLineOn() const
{
    // Loaded once, so the null test and the read use the same line even if ConnectPowerLine swaps
    // it meanwhile.
    const NBoolParam* line = mMainPowerLine.load();
    return line == nullptr || line->GetValue();
}

void NPart::CheckMainPowerLine() const
{
    if (!IsMainPowerLineOn())
        throw NWException(mPartTexts.GetStringID("MAIN_POWER_OFF"));
}

void NPart::FireError(NWException error)
{
    {
        // The error is stored before the flag rises, so observers find it; the lock is released
        // first because an observer calling GetError would otherwise deadlock.
        std::lock_guard<std::mutex> lock(mErrorLock);
        mError = std::move(error);
    }
    mErrorFlag.SetValue(true, false, nullptr, true, true);
}

void NPart::ClearError()
{
    {
        std::lock_guard<std::mutex> lock(mErrorLock);
        mError = NWException();
    }
    mErrorFlag.SetValue(false, false, nullptr, true, true);
}

NWException NPart::GetError() const
{
    std::lock_guard<std::mutex> lock(mErrorLock);
    return mError;
}

bool NPart::CanCheckForMotionBoardError() const
{
    return IsMainPowerLineOn() && mErrorCheckEnabled && !mErrorFlag.GetValue();
}

void NPart::Stop(const NWException* cause)
{
    // Stays off after the stop, and ClearStopRequest does not restore it: SetErrorCheckEnabled
    // must.
    mErrorCheckEnabled = false;
    StopCommands(cause);
    StopHardware();
}

void NPart::StopCommands(const NWException* cause)
{
    for (NPartCommand* command : mAllCommands)
        command->Stop(cause);
}

void NPart::StopHardware()
{
    for (NPartCommand* command : mAllCommands) {
        if (!command->ShouldBeExecutedWhenStopping())
            continue;
        try {
            // Called directly because Do would throw on the stop request that Stop has just set;
            // the try inside the loop lets the remaining commands run after a failure.
            command->ExecuteCommand();
            command->PostExecution();
            NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_DBG, "Hardware stopped with command %s",
                      command->GetLogName().c_str());
        } catch (const NWException& e) {
            NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_DBG,
                      "Error while stopping with using command %s: Error = %s", command->GetLogName().c_str(),
                      e.ToString().c_str());
        } catch (...) {
            NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_DBG, "System error while stopping using command %s.",
                      command->GetLogName().c_str());
        }
    }
}

void NPart::ClearStopRequest()
{
    // Cleared first, so the commands update themselves with the error flag already down.
    ClearError();
    ClearStopForAllCommands();
}

void NPart::ClearStopForAllCommands()
{
    for (NPartCommand* command : mAllCommands)
        command->ClearStopRequest();
}

void NPart::SetOverride(bool override)
{
    for (NPartCommand* command : mAllCommands)
        command->SetOverride(override);
}

void NPart::Init()
{
    // Blocks until the command is done, fails or times out, and its exceptions reach the caller.
    if (mInitCommand)
        mInitCommand->Do(true);
}
