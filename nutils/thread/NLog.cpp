/*
 * Collects log lines in memory and lets a background thread append them to one file per category.
 * The calling thread filters, stamps and formats a message and puts it in its category's queue;
 * the log thread wakes at an interval, swaps each queue out and writes it. mRecordsMutex guards
 * the queues and their total, mPassMutex a writing pass and the folder it uses, and mWakeMutex the
 * thread's sleep. Where mPassMutex is held with the records or path lock, it is taken first.
 * Stopping sets a flag, wakes the thread and waits until it has written the rest.
 */
#include "nutils/thread/NLog.h"

#include "nutils/file/NFileWriter.h"
#include "nutils/thread/NSystemTime.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <sys/time.h>

namespace {
// The folder of the log files; never destroyed, so that logging stays safe
// while the process exits.
struct LogPath {
    std::mutex mutex;
    std::string path = "logs/";
};

LogPath& Path()
{
    static LogPath* path = new LogPath();
    return *path;
}

std::mutex gInstanceMutex;

// The current local time in the NSystemTime::ToString form without comma. The
// calendar fields are converted once per second and thread; only the
// milliseconds change in between.
std::string TimeStamp()
{
    thread_local time_t cachedSecond = -1;
    thread_local NSystemTime cached;
    timeval tv{};
    gettimeofday(&tv, nullptr);
    if (tv.tv_sec != cachedSecond) {
        std::tm local{};
        time_t seconds = tv.tv_sec;
        localtime_r(&seconds, &local);
        // The tm fields count years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
        cached.SetYear(static_cast<uint32_t>(local.tm_year + 1900));
        cached.SetMonth(static_cast<uint32_t>(local.tm_mon + 1));
        cached.SetDayOfWeek(static_cast<uint32_t>(local.tm_wday));
        cached.SetDay(static_cast<uint32_t>(local.tm_mday));
        cached.SetHour(static_cast<uint32_t>(local.tm_hour));
        cached.SetMinute(static_cast<uint32_t>(local.tm_min));
        cached.SetSecond(static_cast<uint32_t>(local.tm_sec));
        cachedSecond = tv.tv_sec;
    }
    // Set on each call, outside the cached part: 987654 microseconds give 987.
    cached.SetMilliseconds(static_cast<uint32_t>(tv.tv_usec / 1000));
    return cached.ToString(false);
}

// Levels 3 and 4 share a tag, as do 5 and 6; only the level filter tells them apart.
const char* LevelTag(int level)
{
    switch (level) {
    case 1: return "[ERR]";
    case 2: return "[WRN]";
    case 3:
    case 4: return "[USR]";
    case 5:
    case 6: return "[SWD]";
    case 7: return "[DBG]";
    default: return "(unknown category): ";
    }
}
} // namespace

std::atomic<NLog*> NLog::mInstance{nullptr};
// An upper bound, despite the name: at 2, levels 1 and 2 are logged and 3 to 7 are dropped.
std::atomic<int> NLog::mMinLogLevel{7};
std::atomic<unsigned long> NLog::mLogUpdateTime{1000};
std::atomic<bool> NLog::mNeedToTerminate{false};
std::atomic<bool> NLog::mHasTerminated{false};

// The position is the category number and is shared with mLogMaxSize, so a new category needs an
// entry at the same place in both. "tools" is entry 10 and has the limit 60.
const char* const NLog::mLogFileName[LOG_CATEGORY_COUNT] = {
    "init", "cycle",    "params",    "comm",        "sys",   "dcs",     "tpl", "ui",          "automation",
    "throughput", "tools", "blockless", "registry", "test screen", "robot", "machine", "io", "calibration",
    "pvt_sender"};

const unsigned NLog::mLogMaxSize[LOG_CATEGORY_COUNT] = {512, 512, 512, 512, 512, 512, 512, 512, 512, 512,
                                                        60,  512, 512, 512, 512, 512, 512, 512, 512};

NLog::NLog() : NThread(this, LOW, "Log system")
{
    // The flags are static and outlive an instance. Left set from an earlier one, they would make
    // LogV drop each message and end the new thread after its first pass.
    mNeedToTerminate = false;
    mHasTerminated = false;
}

