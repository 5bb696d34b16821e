/*
 * Gathers error texts and shows them on the shared dialog record from a single worker thread. Tell
 * only appends to the waiting list and wakes the worker; Run then loops through Post, which puts
 * the whole list into one dialog, and WaitForAnswer, which polls the record until that dialog has
 * ended. The list and the stop flag are guarded by mMutex, the record by its own lock. The two are
 * never held together here, and the page callbacks run under neither.
 */
#include "ui/binding/cycle/PageErrorDialogs.h"

#include "cycle/engine/NCycleMessage.h"
#include "nutils/thread/NThreadStart.h"

#include <algorithm>
#include <chrono>
#include <iostream>

namespace {
constexpr const char* kDialogPage = "cyclemessage";
}

PageErrorDialogs::PageErrorDialogs(NCycleMessage* shared, std::function<std::string()> currentPage,
                                   std::function<void(const std::string&)> showPage)
    : mShared(shared), mCurrentPage(std::move(currentPage)), mShowPage(std::move(showPage))
{
    // Started in the body, once every member exists, because Run uses the list, the mutex and the
    // callbacks straight away.
    mWorker = NUtils::StartThread([this] { Run(); });
}

PageErrorDialogs::~PageErrorDialogs()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Set under the lock so that the worker cannot test the flag, miss the notify and then
        // sleep on. The join below waits for a callback still running, so whatever the callbacks
        // use must live until then.
        mStop = true;
    }
    mWake.notify_all();
    mWorker.join();
}

void PageErrorDialogs::Tell(const std::string& pageId, const std::string& text)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Only the text is compared: the same text from a second page keeps the first page's id. A
        // text already on screen has left the list, so telling it again queues it for the next
        // dialog.
        const bool known = std::any_of(mWaiting.begin(), mWaiting.end(),
                                       [&text](const Waiting& waiting) { return waiting.text == text; });
        if (known)
            return;
        if (mWaiting.size() >= kMaxWaiting) {
            std::cout << "Page " << pageId << ": too many errors waiting, not shown: " << text << std::endl;
            return;
        }
        mWaiting.push_back({pageId, text});
    }
    mWake.notify_all();
}

bool PageErrorDialogs::Pause()
{
    std::unique_lock<std::mutex> lock(mMutex);
    // The wait gives back the value of mStop, hence the negation. A notify from Tell does not cut
    // the sleep short, because the predicate is still false.
    return !mWake.wait_for(lock, std::chrono::milliseconds(kPollMs), [this] { return mStop; });
}

bool PageErrorDialogs::Post(uint64_t& dialogId, std::vector<Waiting>& shown, std::string& pageBefore)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (mStop)
                return false;
            shown = mWaiting;
        }
        if (shown.empty())
            return true;
        // Read anew on each try, so that it is the page shown just before the post even if the
        // operator changed pages while the record was busy.
        pageBefore = mCurrentPage();
        {
            // Checked and posted as one: a dialog of the cycle's that waits
            // for its answer (or a screen change for its acknowledgement),
            // or whose answer is not taken yet, is never replaced.
            auto lock = mShared->Lock();
            const bool busy = mShared->HasWaiter() ||
                              (mShared->GetState() == NCycleMessage::STATE_POSTED &&
                               (mShared->HasButtons() || mShared->GetType() == NCycleMessage::MSG_TYPE_SHOW_SCREEN));
            if (!busy) {
                NCycleMessage dialog;
                dialog.type.SetValue(NCycleMessage::MSG_TYPE_ERROR);
                dialog.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK);
                std::string text;
                for (const Waiting& waiting : shown)
                    text += (text.empty() ? "" : "\n") + waiting.text;
                dialog.text.SetValue(text);
                dialogId = mShared->Post(dialog);
                break;
            }
        }
        if (!Pause())
            return false;
    }
    {
        // What came meanwhile waits for the next dialog.
        std::lock_guard<std::mutex> lock(mMutex);
        // Only this worker removes entries and Tell only appends, so the first shown.size()
        // entries are still the ones posted. With two shown and a third told meanwhile, the third
        // stays.
        mWaiting.erase(mWaiting.begin(), mWaiting.begin() + static_cast<std::ptrdiff_t>(shown.size()));
    }
    mShared->NotifyPosted();
    return true;
}

PageErrorDialogs::End PageErrorDialogs::WaitForAnswer(uint64_t dialogId)
{
    for (;;) {
        {
            auto lock = mShared->Lock();
            // The id is compared first: once another dialog is on the record, the state read below
            // would be that dialog's and not ours.
            if (mShared->GetDialogId() != dialogId)
                return End::REPLACED;
            if (mShared->GetState() == NCycleMessage::STATE_ANSWERED)
                return End::ANSWERED;
            // Ended elsewhere, or no HMI to show it.
            if (mShared->GetState() == NCycleMessage::STATE_CANCELLED || mShared->GetNumberOfObserver() == 0)
                return End::GONE;
        }
        if (!Pause()) {
            mShared->Cancel(dialogId);
            return End::STOPPED;
        }
    }
}

void PageErrorDialogs::Run()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mWake.wait(lock, [this] { return mStop || !mWaiting.empty(); });
            if (mStop)
                return;
        }
        uint64_t dialogId = 0;
        std::vector<Waiting> shown;
        std::string pageBefore;
        if (!Post(dialogId, shown, pageBefore))
            return;
        if (shown.empty())
            continue;
        switch (WaitForAnswer(dialogId)) {
        case End::STOPPED:
            return;
        // The texts left the list in Post, so they are dropped here and not shown again.
        case End::GONE:
            break;
        case End::REPLACED: {
            // Shown again once the dialog shown over it is done.
            std::lock_guard<std::mutex> lock(mMutex);
            std::vector<Waiting> again;
            for (const Waiting& waiting : shown)
                if (std::none_of(mWaiting.begin(), mWaiting.end(),
                                 [&waiting](const Waiting& w) { return w.text == waiting.text; }))
                    again.push_back(waiting);
            // Put in front to keep the older errors first. If A and B were shown and B and C wait
            // by now, only A is added, giving A, B, C.
            mWaiting.insert(mWaiting.begin(), again.begin(), again.end());
            break;
        }
        case End::ANSWERED: {
            // Back to the page the operator worked on, unless the HMI left
            // the dialog page meanwhile.
            std::string page = pageBefore;
            // A dialog brought back after a replacement may have been posted while the HMI was
            // already on the dialog page; the page of the last error shown then serves as the way
            // back.
            if (page.empty() || page == kDialogPage)
                page = shown.back().pageId;
            if (mCurrentPage() == kDialogPage && !page.empty() && page != kDialogPage)
                mShowPage(page);
            break;
        }
        }
    }
}
