#pragma once
// The main spindle's drive requests: enable and jog at a speed, dynamic
// brake, stop, speed reads and diagnostics reads, each one request of the
// drive's packet protocol with its parameter index, offset and units.
//
// While the link is not set up no request goes out. Writes and diagnostics
// reads then give the values of an empty reply, but a speed is unknown: the
// speed reads throw rather than report a stopped spindle.

#include "machine/spindle/drive/AMC_Controller_Instance.h"
#include "machine/spindle/drive/AMC_Packet.h"

#include "nutils/param/NBoolParam.h"
#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"

#include <cstdint>
#include <string>
#include <vector>

class NControllerInterface_Language : public NUtils::NWLanguageDefinition {
public:
    NControllerInterface_Language() : NWLanguageDefinition("Kv4", "NControllerInterface") { LoadText(); }
    void DefineText() override;
};

class NControllerInterface : private NUtils::NWLanguage {
public:
    // RPM of the spindle per DS1-converted unit of the drive's velocity.
    static constexpr double kRpmPerDriveUnit = 333.3333333333333;
    static constexpr unsigned kTimeoutMs = AMC_Controller_Instance::kRequestTimeoutMs;

    // aLink: the link to use; none is the process-wide one.
    explicit NControllerInterface(const std::string& aDeviceName, AMC_Controller_Instance* aLink = nullptr);
    NControllerInterface(const NControllerInterface&) = delete;
    NControllerInterface& operator=(const NControllerInterface&) = delete;
    ~NControllerInterface() override = default;

    void SetupSerial();
    void CloseConnection();
    // Refreshes the link-needs-setup parameter from the link; true when set up.
    bool IsConnectionOpened();
    // The link's state without touching the parameter (and so without
    // telling its observers): for checks that run inside their notifications.
    bool IsLinkSetUp() const;
    bool ReconnectNeeeded() const;
    // The link's exchange while it is set up; otherwise no traffic and an
    // empty reply.
    AMC_Packet SendMessageAndGetResponse(AMC_Packet& aPacket, unsigned aTimeoutMs, unsigned aExtraRounds,
                                         const std::string& aName, bool aKeepLink);
    // Mirrors the link's needs-setup flag; the spindle commands observe it.
    NUtils::NBoolParam& GetLinkNeedsSetupParam() { return mLinkNeedsSetup; }
    const std::string& GetDeviceName() const { return mDeviceName; }

    // Composite operations.
    void StartJog(double aRpm);
    void EndJog();
    void ApplyDynamicBrake();
    void ReleaseDynamicBrake();
    // Throws "Spindle Not at Speed" when the drive's speed error exceeds the
    // tolerance (0: 5 % of the speed, at least 100); lenient lets errors
    // above twice the speed pass.
    void CheckVelocityWithinTolerance(double aSpeed, double aTolerance, bool aLenient);

    // Writes.
    void SetMaxAcceleration(double aAcceleration);
    void SetMaxDeceleration(double aDeceleration);
    void SetJogSpeed(double aVelocity);
    void DriveStop();
    void SelectJogMode();
    void GetMaxAcceleration();

    // Speed reads (RPM for the current speed, drive velocity units for the
    // others); they throw while the link is not set up.
    double GetCurrentSpeed(bool aKeepLink);
    double GetRequestedSpeed();
    double GetSpeedError();

    // Diagnostics reads: each prints its line and returns the value.
    double GetMaxVelocity();
    std::string GetFirmware();
    double GetSwitchingFrequency();
    int GetFeebackInterpolation();
    double GetPeakCurrent();
    int GetMaximumPeakCurrent();
    int GetKI();
    int GetOverVoltage();
    int GetUnderVoltage();
    int GetDriveStatus();
    int ReadEncoderFault();

    // Values from reply data: up to the last four (two) bytes, the last one
    // the most significant; an empty list gives 0.
    static uint32_t ConvertUnsignedInt32(const std::vector<uint8_t>& aData);
    static int32_t ConvertInt32(const std::vector<uint8_t>& aData);
    static int16_t ConvertInt16(const std::vector<uint8_t>& aData);

    // Unit conversions of the drive (DA4 acceleration, DS1 velocity, DC1
    // current). Signed readings convert as signed values.
    static uint32_t ConvertToDA4(double aValue);
    static double ConvertFromDA4(uint32_t aValue);
    static uint32_t ConvertToDS1(double aValue);
    static double ConvertFromDS1(uint32_t aValue);
    static double ConvertFromDS1(int32_t aValue);
    static double ConvertFromDC1(uint32_t aValue);
    static double ConvertFromDC1(int32_t aValue);

private:
    // A fresh request to the drive.
    static AMC_Packet MakeRequest(COMMAND_FLAGS aCommand, uint8_t aIndex, uint8_t aOffset, uint8_t aWords);
    // Sends with the usual time-out, no extra rounds.
    AMC_Packet Send(AMC_Packet& aPacket, const std::string& aName, bool aKeepLink = false);
    AMC_Packet Read(const char* aName, uint8_t aIndex, uint8_t aOffset, uint8_t aWords, bool aKeepLink = false);
    void Write(const char* aName, uint8_t aIndex, uint8_t aOffset, const std::vector<uint8_t>& aBytes);
    void SetUserBit(bool aApply);
    void ConfigureBrakeOutput();
    // Throws unless the link is set up (a speed is then unknown).
    void RequireLinkForSpeed();
    void Log(const char* aFormat, ...) __attribute__((format(printf, 2, 3)));

    AMC_Controller_Instance* mLink;
    NLogSource mLogSource{"AMCController"};
    int mLogCategory = NLog::LOG_ROBOT;
    std::string mDeviceName;
    NUtils::NBoolParam mLinkNeedsSetup{false};
};
