#pragma once
// A Linux input device (evdev, /dev/input/eventN) as the barcode reader uses
// it: opened read-only, taken for the reader alone, and read one kernel
// input event record (time, type, code, value) at a time.
//
// Reads wait with a limit and wake early when a second descriptor becomes
// readable, so that the reader's thread never hangs in a read while it is
// asked to stop or to look for the scanner again. The opener is the seam
// through which tests hand in a pipe that carries recorded events.

#include <cstdint>
#include <memory>
#include <string>

struct NInputEvent {
    uint16_t mType = 0;
    uint16_t mCode = 0;
    int32_t mValue = 0;
};

class NInputDevice {
public:
    enum class ReadResult {
        EVENT,   // one whole record was read
        NO_DATA, // the read returned nothing (end of the stream)
        FAILED,  // the read failed (the device is gone, for example)
        WAITING, // no whole record within the time, or woken: nothing read
    };
    // The size of one record of the kernel's input_event.
    static const size_t kRecordSize;

    // Takes the descriptor over; it is closed with the device.
    explicit NInputDevice(int fd);
    virtual ~NInputDevice();
    NInputDevice(const NInputDevice&) = delete;
    NInputDevice& operator=(const NInputDevice&) = delete;

    // Takes the device for this reader alone (true) or lets it go (false).
    virtual bool Grab(bool exclusive);
    // Waits at most timeoutMs for a record; returns WAITING at once when
    // wakeFd (if not -1) is readable. A record split over reads is put together.
    virtual ReadResult Read(NInputEvent& event, int timeoutMs, int wakeFd);
    int GetFd() const { return mFd; }

    // The bytes of one record as the kernel writes them (the time is zero).
    static std::string Record(uint16_t type, uint16_t code, int32_t value);

private:
    int mFd;
    unsigned char mBuffer[64];
    size_t mHave = 0;
};

class NInputDeviceOpener {
public:
    virtual ~NInputDeviceOpener() = default;
    // The device at the path, opened read-only; none when it cannot be opened.
    virtual std::unique_ptr<NInputDevice> Open(const std::string& path);
};
