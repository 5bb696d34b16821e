#pragma once
// The start screen ("home"): the main navigation, the log-in, the language
// list, the inactivity and bird-view time-outs, the software version, and two
// machine commands, reset and set-up, which go to the cycle only while it is
// READY.
//
// Setting the machine up is for technicians and administrators: the button
// shows only from that level on, and the page checks the level again when
// the word arrives, since any HMI client can write the command address.

#include "nutils/param/NBoolParam.h"
#include "nutils/param/NStringParam.h"
#include "nutils/text/NWLanguage.h"

#include "Pages_types.h"

#include <memory>
#include <string>

class NEdgerCycle;
class NMachine;
class NUxBool;
class NUxInteger;
class NUxList;
class NUxString;
class NUxUserManagement;
namespace NUtils {
class NIntParam;
}

class PageHome_Language : public NUtils::NWLanguageDefinition {
public:
    PageHome_Language() : NWLanguageDefinition("Kv4", "PageHome") { LoadText(); }
    void DefineText() override;
};

class PageHome : public UxPage, public NUtils::NWLanguage, public NUtils::NObserver {
public:
    static constexpr const char* kPageId = "home";
    static constexpr const char* kPrefix = "amqp://pagehome";
    static constexpr const char* kVersion = "1.6.0~alpha.56";
    // Cycle commands: reset the machine, set it up.
    static constexpr int kResetCommand = 17;
    static constexpr int kSetupCommand = 9;

    PageHome(NMachine* machine, NEdgerCycle* cycle);
    ~PageHome() override;
    PageHome(const PageHome&) = delete;
    PageHome& operator=(const PageHome&) = delete;

    // A command word, or a change of the user level.
    void UpdateObserver(NUtils::NObservable* observable, void* data) override;

    NUtils::NStringParam& GetCommandParam() { return Command; }
    NUtils::NBoolParam& GetShowSetup() { return ShowSetup; }
    NUtils::NBoolParam& GetDisableSetupBtn() { return DisableSetupBtn; }
    // The current values the application shell publishes once.
    UxString GetCommandValue() const;
    UxUserManagement GetUserValue() const;

private:
    void CreatePage();
    void Execute(const std::string& word);
    void FollowUserLevel(int level);

    NMachine* machine;
    NEdgerCycle* cycle;
    NUtils::NBoolParam DisableSetupBtn{true};
    NUtils::NBoolParam ShowSetup{false};
    NUtils::NStringParam Command;
    NUtils::NIntParam* mUserLevel = nullptr;

    // The bindings go before the parameters they are bound to.
    std::unique_ptr<NUxString> mCommandBinding;
    std::unique_ptr<NUxBool> mResetDisableBinding;
    std::unique_ptr<NUxBool> mSetupVisibleBinding;
    std::unique_ptr<NUxBool> mSetupDisableBinding;
    std::unique_ptr<NUxList> mLanguageBinding;
    std::unique_ptr<NUxBool> mInactivityStatusBinding;
    std::unique_ptr<NUxInteger> mInactivityTimeoutBinding;
    std::unique_ptr<NUxInteger> mBirdViewTimeoutBinding;
    std::unique_ptr<NUxUserManagement> mUserBinding;
};
