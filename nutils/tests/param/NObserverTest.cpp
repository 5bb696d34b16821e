#include "nutils/param/NObservable.h"
#include "nutils/param/NObserverList.h"
#include "nutils/thread/NSemaphore.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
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

    // The memory the allocator has free is given out again and written over:
    // blocks of every size an array of up to 64 entries takes, as many as
    // fill a few of any allocator's pages of that size. Under any allocator
    // an array freed at a growth would be among them; none is a taken array
    // (those stay the list's while it lives), and each still reads its
    // observers.
    std::vector<std::pair<unsigned char*, size_t>> reused;
    for (size_t bytes = 2 * sizeof(void*); bytes <= 65 * sizeof(void*); bytes += sizeof(void*)) {
        for (size_t count = 0; count < (size_t{256} << 10) / bytes; ++count) {
            auto* block = static_cast<unsigned char*>(::operator new(bytes));
            std::fill(block, block + bytes, static_cast<unsigned char>(0xA5));
            reused.emplace_back(block, bytes);
        }
    }
    size_t overlaps = 0;
    for (const auto& [block, bytes] : reused)
        for (const auto& [array, size] : taken) {
            const auto* from = reinterpret_cast<const unsigned char*>(array);
            const auto* to = reinterpret_cast<const unsigned char*>(array + size);
            if (block < to && from < block + bytes)
                ++overlaps;
        }
    size_t changed = 0;
    for (const auto& [array, size] : taken)
        for (size_t i = 0; i < size; ++i)
            if (array[i].load() != r[i].get())
                ++changed;
    for (const auto& [block, bytes] : reused)
        ::operator delete(block);
    EXPECT_EQ(overlaps, 0u) << "blocks given out again over an array the list handed out";
    EXPECT_EQ(changed, 0u) << "entries of the arrays taken that no longer read their observers";

    // Copies and removals as before.
    NObserverList copy(list);
    list.Remove(r[3].get());
    EXPECT_EQ(copy.size(), 20u);
    EXPECT_EQ(list.size(), 19u);
    EXPECT_FALSE(list.Contains(r[3].get()));
    EXPECT_EQ(list[3], r[4].get());
}

namespace {

// What a reader of the list being filled found wrong: an entry at its end
// that is not the observer added there.
struct ListUnderRead {
    std::atomic<const NObserverList*> list{nullptr};
    const NObserver* const* added = nullptr; // the observers, in the order they are added
    std::atomic<long> reads{0};
    std::atomic<long> wrong{0};

    void Read()
    {
        const NObserverList* read = list.load(std::memory_order_acquire);
        if (read == nullptr)
            return;
        const size_t size = read->size();
        if (size > 0 && (*read)[size - 1] != added[size - 1])
            wrong.fetch_add(1, std::memory_order_relaxed);
        reads.fetch_add(1, std::memory_order_relaxed);
    }
};

ListUnderRead gInterruptingReader;

void ReadOnSignal(int)
{
    gInterruptingReader.Read();
}

} // namespace

// A thread reads a list while another adds to it, at the very index it
// reads: whatever length it reads, the entry at its end is the observer
// added there, never an empty one (an observer added is written before the
// length that shows it). Each list is fresh, so an entry not yet written
// reads empty. One reader runs on a thread of its own, on each list before
// the additions to it start; the other interrupts the adding thread itself
// every few microseconds (a timer's signal), as a reader on the same core
// would, wherever the addition is.
TEST(NObserverList, AnEntryIsWrittenBeforeTheLengthThatShowsIt)
{
    struct Quiet : NObserver {
        void UpdateObserver(NObservable*, void*) override {}
    };
    constexpr int kLists = 50000;
    constexpr size_t kEntries = 24; // in place, then grown four times
    std::vector<Quiet> observers(kEntries);
    std::vector<const NObserver*> order;
    for (const Quiet& each : observers)
        order.push_back(&each);
    // The list being filled and the one before it, which the reader may
    // still be reading.
    std::optional<NObserverList> lists[2];
    std::atomic<int> current{-1};
    std::atomic<int> seen{-1};
    std::atomic<bool> added{false};
    ListUnderRead reading;
    reading.added = order.data();
    gInterruptingReader.added = order.data();
    gInterruptingReader.reads = 0;
    gInterruptingReader.wrong = 0;
    struct sigaction action {};
    action.sa_handler = ReadOnSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    struct sigaction before {};
    const int signal = SIGRTMIN + 2;
    ASSERT_EQ(::sigaction(signal, &action, &before), 0);

    std::thread reader([&] {
        int readsOfThisList = 0;
        while (!added.load(std::memory_order_relaxed)) {
            const int at = current.load(std::memory_order_acquire);
            if (at < 0)
                continue;
            if (seen.load(std::memory_order_relaxed) != at) {
                // Done with the list before: the writer may make it anew.
                reading.list.store(&*lists[at % 2], std::memory_order_relaxed);
                seen.store(at, std::memory_order_release);
                seen.notify_one();
                readsOfThisList = 0;
            }
            reading.Read();
            // On a single core the writer gets its turn.
            if (++readsOfThisList % 256 == 0)
                std::this_thread::yield();
        }
    });

    std::thread writer([&] {
        sigevent event {};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = signal;
        event._sigev_un._tid = ::gettid();
        timer_t timer {};
        const bool timed = ::timer_create(CLOCK_MONOTONIC, &event, &timer) == 0;
        EXPECT_TRUE(timed) << "no timer for the interrupting reader";
        const itimerspec every{{0, 20000}, {0, 20000}};
        if (timed)
            ::timer_settime(timer, 0, &every, nullptr);
        for (int at = 0; at < kLists; ++at) {
            gInterruptingReader.list.store(nullptr, std::memory_order_release);
            lists[at % 2].reset();
            lists[at % 2].emplace();
            gInterruptingReader.list.store(&*lists[at % 2], std::memory_order_release);
            current.store(at, std::memory_order_release);
            for (int was = seen.load(std::memory_order_acquire); was != at;
                 was = seen.load(std::memory_order_acquire))
                seen.wait(was);
            for (Quiet& each : observers)
                lists[at % 2]->PushBack(&each);
        }
        if (timed)
            ::timer_delete(timer);
        gInterruptingReader.list.store(nullptr, std::memory_order_release);
    });
    writer.join();
    added = true;
    reader.join();
    ::sigaction(signal, &before, nullptr);
    EXPECT_EQ(reading.wrong.load(), 0) << "of " << reading.reads.load() << " reads on a thread of its own";
    EXPECT_EQ(gInterruptingReader.wrong.load(), 0)
        << "of " << gInterruptingReader.reads.load() << " reads interrupting the additions";
    EXPECT_EQ(lists[(kLists - 1) % 2]->size(), kEntries);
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
