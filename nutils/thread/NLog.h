#pragma once
// The process-wide log. Any thread logs a formatted message under a source
// name, a category and a level; the message becomes one time-stamped line
// queued in memory, and the log thread "Log system" appends the queued lines
// once a second to one file per category under logs/, rolling a file over to
// <name>0.log when it grows above its limit. Callers never touch files.

#include "nutils/thread/NThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

class NLogSource {
public:
    explicit NLogSource(const std::string& name) : mName(name) {}
    explicit NLogSource(const char* name) : mName(name ? name : "") {}
    NLogSource(const NLogSource&) = default;
    NLogSource& operator=(const NLogSource&) = default;

    void Rename(const char* name) { mName = name ? name : ""; }
    std::string GetName() const { return mName; }

private:
    std::string mName;
};

class NLog : private NThread {
public:
    enum LOG_CATEGORY {
        LOG_INIT = 0,
        LOG_CYCLE = 1,
        LOG_PARAMS = 2,
        LOG_COMM = 3,
        LOG_SYS = 4,
        LOG_DCS = 5,
        LOG_TPL = 6,
        LOG_UI = 7,
        LOG_AUTOMATION = 8,
        LOG_THROUGHPUT = 9,
        LOG_TOOLS = 10,
        LOG_BLOCKLESS = 11,
        LOG_REGISTRY = 12,
        LOG_TEST_SCREEN = 13,
        LOG_ROBOT = 14,
        LOG_MACHINE = 15,
        LOG_IO = 16,
        LOG_CALIBRATION = 17,
        LOG_PVT_SENDER = 18,
    };
    static constexpr int LOG_CATEGORY_COUNT = 19;

    enum LOG_LEVEL {
        LEVEL_ERR = 1,   // "[ERR]"
        LEVEL_WRN = 2,   // "[WRN]"
        LEVEL_USR = 3,   // "[USR]"
        LEVEL_USR2 = 4,  // "[USR]"
        LEVEL_SWD = 5,   // "[SWD]"
        LEVEL_SWD2 = 6,  // "[SWD]"
        LEVEL_DBG = 7,   // "[DBG]"
    };

    struct NLogRecord {
        LOG_CATEGORY mCategory;
        std::string mLine;
    };

    ~NLog() override;

    // Makes and queues one line; nothing for a null source, a level above the
    // minimum, an unknown category or once the log is terminating.
    static void Log(const NLogSource* source, int category, int level, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    static void Log(const std::string& source, int category, int level, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    static void LogV(const std::string& source, int category, int level, const char* format, va_list args);

    // The log, created and started on first use.
    static NLog* GetInstance();
    // Deletes the category's current file (not its predecessor).
    static void ClearLog(int category);
    static std::string GetLog(int category);
    static std::string GetCStyleSafeString(const std::string& text, bool keepLineEnds);

    // mLogPath + file name + ".log".
    std::string GetLogFileName(int category) const;
    // One pass of writing for a category.
    void WriteLog(int category);
    // One pass over every category, as the log thread makes it.
    void WriteAll();
    // Number of lines queued and not yet written.
    size_t GetQueuedCount() const;

    static std::string GetLogPath();
    // Folder of the log files, relative to the working folder or absolute, with a trailing slash.
    static void SetLogPath(const std::string& path);
    static const char* GetCategoryFileName(int category);
    static unsigned GetCategoryMaxSize(int category);

    static std::atomic<int> mMinLogLevel;
    static std::atomic<unsigned long> mLogUpdateTime;
    static std::atomic<bool> mNeedToTerminate;
    static std::atomic<bool> mHasTerminated;
    static const char* const mLogFileName[LOG_CATEGORY_COUNT];
    static const unsigned mLogMaxSize[LOG_CATEGORY_COUNT];

private:
    NLog();
    void Execute() override;
    void Queue(int category, std::string line);
    static void StopAtExit();

    static std::atomic<NLog*> mInstance;

    // "Log sema": the queued lines, one queue per category in the order they were made.
    mutable std::mutex mRecordsMutex;
    std::deque<std::string> mRecords[LOG_CATEGORY_COUNT];
    size_t mQueued = 0;

    // One pass at a time (the log thread's, or a caller's WriteAll).
    std::mutex mPassMutex;
    // Wakes the log thread's pause when the log terminates.
    std::mutex mWakeMutex;
    std::condition_variable mWake;
};

// Also reachable as NUtils::NLog.
namespace NUtils {
using ::NLog;
using ::NLogSource;
} // namespace NUtils
