#pragma once

#include <functional>
#include <string>

// The daemon's system log: every line goes to syslog(3) (openlog decides
// whether a copy goes to standard error); tests watch the lines through a sink.
namespace SysLog {

void Write(int aPriority, const char* aFormat, ...) __attribute__((format(printf, 2, 3)));

using Sink = std::function<void(int aPriority, const std::string& aLine)>;
// Replaces the sink (empty: none); returns the previous one.
Sink SetSink(Sink aSink);

}  // namespace SysLog
