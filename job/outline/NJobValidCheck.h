#pragma once
// The validity-check list that every job class owns: which of its parameters
// must hold a valid value, in which situations (a bit mask), and which of the
// owner's texts names the fault.

#include "nutils/param/NParam.h"
#include "nutils/text/NWLanguage.h"

#include <cstdint>
#include <vector>

namespace NJob {

struct NJobValidCheckStruct {
    const NUtils::NParam* param;
    uint32_t mask;
    const char* messageKey; // compared as a pointer by RemoveCheck
};

class NJobValidCheck {
public:
    NJobValidCheck() = default;
    ~NJobValidCheck() = default;
    // Copies carry the records but not the language; owners bind their own.
    NJobValidCheck(const NJobValidCheck&) = delete;
    NJobValidCheck& operator=(const NJobValidCheck&) = delete;

    void SetLanguage(const NUtils::NWLanguage* language) { mLanguage = language; }
    void AddCheck(const NUtils::NParam* param, uint32_t mask, const char* messageKey);
    // Removes the first record equal in all three fields (key by pointer).
    void RemoveCheck(const NUtils::NParam* param, uint32_t mask, const char* messageKey);
    void ClearChecks() { mChecks.clear(); }
    size_t GetNumberOfChecks() const { return mChecks.size(); }

    // Throws the first invalid parameter whose record shares a bit with mask,
    // as the owner's keyed text. Without a language nothing is checked.
    void Run(uint32_t mask) const;

private:
    const NUtils::NWLanguage* mLanguage = nullptr;
    std::vector<NJobValidCheckStruct> mChecks;
};

} // namespace NJob
