#pragma once
// A safety input of the I/O daemon (the e-stop, the 24 V supply, the door's
// switch and sensors) as the application sees it: the daemon's reading, or
// the unsafe case
//  - while the daemon cannot be heard (SetDaemonGone);
//  - while its reading is stale: none has arrived for
//    NIoDaemonWatch::STALE_AFTER_MS (2 s) on the watch's clock, although the
//    daemon publishes it every NIoDaemonWatch::READING_PERIOD_MS (250 ms);
//    the broker dropped them, or they wait behind others. Before its first
//    reading an input with a watch is stale;
//  - for a reading that cannot be read (as every NIoDataBoolean with a
//    fail-safe value).
// A reading that arrives is shown at once, unless the daemon cannot be
// heard: then it is kept, and shown once the daemon is heard again and the
// reading is not stale by then. Nothing of this is published back.
//
// The watch judges the readings' age (NIoDaemonWatch::CheckReadings); an
// input never given a watch is never stale, one whose watch went is stale
// for good (nobody times its readings any more).

#include "machine/part/NIoData.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

class NIoDaemonWatch;

class NSafetyInput : public NIoDataBoolean {
public:
    // `unsafe` is what the input reads when it cannot be trusted.
    NSafetyInput(const std::string& name, NUtils::NBoolParam* param, bool unsafe);
    ~NSafetyInput() override;

    // The watch whose clock times the readings, and which judges them.
    void SetDaemonWatch(NIoDaemonWatch* watch);
    // While the daemon cannot be heard the input reads the unsafe case.
    void SetDaemonGone(bool gone);
    // Judges the last reading's age at nowMs (the watch's clock).
    void CheckReading(uint64_t nowMs);

    bool DeserializeFromRemote(const std::string& text) override;

    bool IsStale() const;
    // When the last reading arrived, on the watch's clock (none: nothing
    // arrived since the watch was given).
    std::optional<uint64_t> LastReadingMs() const;

private:
    friend class NIoDaemonWatch;
    // The watch goes.
    void DropDaemonWatch();
    bool Unsafe() const;
    // Holds the parameter at the unsafe case or shows the reading, as the
    // input stands. Several threads act (the link's delivery, the watch's
    // and the link's): each looks again after acting, so the last to act
    // ends on the input as it stands.
    void Apply();

    const bool mUnsafe;
    std::atomic<NIoDaemonWatch*> mWatch{nullptr};
    mutable std::mutex mStateLock; // the four below
    bool mGone = false;
    bool mStale = false;
    std::optional<uint64_t> mLastReadingMs;
};
