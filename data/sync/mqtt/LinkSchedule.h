#pragma once
// When the MQTT link's thread walks the tree and sends its heartbeat, on
// whatever clock it is given. A walk comes its pause after the previous
// walk ended. The heartbeat keeps a period of its own, whatever the walk's
// pause: beat k is due k periods after the first, and the thread wakes for
// it between two walks (waiting for the next walk instead would stretch a
// 250 ms period to 300 ms on a 100 ms walk). A beat more than a period late
// (a process that stood still) is not made up for: the next is due a
// period after it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

class LinkSchedule {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    // A beat period of zero: no heartbeat.
    LinkSchedule(Duration aWalkPause, Duration aBeatPeriod) : mWalkPause(aWalkPause), mBeatPeriod(aBeatPeriod) {}

    // A new connection: the first walk and the first beat are due now.
    void Start(TimePoint aNow) { mNextWalk = mNextBeat = aNow; }
    bool IsWalkDue(TimePoint aNow) const { return aNow >= mNextWalk; }
    void Walked(TimePoint aEnd) { mNextWalk = aEnd + mWalkPause; }
    bool IsBeatDue(TimePoint aNow) const { return HasBeat() && aNow >= mNextBeat; }
    void Beaten(TimePoint aNow) {
        mNextBeat += mBeatPeriod;
        if (mNextBeat <= aNow)
            mNextBeat = aNow + mBeatPeriod;
    }
    // When the thread has something to do next.
    TimePoint NextWake() const { return HasBeat() && mNextBeat < mNextWalk ? mNextBeat : mNextWalk; }

private:
    bool HasBeat() const { return mBeatPeriod > Duration::zero(); }

    Duration mWalkPause;
    Duration mBeatPeriod;
    TimePoint mNextWalk{};
    TimePoint mNextBeat{};
};

// Whether the broker still answers the link: it counts as lost once it has
// acknowledged none of the link's publications for more than kTimeoutMs
// while some wait for their acknowledgement. The wait runs from the last
// acknowledgement, or from the moment a publication started waiting when
// none waited before. The link's thread checks it on every pass (at least
// every second while it runs); a check that comes more than half the
// time-out after the one before finds that this process stood still itself
// (a hang, a stop): the broker's answers may be waiting to be read, and the
// wait starts anew. Times are milliseconds of the caller's monotonic clock.
class AckWatch {
public:
    static constexpr std::int64_t kTimeoutMs = 2000;

    // A publication starts waiting and none waited before.
    void Waiting(std::int64_t aNowMs) { mLastAckMs = aNowMs; }
    // The broker acknowledged a publication (or a publication failed).
    void Acknowledged(std::int64_t aNowMs) { mLastAckMs = aNowMs; }
    // How long the broker has answered nothing, when that makes it lost;
    // aWaiting: publications wait for their acknowledgement.
    std::optional<std::int64_t> Check(std::int64_t aNowMs, bool aWaiting) {
        const std::int64_t sinceLastCheck = aNowMs - mLastCheckMs;
        mLastCheckMs = aNowMs;
        if (sinceLastCheck > kTimeoutMs / 2) {
            mLastAckMs = aNowMs;
            return std::nullopt;
        }
        const std::int64_t waited = aNowMs - mLastAckMs.load();
        if (aWaiting && waited > kTimeoutMs)
            return waited;
        return std::nullopt;
    }

private:
    // Written by the library's callbacks too.
    std::atomic<std::int64_t> mLastAckMs{0};
    // The checking thread's only.
    std::int64_t mLastCheckMs = 0;
};
