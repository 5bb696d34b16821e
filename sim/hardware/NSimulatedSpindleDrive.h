#pragma once
// The main spindle's servo drive, simulated on a pseudo-terminal: the
// spindle part opens the device side as it would the drive's serial port,
// and this drive answers its requests the way the drive does (address 0xFF,
// status 1 = 0x01, CRC-16 over header and data). Its motor follows the
// velocity commands: the measured speed (index 0x11, offset 0) ramps to the
// commanded one at the drive's maximum acceleration (index 0x3E, offset 0;
// the maximum deceleration, offset 2, when it slows down), and a disable
// with brake runs it down to rest at the maximum deceleration. Both are the
// drive's configuration, which it keeps and reports like any other value:
// the values it is built with until the host writes others (a rate of 0
// takes a new speed at once). Every speed commanded is kept, so that a run
// can tell what the spindle was asked to do.
//
// Faults for tests: a lost link (the drive stops answering), a motor that
// does not follow its commands, read values of the test's choosing, and a
// responder that sees every request and may answer it its own way.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class NSimulatedSpindleDrive {
public:
    // One request as the drive took it off the line.
    struct Request {
        std::vector<uint8_t> bytes; // as received, with the line feed
        uint8_t control = 0;
        uint8_t index = 0;
        uint8_t offset = 0;
        uint8_t words = 0;
        std::vector<uint8_t> data;
        std::chrono::steady_clock::time_point at;

        uint8_t Command() const { return control & 3; }
        uint8_t Sequence() const { return static_cast<uint8_t>(control >> 2); }
    };
    // Sees every request the drive answers, with the reply the drive would
    // send; true when it has answered itself (or wants no answer sent).
    using Responder = std::function<bool(const Request& request, const std::vector<uint8_t>& reply)>;

    // Spindle RPM per raw velocity count of the drive.
    static double RpmPerCount();
    // Spindle RPM a second per raw count of the drive's acceleration (DA4)
    // values: about 7 630.
    static double RpmPerSecondPerCount();

    // The drive's maximum acceleration and deceleration as it is delivered,
    // in its raw acceleration counts: the smallest step the value has, 0 to
    // 5000 RPM in about 0.66 s (what the host writes with a stop, 300 of its
    // units, is 13 counts).
    static constexpr int32_t kConfiguredAcceleration = 1;
    static constexpr int32_t kConfiguredDeceleration = 1;

    // The time the motor's ramps run by (and the requests are stamped with):
    // the steady clock unless a test hands in its own.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit NSimulatedSpindleDrive(int32_t acceleration = kConfiguredAcceleration,
                                    int32_t deceleration = kConfiguredDeceleration, Clock clock = {});
    ~NSimulatedSpindleDrive();
    NSimulatedSpindleDrive(const NSimulatedSpindleDrive&) = delete;
    NSimulatedSpindleDrive& operator=(const NSimulatedSpindleDrive&) = delete;

    // Whether the pseudo-terminal could be opened.
    bool IsOpen() const { return !mDevice.empty(); }
    // The device the spindle part opens.
    const std::string& Device() const { return mDevice; }

    // The speeds commanded, in RPM, in order (repeats of the same speed once).
    std::vector<double> CommandedSpeeds() const;
    // The speed the motor runs at now, in RPM.
    double MeasuredSpeed() const;
    size_t RequestCount() const { return mRequests.load(); }

    // A lost link: the drive stops answering until it is found again.
    void SetSilent(bool silent) { mSilent = silent; }
    // Whether the motor follows the velocity commands and the brake (it does
    // by default); a motor that does not keeps the measured speed it has.
    void SetMotorFollows(bool follows);
    // The data bytes (in reply order) a read of (index, offset) returns; the
    // measured speed is (0x11, 0).
    void SetValue(uint8_t index, uint8_t offset, std::vector<uint8_t> data);
    void SetResponder(Responder responder);
    // Bytes to the host as they are, for a responder's own answers.
    void SendRaw(const std::vector<uint8_t>& bytes) { Send(bytes); }
    // Waits (up to aTimeoutMs) until what was sent can be read on the host's
    // side of the line; false when nothing is there (or the host read it first).
    bool WaitUntilTheHostCanRead(int aTimeoutMs) const;

    // The CRC the drive's packets carry (CRC-16/XMODEM).
    static uint16_t Crc(const uint8_t* bytes, size_t size);
    // A reply packet: header with its CRC, then the data and its CRC when
    // there is data.
    static std::vector<uint8_t> Reply(uint8_t address, uint8_t control, uint8_t status1,
                                      const std::vector<uint8_t>& data);

private:
    void Run();
    // Takes one request off the front of the received bytes; false until one is whole.
    bool TakeRequest(std::vector<uint8_t>& pending);
    void Answer(const Request& request);
    void Send(const std::vector<uint8_t>& bytes);
    // The motor's speed now, in counts, the ramp brought up to date (under mLock).
    double SpeedCountNow() const;
    // Drive velocity counts per millisecond for a raw acceleration value.
    static double CountsPerMs(int32_t rawAcceleration);
    // Starts a ramp from the speed now to that one (under mLock).
    void RampTo(double count);

    Clock mClock;
    int mMaster = -1;
    int mKeep = -1;
    std::string mDevice;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mSilent{false};
    std::atomic<size_t> mRequests{0};
    mutable std::mutex mLock;
    // Mutable: a read of the speed brings the ramp up to date.
    mutable std::map<std::pair<uint8_t, uint8_t>, std::vector<uint8_t>> mValues;
    std::vector<double> mCommanded;
    bool mMotorFollows = true;
    // The ramp under way, in velocity counts; rates per ms, 0: at once.
    mutable bool mRamping = false;
    double mRampFrom = 0.0;
    double mRampTo = 0.0;
    std::chrono::steady_clock::time_point mRampStart;
    Responder mResponder;
    std::thread mThread;
};
