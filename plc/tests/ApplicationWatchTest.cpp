// The application watch on a clock of the test's own: the application's
// state and heartbeat arrive as the link hands them over from the broker.
#include "PlcTestSupport.h"

#include "plc/src/system/kv4/logic/ApplicationWatch.h"

#include <chrono>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

const std::string kSilent = "No heartbeat from the edger application: outputs switched off";
const std::string kGoodbye = "The edger application is gone: outputs switched off";
const std::string kCleared = "(none)";

struct WatchOnAFakeClock {
    TimePoint now = TimePoint{} + std::chrono::hours(1);
    ApplicationWatch watch{[this] { return now; }};
    int beats = 0;

    WatchOnAFakeClock() { Pass(); }
    void Pass() { RunPass({&watch}); }
    // One pass aMs later.
    void After(int aMs) {
        now += milliseconds(aMs);
        Pass();
    }
    void Heard(const std::string& aValue, const std::string& aText) {
        watch.GetApplicationGroup().GetValue(aValue)->DeserializeFromRemote(aText);
    }
    void State(const std::string& aState) { Heard(ApplicationWatch::APPLICATION_STATE, aState); }
    void Beat() { Heard(ApplicationWatch::APPLICATION_HEARTBEAT, std::to_string(++beats)); }
};

// Whatever the application's last sign of life was (seen connected, a
// retained state or a new connection, or a heartbeat), it is taken for gone
// at the first pass more than 2 s after it, and not before.
TEST(ApplicationWatch, TakesASilentApplicationForGoneTwoSecondsAfterItsLastSignOfLife) {
    enum class Event { Connected, Beat };
    struct Case {
        const char* what;
        std::vector<std::pair<int, Event>> signs; // ms after the previous one, what was heard
    };
    const std::vector<Case> cases = {
        {"connected, stopped before its first heartbeat", {{0, Event::Connected}}},
        {"connected and beating, then stopped",
         {{0, Event::Connected}, {100, Event::Beat}, {250, Event::Beat}, {250, Event::Beat}}},
        {"connected again (its will not yet told), stopped before its first heartbeat",
         {{0, Event::Connected}, {100, Event::Beat}, {250, Event::Beat}, {1900, Event::Connected}}},
        {"a heartbeat only (its state heard before the daemon started)", {{0, Event::Beat}}},
    };
    // A failed assertion ends its own case only.
    const auto check = [](const Case& c) {
        WatchOnAFakeClock f;
        for (const auto& [ms, event] : c.signs) {
            f.now += milliseconds(ms);
            event == Event::Connected ? f.State(ApplicationWatch::CONNECTED) : f.Beat();
            f.Pass();
            ASSERT_FALSE(f.watch.IsApplicationGone());
        }
        const TimePoint lastSign = f.now;
        for (int ms = 0; ms < ApplicationWatch::HEARTBEAT_TIMEOUT_MS; ms += 10) f.After(10);
        EXPECT_FALSE(f.watch.IsApplicationGone()) << "gone before its time-out";
        EXPECT_EQ(f.watch.GetCurrentState(), ApplicationWatch::STATE_WATCHING);
        EXPECT_FALSE(f.watch.GetLastSilence().has_value());
        f.After(1);
        EXPECT_TRUE(f.watch.IsApplicationGone());
        EXPECT_EQ(f.watch.GetCurrentState(), ApplicationWatch::STATE_APPLICATION_GONE);
        EXPECT_EQ(f.watch.GetLastError(), kSilent);
        // The times it went by.
        const auto timing = f.watch.GetLastSilence();
        ASSERT_TRUE(timing.has_value());
        EXPECT_EQ(timing->mLastSign, lastSign);
        EXPECT_EQ(timing->mLastThere, lastSign + milliseconds(2000));
        EXPECT_EQ(timing->mGone, lastSign + milliseconds(2001));

        // Its heartbeat again: it is back.
        f.Beat();
        f.After(10);
        EXPECT_FALSE(f.watch.IsApplicationGone());
        EXPECT_EQ(f.watch.GetLastError(), kCleared);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        check(c);
    }
}

