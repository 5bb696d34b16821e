#pragma once
// The start counter: every start counts itself in logs//StartupLog.log and
// the cycle's start-up state deletes the file once the machine has come up.
// A file that keeps growing therefore means starts that died before the
// machine came up; after more than three of them the setup is suspected and
// set aside: setup/ becomes setup_Error/ and a fresh setup/ starts with only
// machine.xml, the machine's own identity, copied back.

#include <string>

namespace NStartupLog {

inline constexpr const char* kFile = "logs//StartupLog.log";
inline constexpr int kFallBackAbove = 3;

// What the start found and did.
struct Result {
    int count = 0;
    bool fellBack = false;
    // Why the fall-back was not completed (empty when it was, or was not due).
    std::string error;
};

// Counts this start (relative to the working folder) and falls back to a
// fresh setup folder when due. A setup_Error/ left by an earlier fall-back
// is kept under the first free name setup_Error_<n>/ and never copied from;
// a rename or copy that fails leaves setup/ as it was.
Result CountStart();

} // namespace NStartupLog
