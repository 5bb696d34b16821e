#pragma once
// The spindle servo drive of the simulated hardware on a pseudo-terminal,
// with what the link's tests ask of it besides: every request kept, read
// values of the test's choosing, a motor that follows the velocity commands
// only when asked to, and faults queued for the next requests (otherwise it
// answers like the real drive: address 0xFF, status 1 = 0x01).

#include "sim/hardware/NSimulatedSpindleDrive.h"
#include "machine/spindle/drive/AMC_Controller_Instance.h"

#include "nutils/text/NWException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace SpindleDriveSim {

// Drive velocity units (DS1) per raw count, and spindle RPM per raw count.
inline constexpr double kDs1PerCount = 20000.0 / 131072.0 / (200.0 / 3.0);
inline constexpr double kRpmPerCount = kDs1PerCount * 1000.0 / 3.0;

inline uint16_t Crc(const std::vector<uint8_t>& aBytes)
{
    // The drive's own CRC-16/XMODEM, written apart from the link's.
    return NSimulatedSpindleDrive::Crc(aBytes.data(), aBytes.size());
}

// The text key of the NWException a call throws (its text for a plain-text
// one), or "" when it throws none. Standard output is swallowed.
inline std::string ErrorOf(const std::function<void()>& aCall)
{
    std::string error;
    testing::internal::CaptureStdout();
    try {
        aCall();
    } catch (const NUtils::NWException& e) {
        const std::string key = e.GetErrorID().GetID().GetKey();
        error = (key.empty() || key == "NON_TRANSLATED_ERROR") ? e.GetText().Str() : key;
    }
    testing::internal::GetCapturedStdout();
    return error;
}

inline std::string Hex(const std::vector<uint8_t>& aBytes)
{
    std::string out;
    char piece[4];
    for (size_t i = 0; i < aBytes.size(); ++i) {
        std::snprintf(piece, sizeof piece, i == 0 ? "%02X" : " %02X", aBytes[i]);
        out += piece;
    }
    return out;
}

inline std::vector<uint8_t> Bytes(const std::string& aHex)
{
    std::vector<uint8_t> out;
    size_t at = 0;
    while (at < aHex.size()) {
        if (aHex[at] == ' ') {
            ++at;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoul(aHex.substr(at, 2), nullptr, 16)));
        at += 2;
    }
    return out;
}

// What the drive does with the next request.
enum class Fault {
    None,
    Silent,            // no answer at all
    ForeignFirst,      // a packet for another address first, then the answer
    Split,             // the answer in two pieces, 150 ms apart (the port reads them apart)
    NoiseFirst,        // stray bytes before the answer
    BadHeaderCrc,      // the answer with a wrong header CRC
    BadDataCrc,        // the answer with a wrong data CRC
    OtherStatus,       // status 1 = 0x08, status 2 = 0x00: a status the host does not judge
    ForeignOnly,       // only a packet for another address
    Truncated,         // the first 5 bytes of the answer, nothing more
    AtTheDeadline,     // the answer, and once the host's port holds it, the on-answered hook
                       // (a test passes the deadline there, before the host's threads run)
};

using Request = NSimulatedSpindleDrive::Request;

class SimulatedSpindleDrive {
public:
    SimulatedSpindleDrive()
    {
        mDrive.SetMotorFollows(false);
        mDrive.SetResponder([this](const Request& aRequest, const std::vector<uint8_t>& aReply) {
            return Answer(aRequest, aReply);
        });
    }
    SimulatedSpindleDrive(const SimulatedSpindleDrive&) = delete;
    SimulatedSpindleDrive& operator=(const SimulatedSpindleDrive&) = delete;

    const std::string& Device() const { return mDrive.Device(); }

