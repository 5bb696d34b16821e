#pragma once
// The cycle preferences page ("cyclepreferences"): every preference group of
// the machine (cycle, lens profile, DCS link with the interpreter's rule
// lists, frames, UI) as one entry of a data tree, each with a tab of widgets
// made from the group's own parameters and a tab per subgroup. The buttons of
// those groups write their action word to the page's command address; the
// page connects to and disconnects from the laboratory host itself and adds
// and removes the DCS interpreter's suppress, equate and override rules,
// asking the operator for labels and values through cycle dialogs.
//
// Commands arrive on the HMI's write threads. Connecting and disconnecting run
// on that thread, one at a time; a rule command runs on a worker thread of its
// own that waits in the dialog for the operator, one at a time too (a second
// while one waits is refused). An error on a worker never escapes: it is
// written out and brought to the operator; a stop or exit of the cycle during
// a dialog changes no rule.

#include "nutils/param/NStringParam.h"
#include "nutils/text/NWLanguage.h"
#include "ui/pages/common/PageWidgets.h"

#include "DataEntry_types.h"
#include "Pages_types.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class NCycleMessage;
class NEdgerCycleStatus;
class NHmiCycleLink;
class NMachine;
class NUxString;
namespace NUtils {
class NParam;
class NParamGroup;
} // namespace NUtils

class PageCyclePreferences_Language : public NUtils::NWLanguageDefinition {
public:
    PageCyclePreferences_Language() : NWLanguageDefinition("Kv4", "PageCyclePreferences") { LoadText(); }
    void DefineText() override {}
};

class PageCyclePreferences : public UxPage, public NUtils::NWLanguage, public NUtils::NObserver {
public:
    static constexpr const char* kPageId = "cyclepreferences";
    // The command widget's value, which the application publishes once.
    UxString GetCommandValue() const;
    static constexpr const char* kPrefix = "amqp://page_cycle_preferences";
    // A group's own parameters beyond this many go to a second column.
    static constexpr unsigned kFirstColumnParams = 10;
    // Longest DCS label and override value the operator may enter: labels are
    // short words, and whatever is entered is kept in the interpreter's file.
    static constexpr std::size_t kMaxLabelLength = 32;
    static constexpr std::size_t kMaxValueLength = 256;

    // The HMI link is the HMI cycle interface (or a stand-in); any argument
    // but the machine may be missing.
    PageCyclePreferences(NMachine* machine, NEdgerCycleStatus* status, NCycleMessage* message, NHmiCycleLink* link);
    ~PageCyclePreferences() override;
    PageCyclePreferences(const PageCyclePreferences&) = delete;
    PageCyclePreferences& operator=(const PageCyclePreferences&) = delete;

    // One list item for the group, with its tabs and widgets; nothing for none.
    void AddListItemAndTabForGroup(NUtils::NParamGroup* group);

    // A command word.
    void UpdateObserver(NUtils::NObservable* observable, void* data) override;
    // A rule-list command, on the caller's thread (the page runs it on a
    // worker); errors are raised.
    void HandleCommand(const std::string& word);

    NUtils::NStringParam& GetCommandParam() { return Command; }
    // Whether a rule command's worker is still busy.
    bool IsRuleCommandRunning() const { return mRuleRunning.load(); }
    // Waits for the rule command's worker to end.
    void WaitForRuleCommand();

    // A group's name, or its description when it is named "root".
    static std::string DisplayName(const NUtils::NParamGroup& group);

private:
    void CreatePage();
    UxWidget MakeWidget(NUtils::NParam* param, const std::string& prefix);
    void ConnectToHost();
    void DisconnectFromHost();
    void ShowConnected(bool connected);
    void StartRuleCommand(const std::string& word);
    // Asks the operator; the answer, refused when longer than the bound.
    std::string Ask(NCycleMessage& dialog, const std::string& prompt, std::size_t maxLength);

    NMachine* machine;
    NEdgerCycleStatus* status;
    NCycleMessage* message;
    NHmiCycleLink* link;
    NUtils::NStringParam Command;

    // The bindings go before the parameters they are bound to.
    std::unique_ptr<NUxString> mCommandBinding;
    NPage::NWidgetSet mWidgets;

    std::mutex mConnectMutex; // connect and disconnect, one at a time
    std::mutex mRuleMutex;    // the worker below
    std::thread mRuleWorker;
    std::atomic<bool> mRuleRunning{false};
};
