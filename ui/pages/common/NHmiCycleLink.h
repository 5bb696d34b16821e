#pragma once
// What the pages need of the bridge between the HMI and the cycle (the HMI
// cycle interface): the current page, the screen table, the cycle-control
// widget of a dialog, operator dialogs a page asks itself, and a way to bring
// a page's failure to the operator.
//
// The current page is written by the HMI (through the value broker), by the
// cycle-message page on the cycle thread and by its page watcher: the
// implementation serialises GetCurrentPage and SetCurrentPage with the HMI's
// own writes of the parameter.

#include <map>
#include <string>

namespace NUtils {
class NStringParam;
}
struct CycleControlParams;
class NCycleMessage;
class NTool;
class UxCycleControl;

class NHmiCycleLink {
public:
    virtual ~NHmiCycleLink() = default;

    // The current-page parameter, bound at "amqp://system_CurrentPage_Value":
    // the HMI reports the page it shows there, and setting it makes the HMI
    // show another page. Pages observe it.
    virtual NUtils::NStringParam* GetCurrentPageParam() = 0;
    virtual std::string GetCurrentPage() const = 0;
    virtual void SetCurrentPage(const std::string& pageId) = 0;

    // Screen names to screen numbers ("production" 1, "home" 7, ...).
    virtual std::map<std::string, int> GetScreenTable() const = 0;

    // Builds the cycle-control widget over a dialog's control values and the
    // cycle's status, with the given address prefix and command address;
    // noPauseSwitch keeps it from switching between its pause and resume
    // buttons. False, with the widget untouched, when there is none to build.
    virtual bool MakeCycleControl(CycleControlParams* params, const std::string& prefix,
                                  const std::string& commandAddress, bool noPauseSwitch, UxCycleControl* widget)
    {
        (void)params;
        (void)prefix;
        (void)commandAddress;
        (void)noPauseSwitch;
        (void)widget;
        return false;
    }

    // Shows the dialog through the cycle and returns once the operator has
    // answered it, with the answer ("responseId") and the entered values
    // copied back into it; returns at once, unanswered, when the cycle shows
    // no dialogs (no current state). Blocks the calling thread meanwhile.
    virtual void SendCycleMessage(NCycleMessage& message) { (void)message; }

    // Shows the dialog as SendCycleMessage does; when the operator answers OK
    // it flushes the file systems and reboots the computer.
    virtual void SendRestartMessage(NCycleMessage& message) { (void)message; }

    // Hands the tool to the cycle as the tool to calibrate and starts the
    // tool calibration, without waiting for it.
    virtual void CalibrateTool(NTool* tool) { (void)tool; }

    // Asks the cycle to show the job screen (the production page).
    virtual void ShowJobScreen() {}

    // Asks the cycle to download the job: stores the number in the cycle's
    // command and sends the download command, waiting while an earlier
    // command is still pending.
    virtual void SendDownloadJobRequest(const std::string& jobNumber) { (void)jobNumber; }

    // A page handler failed on an HMI thread: the text must reach the
    // operator (a dialog or the status line), not vanish.
    virtual void ReportPageError(const std::string& pageId, const std::string& text) = 0;
};
