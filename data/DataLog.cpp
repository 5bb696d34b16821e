/*
 * Formats a report into a stack buffer and hands it to the sink, if one is set, or else to the log
 * chosen at build time. Longer reports are cut at 1023 characters.
 */
#include "data/DataLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#if defined(ARVEX_DATA_APP)
#include "nutils/thread/NLog.h"
#else
#include <syslog.h>
#endif

namespace DataLog {

namespace {

std::atomic<Sink> gSink{nullptr};

#if defined(ARVEX_DATA_APP)
const NLogSource gLogSource("Data tree");
#endif

} // namespace

void SetSink(Sink aSink) { gSink = aSink; }

void Error(const char* aFormat, ...) {
    char text[1024];
    va_list args;
    va_start(args, aFormat);
    std::vsnprintf(text, sizeof text, aFormat, args);
    va_end(args);
    if (Sink sink = gSink.load()) {
        sink(text);
        return;
    }
#if defined(ARVEX_DATA_APP)
    // Passed as an argument, so a percent sign in a payload stays plain text.
    NLog::Log(&gLogSource, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "%s", text);
#else
    syslog(LOG_ERR, "%s", text);
#endif
}

} // namespace DataLog