    // Data bytes (in reply order) the drive returns for reads of (index, offset).
    void SetValue(uint8_t aIndex, uint8_t aOffset, std::vector<uint8_t> aData)
    {
        mDrive.SetValue(aIndex, aOffset, std::move(aData));
    }
    // Faults for the next requests, in order; then the drive answers normally.
    void QueueFaults(std::vector<Fault> aFaults)
    {
        std::lock_guard<std::mutex> lock(mLock);
        mFaults.insert(mFaults.end(), aFaults.begin(), aFaults.end());
    }
    // Faults for the next requests on parameter aIndex only, before the queue above.
    void QueueFaultsFor(uint8_t aIndex, std::vector<Fault> aFaults)
    {
        std::lock_guard<std::mutex> lock(mLock);
        auto& queue = mFaultsFor[aIndex];
        queue.insert(queue.end(), aFaults.begin(), aFaults.end());
    }
    // The fault for every request once the queue is empty.
    void SetDefaultFault(Fault aFault)
    {
        std::lock_guard<std::mutex> lock(mLock);
        mDefaultFault = aFault;
    }
    // Like a drive with its motor: a velocity command sets the measured
    // speed (index 0x11, offset 0) to the commanded value, a disable with
    // brake sets it to 0.
    void FollowVelocity(bool aFollow) { mDrive.SetMotorFollows(aFollow); }
    // Called (on the drive's thread) when a request goes unanswered.
    void OnSilent(std::function<void()> aHook)
    {
        std::lock_guard<std::mutex> lock(mLock);
        mOnSilent = std::move(aHook);
    }

    // Called (on the drive's thread) once an answer at the deadline is in the host's port.
    void OnAnswered(std::function<void()> aHook)
    {
        std::lock_guard<std::mutex> lock(mLock);
        mOnAnswered = std::move(aHook);
    }

    std::vector<Request> Requests() const
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mRequests;
    }
    size_t RequestCount() const
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mRequests.size();
    }
    void ClearRequests()
    {
        std::lock_guard<std::mutex> lock(mLock);
        mRequests.clear();
    }

    // A reply packet as the drive sends it.
    static std::vector<uint8_t> Reply(uint8_t aAddress, uint8_t aControl, uint8_t aStatus1,
                                      const std::vector<uint8_t>& aData)
    {
        return NSimulatedSpindleDrive::Reply(aAddress, aControl, aStatus1, aData);
    }

private:
    // Keeps the request and answers it with the fault due; false leaves the
    // good answer to the drive.
    bool Answer(const Request& aRequest, const std::vector<uint8_t>& aGood)
    {
        Fault fault;
        std::function<void()> onSilent, onAnswered;
        {
            std::lock_guard<std::mutex> lock(mLock);
            mRequests.push_back(aRequest);
            auto forIndex = mFaultsFor.find(aRequest.index);
            if (forIndex != mFaultsFor.end() && !forIndex->second.empty()) {
                fault = forIndex->second.front();
                forIndex->second.pop_front();
            } else if (!mFaults.empty()) {
                fault = mFaults.front();
                mFaults.pop_front();
            } else {
                fault = mDefaultFault;
            }
            onSilent = mOnSilent;
            onAnswered = mOnAnswered;
        }
        // The read data of the good answer (between its header and data CRC).
        const std::vector<uint8_t> data =
            aGood.size() > 10 ? std::vector<uint8_t>(aGood.begin() + 8, aGood.end() - 2) : std::vector<uint8_t>{};
        switch (fault) {
        case Fault::None:
            return false;
        case Fault::Silent:
            if (onSilent)
                onSilent();
            break;
        case Fault::ForeignFirst: {
            std::vector<uint8_t> both = Reply(0x01, aRequest.control, 0x01, {0x11, 0x22});
            both.insert(both.end(), aGood.begin(), aGood.end());
            mDrive.SendRaw(both);
            break;
        }
        case Fault::Split:
            mDrive.SendRaw(std::vector<uint8_t>(aGood.begin(), aGood.begin() + 5));
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            mDrive.SendRaw(std::vector<uint8_t>(aGood.begin() + 5, aGood.end()));
            break;
        case Fault::NoiseFirst: {
            std::vector<uint8_t> both = {0x00, 0x0A, 0x13, 0x37};
            both.insert(both.end(), aGood.begin(), aGood.end());
            mDrive.SendRaw(both);
            break;
        }
        case Fault::BadHeaderCrc: {
            std::vector<uint8_t> bad = aGood;
            bad[7] ^= 0x01;
            mDrive.SendRaw(bad);
            break;
        }
        case Fault::BadDataCrc: {
            std::vector<uint8_t> bad =
                Reply(0xFF, aRequest.control, 0x01, data.empty() ? std::vector<uint8_t>{0, 0} : data);
            bad.back() ^= 0x01;
            mDrive.SendRaw(bad);
            break;
        }
        case Fault::OtherStatus:
            mDrive.SendRaw(Reply(0xFF, aRequest.control, 0x08, data));
            break;
        case Fault::ForeignOnly:
            mDrive.SendRaw(Reply(0x01, aRequest.control, 0x01, data));
            break;
        case Fault::Truncated:
            mDrive.SendRaw(std::vector<uint8_t>(aGood.begin(), aGood.begin() + 5));
            break;
        case Fault::AtTheDeadline:
            mDrive.SendRaw(aGood);
            mDrive.WaitUntilTheHostCanRead(5000);
            if (onAnswered)
                onAnswered();
            break;
        }
        return true;
    }

    mutable std::mutex mLock;
    std::deque<Fault> mFaults;
    std::map<uint8_t, std::deque<Fault>> mFaultsFor;
    Fault mDefaultFault = Fault::None;
    std::function<void()> mOnSilent;
    std::function<void()> mOnAnswered;
    std::vector<Request> mRequests;
    // Last: its thread, which answers through the members above, ends first.
    // Its motor takes a new speed at once.
    NSimulatedSpindleDrive mDrive{0, 0};
};

