#pragma once
// When the MQTT link's thread walks the tree and sends its heartbeat, on
// whatever clock it is given. A walk comes its pause after the previous
// walk ended. The heartbeat keeps a period of its own, whatever the walk's
// pause: beat k is due k periods after the first, and the thread wakes for
// it between two walks (waiting for the next walk instead would stretch a
// 250 ms period to 300 ms on a 100 ms walk). A beat more than a period late
// (a process that stood still) is not made up for: the next is due a
// period after it.

#include <chrono>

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
