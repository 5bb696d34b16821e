#pragma once
// Small multi-axis PVT profiles for the tests of the coordinate systems, the
// profile filter, the senders and the motion profile.

#include "toolpath/point/NMultiAxisPvtProfile.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

struct AxisPoints {
    char axis;
    std::vector<NPvt> points;
};

// The axes are added in the order given.
inline std::unique_ptr<NMultiAxisPvtProfile> MakeProfile(const std::vector<AxisPoints>& axes)
{
    auto profile = std::make_unique<NMultiAxisPvtProfile>();
    for (const AxisPoints& axis : axes) {
        auto* axisProfile = new NPvtProfile(static_cast<uint8_t>(axis.axis));
        for (const NPvt& point : axis.points)
            axisProfile->AddPVT(new NPvt(point));
        profile->AddAxisPvtProfile(axisProfile);
    }
    return profile;
}

// count points on each axis: positions start + i * step, velocity 0, time ms.
inline std::unique_ptr<NMultiAxisPvtProfile> RampProfile(const std::string& axes, size_t count, int timeMs,
                                                         double step = 0.01)
{
    std::vector<AxisPoints> list;
    for (char axis : axes) {
        AxisPoints points{axis, {}};
        for (size_t i = 0; i < count; ++i)
            points.points.emplace_back(static_cast<double>(i) * step, 0.0, timeMs, 0.0, 0.0);
        list.push_back(points);
    }
    return MakeProfile(list);
}

inline std::vector<double> Positions(const NPvtProfile* axis)
{
    std::vector<double> values;
    for (size_t i = 0; i < axis->GetNbrOfPoints(); ++i)
        values.push_back(axis->GetPoint(i)->GetPosition());
    return values;
}

inline std::vector<int> Times(const NPvtProfile* axis)
{
    std::vector<int> values;
    for (size_t i = 0; i < axis->GetNbrOfPoints(); ++i)
        values.push_back(axis->GetPoint(i)->GetTime());
    return values;
}

inline std::vector<double> Velocities(const NPvtProfile* axis)
{
    std::vector<double> values;
    for (size_t i = 0; i < axis->GetNbrOfPoints(); ++i)
        values.push_back(axis->GetPoint(i)->GetVelocity());
    return values;
}

// ---------------------------------------------------------------------------
// Drives for profile streaming.

#include "DriveTestSupport.h"

#include "drive/board/NTechnosoftGroup.h"

#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>

// A drive clock for streaming: each pause moves the simulated drives' clock
// as far (their buffers drain) and hands the drive messages to the drive
// system, as the parts update thread would. Streaming so runs in simulated
// time, as fast as the machine allows and exactly reproducible. A test may
// hold the time at a tick: a pause that would pass it waits until released.
class StreamingClock : public NTechnosoftClock {
public:
    uint64_t TickMs() override { return mTick.load(); }
    void Pause(unsigned long milliseconds) override
    {
        {
            std::unique_lock<std::mutex> lock(mHoldMutex);
            if (mTick.load() + milliseconds > mHoldAt) {
                mHeld = true;
                mHoldChanged.notify_all();
                mHoldChanged.wait(lock, [&] { return mTick.load() + milliseconds <= mHoldAt; });
                mHeld = false;
            }
        }
        mTick += milliseconds;
        NTmlSimulation::Instance().AdvanceTime(milliseconds);
        if (NTechnosoftMotionSystem* system = mSystem.load())
            system->ProcessEventMessages();
    }
    // Pauses stop before the tick passes ms from now.
    void HoldAfter(uint64_t ms)
    {
        std::lock_guard<std::mutex> lock(mHoldMutex);
        mHoldAt = mTick.load() + ms;
    }
    bool WaitHeld(int timeoutMs = 20000)
    {
        std::unique_lock<std::mutex> lock(mHoldMutex);
        return mHoldChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return mHeld; });
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(mHoldMutex);
            mHoldAt = std::numeric_limits<uint64_t>::max() / 2;
        }
        mHoldChanged.notify_all();
    }
    std::atomic<NTechnosoftMotionSystem*> mSystem{nullptr};

private:
    std::atomic<uint64_t> mTick{1000};
    std::mutex mHoldMutex;
    std::condition_variable mHoldChanged;
    uint64_t mHoldAt = std::numeric_limits<uint64_t>::max() / 2;
    bool mHeld = false;
};

// The machine's three boards with millimetre and degree conversions of one
// internal unit per load unit (so positions in the tests read as drive
// counts), 1 ms samples, and the groups "ALL" and "YXC".
class ProfileDriveTest : public DriveTest {
protected:
    ProfileDriveTest() { Sim().UseManualClock(true); }
    ~ProfileDriveTest() override
    {
        mStreaming->Release();
        mStreaming->mSystem = nullptr;
    }

    NTechnosoftBoardSettings UnitSettings(uint8_t id, const std::string& name, double samplePeriod = 0.001)
    {
        NTechnosoftBoardSettings settings = Settings(id, name);
        settings.GetAxisSettings().SetLoadRatio(1.0);
        settings.GetAxisSettings().SetEncoderLines(0.25);
        settings.GetAxisSettings().SetSamplePeriod(samplePeriod);
        return settings;
    }

    NTechnosoftMotionSystem& Machine()
    {
        if (!mSystem) {
            mSystem = std::make_unique<NTechnosoftMotionSystem>(UsbChannel());
            mSystem->AddBoard(UnitSettings(3, "Y"));
            mSystem->AddBoard(UnitSettings(4, "X"));
            mSystem->AddBoard(UnitSettings(2, "C"));
            auto* all = new NTechnosoftGroup(1, "ALL");
            auto* yxc = new NTechnosoftGroup(2, "YXC");
            for (const char* name : {"Y", "X", "C"}) {
                all->AddBoard(mSystem->GetBoard(name));
                yxc->AddBoard(mSystem->GetBoard(name));
            }
            mSystem->AddGroup(all);
            mSystem->AddGroup(yxc);
            mSystem->InitCommunication();
            for (const char* name : {"Y", "X", "C"})
                mSystem->GetBoard(name)->InitGroups();
            mStreaming->mSystem = mSystem.get();
        }
        return *mSystem;
    }

    std::shared_ptr<StreamingClock> mStreaming = std::make_shared<StreamingClock>();
    NScopedTechnosoftClock mScopedStreaming{mStreaming};
};
