#pragma once
// A fixed position-velocity-time profile for the X, Z and C axes, there and
// back three times in 30 s, for the part tester's PVT test. Building it
// also writes it to pvt_test_profile.csv in the working folder.

#include <memory>

class NMultiAxisPvtProfile;

class NPvtTester {
public:
    static constexpr const char* kFileName = "pvt_test_profile.csv";

    NPvtTester();
    NPvtTester(const NPvtTester&) = delete;
    NPvtTester& operator=(const NPvtTester&) = delete;
    virtual ~NPvtTester();

    // The profile, built (and written to its file) on the first call.
    NMultiAxisPvtProfile* GetProfile();
    void CreateProfile();
    // One axis sweeping between the two ends at the speed (unit per second),
    // for the total time (s), one point per spacing (ms).
    void CreateAxisProfile(unsigned char axis, double low, double high, double totalSeconds, unsigned spacingMs,
                           double speed);

private:
    std::unique_ptr<NMultiAxisPvtProfile> mProfile;
};
