#include "nutils/thread/NThreadPool.h"
#include "nutils/system/NFatalSignal.h"
#include "nutils/thread/NThreadStart.h"

#include <sched.h>

class NThreadPool::Worker {
public:
    enum class State { STARTING, FREE, RESERVED, BUSY };

    State state = State::STARTING;
    std::function<void()> body;
    std::condition_variable wake;
    std::thread thread;
    pthread_t handle{};
    // The running body has called Release.
    bool released = false;
    NThreadPool* pool = nullptr;
};

namespace {
// The pool's thread the calling thread is, if any.
thread_local NThreadPool::Worker* tCurrentWorker = nullptr;

void BackToNormal()
{
    const sched_param normal{};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &normal);
}
} // namespace

NThreadPool::NThreadPool(std::string name) : mName(std::move(name)) {}

NThreadPool::~NThreadPool()
{
    std::vector<std::unique_ptr<Worker>> workers;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEnding = true;
        for (auto& worker : mWorkers)
            worker->wake.notify_all();
        workers.swap(mWorkers);
    }
    // Every thread returns from its body, if it has one, and then ends.
    for (auto& worker : workers)
        if (worker->thread.joinable())
            worker->thread.join();
}

NThreadPool::Worker& NThreadPool::Reserve()
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (auto& worker : mWorkers) {
        if (worker->state == Worker::State::FREE) {
            worker->state = Worker::State::RESERVED;
            return *worker;
        }
    }
    mWorkers.push_back(std::make_unique<Worker>());
    Worker& worker = *mWorkers.back();
    worker.pool = this;
    worker.thread = NUtils::StartThread([this, &worker] { Loop(worker); });
    // A new thread has the scheduling of the thread that made it: it is
    // handed out only once it is back at the normal one.
    worker.wake.wait(lock, [&worker] { return worker.state != Worker::State::STARTING; });
    worker.state = Worker::State::RESERVED;
    return worker;
}

void NThreadPool::Run(Worker& worker, std::function<void()> body)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        worker.body = std::move(body);
        worker.state = Worker::State::BUSY;
    }
    worker.wake.notify_all();
}

void NThreadPool::Release()
{
    Worker* worker = tCurrentWorker;
    if (worker == nullptr)
        return;
    BackToNormal();
    std::lock_guard<std::mutex> lock(worker->pool->mMutex);
    if (worker->state != Worker::State::BUSY || worker->released)
        return;
    worker->released = true;
    worker->state = Worker::State::FREE;
}

pthread_t NThreadPool::Handle(const Worker& worker)
{
    return worker.handle;
}

size_t NThreadPool::GetThreadCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mWorkers.size();
}

size_t NThreadPool::GetFreeCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    size_t free = 0;
    for (const auto& worker : mWorkers)
        free += worker->state == Worker::State::FREE ? 1 : 0;
    return free;
}

void NThreadPool::Loop(Worker& worker)
{
    BackToNormal();
    pthread_setname_np(pthread_self(), mName.substr(0, 15).c_str());
    tCurrentWorker = &worker;
    std::unique_lock<std::mutex> lock(mMutex);
    worker.handle = pthread_self();
    worker.state = Worker::State::FREE;
    worker.wake.notify_all();
    for (;;) {
        worker.wake.wait(lock, [&] { return mEnding || worker.state == Worker::State::BUSY; });
        if (worker.state != Worker::State::BUSY)
            return;
        std::function<void()> body = std::move(worker.body);
        worker.body = nullptr;
        lock.unlock();
        body();
        body = nullptr;
        lock.lock();
        if (worker.released) {
            // Free since Release (maybe handed its next body already).
            worker.released = false;
            continue;
        }
        lock.unlock();
        // Whatever the body ran at, the next one starts from normal.
        BackToNormal();
        lock.lock();
        worker.state = Worker::State::FREE;
    }
}
