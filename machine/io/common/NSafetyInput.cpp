/*
 * Turns the daemon's messages for one boolean input into the value its parameter shows: the
 * reading itself, or the unsafe value while the daemon is gone or the reading is stale. A message
 * passes through ReceiveFromRemote, which stores it, notes its arrival on the watch's clock, has
 * its age judged and then calls Apply. The watch reaches the same Apply through CheckReading,
 * SetDaemonGone and DropDaemonWatch. mStateLock guards the verdicts and times, mApplyLock the step
 * from verdict to view; Apply takes the first inside the second, so it must never be called with
 * mStateLock held.
 */
#include "machine/io/common/NSafetyInput.h"

#include "machine/io/common/NIoDaemonWatch.h"
#include "nutils/text/NWTranslator.h"

#include <chrono>
#include <optional>
#include <cstdio>
#include <thread>

// The keys are the inputs' own names, and the same names behind "UNSAFE_": GetLabel and
// GetUnsafeMeaning build their lookups from GetName. An input with a name not listed here still
// works, but shows its raw name and the general "unsafe".
void NSafetyInput_Language::DefineText()
{
    SetText("eStopPressed", "the emergency stop");
    SetText("operatorDoorOpen", "the door switch");
    SetText("24vOk", "the 24 V supply");
    SetText("doorOpenSensor", "the door's open sensor");
    SetText("doorClosedSensor", "the door's closed sensor");
    SetText("UNSAFE_eStopPressed", "pressed");
    SetText("UNSAFE_operatorDoorOpen", "open");
    SetText("UNSAFE_24vOk", "off");
    SetText("UNSAFE_doorOpenSensor", "open");
    SetText("UNSAFE_doorClosedSensor", "not closed");
    SetText("UNSAFE", "unsafe");
    SetText("READING_STALE",
            "The I/O daemon's reading of %INPUT% is %AGE% s old: it counts as %UNSAFE% until a fresh one arrives.");
    SetText("READING_NONE", "No reading of %INPUT% has come from the I/O daemon yet: it counts as %UNSAFE%.");
}

namespace {

// Gives one decimal: 2300 ms becomes "2.3".
std::string Seconds(uint64_t ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(ms) / 1000.0);
    return text;
}

} // namespace

NSafetyInput::NSafetyInput(const std::string& name, NUtils::NBoolParam* param, bool unsafe)
    : NIoDataBoolean(name, param),
      NWLanguage(NSafetyInput_Language().GetClassID()),
      mUnsafe(unsafe),
      mLog("Safety input " + name)
{
    SetFailSafe(unsafe);
    SetTimeCritical(true);
}

NSafetyInput::~NSafetyInput()
{
    // Waits while the watch tells its view, or lets go of it as it goes.
    if (NIoDaemonWatch* watch = mWatch.exchange(nullptr))
        watch->Detach(this);
}

std::string NSafetyInput::GetLabel() const
{
    // A key without a text comes back empty or as a "MSG_ID#" placeholder; both fall back to the
    // name, so messages never show the placeholder.
    const std::string label = NUtils::NWTranslator::GetTranslatedText(GetStringID(GetName())).Str();
    return label.empty() || label.starts_with("MSG_ID#") ? GetName() : label;
}

std::string NSafetyInput::GetUnsafeMeaning() const
{
    const std::string meaning = NUtils::NWTranslator::GetTranslatedText(GetStringID("UNSAFE_" + GetName())).Str();
    return meaning.empty() || meaning.starts_with("MSG_ID#")
               ? NUtils::NWTranslator::GetTranslatedText(GetStringID("UNSAFE")).Str()
               : meaning;
}

void NSafetyInput::SetDaemonWatch(NIoDaemonWatch* watch)
{
    if (NIoDaemonWatch* previous = mWatch.exchange(nullptr))
        previous->Detach(this);
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        // What arrived before has no time on this watch's clock.
        mLastReadingMs.reset();
        mStaleSinceMs.reset();
        // Starting from not stale makes the check below find a change, as no reading has a time
        // yet: the input turns stale and this is logged. Without a watch no check follows, and the
        // input stays not stale.
        mStale = false;
    }
    mWatch = watch;
    if (watch) {
        watch->Attach(this);
        CheckReading(watch->NowMs());
    }
    // Shown before it returns, whichever thread judged it first.
    Apply();
}

void NSafetyInput::DropDaemonWatch()
{
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        // Later readings do not clear this: without a watch ReceiveFromRemote has no clock time
        // and skips the judgement. SetDaemonWatch does clear it.
        mStale = true;
    }
    Apply(nullptr);
    // Last: an input that goes meanwhile waits in the watch until then.
    mWatch = nullptr;
}

