#pragma once
// The log-file page ("logs"): five buttons, one per log of the edger, each
// opening that log in the desktop's viewer on the machine's own display.
//
// The HMI writes the chosen log's name into the command parameter. Only the
// five names of the menu are accepted, each mapped to its fixed file under
// the working folder's logs folder; the viewer is started as an argument
// vector without waiting for it.

#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"
#include "ui/pages/common/PageSystemHelpers.h"

#include "Pages_types.h"

#include <memory>
#include <optional>
#include <string>

class NUxString;

class PageLogFiles_Language : public NUtils::NWLanguageDefinition {
public:
    PageLogFiles_Language() : NWLanguageDefinition("Kv4", "PageLogFiles") { LoadText(); }
    void DefineText() override;
};

class PageLogFiles : public UxPage, public NUtils::NWLanguage, public NUtils::NObserver {
public:
    static constexpr const char* kPageId = "logs";
    static constexpr const char* kPrefix = "amqp://page_logfiles";

    PageLogFiles();
    ~PageLogFiles() override;
    PageLogFiles(const PageLogFiles&) = delete;
    PageLogFiles& operator=(const PageLogFiles&) = delete;

    // Opens the log named by the command parameter.
    void UpdateObserver(NUtils::NObservable* observable, void* data) override;

    // The file of one of the five logs, under the working folder; none for any other value.
    static std::optional<std::string> LogPathOf(const std::string& value);

    NUtils::NUIStringParam& GetCommandParam() { return command; }
    UxString GetCommandValue() const;

private:
    void CreatePage();

    NUtils::NUIStringParam command;
    // Goes before the parameter it is bound to.
    std::unique_ptr<NUxString> commandWidget;
    NPage::NCommandLauncher mLauncher{"PageLogFiles"};
};
