#include "ui/pages/system/PageSupport.h"

#include "ui/binding/widgets/NUxString.h"
#include "ui/pages/common/PageCommon.h"
#include "ui/pages/common/PageSystemHelpers.h"
#include "nutils/thread/NThreadStart.h"

#include <exception>
#include <iostream>

using namespace NUtils;

void PageSupport_Language::DefineText()
{
    SetText("SUPPORT", "Remote Support");
    SetText("BACK", "Back");
    SetText("STOP", "Stop Remote Support");
    SetText("START", "Start Remote Support");
    SetText("STATUS", "%STRING_A%");
}

PageSupport::PageSupport(std::chrono::milliseconds period, bool runStatusThread)
    : UxPage(), NWLanguage(PageSupport_Language().GetClassID()), NObserver(), mPeriod(period)
{
    CreatePage();
    stopRequested = false;
    if (runStatusThread)
        statusThread = NUtils::StartThread(&PageSupport::StatusThread, this);
}

PageSupport::~PageSupport()
{
    stopRequested = true;
    {
        std::lock_guard<std::mutex> lock(mWakeMutex);
        mWake.notify_all();
    }
    if (statusThread.joinable())
        statusThread.join();
    command.RemoveObserver(this);
    statusWidget.reset();
    commandWidget.reset();
}

void PageSupport::CreatePage()
{
    __set_id(kPageId);
    __set_pageMessage(UxPageMessage());
    UxPageMessage& message = *pageMessage;

    statusText.Init("(Unknown)", "StatusText");
    statusText.SetVisible(true);
    statusWidget = std::make_unique<NUxString>(&statusText, kPrefix);
    commandWidget = NPage::MakeCommandParam(command, kPrefix, this);
    // The HMI may write the buttons' words and the cleared command only.
    command.SetChoices({"", "START", "STOP"});

    // The message shows the status line live.
    message.__set_text(statusWidget->GetRecord().currentValue);

    message.__set_buttonCancel(UxCommand());
    message.__set_buttonYes(UxCommand());
    message.__set_buttonNo(UxCommand());
    const std::string address = NPage::CommandAddress(kPrefix);
    for (auto [button, word] : {std::pair<UxCommand*, const char*>{&message.buttonYes, "START"},
                                std::pair<UxCommand*, const char*>{&message.buttonNo, "STOP"}}) {
        *button = NPage::CommandButton(GetTranslatedText(word).GetUTF8(), word, address);
        button->__set_eventId(word);
    }
    message.buttonCancel = NPage::PageChangeButton(GetTranslatedText("BACK").GetUTF8(), "back");
}

UxString PageSupport::GetCommandValue() const
{
    return commandWidget->GetRecord().currentValue;
}

UxString PageSupport::GetStatusValue() const
{
    return statusWidget->GetRecord().currentValue;
}

RemoteToolStatus PageSupport::GetAnydeskStatus() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return anydeskStatus;
}

std::string PageSupport::GetStatusText() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return statusText.GetValue();
}

void PageSupport::StatusThread()
{
    while (!stopRequested) {
        // The thread never lets an error end it: it shows in the trace and the next pass tries again.
        try {
            UpdateStatus();
        } catch (const std::exception& error) {
            std::cout << "PageSupport: status query failed: " << error.what() << std::endl;
        } catch (...) {
            std::cout << "PageSupport: status query failed" << std::endl;
        }
        std::unique_lock<std::mutex> lock(mWakeMutex);
        mWake.wait_for(lock, mPeriod, [this] { return stopRequested.load(); });
    }
}

void PageSupport::UpdateStatus()
{
    const bool ready = CheckForAnydesk();
    std::lock_guard<std::mutex> lock(mMutex);
    if (ready) {
        ShowStatusLocked("Anydesk Online, ID = " + anydeskStatus.id);
        return;
    }
    if (CheckForRustdesk() || CheckForUbiquity())
        return;
    if (!anydeskStatus.installed && !rustdeskStatus.installed && !ubiquityStatus.installed)
        ShowStatusLocked("No remote support tool installed");
    else if (!anydeskStatus.online)
        ShowStatusLocked("Offline / No internet connection");
    // Installed and online but without an id: the line stays as it is.
}

bool PageSupport::CheckForAnydesk()
{
    bool installed = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        installed = anydeskStatus.installed;
    }
    // Once found, the program is not looked for again.
    if (!installed)
        installed = NPage::ProcessExec({"which", "anydesk"}).find("anydesk") != std::string::npos;
    if (!installed)
        return false;
    const bool online = NPage::ProcessExec({"anydesk", "--get-status"}).find("online") != std::string::npos;
    const std::string id = NPage::ProcessExec({"anydesk", "--get-id"});

    std::lock_guard<std::mutex> lock(mMutex);
    anydeskStatus.installed = true;
    anydeskStatus.online = online;
    anydeskStatus.hasId = !id.empty();
    if (!id.empty())
        anydeskStatus.id = id;
    return anydeskStatus.installed && anydeskStatus.online && anydeskStatus.hasId;
}

void PageSupport::ShowStatusLocked(const std::string& message)
{
    NWStringVar variables("STRING_A", message);
    statusText.SetValue(variables.ReplaceVariables(GetTranslatedText("STATUS").GetUTF8()));
}

void PageSupport::UpdateObserver(NObservable* observable, void*)
{
    if (observable != static_cast<NObservable*>(&command))
        return;
    const std::string word = command.GetValue();
    if (word.empty())
        return;
    // Emptied at once, so the same word written again is a change for the HMI.
    command.SetValue("");

    bool installed = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        installed = anydeskStatus.installed;
    }
    if (!installed || (word != "START" && word != "STOP"))
        return;

    if (word == "START") {
        NPage::ProcessExec({"sudo", "/usr/bin/systemctl", "start", "anydesk"});
        std::lock_guard<std::mutex> lock(mMutex);
        statusText.SetValue("Starting...");
    } else {
        NPage::ProcessExec({"sudo", "/usr/bin/systemctl", "stop", "anydesk"});
        std::lock_guard<std::mutex> lock(mMutex);
        statusText.SetValue("Stopping...");
        anydeskStatus.online = false;
    }
}