// An application never heard is not timed: requests are taken.
TEST(ApplicationWatch, AnApplicationNeverHeardIsNotTimed) {
    WatchOnAFakeClock f;
    for (int i = 0; i < 10; ++i) f.After(1000);
    EXPECT_FALSE(f.watch.IsApplicationGone());
    EXPECT_EQ(f.watch.GetCurrentState(), ApplicationWatch::STATE_WATCHING);
}

// The will ("DISCONNECTED") takes the application for gone at once and
// keeps it so, unless a heartbeat comes after it: a will the broker
// published late, once the application had connected again, is belied by
// the application's heartbeat.
TEST(ApplicationWatch, AWillCountsUnlessAHeartbeatComesAfterIt) {
    for (const bool beatsAfter : {false, true}) {
        SCOPED_TRACE(beatsAfter ? "connected again and beating when its late will arrives" : "a will, then silence");
        WatchOnAFakeClock f;
        f.State(ApplicationWatch::CONNECTED);
        for (int i = 0; i < 4; ++i) {
            f.Beat();
            f.After(250);
        }
        ASSERT_FALSE(f.watch.IsApplicationGone());
        f.State(ApplicationWatch::DISCONNECTED);
        f.After(10);
        EXPECT_TRUE(f.watch.IsApplicationGone()) << "the will was not taken";
        EXPECT_EQ(f.watch.GetLastError(), kGoodbye);
        for (int i = 0; i < 20; ++i) {
            if (beatsAfter) f.Beat();
            f.After(250);
        }
        EXPECT_EQ(f.watch.IsApplicationGone(), !beatsAfter);
        EXPECT_EQ(f.watch.GetLastError(), beatsAfter ? kCleared : kGoodbye);
        if (beatsAfter) {
            // Still timed: silent, it is gone 2 s after its last heartbeat
            // (heard by the last pass).
            f.After(2000);
            EXPECT_FALSE(f.watch.IsApplicationGone());
            f.After(1);
            EXPECT_TRUE(f.watch.IsApplicationGone());
            EXPECT_EQ(f.watch.GetLastError(), kSilent);
        }
    }
}

// A goodbye (its stop, or its will) and a heartbeat that reach the daemon
// between two passes: whichever arrived last decides. A heartbeat before
// the goodbye was the application's last; one after it belies a late will.
TEST(ApplicationWatch, AGoodbyeAndAHeartbeatInOnePassCountInTheirOrderOfArrival) {
    for (const bool beatFirst : {true, false}) {
        SCOPED_TRACE(beatFirst ? "a heartbeat, then its goodbye" : "a late will, then a heartbeat");
        WatchOnAFakeClock f;
        f.State(ApplicationWatch::CONNECTED);
        for (int i = 0; i < 4; ++i) {
            f.Beat();
            f.After(250);
        }
        ASSERT_FALSE(f.watch.IsApplicationGone());
        f.now += milliseconds(10);
        if (beatFirst) {
            f.Beat();
            f.State(ApplicationWatch::DISCONNECTED);
        } else {
            f.State(ApplicationWatch::DISCONNECTED);
            f.Beat();
        }
        f.Pass();
        EXPECT_EQ(f.watch.IsApplicationGone(), beatFirst);
        if (beatFirst) {
            EXPECT_EQ(f.watch.GetLastError(), kGoodbye);
        }
        // And so it stays, with no further word.
        f.After(10);
        EXPECT_EQ(f.watch.IsApplicationGone(), beatFirst);
        if (!beatFirst) {
            // Timed from that heartbeat.
            f.After(1990);
            EXPECT_FALSE(f.watch.IsApplicationGone());
            f.After(1);
            EXPECT_TRUE(f.watch.IsApplicationGone());
            EXPECT_EQ(f.watch.GetLastError(), kSilent);
        }
    }
}

} // namespace
