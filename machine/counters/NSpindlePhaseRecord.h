#pragma once
// The spindle phase that runs, kept on disk beside the tool counters' files
// ("./setup/toolstore/spindlePhase.running") for as long as it runs: which
// tool counter of which assembly it will count on, the edging process's
// cycle number, the minutes it ran so far and the number its booking takes
// on the tool counter (the counter's booked number, plus one). An
// application killed during the phase (kill, power cut, crash) leaves the
// record behind, and its next start books those minutes on the tool counter
// unless the counter's file shows that number booked already (the phase
// ended, or was booked by a start, and the kill came before the record was
// deleted).
//
// The file is plain text, one value a line, written whole (temp file and
// rename) so that it is read either old or new, never half:
//
//     spindle phase
//     assembly_id=ROUGH
//     assembly_uid=1001
//     counter_id=WHEEL
//     cycle=3
//     minutes=1.25
//     booked=17
//     end
//
// A record written before the booked number was kept has no "booked" line:
// it is read with the number 0 and booked as it is.
// In the texts a backslash, a line feed and a carriage return are written
// "\\", "\n" and "\r".

#include <optional>
#include <string>

struct NSpindlePhaseLeft;

struct NSpindlePhaseRecord {
    // A phase longer than this is no phase: such a record is refused.
    static constexpr double kMaxMinutes = 24.0 * 60.0;

    std::string mAssemblyId;
    std::string mAssemblyUid;
    std::string mCounterId;
    unsigned mCycleNumber = 0;
    double mMinutes = 0.0;
    // 0: none (a record of an earlier version).
    unsigned mBookedCycle = 0;

    static std::string Path();

    std::string Format() const;
    // The record the text holds; nullopt (with the reason in why) when the
    // text is not a whole record or holds a value out of range: an empty
    // text, a cycle number 0, minutes that are not finite, negative or above
    // kMaxMinutes.
    static std::optional<NSpindlePhaseRecord> Parse(const std::string& text, std::string* why = nullptr);

    // Writes the record in place of the one on disk; false (with the reason) when the write failed.
    bool Write(std::string* why = nullptr) const;
    // What an earlier run left on disk (see NSpindlePhaseLeft).
    static NSpindlePhaseLeft ReadLeft();
    // Deletes the record and any unfinished write of it; false (with the
    // reason) when a file stays.
    static bool Remove(std::string* why = nullptr);
};

// What an earlier run left on disk: the record, or a write of it that was
// stopped before its rename when that one is whole (it is the newer).
struct NSpindlePhaseLeft {
    bool mFound = false;                        // a file was there
    std::optional<NSpindlePhaseRecord> mRecord; // the record it holds
    std::string mWhy;                           // why it holds none
};
