// The link thread's schedule on a clock of the test's own: the thread wakes
// when the schedule says, a walk takes its time, and the heartbeats go out
// at the times the schedule lets them.
#include "data/sync/mqtt/LinkSchedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;
using TimePoint = LinkSchedule::TimePoint;

struct Timeline {
    std::vector<long> beats; // ms after the start
    std::vector<long> walks; // starts, ms after the start
};

// Follows the link thread's loop for aMs: it wakes aLateMs after it was due
// (a busy machine), a walk takes aWalkMs.
Timeline Follow(int aPauseMs, int aPeriodMs, int aWalkMs, int aLateMs, int aMs) {
    const TimePoint start = TimePoint{} + std::chrono::hours(1);
    const auto at = [&](TimePoint aTime) {
        return static_cast<long>(std::chrono::duration_cast<milliseconds>(aTime - start).count());
    };
    LinkSchedule schedule{milliseconds(aPauseMs), milliseconds(aPeriodMs)};
    TimePoint now = start;
    schedule.Start(now);
    Timeline run;
    while (now - start < milliseconds(aMs)) {
        if (schedule.IsWalkDue(now)) {
            run.walks.push_back(at(now));
            now += milliseconds(aWalkMs);
            schedule.Walked(now);
        }
        if (schedule.IsBeatDue(now)) {
            run.beats.push_back(at(now));
            schedule.Beaten(now);
        }
        const TimePoint wake = schedule.NextWake();
        EXPECT_GT(wake, now) << "nothing to wait for at " << at(now) << " ms";
        now = std::max(now, wake) + milliseconds(aLateMs);
    }
    return run;
}

std::vector<long> Spacings(const std::vector<long>& aTimes) {
    std::vector<long> spacings;
    for (size_t i = 1; i < aTimes.size(); ++i) spacings.push_back(aTimes[i] - aTimes[i - 1]);
    return spacings;
}

// The heartbeat keeps its period whatever the walks' pause (the edger's
// link walks every 100 ms, the test peer's every 50 ms) and however long a
// walk takes: the first beat goes after the first walk, beat k at k periods
// after the connection, or at most one walk later when a walk was under way
// then. No delay adds up from beat to beat.
TEST(LinkSchedule, TheHeartbeatKeepsItsOwnPeriodBetweenTheWalks) {
    struct Case {
        int pauseMs, periodMs, walkMs;
    };
    for (const Case c : {Case{100, 250, 0}, Case{100, 250, 7}, Case{50, 250, 3}, Case{100, 200, 1}, Case{300, 250, 2},
                         Case{10, 250, 9}}) {
        SCOPED_TRACE("walk pause " + std::to_string(c.pauseMs) + " ms, walk " + std::to_string(c.walkMs) +
                     " ms, period " + std::to_string(c.periodMs) + " ms");
        const Timeline run = Follow(c.pauseMs, c.periodMs, c.walkMs, 0, 5000);
        ASSERT_GE(run.beats.size(), static_cast<size_t>(5000 / c.periodMs));
        EXPECT_EQ(run.beats.front(), c.walkMs) << "the first beat goes after the first walk";
        for (size_t k = 1; k < run.beats.size(); ++k) {
            EXPECT_GE(run.beats[k], static_cast<long>(k) * c.periodMs) << "beat " << k;
            EXPECT_LE(run.beats[k], static_cast<long>(k) * c.periodMs + c.walkMs) << "beat " << k;
        }
        // The walks keep their pause after each walk's end.
        for (long spacing : Spacings(run.walks)) EXPECT_EQ(spacing, c.pauseMs + c.walkMs);
    }
}

// A thread that wakes late sends its beats late by as much, the delay not
// adding up; one more than a period late does not make up for the beats it
// missed.
TEST(LinkSchedule, ALateBeatIsNotMadeUpFor) {
    const Timeline late = Follow(100, 250, 0, 20, 3000);
    ASSERT_EQ(late.beats.size(), 12u);
    for (size_t k = 1; k < late.beats.size(); ++k) {
        EXPECT_GE(late.beats[k], static_cast<long>(k) * 250) << "beat " << k;
        EXPECT_LE(late.beats[k], static_cast<long>(k) * 250 + 20) << "beat " << k;
    }

    LinkSchedule schedule{milliseconds(100), milliseconds(250)};
    const TimePoint start{};
    schedule.Start(start);
    schedule.Walked(start);
    ASSERT_TRUE(schedule.IsBeatDue(start));
    schedule.Beaten(start);
    // The process stood still for a second.
    const TimePoint resumed = start + milliseconds(1000);
    ASSERT_TRUE(schedule.IsBeatDue(resumed));
    schedule.Beaten(resumed);
    EXPECT_FALSE(schedule.IsBeatDue(resumed + milliseconds(249)));
    EXPECT_TRUE(schedule.IsBeatDue(resumed + milliseconds(250)));
}

// Without a heartbeat the thread wakes for its walks only.
TEST(LinkSchedule, WithoutAHeartbeatOnlyTheWalks) {
    const Timeline run = Follow(100, 0, 5, 0, 1000);
    EXPECT_TRUE(run.beats.empty());
    for (long spacing : Spacings(run.walks)) EXPECT_EQ(spacing, 105);
}

// The broker's acknowledgements, checked on every pass of the link's
// thread (every 50 ms here): the broker counts as lost at the first check
// that finds it silent for more than 2 s while publications wait, not
// before and not a check later; the silence runs from its last answer or
// from the moment a publication started waiting; a pass more than 1 s after
// the one before (this process stood still) starts the wait anew.
TEST(AckWatch, TheBrokerIsLostAtTheFirstCheckPastTwoSecondsOfSilence) {
    ASSERT_EQ(AckWatch::kTimeoutMs, 2000);
    const struct {
        const char* what;
        long waitingFrom;          // a publication starts waiting (ms)
        std::vector<long> answers; // the broker acknowledges (ms)
        long gapFrom, gapTo;       // no check in between: the process stood still
        long lostAt;               // the check that counts it lost (-1: none up to 6 s)
        long waited;
    } cases[] = {
        {"silent from the start", 0, {}, -1, -1, 2050, 2050},
        {"answers, then silent", 0, {500, 1200}, -1, -1, 3250, 2050},
        {"a publication waits after a quiet spell", 1000, {}, -1, -1, 3050, 2050},
        {"answers every 1.9 s", 0, {1900, 3800, 5700}, -1, -1, -1, 0},
        {"the process stood still 1.5 s", 0, {}, 1000, 2500, 4550, 2050},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AckWatch watch;
        long lostAt = -1;
        std::optional<std::int64_t> waited;
        size_t answer = 0;
        bool waiting = false;
        for (long now = 0; now <= 6000 && lostAt < 0; now += 50) {
            if (!waiting && now >= c.waitingFrom) {
                waiting = true;
                watch.Waiting(now);
            }
            if (answer < c.answers.size() && now >= c.answers[answer]) {
                watch.Acknowledged(now);
                ++answer;
            }
            if (now > c.gapFrom && now < c.gapTo)
                continue;
            waited = watch.Check(now, waiting);
            if (waited)
                lostAt = now;
        }
        EXPECT_EQ(lostAt, c.lostAt);
        if (c.lostAt >= 0) {
            ASSERT_TRUE(waited.has_value());
            EXPECT_EQ(*waited, c.waited);
        }
    }
    // Nothing waits: a silent broker is no sign.
    AckWatch idle;
    for (long now = 0; now <= 6000; now += 50)
        EXPECT_FALSE(idle.Check(now, false).has_value()) << now;
}

} // namespace
