#include "ui/pages/system/NDriveWatcher.h"

#include "nutils/system/NDiskUtils.h"
#include "nutils/thread/NThreadStart.h"

#include <iostream>
#include <utility>

NDriveWatcher::NDriveWatcher(DriveFinder finder) : mFinder(std::move(finder)) {}

NDriveWatcher::~NDriveWatcher()
{
    Stop();
}

void NDriveWatcher::Start(std::chrono::milliseconds period, std::function<void()> pass)
{
    Stop();
    mStopRequested = false;
    mThread = NUtils::StartThread([this, period, pass = std::move(pass)] { Run(period, pass); });
}

void NDriveWatcher::Stop()
{
    mStopRequested = true;
    {
        std::lock_guard<std::mutex> lock(mWakeMutex);
        mWake.notify_all();
    }
    if (mThread.joinable())
        mThread.join();
}

std::vector<std::string> NDriveWatcher::FindDrives() const
{
    return mFinder ? mFinder() : NDiskUtils::FindAllRemovableDisks();
}

std::string NDriveWatcher::FirstDrive(NUtils::NBoolParam& haveDrive, NUtils::NBoolParam& noDrive) const
{
    const std::vector<std::string> drives = FindDrives();
    const std::string drive = drives.empty() ? std::string() : drives.front();
    haveDrive.SetValue(!drive.empty());
    noDrive.SetValue(drive.empty());
    return drive;
}

bool NDriveWatcher::DriveCountChanged()
{
    if (FindDrives().size() == mLastDriveCount)
        return false;
    std::cout << "MonitorSystemThread detected change in USB devices" << std::endl;
    mLastDriveCount = FindDrives().size();
    return true;
}

void NDriveWatcher::Run(std::chrono::milliseconds period, const std::function<void()>& pass)
{
    while (!mStopRequested) {
        {
            std::unique_lock<std::mutex> lock(mWakeMutex);
            if (mWake.wait_for(lock, period, [this] { return mStopRequested.load(); }))
                break;
        }
        try {
            pass();
        } catch (const std::exception& error) {
            std::cout << "MonitorSystemThread: " << error.what() << std::endl;
        } catch (...) {
            std::cout << "MonitorSystemThread failed" << std::endl;
        }
    }
}
