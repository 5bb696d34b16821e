#pragma once
// The edger's single entry point for what the operator asks of the machine as
// a whole. The HMI writes two texts of ours, bound under "amqp://system":
// CurrentPage (the screen it wants) and Command (a command word; the HMI's
// writes of any other text are refused and told to the operator). Each new
// value becomes a command of the cycle or a direct action on it; a word that
// is acted on is cleared again, so that the next write of the same word is a
// new event. The pages call the other operations directly.
//
// HMI writes arrive on the inbound broker's update threads, one per write,
// so a screen request and a command word may be handled at the same time; a
// command that waits for the cycle's slot blocks only its own thread. The
// current page and the last stop time are kept under a small lock of their
// own that is never held while the cycle is called.

#include "nutils/param/NObserver.h"
#include "nutils/param/NStringParam.h"
#include "ui/pages/common/NHmiCycleLink.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class NEdgerCycle;
class PageErrorDialogs;
class NPartCommand;
class NTool;
class NUxCycleControl;
class NUxString;
namespace NUtils {
class NUIBoolParam;
class NWStringID;
} // namespace NUtils

class HmiCycleInterface : public NUtils::NObserver, public NHmiCycleLink {
public:
    static constexpr const char* kPrefix = "amqp://system";
    static constexpr int kUnknown = -10000;
    // A second "CYCLE_STOP" this soon after an accepted one stops nothing.
    static constexpr uint64_t kStopGuardMs = 100;

    using TickSource = std::function<uint64_t()>;

    // The tick source is the monotonic millisecond tick unless one is given.
    explicit HmiCycleInterface(NEdgerCycle* cycle, TickSource tick = {});
    ~HmiCycleInterface() override;
    HmiCycleInterface(const HmiCycleInterface&) = delete;
    HmiCycleInterface& operator=(const HmiCycleInterface&) = delete;

    void UpdateObserver(NUtils::NObservable* observable, void* data) override;

    // Every word the interface acts on: the cycle words, the part commands,
    // the command names and the calibrations; the HMI's writes of Command
    // take these and the empty text only.
    std::vector<std::string> KnownCommandWords() const;
    NPartCommand* GetPartCommand(const std::string& key) const;
    int GetStateSwitchCommand(const std::string& screen) const;
    int GetCommandID(const std::string& word) const;
    // Sets the request flag of a calibration name; false for any other name.
    bool IsCalibrationCommand(const std::string& name);
    // The key under which a part's command is found: the part's identifier
    // text, "_", the command's key, with spaces and colons made "_".
    static std::string MakePartCommandKey(const NUtils::NWStringID& part, const NUtils::NWStringID& command);

    void CalibrateTool(NTool* tool) override;
    NEdgerCycle* GetCycle() const { return mCycle; }
    void SendCleaningCommand();
    void SendMoveSizeCleaningCommand();
    void SendMoveBevelCleaningCommand();
    void SendHomingCommand();
    void SendDownloadJobRequest(const std::string& jobId) override;
    // Asks the operator; on OK flushes the file systems and, once that
    // succeeded, reboots the computer.
    void SendRestartMessage(NCycleMessage& message) override;

    // ---- What the pages use (NHmiCycleLink)
    NUtils::NStringParam* GetCurrentPageParam() override { return &CurrentPage; }
    std::string GetCurrentPage() const override;
    void SetCurrentPage(const std::string& pageId) override;
    std::map<std::string, int> GetScreenTable() const override { return mScreens; }
    void SendCycleMessage(NCycleMessage& message) override;
    void ShowJobScreen() override;
    // A cycle-control widget over the cycle's status, kept for the
    // interface's lifetime; the widget's record goes to the caller.
    bool MakeCycleControl(CycleControlParams* params, const std::string& prefix, const std::string& commandAddress,
                          bool noPauseSwitch, UxCycleControl* widget) override;
    // Logged, and shown to the operator as an error dialog on the cycle's
    // dialog page; after OK the HMI returns to the page shown before. Also
    // where the binding tells the HMI writes it refuses, for as long as the
    // interface exists (NUxBinding::ReportRefusalsTo). Never waits for the
    // operator.
    void ReportPageError(const std::string& pageId, const std::string& text) override;

    // The screen the last request that was really sent asked for.
    std::string GetRequestedScreen() const;

    NUtils::NStringParam CurrentPage;
    NUtils::NStringParam Command;

protected:
    // Whether the cycle shows an operator dialog now (no screen change then).
    virtual bool IsDisplayingMessage();

private:
    void CreatePartCommandMap();
    void CreateStateSwitchMaps();
    void OnScreenRequest(const std::string& screen);
    void OnCommand(const std::string& word);
    void ClearCommand();
    void SendCommand(int code, bool wait);

    NEdgerCycle* mCycle;
    TickSource mTick;

    mutable std::mutex mMutex; // the two members below
    std::string mCurrentPage = "cyclemessage";
    uint64_t mLastStopTime = 0;
    bool mStopAccepted = false;

    std::map<std::string, NPartCommand*> mPartCommands;
    std::map<std::string, int> mScreens;
    std::map<std::string, int> mCommandIds;
    std::map<std::string, NUtils::NUIBoolParam*> mCalibrations;

    std::mutex mControlsMutex;
    std::vector<std::unique_ptr<NUxCycleControl>> mControls;

    std::unique_ptr<NUxString> mCurrentPageWidget;
    std::unique_ptr<NUxString> mCommandWidget;

    // Null without a cycle. Ended first in the destructor.
    std::unique_ptr<PageErrorDialogs> mPageErrors;
};