void NSafetyInput::SetDaemonGone(bool gone)
{
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        // The reading and its age are left alone, so once the flag clears Apply can show the kept
        // reading again if it is still fresh.
        mGone = gone;
    }
    Apply();
}

bool NSafetyInput::IsStaleAt(uint64_t arrivedMs, uint64_t nowMs)
{
    // The first test keeps the unsigned subtraction from wrapping when a reading arrived after
    // nowMs was taken. With a bound of 2000 ms, a reading from 10000 is fresh at 11999 and stale
    // at 12000.
    return nowMs > arrivedMs && nowMs - arrivedMs >= NIoDaemonWatch::STALE_AFTER_MS;
}

void NSafetyInput::CheckReading(uint64_t nowMs) { Act(Judge(nowMs), nowMs); }

// Comparing and storing mStale under one lock means that of two threads judging at once only one
// sees the change, so it is logged once.
NSafetyInput::Verdict NSafetyInput::Judge(uint64_t nowMs)
{
    Verdict verdict;
    std::lock_guard<std::mutex> lock(mStateLock);
    verdict.stale = !mLastReadingMs || IsStaleAt(*mLastReadingMs, nowMs);
    verdict.changed = verdict.stale != mStale;
    mStale = verdict.stale;
    verdict.gone = mGone;
    verdict.last = mLastReadingMs;
    // Copied before the update below, because turning fresh clears the member while the log still
    // needs the time the staleness began.
    verdict.staleSince = mStaleSinceMs;
    if (verdict.changed)
        mStaleSinceMs = verdict.stale ? std::optional<uint64_t>(nowMs) : std::nullopt;
    return verdict;
}

void NSafetyInput::Act(const Verdict& verdict, uint64_t nowMs)
{
    // An unchanged verdict shows nothing, even if the reading's value is new. ReceiveFromRemote
    // therefore calls Apply itself after the check.
    if (!verdict.changed)
        return;
    // While the daemon cannot be heard the watch reports that, once.
    if (!verdict.gone) {
        if (verdict.stale)
            LogStale(nowMs, verdict.last);
        else
            LogFresh(nowMs, verdict.staleSince);
    }
    Apply();
}

void NSafetyInput::LogStale(uint64_t nowMs, std::optional<uint64_t> lastMs)
{
    // The subtraction cannot wrap: a verdict of stale with a last reading implies that nowMs is
    // later than that reading.
    if (lastMs)
        NLog::Log(&mLog, NLog::LOG_MACHINE, NLog::LEVEL_WRN,
                  "The I/O daemon's reading of %s (%s) is %s s old: it counts as %s until a fresh one arrives",
                  GetLabel().c_str(), GetName().c_str(), Seconds(nowMs - *lastMs).c_str(),
                  GetUnsafeMeaning().c_str());
    else
        NLog::Log(&mLog, NLog::LOG_MACHINE, NLog::LEVEL_SWD2,
                  "No reading of %s (%s) has come from the I/O daemon yet: it counts as %s", GetLabel().c_str(),
                  GetName().c_str(), GetUnsafeMeaning().c_str());
}

void NSafetyInput::LogFresh(uint64_t nowMs, std::optional<uint64_t> staleSinceMs)
{
    const std::string reading = DataValueDetail::ToText(Peek());
    if (staleSinceMs)
        NLog::Log(&mLog, NLog::LOG_MACHINE, NLog::LEVEL_SWD2,
                  "The I/O daemon's reading of %s (%s) is fresh again after %s s: %s", GetLabel().c_str(),
                  GetName().c_str(), Seconds(nowMs - *staleSinceMs).c_str(), reading.c_str());
    else
        NLog::Log(&mLog, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "The I/O daemon's reading of %s (%s): %s",
                  GetLabel().c_str(), GetName().c_str(), reading.c_str());
}

bool NSafetyInput::DeserializeFromRemote(const std::string& text)
{
    return ReceiveFromRemote(text, DataReceipt{});
}

