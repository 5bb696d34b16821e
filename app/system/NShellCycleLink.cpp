/*
 * Passes calls from the pages on to the cycle and holds the two strings bound to the HMI, with a
 * mutex around getting and setting the current page by value. Without a cycle, messages and job
 * requests are dropped.
 */
#include "app/system/NShellCycleLink.h"

#include "cycle/engine/NCycle.h"
#include "nutils/thread/NLog.h"
#include "ui/binding/widgets/NUxString.h"

#include <cstdio>

NShellCycleLink::NShellCycleLink(NCycle* cycle) : mCycle(cycle)
{
    CurrentPage.Init("cyclemessage", "CurrentPage");
    Command.Init("", "Command");
    // The bindings point at the two strings, which are declared before them and so are destroyed
    // after them.
    mCurrentPageBinding = std::make_unique<NUxString>(&CurrentPage, kPrefix);
    mCommandBinding = std::make_unique<NUxString>(&Command, kPrefix);
}

// Defined here because the unique_ptr members need the complete NUxString, which the header only
// declares.
NShellCycleLink::~NShellCycleLink() = default;

std::string NShellCycleLink::GetCurrentPage() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return CurrentPage.GetValue();
}

void NShellCycleLink::SetCurrentPage(const std::string& pageId)
{
    std::lock_guard<std::mutex> lock(mMutex);
    CurrentPage.SetValue(pageId);
}

std::map<std::string, int> NShellCycleLink::GetScreenTable() const
{
    // Job and production share number 1, so a number does not always lead back to one page.
    return {{"job", 1},        {"production", 1}, {"tool", 3}, {"calibration", 4}, {"diagnostic", 5},
            {"cleaning", 6},   {"home", 7},       {"cyclemessage", 8}};
}

void NShellCycleLink::SendCycleMessage(NCycleMessage& message)
{
    if (mCycle != nullptr)
        mCycle->SendCycleMessage(message);
}

void NShellCycleLink::SendDownloadJobRequest(const std::string& jobNumber)
{
    if (mCycle == nullptr)
        return;
    NCycleCommand::Arguments arguments;
    arguments.stringParameterA = jobNumber;
    mCycle->SendCommand(1, true, arguments);
}

void NShellCycleLink::ReportPageError(const std::string& pageId, const std::string& text)
{
    static NLogSource source{"SystemKv4"};
    std::printf("Page %s failed: %s\n", pageId.c_str(), text.c_str());
    std::fflush(stdout);
    NLog::Log(&source, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Page %s failed: %s", pageId.c_str(), text.c_str());
}