NLog::~NLog()
{
    mNeedToTerminate = true;
    {
        // The empty locked block closes a gap: the thread tests the flag under this lock, so once
        // it has been taken here the thread has either seen the flag or is already waiting and
        // gets the notification. Without it the wake-up could fall between the test and the wait.
        std::lock_guard<std::mutex> lock(mWakeMutex);
    }
    mWake.notify_all();
    while (!mHasTerminated)
        NThread::Sleep(10);
    NLog* self = this;
    // Clears the pointer only if it still names this object.
    mInstance.compare_exchange_strong(self, nullptr);
}

NLog* NLog::GetInstance()
{
    NLog* log = mInstance.load();
    if (log)
        return log;
    std::lock_guard<std::mutex> lock(gInstanceMutex);
    // Tested again under the lock, since another thread may have created the log between the first
    // test and here.
    log = mInstance.load();
    if (!log) {
        log = new NLog();
        mInstance = log;
        // A static initialiser runs once, so the exit handler is registered a single time even if
        // the log is destroyed and created again.
        static bool registered = (std::atexit(StopAtExit), true);
        (void)registered;
        log->Resume();
    }
    return log;
}

// At exit the log thread is stopped; the log object itself stays, so that a
// late caller on another thread finds it intact and returns at once.
void NLog::StopAtExit()
{
    NLog* log = mInstance.load();
    if (!log || mHasTerminated)
        return;
    mNeedToTerminate = true;
    {
        std::lock_guard<std::mutex> lock(log->mWakeMutex);
    }
    log->mWake.notify_all();
    while (!mHasTerminated)
        NThread::Sleep(10);
}

void NLog::Log(const NLogSource* source, int category, int level, const char* format, ...)
{
    if (!source)
        return;
    va_list args;
    va_start(args, format);
    LogV(source->GetName(), category, level, format, args);
    va_end(args);
}

void NLog::Log(const std::string& source, int category, int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogV(source, category, level, format, args);
    va_end(args);
}

void NLog::LogV(const std::string& source, int category, int level, const char* format, va_list args)
{
    if (mNeedToTerminate)
        return;
    // These tests come before GetInstance, so a dropped message costs no formatting and does not
    // create the log or its thread.
    if (level > mMinLogLevel || category < 0 || category >= LOG_CATEGORY_COUNT)
        return;
    NLog* log = GetInstance();

    std::string line = TimeStamp();
    line += ' ';
    line += LevelTag(level);
    line += ' ';
    line += source;
    line += ": ";
    // At most 2046 characters of message; a longer one is cut.
    char buffer[2048];
    buffer[0] = '\0';
    // Formatted in the calling thread, because what the arguments point to need not outlive the
    // call. The buffer stays an empty string when the format is null.
    if (format)
        std::vsnprintf(buffer, 2047, format, args);
    line += buffer;
    line += '\n';
    log->Queue(category, std::move(line));
}

void NLog::Queue(int category, std::string line)
{
    std::lock_guard<std::mutex> lock(mRecordsMutex);
    mRecords[category].push_back(std::move(line));
    // A total over the categories, kept so that WriteLog can tell at once that nothing is waiting.
    ++mQueued;
}

size_t NLog::GetQueuedCount() const
{
    std::lock_guard<std::mutex> lock(mRecordsMutex);
    return mQueued;
}

void NLog::ClearLog(int category)
{
    NLog* log = GetInstance();
    if (category < 0 || category >= LOG_CATEGORY_COUNT)
        return;
    // Lines still queued are not touched and start a new file at the next pass; the "0.log" copy
    // stays as well.
    std::remove(log->GetLogFileName(category).c_str());
}

std::string NLog::GetLog(int)
{
    return "Not yet implemented";
}

std::string NLog::GetCStyleSafeString(const std::string& text, bool keepLineEnds)
{
    std::string safe;
    safe.reserve(text.size());
    for (char c : text) {
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and
        // print as eight hex digits. A tab becomes "<09>" and the two UTF-8 bytes of "é" become
        // "<c3><a9>".
        auto byte = static_cast<unsigned char>(c);
        bool printable = byte >= 0x20 && byte < 0x7f;
        if (printable || (keepLineEnds && (c == '\r' || c == '\n'))) {
            safe += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02x>", byte);
            safe += hex;
        }
    }
    return safe;
}

