/*
 * Turns broker texts into typed values while a bridge holds the data lock, and logs refused safety
 * readings once that lock is released.
 */
#include "machine/part/NIoData.h"

#include "nutils/thread/NLog.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace NIoDataDetail {

bool Parse(const std::string& text, bool& value)
{
    // The data tree's own rule: another form is refused, not read as false.
    return DataValueDetail::FromText(text, value);
}

bool Parse(const std::string& text, double& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod sets errno on failure but never clears it, so an old ERANGE would refuse a good
    // reading.
    errno = 0;
    const double read = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE || !std::isfinite(read))
        return false;
    value = read;
    return true;
}

bool Parse(const std::string& text, int32_t& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long read = std::strtoll(begin, &end, 10);
    // Reading into the wider type first lets 3000000000 arrive whole and fail the range test
    // instead of wrapping negative.
    if (end == begin || errno == ERANGE || read < std::numeric_limits<int32_t>::min() ||
        read > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(read);
    return true;
}

void ReportUnreadable(const std::string& name, const std::string& text, const std::string& taken)
{
    static NLogSource source{"IoData"};
    NLog::Log(&source, NLog::LOG_MACHINE, NLog::LEVEL_ERR,
              "Unreadable reading \"%.100s\" for %s: taken as the unsafe %s", text.c_str(), name.c_str(),
              taken.c_str());
}

bool Parse(const std::string& text, std::string& value)
{
    // Every text is accepted, even an empty one, so a fail-safe value never replaces a string
    // reading.
    value = text;
    return true;
}

} // namespace NIoDataDetail
