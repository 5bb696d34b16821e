#pragma once
// Carries the values that the operator changes on the HMI into the edger's
// parameters.
//
// The HMI server sends each change as a UxGetSetValue on "dataChanged": the
// value address of the changed field and the new value as text. The broker
// keeps, per address, the watcher that a widget registered: the object (a
// parameter) and the setter that applies a text to it.
//
// Bursts: a write that follows the last accepted write of its address within
// the window (100 ms) is held back, and the latest held value of the address
// is applied once the window has passed, so the last value of a slider or of
// a repeated press always arrives. Accepted writes wait in one queue, at most
// one entry per address (a newer value replaces a queued one in place). A
// held write keeps its place in that queue: writes to other addresses that
// arrived after it wait behind it until its window has passed.
//
// Order: the broker's thread hands one queued write per pass (10 ms) to one
// applier, which runs the setters one after the other in arrival order. A
// setter that has not returned after the stall time (one that waits for the
// cycle or for the operator's answer to a message, which itself arrives as a
// write) leaves the applier to finish it alone and a new applier takes the
// queue over, so such a setter never blocks the writes that follow.
//
// Access: each watcher names the parameter whose HMI decoration governs it;
// a write is applied only while that parameter is enabled and the current
// user level reaches its required level. A refused write is reported on
// standard output and the field's current value is sent to the HMI again.
//
// Registrations name their owner (the widget). A later registration of an
// address replaces the earlier one; when the owner of the current one goes
// (Unwatch), the earlier one, if its owner is still there, serves again.
// Writes to an address that nobody watches are dropped as they arrive.

#include "hmi/connector/QuintrelServiceTMessageConsumer.h"
#include "nutils/thread/NSemaphore.h"
#include "nutils/thread/NThread.h"

#include "UxServerCommand_types.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <typeindex>
#include <utility>
#include <vector>

namespace NUtils {
class NParam;
}

// The object of a watcher, with the type it was registered as.
struct ObjectTypeIndex {
    void* object = nullptr;
    std::type_index type = std::type_index(typeid(void));
};

// The setter of a watcher, with its own type.
struct FunctionTypeIndex {
    void (*function)() = nullptr;
    std::type_index type = std::type_index(typeid(void));
};

// One watcher of an address.
struct ObjectFunctionIndex {
    ObjectTypeIndex object;
    FunctionTypeIndex function;
    // Calls the setter with the object as their own types.
    void (*invoke)(void* object, void (*function)(), const std::string& value) = nullptr;
    // Who registered it; nothing for registrations that stay for the run.
    const void* owner = nullptr;
    // The parameter whose enabled state and required user level a write must pass; none: no check.
    NUtils::NParam* guard = nullptr;
    // Sends the field's current value again after a refused write.
    std::function<void()> refused;
};

