#include "plc/src/data/RangedValue.h"

#include "plc/src/system/SysLog.h"

#include <syslog.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace {

// The number in the text, infinities and overflows included; false for a
// text without one.
bool ReadNumber(const std::string& aText, double& aNumber) {
    const char* begin = aText.c_str();
    char* end = nullptr;
    aNumber = std::strtod(begin, &end);
    return end != begin;
}

enum class Received { kIgnored, kRefused, kTaken, kClamped };

// Checks a received text against [aMin, aMax].
Received Check(const std::string& aText, double aMin, double aMax, const std::string& aWhere, double& aStored) {
    double read = 0;
    if (aText.empty()) return Received::kIgnored;  // a cleared topic
    if (!ReadNumber(aText, read) || !std::isfinite(read)) return Received::kRefused;
    aStored = std::clamp(read, aMin, aMax);
    if (aStored == read) return Received::kTaken;
    SysLog::Write(LOG_WARNING, "Clamped %.64s for %s to %g (range %g to %g)", aText.c_str(), aWhere.c_str(), aStored,
                  aMin, aMax);
    return Received::kClamped;
}

}  // namespace

RangedDouble::RangedDouble(std::string aName, double aValue, double aMin, double aMax, std::string aWhere)
    : DataValueDouble(std::move(aName), aValue), mMin(aMin), mMax(aMax), mWhere(std::move(aWhere)) {}

bool RangedDouble::DeserializeFromRemote(const std::string& aText) {
    double stored = 0;
    const Received received = Check(aText, mMin, mMax, mWhere, stored);
    if (received == Received::kIgnored) return false;
    std::lock_guard<std::mutex> lock(gDataLock);
    // A refused or clamped text: what is in force goes back to the broker.
    if (received != Received::kTaken) mHasChangedLocally = true;
    if (received == Received::kRefused) return false;
    mValue = stored;
    mHasChangedRemotely = true;
    return true;
}

RangedInteger::RangedInteger(std::string aName, std::int32_t aValue, std::int32_t aMin, std::int32_t aMax,
                             std::string aWhere)
    : DataValueInteger(std::move(aName), aValue), mMin(aMin), mMax(aMax), mWhere(std::move(aWhere)) {}

void RangedInteger::SetRange(std::int32_t aMin, std::int32_t aMax) {
    mMin = aMin;
    mMax = aMax;
}

bool RangedInteger::DeserializeFromRemote(const std::string& aText) {
    double stored = 0;
    const Received received = Check(aText, mMin, mMax, mWhere, stored);
    if (received == Received::kIgnored) return false;
    std::lock_guard<std::mutex> lock(gDataLock);
    if (received != Received::kTaken) mHasChangedLocally = true;
    if (received == Received::kRefused) return false;
    // A fraction is cut off, as an integer value reads "12.7" anyway.
    mValue = static_cast<std::int32_t>(stored);
    mHasChangedRemotely = true;
    return true;
}
