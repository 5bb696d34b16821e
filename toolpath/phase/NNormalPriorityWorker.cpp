/*
 * Runs queued jobs one at a time on a dedicated thread and lets a caller split a loop with such a
 * thread. Post wraps a job in a task, queues it under the mutex and wakes Loop, which runs it with
 * the mutex released; an exception travels back through the job's future. Share deals out pieces
 * through an atomic counter, so the caller never depends on the helper having started.
 */
#include "toolpath/phase/NNormalPriorityWorker.h"
#include "nutils/thread/NThreadStart.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>

#include <pthread.h>
#include <sched.h>

NNormalPriorityWorker::NNormalPriorityWorker(std::string name) : mName(std::move(name))
{
    mThread = NUtils::StartThread([this] { Loop(); });
}

NNormalPriorityWorker::~NNormalPriorityWorker()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Set under the mutex, so the change cannot fall between Loop's check of the condition and
        // its going to sleep, which would lose the wake-up.
        mEnding = true;
    }
    mWake.notify_all();
    if (mThread.joinable())
        mThread.join();
}

std::shared_future<void> NNormalPriorityWorker::Post(std::function<void()> job)
{
    std::packaged_task<void()> task(std::move(job));
    // The future has to be taken before the task is moved into the queue.
    std::shared_future<void> done = task.get_future().share();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mJobs.push_back(std::move(task));
    }
    mWake.notify_one();
    return done;
}

void NNormalPriorityWorker::Run(const std::function<void()>& job)
{
    // Queuing from the worker's own thread and then waiting would block forever, as the job could
    // start only after the current one ended.
    if (IsWorkerThread()) {
        job();
        return;
    }
    Post(job).get();
}

void NNormalPriorityWorker::Loop()
{
    // A new thread inherits the scheduling of the thread that made it (the
    // planner's real-time one, when the planner is the first to ask): back
    // to normal, which any thread may do for itself.
    sched_param normal{};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &normal);
    // Linux refuses thread names longer than 15 characters, hence the cut.
    pthread_setname_np(pthread_self(), mName.substr(0, 15).c_str());
    for (;;) {
        std::packaged_task<void()> task;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mWake.wait(lock, [this] { return mEnding || !mJobs.empty(); });
            if (mJobs.empty())
                return;
            task = std::move(mJobs.front());
            mJobs.pop_front();
        }
        task();
    }
}

NNormalPriorityWorker& NNormalPriorityWorker::Exports()
{
    static NNormalPriorityWorker worker("PlannerExport");
    return worker;
}

NNormalPriorityWorker& NNormalPriorityWorker::Smoothing()
{
    static NNormalPriorityWorker worker("PlannerSmooth");
    return worker;
}

NNormalPriorityWorker& NNormalPriorityWorker::Helper()
{
    static NNormalPriorityWorker worker("PlannerHelp");
    return worker;
}

void NNormalPriorityWorker::Share(size_t count, size_t piece, const std::function<void(size_t, size_t)>& work)
{
    if (count == 0)
        return;
    piece = std::max<size_t>(piece, 1);
    // Lives as long as the last of the two threads needs it: a helper that
    // gets to the job only after the pieces are done finds none left and
    // never calls work.
    struct Pieces {
        // Points at the caller's function, which stays valid because Share returns only after the
        // last piece is done.
        const std::function<void(size_t, size_t)>* work = nullptr;
        size_t count = 0;
        size_t piece = 0;
        size_t total = 0;
        std::atomic<size_t> next{0};
        std::atomic<size_t> done{0};
        std::mutex mutex;
        std::condition_variable allDone;
        std::exception_ptr error;
    };
    auto shared = std::make_shared<Pieces>();
    shared->work = &work;
    shared->count = count;
    shared->piece = piece;
    // Rounded up: 10 items in pieces of 4 make 3 pieces, the last covering items 8 and 9.
    shared->total = (count + piece - 1) / piece;
    const auto take = [](Pieces& p) {
        for (;;) {
            const size_t k = p.next.fetch_add(1, std::memory_order_relaxed);
            if (k >= p.total)
                return;
            try {
                (*p.work)(k * p.piece, std::min(p.count, (k + 1) * p.piece));
            } catch (...) {
                std::lock_guard<std::mutex> lock(p.mutex);
                if (!p.error)
                    p.error = std::current_exception();
            }
            // A piece that threw is counted too; otherwise the wait below would never end.
            if (p.done.fetch_add(1, std::memory_order_acq_rel) + 1 == p.total) {
                std::lock_guard<std::mutex> lock(p.mutex);
                p.allDone.notify_all();
            }
        }
    };
    if (shared->total > 1)
        Helper().Post([shared, take] { take(*shared); });
    take(*shared);
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->allDone.wait(lock, [&] { return shared->done.load(std::memory_order_acquire) == shared->total; });
    if (shared->error)
        std::rethrow_exception(shared->error);
}
