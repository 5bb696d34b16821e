#pragma once
// The exit page ("exit"): powers the machine's computer off, restarts it,
// ends the edger software together with the browser that shows the HMI, or
// goes back. The setup files and counters are saved before anything else,
// then the file systems are flushed. A simulated machine leaves its host
// alone: every word ends the application instead (see NMachinePower), and no
// process is killed by name.
//
// Ending the software is for technicians and administrators: the HMI greys
// the button below that level, and the page checks the level again when the
// word arrives, since any HMI client can write the command address.

#include "nutils/param/NStringParam.h"
#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"
#include "ui/pages/common/PageSystemHelpers.h"

#include "Pages_types.h"

#include <memory>
#include <string>
#include <vector>

class NUxCommand;
class NUxString;

class PageExit_Language : public NUtils::NWLanguageDefinition {
public:
    PageExit_Language() : NWLanguageDefinition("Kv4", "PageExit") { LoadText(); }
    void DefineText() override;
};

class PageExit : public UxPage, public NUtils::NWLanguage, public NUtils::NObserver {
public:
    static constexpr const char* kPageId = "exit";
    static constexpr const char* kPrefix = "amqp://page_exit";

    // hostSimulated: the machine simulates its parts or its hardware.
    explicit PageExit(bool hostSimulated = true);
    ~PageExit() override;
    PageExit(const PageExit&) = delete;
    PageExit& operator=(const PageExit&) = delete;

    // A command word, or a change of the user level.
    void UpdateObserver(NUtils::NObservable* observable, void* data) override;

    // The commands a word starts, in order, after the setup is saved; none
    // for other words.
    std::vector<NPage::CommandLine> CommandsOf(const std::string& word) const;
    // The lowest user level that may give the word.
    static int RequiredUserLevel(const std::string& word);

    NUtils::NStringParam& GetCommandParam() { return command; }
    NUtils::NUIButtonParam& GetExitButton() { return exitButton; }
    // The current value of the command binding, published once at start-up.
    UxString GetCommandValue() const;

private:
    void CreatePage();
    void Execute(const std::string& word);
    void FollowUserLevel(int level);

    NUtils::NUIButtonParam exitButton;
    NUtils::NStringParam command;
    // The bindings go before the parameters they are bound to.
    std::unique_ptr<NUxString> commandWidget;
    std::unique_ptr<NUxCommand> exitWidget;
    // The user level observed, kept so the page leaves the same one it joined.
    NUtils::NIntParam* mUserLevel = nullptr;
    bool mHostSimulated;
    NPage::NCommandLauncher mLauncher{"PageExit"};
};
