#include "hmi/connector/ConnectorLog.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace Quintrel::Services::Connector {

namespace {
std::mutex gPrintMutex;
}

void PrintLine(std::string_view line)
{
    std::lock_guard lock(gPrintMutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void PrintColoured(std::string_view colour, std::string_view line)
{
    std::string text = "\033[";
    text += colour;
    text += 'm';
    text += line;
    text += "\033[0m";
    PrintLine(text);
}

} // namespace Quintrel::Services::Connector
