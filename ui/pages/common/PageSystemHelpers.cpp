/*
 * Runs commands for the pages, either waiting for the output or on background threads, and looks
 * up drives and file names. NCommandLauncher::Start wraps a command list into a task for
 * StartTask, which keeps a thread and a done flag per batch in a list guarded by mMutex. An ended
 * batch stays listed until a later StartTask or Running call joins it, or the destructor does.
 */
#include "ui/pages/common/PageSystemHelpers.h"

#include "nutils/system/NCommandRunner.h"
#include "nutils/system/NDiskUtils.h"
#include "nutils/thread/NThreadStart.h"

#include <algorithm>
#include <exception>
#include <iostream>

namespace NPage {

namespace {

// For messages only: the words are joined without quoting, so {"ls", "a b"} reads "ls a b" and the
// word limits are lost.
std::string Joined(const CommandLine& command)
{
    std::string text;
    for (const std::string& word : command) {
        if (!text.empty())
            text += ' ';
        text += word;
    }
    return text;
}

bool EndsWith(const std::string& name, const std::string& ending)
{
    // The size test comes first because the unsigned subtraction would wrap when the ending is
    // longer than the name.
    return name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
}

} // namespace

std::string ProcessExec(const CommandLine& command, bool trace)
{
    if (trace)
        std::cout << "Executing command " << Joined(command) << std::endl;
    if (command.empty())
        return "";
    const NUtils::NCommandResult result = NUtils::NCommandRunner::Instance().Run(command);
    // A negative exit code skips this trace; the output is returned whatever the code is.
    if (trace && result.mExitCode >= 0)
        std::cout << "Command returned \n" << result.mOutput << std::endl;
    return result.mOutput;
}

std::string GetRemoveableDriveLetter(NUtils::NBoolParam& have, NUtils::NBoolParam& doesntHave)
{
    const std::string drive = NDiskUtils::FindRemovableDisk();
    have.SetValue(!drive.empty());
    doesntHave.SetValue(drive.empty());
    return drive;
}

void FilterListForValidFiles(std::vector<std::string>& names, const std::string& part, const std::string& ending)
{
    if (part.empty() && ending.empty())
        return;
    // With part "job" and ending ".xml", "job1.xml" stays while "job1.txt" and "a.xml" go.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const std::string& name) {
                                   if (!part.empty() && name.find(part) == std::string::npos)
                                       return true;
                                   return !ending.empty() && !EndsWith(name, ending);
                               }),
                names.end());
}

NCommandLauncher::NCommandLauncher(std::string owner) : mOwner(std::move(owner)) {}

NCommandLauncher::~NCommandLauncher()
{
    // The batches are moved out under the lock and joined without it, so a long command does not
    // hold the mutex while it is waited for.
    std::list<Batch> batches;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        batches.swap(mBatches);
    }
    for (Batch& batch : batches)
        if (batch.thread.joinable())
            batch.thread.join();
}

bool NCommandLauncher::Start(std::vector<CommandLine> commands)
{
    // Taken before the list is moved into the task; the first command names the whole batch in
    // messages.
    const std::string what = Joined(commands.empty() ? CommandLine{} : commands.front());
    return StartTask(what, [owner = mOwner, commands = std::move(commands)] {
        for (const CommandLine& command : commands) {
            // A command that fails or cannot be started does not keep the next from running.
            try {
                NUtils::NCommandRunner::Instance().Run(command);
            } catch (const std::exception& error) {
                std::cout << owner << ": " << Joined(command) << " failed: " << error.what() << std::endl;
            } catch (...) {
                std::cout << owner << ": " << Joined(command) << " failed" << std::endl;
            }
        }
    });
}

bool NCommandLauncher::StartTask(const std::string& what, std::function<void()> task)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Reaping first makes the limit count unfinished batches: with four entries, one of them
    // ended, three remain and the new one is accepted.
    ReapLocked();
    if (mBatches.size() >= kMaxRunning) {
        std::cout << mOwner << ": still busy with earlier commands, " << what << " not started" << std::endl;
        return false;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    Batch batch;
    batch.done = done;
    // The catches are needed because an exception that leaves a thread function ends the process.
    batch.thread = NUtils::StartThread([owner = mOwner, what, task = std::move(task), done] {
        try {
            task();
        } catch (const std::exception& error) {
            std::cout << owner << ": " << what << " failed: " << error.what() << std::endl;
        } catch (...) {
            std::cout << owner << ": " << what << " failed" << std::endl;
        }
        // Reached after a failed task too, otherwise its slot would stay taken. As the last step
        // it keeps the join in ReapLocked short.
        done->store(true);
    });
    mBatches.push_back(std::move(batch));
    return true;
}

std::size_t NCommandLauncher::Running()
{
    std::lock_guard<std::mutex> lock(mMutex);
    ReapLocked();
    return mBatches.size();
}

void NCommandLauncher::ReapLocked()
{
    for (auto it = mBatches.begin(); it != mBatches.end();) {
        if (it->done->load()) {
            // Joined before the erase, since destroying a joinable std::thread terminates the
            // process.
            it->thread.join();
            it = mBatches.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace NPage
