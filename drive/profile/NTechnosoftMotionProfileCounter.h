#pragma once
// Counts the points a profile sender has sent to one drive and derives the
// integrity counter the drive expects with each point (the count's low 7
// bits). When the drive reports another integrity counter, the count steps
// back to the first point the drive did not take, so those are sent again.
//
// The counter is advanced by the motion-profile thread only; the value and
// the limit are atomic because the parts update thread asks how far the
// streaming is.

#include <atomic>
#include <cstdint>

class NTechnosoftMotionProfileCounter {
public:
    explicit NTechnosoftMotionProfileCounter(uint64_t limit) : mLimit(limit) {}
    virtual ~NTechnosoftMotionProfileCounter() = default;

    // Throws "Error counter overflow." when the value already is the limit.
    void Increment();
    void Reset() { mValue = 0; }
    void SetValue(uint64_t value) { mValue = value; }
    uint64_t GetValue() const { return mValue.load(); }
    uint64_t GetRemaining() const { return mLimit.load() - mValue.load() + 1; }
    unsigned short GetIntegrityCounter() const { return static_cast<unsigned short>(mValue.load() & 0x7F); }
    // Steps back to the point whose integrity counter the drive expects.
    // Throws "Unexpcted integrity counter difference (<d>)" when that is
    // more than 64 points, or more points than were sent.
    void SetIntegrityCounter(unsigned short counter);
    bool ReachLimit() const { return mValue.load() == mLimit.load(); }
    void SetNewProfieLimit(uint64_t limit) { mLimit = limit; }
    uint64_t GetLimit() const { return mLimit.load(); }

private:
    std::atomic<uint64_t> mValue{0};
    std::atomic<uint64_t> mLimit;
};
