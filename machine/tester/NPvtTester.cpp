/*
 * Builds one motion profile for three axes on the first request, keeps it for later calls and
 * exports it to a file. GetProfile calls CreateProfile only while mProfile is empty, and
 * CreateProfile fills in the axes one by one before the export. An axis added by hand first
 * therefore makes GetProfile skip the fixed set.
 */
#include "machine/tester/NPvtTester.h"

#include "toolpath/point/NMultiAxisPvtProfile.h"
#include "toolpath/point/NPvt.h"
#include "toolpath/point/NPvtProfile.h"

NPvtTester::NPvtTester() = default;

// Defined here, where NMultiAxisPvtProfile is complete, because unique_ptr needs the full type to
// delete it.
NPvtTester::~NPvtTester() = default;

NMultiAxisPvtProfile* NPvtTester::GetProfile()
{
    if (!mProfile)
        CreateProfile();
    return mProfile.get();
}

void NPvtTester::CreateProfile()
{
    mProfile = std::make_unique<NMultiAxisPvtProfile>();
    CreateAxisProfile('X', -10.0, 10.0, 30.0, 10, 4.0);
    CreateAxisProfile('Z', -10.0, 10.0, 30.0, 10, 4.0);
    CreateAxisProfile('C', -90.0, 90.0, 30.0, 10, 36.0);
    mProfile->ExportProfile(kFileName);
}

void NPvtTester::CreateAxisProfile(unsigned char axis, double low, double high, double totalSeconds,
                                   unsigned spacingMs, double speed)
{
    if (!mProfile)
        mProfile = std::make_unique<NMultiAxisPvtProfile>();
    auto profile = std::make_unique<NPvtProfile>(axis);
    const double span = high - low;
    // Whole seconds per sweep and whole points per sweep; a degenerate
    // sweep (no span, no speed, no spacing) gives the start point alone.
    const double sweepSeconds = speed > 0.0 && span > 0.0 ? span / speed : 0.0;
    const auto sweepTime = static_cast<unsigned>(sweepSeconds);
    const unsigned points = spacingMs > 0 ? static_cast<unsigned>(sweepTime * (1000.0 / spacingMs)) : 0;
    // For X, 20 / 4 gives 5 s, so 500 points at 10 ms and 30 / 5 = 6 sweeps; C gets the same from
    // 180 / 36.
    const unsigned sweeps = sweepTime > 0 && totalSeconds > 0.0 ? static_cast<unsigned>(totalSeconds / sweepTime) : 0;

    profile->AddPVT(new NPvt(low, 0.0, 10, 0.0, 0.0));
    for (unsigned s = 0; s < sweeps && points > 0; ++s) {
        for (unsigned j = 0; j < points; ++j) {
            // f runs from 1/points to 1, so a sweep ends exactly on its end and the next starts
            // one step further, without repeating the turning point.
            const double f = static_cast<double>(j + 1) / points;
            const double position = s % 2 == 0 ? low + f * span : high - f * span;
            profile->AddPVT(new NPvt(position, speed, static_cast<int32_t>(spacingMs), 0.0, 0.0));
        }
    }
    mProfile->AddAxisPvtProfile(profile.release());
}
