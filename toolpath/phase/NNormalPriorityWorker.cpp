#include "toolpath/phase/NNormalPriorityWorker.h"

#include <pthread.h>
#include <sched.h>

NNormalPriorityWorker::NNormalPriorityWorker(std::string name) : mName(std::move(name))
{
    mThread = std::thread([this] { Loop(); });
}

NNormalPriorityWorker::~NNormalPriorityWorker()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEnding = true;
    }
    mWake.notify_all();
    if (mThread.joinable())
        mThread.join();
}

std::shared_future<void> NNormalPriorityWorker::Post(std::function<void()> job)
{
    std::packaged_task<void()> task(std::move(job));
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