bool NSafetyInput::ReceiveFromRemote(const std::string& text, const DataReceipt& receipt)
{
    // Said before this link subscribed, perhaps by a daemon that no longer
    // runs: no reading of the daemon now running.
    if (receipt.mRetained)
        return true;
    // Both stay empty without a watch: there is then no clock to date the reading by, and no age
    // is judged.
    std::optional<uint64_t> now;
    std::optional<uint64_t> arrived;
    if (NIoDaemonWatch* watch = mWatch.load()) {
        now = watch->NowMs();
        // The time it waited here since the link received it.
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - receipt.mArrived)
                                .count();
        const uint64_t waitedMs = waited > 0 ? static_cast<uint64_t>(waited) : 0;
        arrived = *now > waitedMs ? *now - waitedMs : 0;
    }
    bool read = false;
    const bool taken = StoreFromRemote(text);
    // Read back after the store, so the change log compares the value the input now holds and not
    // the message text.
    const bool reading = Peek();
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        // Readings are handed over in their order of arrival; the latest stands.
        if (arrived && (!mLastReadingMs || *arrived >= *mLastReadingMs))
            mLastReadingMs = arrived;
        // True for the first reading and for each one that differs from its predecessor; repeats
        // of the same value are not logged.
        read = !mLastReading || *mLastReading != reading;
        mLastReading = reading;
    }
    if (read)
        NLog::Log(&mLog, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "The I/O daemon reads %s (%s): %s", GetLabel().c_str(),
                  GetName().c_str(), text.c_str());
    // A live reading: the daemon runs (its runner's state may come later, or
    // have come before this link subscribed).
    if (NIoDaemonWatch* watch = mWatch.load())
        watch->Heard(true);
    // Judged before it is shown: a reading that waited past the bound is
    // stale at once, never shown as fresh; the next one is shown as it
    // arrives.
    if (now)
        CheckReading(*now);
    Apply();
    return taken;
}

bool NSafetyInput::IsStale() const
{
    std::lock_guard<std::mutex> lock(mStateLock);
    return mStale;
}

std::optional<uint64_t> NSafetyInput::LastReadingMs() const
{
    std::lock_guard<std::mutex> lock(mStateLock);
    return mLastReadingMs;
}

// A reading from 10000 gives 12000 with the 2 s bound. The result is a snapshot: the next reading
// moves it later.
std::optional<uint64_t> NSafetyInput::StaleAtMs() const
{
    std::lock_guard<std::mutex> lock(mStateLock);
    if (mStale || !mLastReadingMs || !mWatch.load())
        return std::nullopt;
    return *mLastReadingMs + NIoDaemonWatch::STALE_AFTER_MS;
}

std::optional<NUtils::NWException> NSafetyInput::DescribeStale(uint64_t nowMs) const
{
    std::optional<uint64_t> last;
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        if (!mStale)
            return std::nullopt;
        // Copied so that the translations below run without the lock.
        last = mLastReadingMs;
    }
    NUtils::NWStringVar vars("INPUT", GetLabel());
    vars.Set("UNSAFE", GetUnsafeMeaning());
    if (!last)
        return NUtils::NWException(this, "READING_NONE", vars);
    vars.Set("AGE", Seconds(nowMs > *last ? nowMs - *last : 0));
    return NUtils::NWException(this, "READING_STALE", vars);
}

bool NSafetyInput::Unsafe() const
{
    std::lock_guard<std::mutex> lock(mStateLock);
    return mGone || mStale;
}

void NSafetyInput::Apply() { Apply(mWatch.load()); }

void NSafetyInput::Apply(NIoDaemonWatch* watch)
{
    NUtils::NBoolParam* param = GetParam();
    // Declared ahead of the lock guard, so it begins before mApplyLock is taken and ends after it
    // is released, also on the early return.
    std::optional<NIoDaemonWatch::ViewChange> changing;
    if (watch)
        changing.emplace(*watch);
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(mApplyLock);
        // Looked at inside mApplyLock: if it were read before, a thread held up here could write
        // an older view over a newer one.
        const bool unsafe = Unsafe();
        if (unsafe)
            Hold(mUnsafe, false);
        else
            Release(false);
        const bool shown = unsafe ? mUnsafe : Peek();
        // An input without a parameter still has its hold set or released above; there is just no
        // view to write.
        if (!param)
            return;
        // Whoever judged only sets the view: with a watch, what follows runs
        // on its teller.
        if (watch)
            watch->Show(*param, shown, mUnsafe, this);
        else if (param->GetValue() != shown) {
            param->SetValue(shown, false, nullptr, false, false);
            changed = true;
        }
    }
    // Observers are told after mApplyLock is released, since one that leads back into Apply on
    // this thread would otherwise block on it.
    if (changed) {
        param->NotifyObservers();
        param->UpdateLinkedValue();
    }
}

void NSafetyInput::UpdateObserver(NUtils::NObservable*, void*) {}
