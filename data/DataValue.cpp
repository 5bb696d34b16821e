/*
 * Converts values to and from their broker text and decides when two reals count as the same. The
 * value templates call these helpers while holding the shared data lock, so nothing here may take
 * that lock again. A failed read leaves the target as it was, which lets a value keep its content
 * when a payload is refused.
 */
#include "data/DataValue.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

std::mutex DataValue::gDataLock;

DataValue::DataValue(std::string aName) : mName(std::move(aName)) {}

// The subscription state kept by the link is left out, so a copy starts unsubscribed even when its
// source was subscribed.
DataValue::DataValue(const DataValue& aOther)
    : mName(aOther.mName),
      mTopicLink(aOther.mTopicLink),
      mListenForRemoteChanges(aOther.mListenForRemoteChanges.load()),
      mIsMaster(aOther.mIsMaster.load()),
      mHasChangedLocally(aOther.mHasChangedLocally.load()),
      mHasChangedRemotely(aOther.mHasChangedRemotely.load()),
      mIsConnected(aOther.mIsConnected.load()),
      mTimeCritical(aOther.mTimeCritical.load()) {}

DataValue::~DataValue() = default;

namespace DataValueDetail {

std::string ToText(bool aValue) { return aValue ? "true" : "false"; }

std::string ToText(double aValue) {
    char small[64];
    int n = std::snprintf(small, sizeof small, "%f", aValue);
    if (n < 0)
        return {};
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    // Very large magnitudes print several hundred digits.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    // The first call returned the full length without the terminator: 1e100 needs 108 characters,
    // 101 digits, the point and six decimals.
    std::snprintf(text.data(), text.size(), "%f", aValue);
    text.resize(static_cast<size_t>(n));
    return text;
}

std::string ToText(std::int32_t aValue) { return std::to_string(aValue); }

bool FromText(const std::string& aText, bool& aValue) {
    if (aText == "true" || aText == "1" || aText == "yes") {
        aValue = true;
        return true;
    }
    if (aText == "false" || aText == "0" || aText == "no") {
        aValue = false;
        return true;
    }
    return false;
}

bool FromText(const std::string& aText, double& aValue) {
    const char* begin = aText.c_str();
    char* end = nullptr;
    errno = 0;
    double read = std::strtod(begin, &end);
    // Parsing stops at the first character that does not fit, so "1.5 mm" reads as 1.5; text
    // without a leading number is refused.
    if (end == begin || errno == ERANGE)
        return false;
    aValue = read;
    return true;
}

bool FromText(const std::string& aText, std::int32_t& aValue) {
    const char* begin = aText.c_str();
    char* end = nullptr;
    errno = 0;
    long long read = std::strtoll(begin, &end, 10);
    // The wider type makes the range check possible: 2147483648 parses, then is refused instead of
    // wrapping.
    if (end == begin || errno == ERANGE || read < std::numeric_limits<std::int32_t>::min() ||
        read > std::numeric_limits<std::int32_t>::max())
        return false;
    aValue = static_cast<std::int32_t>(read);
    return true;
}

// With 0.1234567 and 0.1234569 both truncate to 123456 and count as equal, so an unforced Set
// neither stores nor publishes the second.
bool Same(double a, double b) {
    double sa = a * 1000000.0;
    double sb = b * 1000000.0;
    // Truncating a value outside the 64-bit range (or not a number) is not
    // defined; such values compare as they are.
    constexpr double kLimit = 9.2e18;
    // Written as negated comparisons so that NaN, which fails every comparison, also takes this
    // branch and never reaches the casts.
    if (!(std::fabs(sa) < kLimit) || !(std::fabs(sb) < kLimit)) {
        if (std::isnan(a) && std::isnan(b))
            return true;
        return a == b;
    }
    return static_cast<std::int64_t>(sa) == static_cast<std::int64_t>(sb);
}

} // namespace DataValueDetail