std::string NLog::GetLogPath()
{
    std::lock_guard<std::mutex> lock(Path().mutex);
    return Path().path;
}

void NLog::SetLogPath(const std::string& path)
{
    NLog* log = mInstance.load();
    std::unique_lock<std::mutex> pass;
    // Waits for a running pass to end. WriteLog reads the folder twice, and a change in between
    // would move the old file into the new folder's name.
    if (log)
        pass = std::unique_lock<std::mutex>(log->mPassMutex);
    {
        std::lock_guard<std::mutex> lock(Path().mutex);
        // File names are appended directly, so the path must end in a slash: "logs/" gives
        // "logs/init.log" for category 0.
        Path().path = path;
    }
    ::mkdir(path.c_str(), 0775);
}

const char* NLog::GetCategoryFileName(int category)
{
    return category >= 0 && category < LOG_CATEGORY_COUNT ? mLogFileName[category] : "";
}

unsigned NLog::GetCategoryMaxSize(int category)
{
    return category >= 0 && category < LOG_CATEGORY_COUNT ? mLogMaxSize[category] : 0;
}

std::string NLog::GetLogFileName(int category) const
{
    return GetLogPath() + GetCategoryFileName(category) + ".log";
}

void NLog::WriteLog(int category)
{
    if (category < 0 || category >= LOG_CATEGORY_COUNT)
        return;
    std::lock_guard<std::mutex> pass(mPassMutex);
    {
        std::lock_guard<std::mutex> lock(mRecordsMutex);
        // The total is tested, not this category's queue, so one waiting line anywhere lets the
        // other categories go on to the size check too.
        if (mQueued == 0)
            return;
    }

    std::string path = GetLogFileName(category);
    uint32_t size;
    {
        NFileWriter probe(path, NFileWriter::MODE_APPEND);
        probe.Open();
        size = probe.GetSize();
    }
    // Checked before writing, so a file can exceed its limit by the last batch. "init.log" becomes
    // "init0.log" and replaces the one before, which leaves one older file per category.
    if (size > mLogMaxSize[category]) {
        std::string previous = GetLogPath() + mLogFileName[category] + "0.log";
        std::remove(previous.c_str());
        std::rename(path.c_str(), previous.c_str());
    }

    std::deque<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(mRecordsMutex);
        // Swapping empties the queue in one short step, so logging threads do not wait for the
        // disk.
        lines.swap(mRecords[category]);
        mQueued -= lines.size();
    }
    if (lines.empty())
        return;
    NFileWriter writer(path, NFileWriter::MODE_APPEND);
    writer.Open();
    for (const std::string& line : lines)
        writer.Write(line);
    writer.Close();
}

void NLog::WriteAll()
{
    // Stops early once the end is requested; the last loop in Execute writes the categories left
    // out.
    for (int category = 0; category < LOG_CATEGORY_COUNT && !mNeedToTerminate; ++category)
        WriteLog(category);
}

void NLog::Execute()
{
    ::mkdir(GetLogPath().c_str(), 0775);
    for (;;) {
        WriteAll();
        if (mNeedToTerminate)
            break;
        std::unique_lock<std::mutex> lock(mWakeMutex);
        // New lines do not wake the thread, so a line can wait about one interval. The interval is
        // read anew each round, and a change applies from the next wait.
        mWake.wait_for(lock, std::chrono::milliseconds(mLogUpdateTime.load()), [] { return mNeedToTerminate.load(); });
        if (mNeedToTerminate)
            break;
    }
    // Stopped (the process ends or the log is destroyed): what is still
    // queued is written before the thread ends, not dropped.
    for (int category = 0; category < LOG_CATEGORY_COUNT; ++category)
        WriteLog(category);
    // Must stay the last statement: the destructor waits for this flag, and the object may be gone
    // as soon as it is set.
    mHasTerminated = true;
}
