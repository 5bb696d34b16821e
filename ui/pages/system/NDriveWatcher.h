#pragma once
// The removable-drive watcher of the system pages that read from and write
// to a USB drive. It finds the mounted drives (the block-device list unless a
// finder is given), keeps the drive count it saw last, and runs the page's
// pass once a period on its own thread until it is stopped. A pass that
// fails is logged and the next one runs as usual: a drive pulled halfway
// through a pass must not end the watching.
//
// The count belongs to whoever runs the passes (the thread, or a test that
// runs them itself without starting it).

#include "nutils/param/NBoolParam.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class NDriveWatcher {
public:
    using DriveFinder = std::function<std::vector<std::string>()>;

    explicit NDriveWatcher(DriveFinder finder = {});
    // Stops the thread and waits for it.
    ~NDriveWatcher();
    NDriveWatcher(const NDriveWatcher&) = delete;
    NDriveWatcher& operator=(const NDriveWatcher&) = delete;

    // Starts the thread: one pass after each period, the first after one period.
    void Start(std::chrono::milliseconds period, std::function<void()> pass);
    // Wakes the thread and waits for it; a pass under way ends first. Safe to
    // call more than once and without Start.
    void Stop();

    // The mount paths of the removable drives.
    std::vector<std::string> FindDrives() const;
    // The first drive, or the empty text; sets both drive flags to match.
    std::string FirstDrive(NUtils::NBoolParam& haveDrive, NUtils::NBoolParam& noDrive) const;
    // Counts the drives; true when the count differs from the one seen last
    // (which it then becomes).
    bool DriveCountChanged();
    // The drive count seen last.
    std::size_t DriveCount() const { return mLastDriveCount; }

private:
    void Run(std::chrono::milliseconds period, const std::function<void()>& pass);

    DriveFinder mFinder;
    std::size_t mLastDriveCount = 0;
    std::mutex mWakeMutex;
    std::condition_variable mWake;
    std::atomic<bool> mStopRequested{false};
    std::thread mThread;
};
