/*
 * Keeps the count of sent points in step with the 7-bit counter a drive reports.
 */
#include "drive/profile/NTechnosoftMotionProfileCounter.h"

#include "nutils/text/NWException.h"

#include <string>

void NTechnosoftMotionProfileCounter::Increment()
{
    if (ReachLimit())
        throw NUtils::NWException("Error counter overflow.");
    ++mValue;
}

void NTechnosoftMotionProfileCounter::SetIntegrityCounter(unsigned short counter)
{
    // The distance is taken modulo 128. With 130 sent the counter is 2; a report of 126 gives
    // -124, then 4, and the count returns to 126.
    int32_t difference = static_cast<int32_t>(GetIntegrityCounter()) - static_cast<int32_t>(counter & 0x7F);
    if (difference < 0)
        difference += 128;
    const auto sent = static_cast<int32_t>(static_cast<uint32_t>(mValue.load()));
    if (difference > sent || difference > 64 || difference < 0)
        throw NUtils::NWException("Unexpcted integrity counter difference (" + std::to_string(difference) + ")");
    mValue -= static_cast<uint64_t>(difference);
}
