#pragma once
// The cleaning menu ("cleaning"): clean the polishing wheel, switch the
// vacuum, move the carriages for manual cleaning. The four moves are cycle
// commands, which the cycle runs only in its maintenance-ready state (the HMI
// reaches it by showing this page); the vacuum words run the vacuum part's
// own commands in any state.

#include "nutils/param/NStringParam.h"
#include "nutils/text/NWLanguage.h"

#include "Pages_types.h"

#include <memory>
#include <string>

class NCycle;
class NMachine;
class NUxString;

class PageCleaning_Language : public NUtils::NWLanguageDefinition {
public:
    PageCleaning_Language() : NWLanguageDefinition("Kv4", "PageCleaning") { LoadText(); }
    void DefineText() override;
};

class PageCleaning : public UxPage, public NUtils::NWLanguage, public NUtils::NObserver {
public:
    static constexpr const char* kPageId = "cleaning";
    static constexpr const char* kPrefix = "amqp://pagecleaning";
    static constexpr const char* kIcon = "file://icons/manual.svg";
    // Cycle commands: clean the polishing wheel, move for bevel, size and home.
    static constexpr int kCleanPolishWheel = 8;
    static constexpr int kCleanMoveBevel = 14;
    static constexpr int kCleanMoveSize = 15;
    static constexpr int kCleanMoveHome = 16;

    PageCleaning(NMachine* machine, NCycle* cycle);
    ~PageCleaning() override;
    PageCleaning(const PageCleaning&) = delete;
    PageCleaning& operator=(const PageCleaning&) = delete;

    // A command word.
    void UpdateObserver(NUtils::NObservable* observable, void* data) override;

    NUtils::NStringParam& GetCommandParam() { return Command; }
    UxString GetCommandValue() const;

private:
    void CreatePage();
    void Execute(const std::string& word);

    NMachine* machine;
    NCycle* cycle;
    NUtils::NStringParam Command;
    std::unique_ptr<NUxString> mCommandBinding;
};
