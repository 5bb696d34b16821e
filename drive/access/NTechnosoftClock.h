#pragma once
// Time as the drive layer sees it: the monotonic tick and the pauses it makes
// while drives settle (resets, downloads, retries, function polls). Tests
// replace it with a manual clock whose pauses only move its tick, so that
// waits of seconds on a real drive cost nothing and stay exact.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class NTechnosoftClock {
public:
    virtual ~NTechnosoftClock() = default;

    virtual uint64_t TickMs() = 0;
    virtual void Pause(unsigned long milliseconds) = 0;

    // The clock in force for the whole process.
    static uint64_t GetTickMs();
    static void Sleep(unsigned long milliseconds);
    // Installs another clock; returns the one that was in force.
    static std::shared_ptr<NTechnosoftClock> Replace(std::shared_ptr<NTechnosoftClock> clock);
};

// The operating system's monotonic clock and real pauses (NThread's).
class NSystemTechnosoftClock : public NTechnosoftClock {
public:
    uint64_t TickMs() override;
    void Pause(unsigned long milliseconds) override;
};

// Test double: the tick moves only by pauses (and Advance); every pause is recorded.
class NManualTechnosoftClock : public NTechnosoftClock {
public:
    uint64_t TickMs() override;
    void Pause(unsigned long milliseconds) override;

    void Advance(uint64_t milliseconds);
    std::vector<unsigned long> GetPauses() const;
    void ClearPauses();
    // Sum of every pause so far.
    uint64_t GetPausedMs() const;

private:
    mutable std::mutex mMutex;
    uint64_t mTick = 1000;
    std::vector<unsigned long> mPauses;
};

// Installs a clock for a scope and puts the previous one back.
class NScopedTechnosoftClock {
public:
    explicit NScopedTechnosoftClock(std::shared_ptr<NTechnosoftClock> clock)
        : mPrevious(NTechnosoftClock::Replace(std::move(clock)))
    {
    }
    ~NScopedTechnosoftClock() { NTechnosoftClock::Replace(std::move(mPrevious)); }
    NScopedTechnosoftClock(const NScopedTechnosoftClock&) = delete;
    NScopedTechnosoftClock& operator=(const NScopedTechnosoftClock&) = delete;

private:
    std::shared_ptr<NTechnosoftClock> mPrevious;
};
