#pragma once
// A safety input of the I/O daemon (the e-stop, the 24 V supply, the door's
// switch and sensors) as the application sees it: the daemon's reading, or
// the unsafe case
//  - while the daemon cannot be heard (the watch's verdict);
//  - while its reading is stale: the reading shown arrived
//    NIoDaemonWatch::STALE_AFTER_MS (2 s) ago or more on the watch's clock,
//    although the daemon publishes it every
//    NIoDaemonWatch::READING_PERIOD_MS (250 ms); the broker dropped the
//    later ones, or they were held up. Before its first reading an input
//    with a watch is stale;
//  - for a reading that cannot be read (as every NIoDataBoolean with a
//    fail-safe value).
// A reading's age counts from when the link received it (DataReceipt), not
// from when this process got round to it: a reading that waited is judged
// as old as it is, and one older than the bound is never shown as fresh.
// The link hands the readings over on its time-critical delivery thread.
// A copy the broker kept (retained) is no reading: it may be a daemon's that
// no longer runs; until the daemon now running has spoken, the input reads
// the unsafe case.
// A reading that arrives is shown at once (while an earlier change of the
// view is told, the view reads that change again, NIoDaemonWatch), unless
// the daemon cannot be heard: then it is kept, and shown once the daemon is
// heard again and the reading is not stale by then. Nothing of this is
// published back.
//
// The input holds the reading and the verdicts on it; with a watch, the
// parameter (the view) is the watch's: the watch sets it as the input
// stands and tells its observers on its teller, so a stop they set off
// holds no other judgement back. Without one the input sets it itself and
// tells its observers on the thread that judged.
//
// The watch judges the readings' age (NIoDaemonWatch::CheckReadings) on its
// own schedule; an input never given a watch is never stale, one whose
// watch went is stale for good (nobody times its readings any more).
//
// The machine log gets each change of the reading, and each time the view
// goes stale or fresh again, not each republished reading.
//
// The view (the parameter) is the input's alone: what is written to the
// parameter is never taken for a reading, nor published.

#include "machine/part/NIoData.h"
#include "nutils/text/NWException.h"
#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

class NIoDaemonWatch;

class NSafetyInput_Language : public NUtils::NWLanguageDefinition {
public:
    NSafetyInput_Language() : NWLanguageDefinition("Kv4", "NSafetyInput") { LoadText(); }
    void DefineText() override;
};

class NSafetyInput : public NIoDataBoolean, public NUtils::NWLanguage {
public:
    // `unsafe` is what the input reads when it cannot be trusted.
    NSafetyInput(const std::string& name, NUtils::NBoolParam* param, bool unsafe);
    ~NSafetyInput() override;

    // The watch whose clock times the readings, and which judges them.
    void SetDaemonWatch(NIoDaemonWatch* watch);
    // Judges the shown reading's age at nowMs (the watch's clock), and
    // shows the reading or the unsafe case as the verdict says.
    void CheckReading(uint64_t nowMs);

    // A live message of the daemon; a retained copy is left.
    bool ReceiveFromRemote(const std::string& text, const DataReceipt& receipt) override;
    // A message that arrived now.
    bool DeserializeFromRemote(const std::string& text) override;
    // The parameter shows the view; a write to it is no reading.
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

    bool IsStale() const;
    // When the reading shown (or kept) arrived, on the watch's clock (none:
    // nothing arrived since the watch was given).
    std::optional<uint64_t> LastReadingMs() const;
    // When the reading shown goes stale, on the watch's clock (none: it is
    // stale already, or nothing times it).
    std::optional<uint64_t> StaleAtMs() const;
    // Why the input reads the unsafe case although the daemon can be heard:
    // its reading is stale or none has come (with the reading's age at
    // nowMs). Nothing when it shows a reading.
    std::optional<NUtils::NWException> DescribeStale(uint64_t nowMs) const;

    // What the input is, for the operator ("the door switch").
    std::string GetLabel() const;
    // What the unsafe case means for it ("open").
    std::string GetUnsafeMeaning() const;

    // For the watch. It goes: the input is stale for good, its view set by
    // the input again.
    void DropDaemonWatch();
    // While the daemon cannot be heard the input reads the unsafe case (the
    // watch's verdict, set by the watch).
    void SetDaemonGone(bool gone);

private:
    bool Unsafe() const;
    // Holds the parameter at the unsafe case or shows the reading, as the
    // input stands, before it returns (through the watch, if any). Several
    // threads act (the link's delivery, the watch's and the link's): one at
    // a time looks at the input and shows it, so none shows what it saw
    // before another showed a later view.
    void Apply();
    void Apply(NIoDaemonWatch* watch);
    // Whether a reading that arrived at arrivedMs is stale at nowMs.
    static bool IsStaleAt(uint64_t arrivedMs, uint64_t nowMs);
    // The two halves of CheckReading: the verdict (quick, touching nothing
    // but the input's state), and what follows from a new one (the log, the
    // parameter and its observers, which may take their time).
    struct Verdict {
        bool changed = false;
        bool stale = false;
        bool gone = false;
        std::optional<uint64_t> last;
        std::optional<uint64_t> staleSince;
    };
    Verdict Judge(uint64_t nowMs);
    void Act(const Verdict& verdict, uint64_t nowMs);
    void LogStale(uint64_t nowMs, std::optional<uint64_t> lastMs);
    void LogFresh(uint64_t nowMs, std::optional<uint64_t> staleSinceMs);

    const bool mUnsafe;
    NLogSource mLog;
    std::atomic<NIoDaemonWatch*> mWatch{nullptr};
    std::mutex mApplyLock;          // one look and write of the view at a time (Apply)
    mutable std::mutex mStateLock; // the members below
    bool mGone = false;
    bool mStale = false;
    std::optional<uint64_t> mLastReadingMs;
    // When the view went stale (the watch's clock), for the log.
    std::optional<uint64_t> mStaleSinceMs;
    // The last reading received, for the log of its changes.
    std::optional<bool> mLastReading;
};
