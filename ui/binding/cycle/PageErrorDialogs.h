#pragma once
// Page errors told to the operator: each becomes an error dialog with an OK
// button on the cycle's shared dialog record, which the cycle-message page
// shows. Once the operator has pressed OK the HMI goes back to the page it
// showed before, which shows its values again.
//
// A dialog of the cycle's own that waits for its answer is never replaced:
// the errors wait until it is answered. Errors told meanwhile (a burst of
// refused writes) are shown together in one dialog, the same text once; a
// dialog shown over ours (the cycle asks something, or changes the screen)
// brings ours back afterwards. The dialogs are posted and waited for on a
// worker thread of this object, so that whoever tells an error (an HMI
// write, a page handler) never waits for the operator.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class NCycleMessage;

class PageErrorDialogs {
public:
    // At most this many texts wait; more are dropped (they are in the log).
    static constexpr std::size_t kMaxWaiting = 8;
    static constexpr int kPollMs = 100;

    // shared: the cycle's dialog record, which outlives this object;
    // currentPage and showPage read and set the page the HMI shows.
    PageErrorDialogs(NCycleMessage* shared, std::function<std::string()> currentPage,
                     std::function<void(const std::string&)> showPage);
    // Ends a dialog of ours still waiting for OK and the worker.
    ~PageErrorDialogs();
    PageErrorDialogs(const PageErrorDialogs&) = delete;
    PageErrorDialogs& operator=(const PageErrorDialogs&) = delete;

    void Tell(const std::string& pageId, const std::string& text);

private:
    struct Waiting {
        std::string pageId;
        std::string text;
    };
    enum class End { ANSWERED, REPLACED, GONE, STOPPED };

    void Run();
    // Posts the waiting texts once no dialog waits for its answer; false when stopped.
    bool Post(uint64_t& dialogId, std::vector<Waiting>& shown, std::string& pageBefore);
    End WaitForAnswer(uint64_t dialogId);
    // Sleeps one poll period or until stopped; false when stopped.
    bool Pause();

    NCycleMessage* mShared;
    std::function<std::string()> mCurrentPage;
    std::function<void(const std::string&)> mShowPage;

    std::mutex mMutex; // the three members below
    std::condition_variable mWake;
    std::vector<Waiting> mWaiting;
    bool mStop = false;

    std::thread mWorker; // last: started once the rest is built
};
