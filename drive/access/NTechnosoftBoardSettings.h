#pragma once
// What identifies and configures one drive board, and the unit conversions of
// its axis between load units (millimetres or degrees, per second and per
// second squared for speeds and accelerations) and the drive's internal units
// (encoder counts, counts per sample, counts per sample squared, samples).

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class NPvtProfile;

class NTechnosoftAxisSettings {
public:
    NTechnosoftAxisSettings() = default;
    NTechnosoftAxisSettings(const NTechnosoftAxisSettings&) = default;
    NTechnosoftAxisSettings& operator=(const NTechnosoftAxisSettings&) = default;
    virtual ~NTechnosoftAxisSettings() = default;

    // Motor rotations per load unit; its sign sets the direction.
    double GetLoadRatio() const { return mLoadRatio; }
    void SetLoadRatio(double ratio) { mLoadRatio = ratio; }
    // Encoder lines per motor rotation; a rotation is 4 x lines internal units.
    double GetEncoderLines() const { return mEncoderLines; }
    void SetEncoderLines(double lines) { mEncoderLines = lines; }
    // The drive's sampling period in seconds.
    double GetSamplePeriod() const { return mSamplePeriod; }
    void SetSamplePeriod(double seconds) { mSamplePeriod = seconds; }

    double GetIUperRot() const { return 4.0 * mEncoderLines; }
    double PositionROTtoIU(double rotations) const;
    double PositionIUtoROT(double iu) const;
    double SpeedROTtoIU(double rotationsPerSecond) const;
    double SpeedIUtoROT(double iu) const;
    double AccelerationROTtoIU(double rotationsPerSecond2) const;
    double AccelerationIUtoROT(double iu) const;
    double ConvertLoadUnitsToRotations(double load) const { return mLoadRatio * load; }
    double ConvertRotationsToLoadUnits(double rotations) const { return rotations / mLoadRatio; }

    // Position in internal units, rounded to the nearest count (halves away
    // from zero); saturates at the range of long, and a non-finite position
    // gives 0.
    long POStoIU(double position) const;
    double IUtoPOS(long iu) const;
    // Speeds and accelerations in internal units are magnitudes, whatever the
    // sign of the load ratio.
    double SPDtoIU(double speed) const;
    double IUtoSPD(double iu) const;
    double ACCtoIU(double acceleration) const;
    double IUtoACC(double iu) const;

    // Rewrites point times from milliseconds into drive samples so that
    // rounding never accumulates: each time becomes the truncated running
    // total of samples minus the previous point's.
    void TimeToIU(std::vector<int>& times) const;
    // The same on an axis profile's point times, in place.
    void TimeToIU(NPvtProfile* profile) const;

    // A count in internal units as the drive's 32-bit value, saturated.
    static int32_t ToInt32(long iu);

private:
    double mLoadRatio = 1.0;
    double mEncoderLines = 1.0;
    double mSamplePeriod = 1.0;
};

class NTechnosoftBoardSettings {
public:
    NTechnosoftBoardSettings(uint8_t id, const std::string& name, const std::string& setupFile);
    NTechnosoftBoardSettings(const NTechnosoftBoardSettings& other);
    NTechnosoftBoardSettings& operator=(const NTechnosoftBoardSettings&) = delete;
    virtual ~NTechnosoftBoardSettings() = default;

    NTechnosoftAxisSettings& GetAxisSettings() { return mAxisSettings; }
    const NTechnosoftAxisSettings& GetAxisSettings() const { return mAxisSettings; }

    uint8_t GetId() const { return mId; }
    const std::string& GetName() const { return mName; }
    const std::string& GetSetupFile() const { return mSetupFile; }
    // The library's index of the setup loaded last (by any thread).
    int GetSetupIndex() const { return mSetupIndex.load(); }
    void SetSetupIndex(int index) { mSetupIndex.store(index); }
    const std::string& GetSoftwareFile() const { return mSoftwareFile; }
    void SetSoftwareFile(const std::string& path) { mSoftwareFile = path; }
    const std::string& GetExpectedFirmware() const { return mExpectedFirmware; }
    void SetExpectedFirmware(const std::string& firmware) { mExpectedFirmware = firmware; }

    // Group ids the board registers in; starts as {1}.
    const std::vector<uint8_t>& GetGroups() const { return mGroups; }
    void AddToGroup(uint8_t groupId) { mGroups.push_back(groupId); }

private:
    NTechnosoftAxisSettings mAxisSettings;
    uint8_t mId;
    std::string mName;
    std::string mSetupFile;
    std::atomic<int> mSetupIndex{0};
    std::string mSoftwareFile;
    std::vector<uint8_t> mGroups{1};
    std::string mExpectedFirmware;
};
