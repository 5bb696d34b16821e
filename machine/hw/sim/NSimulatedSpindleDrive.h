#pragma once
// The main spindle's servo drive, simulated on a pseudo-terminal: the
// spindle part opens the device side as it would the drive's serial port,
// and this drive answers its requests the way the drive does (address 0xFF,
// status 1 = 0x01, CRC-16 over header and data). Its motor follows the
// velocity commands: the measured speed (index 0x11, offset 0) becomes the
// commanded one, a disable with brake stops it. Every speed commanded is
// kept, so that a run can tell what the spindle was asked to do.
//
// Faults for tests: a lost link (the drive stops answering).

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class NSimulatedSpindleDrive {
public:
    // Spindle RPM per raw velocity count of the drive.
    static double RpmPerCount();

    NSimulatedSpindleDrive();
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

    // The CRC the drive's packets carry (CRC-16/XMODEM).
    static uint16_t Crc(const uint8_t* bytes, size_t size);

private:
    void Run();
    // Takes one request off the front of the received bytes; false until one is whole.
    bool TakeRequest(std::vector<uint8_t>& pending);
    void Answer(uint8_t control, uint8_t index, uint8_t offset, uint8_t words, const std::vector<uint8_t>& data);
    void Send(const std::vector<uint8_t>& bytes);

    int mMaster = -1;
    int mKeep = -1;
    std::string mDevice;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mSilent{false};
    std::atomic<size_t> mRequests{0};
    mutable std::mutex mLock;
    std::map<std::pair<uint8_t, uint8_t>, std::vector<uint8_t>> mValues;
    std::vector<double> mCommanded;
    std::thread mThread;
};
