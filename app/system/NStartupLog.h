#pragma once
// The start counter: every start counts itself in logs//StartupLog.log and
// the cycle's start-up state deletes the file once the machine has come up.
// A file that keeps growing therefore means starts that died before the
// machine came up; after more than three of them the setup is suspected and
// set aside: setup/ becomes setup_Error/ and a fresh setup/ starts with only
// machine.xml, the machine's own identity, copied back. Setting it aside is
// said at once, on standard error and in the machine's log: which folder went
// where, and why.
//
// A start that is refused before the machine is built, for a reason it names
// (another controller holds the daemon, the claim on it cannot be taken), is
// no failed start: it gives its count back, and refusals never lead to the
// settings being set aside. A start that dies on the way keeps its count.

#include <string>

namespace NStartupLog {

inline constexpr const char* kFile = "logs//StartupLog.log";
inline constexpr int kFallBackAbove = 3;

// What the start found and did.
struct Result {
    // Unfinished starts before this one.
    int count = 0;
    // Whether the counter file was there before this start counted itself.
    bool counterFound = false;
    bool fellBack = false;
    // Why the fall-back was not completed (empty when it was, or was not due).
    std::string error;
    // What was said about the fall-back (empty when it was not due).
    std::string notice;
};

// Counts this start (relative to the working folder) and falls back to a
// fresh setup folder when due. A setup_Error/ left by an earlier fall-back
// is kept under the first free name setup_Error_<n>/ and never copied from;
// a rename or copy that fails leaves setup/ as it was. Either is said on
// standard error and in the log.
Result CountStart();

// This start, counted by CountStart, was refused before the machine was
// built for the reason given: the counter goes back to what it was before
// the start (no file when there was none), and the refusal says that it is
// not counted. Returns what it said.
std::string NotAFailedStart(const Result& counted, const std::string& reason);

} // namespace NStartupLog
