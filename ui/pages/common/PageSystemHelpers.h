#pragma once
// What the pages that act on the machine's computer share: running a command
// and reading what it printed, starting commands without waiting for them,
// finding the removable drive, and keeping only the file names a page offers.
//
// Commands are argument vectors run through the process's command runner;
// no shell ever sees a text that came from the HMI.

#include "nutils/param/NBoolParam.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace NPage {

using CommandLine = std::vector<std::string>;

// The whole standard output of the command, or the empty text when it could
// not be started (its exit status is not looked at). With trace, the command
// and what it printed go to standard output.
std::string ProcessExec(const CommandLine& command, bool trace = false);

// The mount path of the first removable drive, or the empty text; sets
// "have" to whether one was found and then "doesntHave" to the opposite.
std::string GetRemoveableDriveLetter(NUtils::NBoolParam& have, NUtils::NBoolParam& doesntHave);

// Drops, in place and keeping the order, every name that does not contain
// part (when part is not empty) or does not end with ending (when ending is
// not empty). Both empty keep every name.
void FilterListForValidFiles(std::vector<std::string>& names, const std::string& part, const std::string& ending);

// Starts commands and returns at once: the commands of one batch run one
// after the other, in order, on a thread of their own, so a page handler on
// an HMI thread is never held up by a command (a viewer that stays open, a
// slow sync). A command that cannot be started is passed over and the next
// one runs. The launcher waits for its batches when it goes.
class NCommandLauncher {
public:
    // Batches still running at most; a further one is refused.
    static constexpr std::size_t kMaxRunning = 4;

    explicit NCommandLauncher(std::string owner);
    ~NCommandLauncher();
    NCommandLauncher(const NCommandLauncher&) = delete;
    NCommandLauncher& operator=(const NCommandLauncher&) = delete;

    // False, with nothing started, when too many batches are still running.
    bool Start(std::vector<CommandLine> batch);
    // The same for a task of the page's own (told by what in messages).
    bool StartTask(const std::string& what, std::function<void()> task);
    std::size_t Running();

private:
    struct Batch {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // Joins the batches that have ended; the lock held.
    void ReapLocked();

    std::string mOwner;
    std::mutex mMutex;
    std::list<Batch> mBatches;
};

} // namespace NPage
