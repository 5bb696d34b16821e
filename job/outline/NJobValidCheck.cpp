/*
 * Keeps a list of parameter checks and throws the text of the first one that fails for the asked
 * situation.
 */
#include "job/outline/NJobValidCheck.h"

#include "nutils/text/NWException.h"

#include <algorithm>

namespace NJob {

void NJobValidCheck::AddCheck(const NUtils::NParam* param, uint32_t mask, const char* messageKey)
{
    mChecks.push_back({param, mask, messageKey});
}

void NJobValidCheck::RemoveCheck(const NUtils::NParam* param, uint32_t mask, const char* messageKey)
{
    auto it = std::find_if(mChecks.begin(), mChecks.end(), [&](const NJobValidCheckStruct& c) {
        return c.param == param && c.mask == mask && c.messageKey == messageKey;
    });
    if (it != mChecks.end())
        mChecks.erase(it);
}

void NJobValidCheck::Run(uint32_t mask) const
{
    if (!mLanguage)
        return;
    // Parameters are raw pointers and must outlive their records. Records run in the order added;
    // for mask 2, one with mask 1 never throws.
    for (const NJobValidCheckStruct& c : mChecks) {
        const bool valid = c.param->IsValid();
        if (!valid && (c.mask & mask) != 0)
            throw NUtils::NWException(mLanguage->GetStringID(c.messageKey));
    }
}

} // namespace NJob
