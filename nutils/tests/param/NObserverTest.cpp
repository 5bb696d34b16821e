#include "nutils/param/NObservable.h"
#include "nutils/param/NObserverList.h"
#include "nutils/thread/NSemaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace NUtils;

namespace {

struct LoggingObserver : NObserver {
    std::string name;
    std::vector<std::string>* log;
    std::function<void()> action;
    LoggingObserver(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
    void UpdateObserver(NObservable*, void* argument) override
    {
        log->push_back(name + ":" + std::to_string(NObservable::CodeOf(argument)));
        if (action)
            action();
    }
};

} // namespace

TEST(NObservable, NotifiesOnlyWhileChangedAndRespectsTypes)
{
    std::vector<std::string> log;
    NObservable subject;
    LoggingObserver a("a", &log), hmi("hmi", &log);
    subject.AddObserver(&a);
    subject.AddObserver(&hmi, OBSERVER_HMI);
    subject.AddObserver(&a, OBSERVER_HMI); // already there: keeps place and type
    EXPECT_EQ(subject.GetNumberOfObserver(), 2u);
    EXPECT_EQ(a.GetObserverType(), OBSERVER_NORMAL);

    subject.NotifyObservers(NObservable::CodeArg(1)); // not changed: nobody
    EXPECT_TRUE(log.empty());

    subject.SetChanged(true, &a);
    subject.NotifyObservers(NObservable::CodeArg(5));
    EXPECT_EQ(log, (std::vector<std::string>{"a:5", "hmi:5"}));
    EXPECT_FALSE(subject.HasChanged());
    EXPECT_EQ(subject.GetLastUpdater(), &a);

    // A restriction survives a notification that does not run.
    log.clear();
    subject.RestrictNotificationsTo(OBSERVER_HMI);
    subject.NotifyObservers();
    EXPECT_EQ(subject.GetRestriction(), OBSERVER_HMI);
    subject.SetChanged(true, nullptr);
    subject.NotifyObservers();
    subject.SetChanged(true, nullptr);
    subject.NotifyObservers();
    EXPECT_EQ(log, (std::vector<std::string>{"hmi:0", "a:0", "hmi:0"}));

    // SetChanged(false, x) records x and silences the next notification.
    log.clear();
    subject.SetChanged(true, nullptr);
    subject.SetChanged(false, &hmi);
    subject.NotifyObservers();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(subject.GetLastUpdater(), &hmi);

    LoggingObserver stranger("x", &log);
    subject.RemoveObserver(&stranger);
    EXPECT_EQ(subject.GetNumberOfObserver(), 2u);
    subject.RemoveObserver(&a);
    EXPECT_FALSE(subject.IsObserver(&a));

    NObservable copy(subject); // observed by the same observers
    EXPECT_TRUE(copy.IsObserver(&hmi));
}

TEST(NObservable, ListChangesDuringTheWalk)
{
    std::vector<std::string> log;
    NObservable subject;
    LoggingObserver a("a", &log), b("b", &log), c("c", &log), late("late", &log);
    subject.AddObserver(&a);
    subject.AddObserver(&b);
    subject.AddObserver(&c);
    // a removes itself: b moves into its place and is skipped this time.
    a.action = [&] { subject.RemoveObserver(&a); };
    // c adds an observer, which is called in the same walk.
    c.action = [&] { subject.AddObserver(&late); };
    subject.SetChanged(true, nullptr);
    subject.NotifyObservers();
    EXPECT_EQ(log, (std::vector<std::string>{"a:0", "c:0", "late:0"}));

    // An observer that changes the subject again notifies re-entrantly.
    log.clear();
    c.action = nullptr;
    int depth = 0;
    b.action = [&] {
        if (depth++ == 0) {
            subject.SetChanged(true, nullptr);
            subject.NotifyObservers(NObservable::CodeArg(9));
        }
    };
    subject.SetChanged(true, nullptr);
    subject.NotifyObservers(NObservable::CodeArg(1));
    EXPECT_EQ(log, (std::vector<std::string>{"b:1", "b:9", "c:9", "late:9", "c:1", "late:1"}));
}

// The first two observers are held in place, later ones on the heap: the
// order, removal and copies must not depend on where a list lives.
TEST(NObservable, ListsAcrossTheInPlaceLimit)
{
    std::vector<std::string> log;
    std::vector<std::unique_ptr<LoggingObserver>> r;
    for (int i = 0; i < 6; ++i)
        r.push_back(std::make_unique<LoggingObserver>(std::to_string(i), &log));
    const auto names = [&](const NObservable& s) {
        std::string out;
        for (unsigned i = 0; i < s.GetNumberOfObserver(); ++i)
            out += static_cast<LoggingObserver*>(s.GetObserver(i))->name;
        return out;
    };

    NObservable small, big;
    small.AddObserver(r[0].get());
    for (auto& each : r)
        big.AddObserver(each.get());
    big.AddObserver(r[4].get()); // already there
    EXPECT_EQ(names(big), "012345");

    big.RemoveObserver(r[1].get());
    big.RemoveObserver(r[5].get());
    EXPECT_EQ(names(big), "0234");
    EXPECT_FALSE(big.IsObserver(r[1].get()));
    EXPECT_TRUE(big.IsObserver(r[4].get()));

    // Copies are independent of their source, whichever way they go.
    NObservable copy(big);
    big.RemoveObserver(r[0].get());
    EXPECT_EQ(names(copy), "0234");
    EXPECT_EQ(names(big), "234");
    copy = small;
    EXPECT_EQ(names(copy), "0");
    small = big;
    big.AddObserver(r[1].get());
    EXPECT_EQ(names(small), "234");
    EXPECT_EQ(names(big), "2341");
    small = *&small;
    EXPECT_EQ(names(small), "234");

    // An observer added while a two-observer list is walked moves the list
    // to the heap mid-walk and is still called in the same walk.
    NObservable pair;
    pair.AddObserver(r[0].get());
    pair.AddObserver(r[1].get());
    r[1]->action = [&] { pair.AddObserver(r[2].get()); };
    pair.SetChanged(true, nullptr);
    pair.NotifyObservers();
    EXPECT_EQ(log, (std::vector<std::string>{"0:0", "1:0", "2:0"}));
}

// A value is changed and notified on one thread (the MQTT link's delivery, a
// watch's teller) while another adds and drops observers of it (a part that
// starts or goes, a page that binds): the list stays whole and every change
// is told once to the observer that stays.
TEST(NObservable, ObservedOnOneThreadWhileAnotherChangesAndNotifies)
{
    struct Counting : NObserver {
        std::atomic<int> calls{0};
        void UpdateObserver(NObservable*, void*) override { ++calls; }
    };
    NObservable subject;
    Counting staying;
    subject.AddObserver(&staying);
    // More than the list holds in place: it moves to the heap and back.
    std::vector<std::unique_ptr<Counting>> passing;
    for (int i = 0; i < 6; ++i)
        passing.push_back(std::make_unique<Counting>());

    constexpr int kChanges = 20000;
    std::atomic<bool> done{false};
    std::thread notifier([&] {
        for (int i = 0; i < kChanges; ++i) {
            subject.SetChanged(true, &staying);
            subject.NotifyObservers(NObservable::CodeArg(1));
        }
        done = true;
    });
    bool once = false;
    while (!done.load() || !once) {
        once = true;
        for (auto& each : passing)
            subject.AddObserver(each.get());
        EXPECT_EQ(subject.GetNumberOfObserver(), 1u + passing.size());
        for (auto& each : passing)
            subject.RemoveObserver(each.get());
        EXPECT_TRUE(subject.IsObserver(&staying));
    }
    notifier.join();
    EXPECT_EQ(staying.calls.load(), kChanges);
    EXPECT_EQ(subject.GetNumberOfObserver(), 1u);
    EXPECT_EQ(subject.GetLastUpdater(), &staying);
    EXPECT_FALSE(subject.HasChanged());
}

// Two threads add and drop observers of one value at once while a third
// notifies it: no addition or removal of one is lost to the other's.
TEST(NObservable, TwoThreadsChangeOneListAtOnce)
{
    struct Counting : NObserver {
        std::atomic<int> calls{0};
        void UpdateObserver(NObservable*, void*) override { ++calls; }
    };
    NObservable subject;
    Counting staying;
    subject.AddObserver(&staying);
    constexpr int kRounds = 3000;
    std::atomic<int> running{2};
    std::atomic<int> lost{0};
    const auto changer = [&](std::vector<std::unique_ptr<Counting>>& own) {
        for (int round = 0; round < kRounds; ++round) {
            for (auto& each : own)
                subject.AddObserver(each.get(), round % 2 ? OBSERVER_HMI : OBSERVER_NORMAL);
            for (auto& each : own)
                if (!subject.IsObserver(each.get()))
                    ++lost;
            for (auto& each : own)
                subject.RemoveObserver(each.get());
            for (auto& each : own)
                if (subject.IsObserver(each.get()))
                    ++lost;
        }
        --running;
    };
    std::vector<std::unique_ptr<Counting>> first, second;
    for (int i = 0; i < 3; ++i) {
        first.push_back(std::make_unique<Counting>());
        second.push_back(std::make_unique<Counting>());
    }
    std::thread one(changer, std::ref(first));
    std::thread two(changer, std::ref(second));
    int told = 0;
    while (running.load() > 0) {
        subject.SetChanged(true, nullptr);
        subject.NotifyObservers();
        ++told;
    }
    one.join();
    two.join();
    EXPECT_EQ(lost.load(), 0);
    EXPECT_EQ(subject.GetNumberOfObserver(), 1u);
    EXPECT_EQ(staying.calls.load(), told);
}

// A thread that notifies may have taken the list's array just before another
// thread grew the list (an observer added meanwhile): the array it holds
// stays readable, with the observers as they were, while the list lives.
TEST(NObserverList, AnArrayTakenBeforeTheListGrewStaysReadable)
{
    std::vector<std::string> log;
    std::vector<std::unique_ptr<LoggingObserver>> r;
    for (int i = 0; i < 20; ++i)
        r.push_back(std::make_unique<LoggingObserver>(std::to_string(i), &log));
    NObserverList list;
    std::vector<std::pair<const NObserverList::Entry*, size_t>> taken;
    for (auto& each : r) {
        taken.emplace_back(list.begin(), list.size());
        list.PushBack(each.get());
    }
    for (const auto& [array, size] : taken)
        for (size_t i = 0; i < size; ++i)
            ASSERT_EQ(array[i].load(), r[i].get()) << "taken at " << size << ", entry " << i;

    // Copies and removals as before.
    NObserverList copy(list);
    list.Remove(r[3].get());
    EXPECT_EQ(copy.size(), 20u);
    EXPECT_EQ(list.size(), 19u);
    EXPECT_FALSE(list.Contains(r[3].get()));
    EXPECT_EQ(list[3], r[4].get());
}

TEST(NSemaphore, InitialCountsAndNames)
{
    std::string longName(70, 'n');
    longName[62] = 'L';
    NSemaphore named(longName.c_str(), 1, 1);
    EXPECT_EQ(std::string(named.GetShortName()), longName.substr(0, 63));
    EXPECT_EQ(named.GetName(), longName);

    struct Case { int initial, maximum, available; } cases[] = {
        {1, 1, 1}, {0, 1, 0}, {3, 1, 1}, {2, 5, 2}, {-1, 1, 0},
    };
    for (const auto& c : cases) {
        NSemaphore s("s", c.initial, c.maximum);
        int taken = 0;
        while (taken < 10 && s.P(0) == NSemaphore::DONE)
            ++taken;
        EXPECT_EQ(taken, c.available) << c.initial << "/" << c.maximum;
    }
}

TEST(NSemaphore, TimedWaitsAndSignals)
{
    NSemaphore signal("signal", 0, 1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(signal.P(120), NSemaphore::TIMED_OUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(120));

    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(signal.V(), NSemaphore::DONE);
    });
    EXPECT_EQ(signal.P(10000), NSemaphore::DONE);
    poster.join();

    // Posts beyond the maximum are kept, as the count is not enforced.
    signal.Release();
    signal.Release();
    EXPECT_EQ(signal.Acquire(0), NSemaphore::DONE);
    EXPECT_EQ(signal.Acquire(0), NSemaphore::DONE);
    EXPECT_EQ(signal.Acquire(0), NSemaphore::TIMED_OUT);
}

TEST(NSemaphore, LockSerialisesThreads)
{
    NSemaphore lock("lock", 1, 1);
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                lock.Acquire();
                ++counter;
                lock.Release();
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(counter, 40000);
}
