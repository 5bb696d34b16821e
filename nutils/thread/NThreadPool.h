#pragma once
// Operating-system threads kept for the bodies of NThread workers that come
// and go often (one planner per lens): a worker handed to the pool runs its
// body on a thread the pool already has when one is free, and on a new one
// only when every thread is busy. The threads stay after their body ends and
// wait for the next one, so a machine that plans lens after lens starts no
// new thread for it.
//
// Each body runs at the scheduling its worker asks for (applied by the
// worker before the body is handed over); once the body has returned its
// thread goes back to the normal scheduling before it waits again.
//
// A pool ends its threads when it is destroyed, after the bodies still
// running have returned. A pool meant to serve the whole process is never
// destroyed: its threads then wait until the process ends.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

class NThreadPool {
public:
    // name: the system's name of the pool's threads (at most 15 characters kept).
    explicit NThreadPool(std::string name);
    ~NThreadPool();
    NThreadPool(const NThreadPool&) = delete;
    NThreadPool& operator=(const NThreadPool&) = delete;

    class Worker;

    // A thread of the pool kept for one body: a free one, or a new one
    // (ready, at normal scheduling) when none is free. Hand it its body
    // with Run.
    Worker& Reserve();
    // Runs body on the reserved thread; it is free again once body returned.
    void Run(Worker& worker, std::function<void()> body);
    // Called by a body on its pool's thread once it will no longer be
    // changed from outside, before it tells anyone it has ended: the thread
    // goes back to normal scheduling and is free for the next body at once
    // (which starts when this one returns), so that whoever waited for the
    // end finds it free. Does nothing on another thread.
    static void Release();
    // The system's handle of the thread, to set its scheduling while it
    // runs a body.
    static pthread_t Handle(const Worker& worker);

    // Threads the pool has started, and those of them waiting for a body.
    size_t GetThreadCount() const;
    size_t GetFreeCount() const;
    const std::string& GetName() const { return mName; }

private:
    void Loop(Worker& worker);

    std::string mName;
    mutable std::mutex mMutex;
    std::vector<std::unique_ptr<Worker>> mWorkers;
    bool mEnding = false;
};
