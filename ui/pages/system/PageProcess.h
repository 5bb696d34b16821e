#pragma once
// The process page ("process"): one button per process tool type of the
// process-data library, each leading to that tool type's process-settings
// page, which carries the tool type's page name as its id. The standard tool
// types take fixed places at the front of the menu. Built once from the tool
// types known at start-up.

#include "nutils/text/NWLanguage.h"

#include "Pages_types.h"

#include <string>
#include <vector>

class NMachine;
class NProcessDataLibrary;

class PageProcess_Language : public NUtils::NWLanguageDefinition {
public:
    PageProcess_Language() : NWLanguageDefinition("Kv4", "PageProcess") { LoadText(); }
    void DefineText() override;
};

class PageProcess : public UxPage, public NUtils::NWLanguage {
public:
    static constexpr const char* kPageId = "process";
    // A menu page shows this many buttons at most.
    static constexpr std::size_t kMaxButtons = 9;

    explicit PageProcess(NMachine* machine);
    // The page over a library of its own (the machine's, above).
    explicit PageProcess(NProcessDataLibrary* library);
    ~PageProcess() override = default;
    PageProcess(const PageProcess&) = delete;
    PageProcess& operator=(const PageProcess&) = delete;

    // The page name of a tool type: its name lower-cased, without blanks and commas.
    static std::string PageNameOf(const std::string& toolTypeName);
    // The place of a standard page name ("edging" 0 ... "drilling" 4), or -1.
    static int StandardPlace(const std::string& pageName);
    // The menu order: repeated names dropped (each reported), then each
    // standard name swapped into its place where the list reaches it.
    static std::vector<std::string> OrderPageNames(std::vector<std::string> names);

    // The page names the menu shows, in order.
    const std::vector<std::string>& GetPageNames() const { return mPageNames; }

private:
    void CreatePage(NProcessDataLibrary* library);

    NMachine* machine = nullptr;
    std::vector<std::string> mPageNames;
};