class HmiToParamBroker : public NThreadNew,
                         public Quintrel::Services::Connector::QuintrelServiceTMessageConsumer<UxGetSetValue> {
public:
    using Tick = std::function<uint64_t()>;
    using EventQueue = std::deque<std::pair<std::string, std::string>>;
    using ObserverMap = std::map<std::string, std::vector<ObjectFunctionIndex>>;

    // Writes closer than this to the last accepted one of their address wait.
    static constexpr uint64_t kWindowMs = 100;
    static constexpr unsigned kPassMs = 10;
    // A setter running longer than this no longer holds the queue up.
    static constexpr uint64_t kDefaultStallMs = 1000;
    // Appliers left finishing a stalled setter, at most; beyond, the queue waits.
    static constexpr int kMaxStalled = 8;

    // The process's broker, made on first use (its thread not yet running).
    static HmiToParamBroker* GetInstance();
    // The broker if it was made, else none (for widgets that go after it).
    static HmiToParamBroker* ExistingInstance();
    // Puts another broker in place (tests) and hands back the previous one.
    static std::unique_ptr<HmiToParamBroker> ReplaceInstance(std::unique_ptr<HmiToParamBroker> replacement);

    // The tick is milliseconds on a monotonic count (NThread::GetTickMs by default).
    explicit HmiToParamBroker(Tick tick = {}, uint64_t stallMs = kDefaultStallMs);
    ~HmiToParamBroker() override;

    // Registers the watcher of an address: writes to it call setter(object, text).
    template <class TObject, class TTarget>
    void WatchForEvent(const std::string& address, TObject* object, void (*setter)(TTarget*, const std::string&),
                       const void* owner = nullptr, NUtils::NParam* guard = nullptr,
                       std::function<void()> refused = {})
    {
        ObjectFunctionIndex watcher;
        TTarget* target = object; // the part of the object the setter takes
        watcher.object.object = const_cast<void*>(static_cast<const void*>(target));
        watcher.object.type = std::type_index(typeid(TObject*));
        watcher.function.function = reinterpret_cast<void (*)()>(setter);
        watcher.function.type = std::type_index(typeid(setter));
        watcher.invoke = [](void* o, void (*f)(), const std::string& value) {
            reinterpret_cast<void (*)(TTarget*, const std::string&)>(f)(static_cast<TTarget*>(o), value);
        };
        watcher.owner = owner;
        watcher.guard = guard;
        watcher.refused = std::move(refused);
        Register(address, std::move(watcher));
    }
    // Withdraws every registration of the owner; waits while one of its
    // setters runs on another thread.
    void Unwatch(const void* owner);
    bool IsWatched(const std::string& address) const;

    // One write from the HMI (the time filter).
    void PublishEvent(const std::string& address, const std::string& value);
    void ProcessTMessage(UxGetSetValue* message) override;

    // Held writes whose window has passed join the queue; each pass does it.
    void ReleaseHeldWrites();

    void Execute() override;

    EventQueue GetEventQueue() const;
    // The held writes, address and latest value.
    EventQueue GetHeldWrites() const;
    ObserverMap GetObserverMap() const;
    uint64_t GetLastReceivedMessageTime() const;
    // Nothing held, queued, handed over or running (tests wait for it).
    bool IsIdle() const;

private:
    // A write waiting in the queue: accepted, or held until its due tick.
    struct Pending {
        std::string address;
        std::string value;
        bool held = false;
        uint64_t due = 0;
    };
    struct Job {
        std::string address;
        std::string value;
        ObjectFunctionIndex watcher;
    };
    // What the appliers share with the broker; an applier left with a stalled
    // setter keeps it alive after the broker has gone.
    struct Lane {
        std::mutex mutex;
        std::condition_variable wake;
        uint64_t servingApplier = 0; // the applier that takes jobs
        uint64_t busyApplier = 0;    // the serving applier while it runs a setter
        uint64_t busySince = 0;
        bool hasJob = false;
        Job job;
        bool stopping = false;
        int stalled = 0;
        // Owners whose setter runs now, with the thread that runs it.
        std::vector<std::pair<const void*, std::thread::id>> running;
    };

    void Register(const std::string& address, ObjectFunctionIndex watcher);
    void Enqueue(const std::string& address, const std::string& value, uint64_t now);
    void Pass();
    void StartApplier();
    static void Apply(const std::shared_ptr<Lane>& lane, const Job& job);
    static void ApplierLoop(std::shared_ptr<Lane> lane, uint64_t id, Tick tick);

    Tick mTick;
    uint64_t mStallMs;
    // Guards the accept times, the held writes, the queue and the registry.
    NUtils::NSemaphore mSemaphore{"HmiToParamBrokerSema", 1, 1};
    std::map<std::string, uint64_t> mAcceptTimes;
    std::deque<Pending> mQueue;
    ObserverMap mObserverMap;
    uint64_t mLastReceivedMessageTime = 0;

    std::shared_ptr<Lane> mLane = std::make_shared<Lane>();
    uint64_t mNextApplier = 0;
    std::thread mApplier; // the serving applier

    static std::unique_ptr<HmiToParamBroker> mInstance;
    static std::mutex mInstanceMutex;
};
