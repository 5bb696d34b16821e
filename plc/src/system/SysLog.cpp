/*
 * Formats each log line once, sends it to syslog and then hands the same text to the sink, if one
 * is set.
 */
#include "plc/src/system/SysLog.h"

#include <syslog.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace SysLog {
namespace {
std::mutex gSinkLock;
Sink gSink;
}  // namespace

void Write(int aPriority, const char* aFormat, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, aFormat);
    // A line longer than 1023 characters is cut, not overrun.
    std::vsnprintf(buffer, sizeof buffer, aFormat, args);
    va_end(args);
    // The finished text goes in as an argument, since a percent sign in it would otherwise be read
    // as a format.
    syslog(aPriority, "%s", buffer);
    std::lock_guard<std::mutex> lock(gSinkLock);
    // The sink runs with the lock held, so it must not call Write or SetSink itself.
    if (gSink) gSink(aPriority, buffer);
}

Sink SetSink(Sink aSink) {
    std::lock_guard<std::mutex> lock(gSinkLock);
    Sink previous = std::move(gSink);
    gSink = std::move(aSink);
    return previous;
}

}  // namespace SysLog
