#pragma once
// A spindle servo drive of our own on a pseudo-terminal: the link opens the
// device side, the drive reads requests on the master side and answers like
// the real drive (address 0xFF, status 1 = 0x01, read data from its table),
// unless a fault is queued for the next request.

#include "machine/spindle/drive/AMC_Controller_Instance.h"

#include "nutils/text/NWException.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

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
    // Straight CRC-16/XMODEM, written independently of the link's own.
    uint16_t crc = 0;
    for (uint8_t b : aBytes) {
        crc = static_cast<uint16_t>(crc ^ (b << 8));
        for (int i = 0; i < 8; ++i)
            crc = static_cast<uint16_t>((crc & 0x8000) ? ((crc << 1) ^ 0x1021) : (crc << 1));
    }
    return crc;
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
};

struct Request {
    std::vector<uint8_t> bytes; // as received, with the line feed
    uint8_t control = 0;
    uint8_t index = 0;
    uint8_t offset = 0;
    uint8_t words = 0;
    std::vector<uint8_t> data;
    std::chrono::steady_clock::time_point at;

    uint8_t Command() const { return control & 3; }
    uint8_t Sequence() const { return static_cast<uint8_t>(control >> 2); }
};

class SimulatedSpindleDrive {
public:
    SimulatedSpindleDrive()
    {
        mMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (mMaster < 0 || ::grantpt(mMaster) != 0 || ::unlockpt(mMaster) != 0)
            return;
        mDevice = ::ptsname(mMaster);
        ::fcntl(mMaster, F_SETFL, ::fcntl(mMaster, F_GETFL) | O_NONBLOCK);
        // Keeps the device side open (the master never sees a hang-up) and
        // raw until the link sets its own attributes.
        mKeep = ::open(mDevice.c_str(), O_RDWR | O_NOCTTY);
        termios tio{};
        ::tcgetattr(mKeep, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(mKeep, TCSANOW, &tio);
        mThread = std::thread([this] { Run(); });
    }
    ~SimulatedSpindleDrive()
    {
        mStop = true;
        if (mThread.joinable())
            mThread.join();
        if (mKeep >= 0)
            ::close(mKeep);
        if (mMaster >= 0)
            ::close(mMaster);
    }
    SimulatedSpindleDrive(const SimulatedSpindleDrive&) = delete;
    SimulatedSpindleDrive& operator=(const SimulatedSpindleDrive&) = delete;

    const std::string& Device() const { return mDevice; }

    // Data bytes (in reply order) the drive returns for reads of (index, offset).
    void SetValue(uint8_t aIndex, uint8_t aOffset, std::vector<uint8_t> aData)
    {
        std::lock_guard<std::mutex> lock(mLock);
        mValues[{aIndex, aOffset}] = std::move(aData);
    }
    // Faults for the next requests, in order; then the drive answers normally.
    void QueueFaults(std::vector<Fault> aFaults)
    {
        std::lock_guard<std::mutex> lock(mLock);
        mFaults.insert(mFaults.end(), aFaults.begin(), aFaults.end());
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
    void FollowVelocity(bool aFollow)
    {
        std::lock_guard<std::mutex> lock(mLock);
        mFollowVelocity = aFollow;
    }
    // Called (on the drive's thread) when a request goes unanswered.
    void OnSilent(std::function<void()> aHook)
    {
        std::lock_guard<std::mutex> lock(mLock);
        mOnSilent = std::move(aHook);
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
        std::vector<uint8_t> header = {0xA5, aAddress, aControl, aStatus1, 0x00,
                                       static_cast<uint8_t>(aData.size() / 2)};
        const uint16_t crc = Crc(header);
        std::vector<uint8_t> out(header.begin(), header.end());
        const uint8_t headerCrc[2] = {static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc & 0xFF)};
        out.insert(out.end(), headerCrc, headerCrc + 2);
        if (!aData.empty()) {
            out.insert(out.end(), aData.begin(), aData.end());
            const uint16_t dataCrc = Crc(aData);
            const uint8_t dataCrcBytes[2] = {static_cast<uint8_t>(dataCrc >> 8), static_cast<uint8_t>(dataCrc & 0xFF)};
            out.insert(out.end(), dataCrcBytes, dataCrcBytes + 2);
        }
        return out;
    }

private:
    void Run()
    {
        std::vector<uint8_t> pending;
        uint8_t buffer[512];
        while (!mStop) {
            pollfd p{mMaster, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            ssize_t n = ::read(mMaster, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            pending.insert(pending.end(), buffer, buffer + n);
            Request request;
            while (TakeRequest(pending, request))
                Answer(request);
        }
    }

    // One request off the front of the received bytes.
    static bool TakeRequest(std::vector<uint8_t>& aPending, Request& aRequest)
    {
        while (!aPending.empty() && aPending.front() != 0xA5)
            aPending.erase(aPending.begin());
        if (aPending.size() < 9)
            return false;
        const std::vector<uint8_t> header(aPending.begin(), aPending.begin() + 6);
        if (Crc(header) != ((aPending[6] << 8) | aPending[7])) {
            aPending.erase(aPending.begin());
            return false;
        }
        size_t length = 0;
        std::vector<uint8_t> data;
        if ((aPending[2] & 3) != 2) {
            length = 9; // header and line feed
        } else {
            // The data runs up to the CRC that matches it and the line feed.
            for (size_t n = 2; 8 + n + 3 <= aPending.size() && n <= 64; n += 2) {
                std::vector<uint8_t> candidate(aPending.begin() + 8, aPending.begin() + 8 + static_cast<long>(n));
                const uint16_t crc = Crc(candidate);
                if (aPending[8 + n] == (crc >> 8) && aPending[9 + n] == (crc & 0xFF) && aPending[10 + n] == 0x0A) {
                    data = candidate;
                    length = 11 + n;
                    break;
                }
            }
            if (length == 0)
                return false;
        }
        aRequest.bytes.assign(aPending.begin(), aPending.begin() + static_cast<long>(length));
        aRequest.control = aPending[2];
        aRequest.index = aPending[3];
        aRequest.offset = aPending[4];
        aRequest.words = aPending[5];
        aRequest.data = data;
        aRequest.at = std::chrono::steady_clock::now();
        aPending.erase(aPending.begin(), aPending.begin() + static_cast<long>(length));
        return true;
    }

    void Send(const std::vector<uint8_t>& aBytes)
    {
        size_t done = 0;
        while (done < aBytes.size()) {
            ssize_t n = ::write(mMaster, aBytes.data() + done, aBytes.size() - done);
            if (n > 0)
                done += static_cast<size_t>(n);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void Answer(const Request& aRequest)
    {
        Fault fault;
        std::vector<uint8_t> data;
        std::function<void()> onSilent;
        {
            std::lock_guard<std::mutex> lock(mLock);
            mRequests.push_back(aRequest);
            if (mFollowVelocity && aRequest.Command() == 2) {
                if (aRequest.index == 0x45 && aRequest.offset == 2)
                    mValues[{0x11, 0}] = aRequest.data;
                else if (aRequest.index == 0x01 && aRequest.offset == 0 && aRequest.data == std::vector<uint8_t>{0x01, 0x10})
                    mValues[{0x11, 0}] = {0, 0, 0, 0};
            }
            if (!mFaults.empty()) {
                fault = mFaults.front();
                mFaults.pop_front();
            } else {
                fault = mDefaultFault;
            }
            if (aRequest.Command() == 1) {
                auto found = mValues.find({aRequest.index, aRequest.offset});
                data = found != mValues.end() ? found->second : std::vector<uint8_t>(2u * aRequest.words, 0);
            }
            onSilent = mOnSilent;
        }
        const std::vector<uint8_t> good = Reply(0xFF, aRequest.control, 0x01, data);
        switch (fault) {
        case Fault::None:
            Send(good);
            break;
        case Fault::Silent:
            if (onSilent)
                onSilent();
            break;
        case Fault::ForeignFirst: {
            std::vector<uint8_t> both = Reply(0x01, aRequest.control, 0x01, {0x11, 0x22});
            both.insert(both.end(), good.begin(), good.end());
            Send(both);
            break;
        }
        case Fault::Split:
            Send(std::vector<uint8_t>(good.begin(), good.begin() + 5));
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            Send(std::vector<uint8_t>(good.begin() + 5, good.end()));
            break;
        case Fault::NoiseFirst: {
            std::vector<uint8_t> both = {0x00, 0x0A, 0x13, 0x37};
            both.insert(both.end(), good.begin(), good.end());
            Send(both);
            break;
        }
        case Fault::BadHeaderCrc: {
            std::vector<uint8_t> bad = good;
            bad[7] ^= 0x01;
            Send(bad);
            break;
        }
        case Fault::BadDataCrc: {
            std::vector<uint8_t> bad = Reply(0xFF, aRequest.control, 0x01, data.empty() ? std::vector<uint8_t>{0, 0} : data);
            bad.back() ^= 0x01;
            Send(bad);
            break;
        }
        case Fault::OtherStatus:
            Send(Reply(0xFF, aRequest.control, 0x08, data));
            break;
        case Fault::ForeignOnly:
            Send(Reply(0x01, aRequest.control, 0x01, data));
            break;
        case Fault::Truncated:
            Send(std::vector<uint8_t>(good.begin(), good.begin() + 5));
            break;
        }
    }

    int mMaster = -1;
    int mKeep = -1;
    std::string mDevice;
    std::atomic<bool> mStop{false};
    std::thread mThread;

    mutable std::mutex mLock;
    std::map<std::pair<uint8_t, uint8_t>, std::vector<uint8_t>> mValues;
    std::deque<Fault> mFaults;
    Fault mDefaultFault = Fault::None;
    std::function<void()> mOnSilent;
    bool mFollowVelocity = false;
    std::vector<Request> mRequests;
};

// The link's clock for tests: real time, plus whatever the pauses skip while
// it runs fast (each pause then takes 1 ms). Every pause is recorded. A
// clock without real time moves only by the pauses.
class TestClock : public AMC_LinkClock {
public:
    explicit TestClock(bool aRealTime = true) : mRealTime(aRealTime) {}

    uint64_t GetTickMs() override
    {
        const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - mStart);
        return 1000 + (mRealTime ? static_cast<uint64_t>(real.count()) : 0) + mSkipped.load();
    }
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
    void SetFast(bool aFast) { mFast = aFast; }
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
    const bool mRealTime;
    const std::chrono::steady_clock::time_point mStart = std::chrono::steady_clock::now();
    std::atomic<uint64_t> mSkipped{0};
    std::atomic<bool> mFast{false};
    mutable std::mutex mLock;
    std::vector<unsigned long> mSleeps;
};

} // namespace SpindleDriveSim