// The link's clock for tests: real time, plus whatever the pauses skip while
// it runs fast (each pause then takes 1 ms). Every pause is recorded. A
// clock without real time moves only by the pauses; one told to hold the
// real time while fast moves only by the pauses while it runs fast.
class TestClock : public AMC_LinkClock {
public:
    explicit TestClock(bool aRealTime = true) : mRealTime(aRealTime) {}

    uint64_t GetTickMs() override
    {
        uint64_t real = RealMs();
        if (mHoldRealWhileFast && mFast) {
            std::lock_guard<std::mutex> lock(mLock);
            real = mRealAtFast;
        }
        return 1000 + (mRealTime ? real : 0) + mSkipped.load();
    }
    // While fast, the real time stands where it was when the clock went fast.
    void HoldRealTimeWhileFast() { mHoldRealWhileFast = true; }
    void Sleep(unsigned long aMilliseconds) override
    {
        {
            std::lock_guard<std::mutex> lock(mLock);
            mSleeps.push_back(aMilliseconds);
        }
        if (mFast) {
            mSkipped += aMilliseconds;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(aMilliseconds));
        }
    }
    // The clock jumps ahead at once (a caller that slept past its deadline).
    void Skip(unsigned long aMilliseconds) { mSkipped += aMilliseconds; }
    void SetFast(bool aFast)
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (aFast && !mFast)
            mRealAtFast = RealMs();
        mFast = aFast;
    }
    std::vector<unsigned long> Sleeps() const
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mSleeps;
    }
    void ClearSleeps()
    {
        std::lock_guard<std::mutex> lock(mLock);
        mSleeps.clear();
    }

private:
    uint64_t RealMs() const
    {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - mStart).count());
    }

    const bool mRealTime;
    const std::chrono::steady_clock::time_point mStart = std::chrono::steady_clock::now();
    std::atomic<bool> mHoldRealWhileFast{false};
    uint64_t mRealAtFast = 0;
    std::atomic<uint64_t> mSkipped{0};
    std::atomic<bool> mFast{false};
    mutable std::mutex mLock;
    std::vector<unsigned long> mSleeps;
};

} // namespace SpindleDriveSim
