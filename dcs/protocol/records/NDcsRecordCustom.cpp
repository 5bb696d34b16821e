/*
 * Reads record values so that a number the value class refuses comes back as false instead of an
 * exception, leaving the fallback to the caller.
 */
#include "dcs/protocol/records/NDcsRecordCustom.h"

#include <cmath>

#include "nutils/text/NWException.h"

namespace NDcsCustom {

bool ReadCode(const NDcsRecord& record, unsigned index, int& code)
{
    if (!record.HasValue(index)) {
        return false;
    }
    try {
        code = record.GetValue(index)->GetInt();
    } catch (const NUtils::NWException&) {
        return false;
    }
    return true;
}

bool ReadDecimal(const NDcsRecord& record, unsigned index, double& value)
{
    if (!record.HasValue(index)) {
        return false;
    }
    try {
        value = record.GetValue(index)->GetFloat();
    } catch (const NUtils::NWException&) {
        return false;
    }
    // An infinity or NaN has already been stored in value when this returns false, so callers must
    // test the result before using the number.
    return std::isfinite(value);
}

std::string LineOf(const NDcsRecord& record)
{
    return record.mLine.empty() ? record.ToString() : record.mLine;
}

long long DegreesToHundredths(double degrees)
{
    // The job keeps angles in radians, so 30 degrees come back as
    // 29.999999999999996: truncating would write 2999.
    return std::llround(degrees * 100.0);
}

} // namespace NDcsCustom
