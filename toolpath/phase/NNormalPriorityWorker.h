#pragma once
// A thread of its own that runs the jobs handed to it one after the other,
// at the operating system's normal scheduling whatever the thread that made
// it runs at. The planner's thread runs at real-time priority; work it hands
// here (writing the steps' exports, the outline smoothing's team of threads)
// runs beside the cycle and the drives instead of ahead of them, and the
// threads a job starts inherit the worker's scheduling, not the planner's.
//
// The worker lives as long as its owner; the planner's two (Exports,
// Smoothing) live as long as the process, so no plan pays for starting
// threads, and an OpenMP team started on the worker stays with it from one
// plan to the next.

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

class NNormalPriorityWorker {
public:
    // Starts the thread; name is its name in the system (at most 15 characters kept).
    explicit NNormalPriorityWorker(std::string name);
    // Runs the jobs still queued, then ends the thread.
    ~NNormalPriorityWorker();
    NNormalPriorityWorker(const NNormalPriorityWorker&) = delete;
    NNormalPriorityWorker& operator=(const NNormalPriorityWorker&) = delete;

    // Queues a job after the ones already queued; the future is ready once
    // it has run and holds what it threw.
    std::shared_future<void> Post(std::function<void()> job);
    // Runs the job on the worker and waits for it; rethrows what it threw.
    // Called on the worker's own thread it runs at once.
    void Run(const std::function<void()>& job);
    bool IsWorkerThread() const { return std::this_thread::get_id() == mThread.get_id(); }

    // The planner's writer of the steps' exports.
    static NNormalPriorityWorker& Exports();
    // The thread that leads the outline smoothing's team.
    static NNormalPriorityWorker& Smoothing();
    // The thread that shares the larger loops of a plan with the planner's.
    static NNormalPriorityWorker& Helper();

    // Runs work over the items 0 .. count - 1 in pieces of at most piece
    // items (work(from, to) for [from, to)), on the calling thread and on
    // the Helper thread, each taking the next piece as it gets to it: what
    // the helper does not get to (it is busy with another job, or the machine
    // leaves it no core), the calling thread does, so the calling thread
    // waits at most for a piece the helper is in the middle of. Returns once
    // every piece is done; rethrows the first exception a piece threw (the
    // other pieces still run). work must allow two calls at once on
    // different pieces.
    static void Share(size_t count, size_t piece, const std::function<void(size_t, size_t)>& work);

private:
    void Loop();

    std::string mName;
    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<std::packaged_task<void()>> mJobs;
    bool mEnding = false;
    std::thread mThread;
};
