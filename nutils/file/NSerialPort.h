#pragma once
// One serial device through the terminal interface: raw, non-blocking, with
// the speeds and frame formats of NSerialPortSetting.
//
// With the two streams, the port's worker thread pumps bytes between the
// device and the streams (resume it to start); with the device path alone
// the owner uses Open, Read, Write and Close directly.

#include "nutils/file/NIoStream.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NThread.h"
#include "nutils/text/NWLanguage.h"

#include <termios.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace NUtils {

struct NSerialPortSetting {
    int32_t mBaudRate = 0;      // 0: 9600, 1: 19200, 2: 38400, 3: 57600, 4: 115200 bit/s
    int32_t mStopBits = 1;      // 1 or 2
    int32_t mParity = 0;        // 0: none, 1: odd, 2: even
    int32_t mDataBits = 8;      // 7 or 8
    int32_t mFlowControl = 0;   // 0: none (the only value accepted)
};

class NSerialPort_Language : public NWLanguageDefinition {
public:
    NSerialPort_Language() : NWLanguageDefinition("NUtils", "NSerialPort") { LoadText(); }
    void DefineText() override;
};

class NSerialPort : public NThread, public NWLanguage {
public:
    // Direct use: the worker ends at once if resumed.
    explicit NSerialPort(const std::string& aDevice);
    // The worker moves received bytes to aInput and sends what aOutput holds.
    NSerialPort(const std::string& aDevice, std::shared_ptr<NInputStream> aInput, std::shared_ptr<NOutputStream> aOutput);
    // Stops the worker, then closes the port.
    ~NSerialPort() override;

    // Opens the device read-write, non-blocking, not as controlling terminal,
    // then applies the stored settings. Only a terminal device is opened: a
    // path that names anything else (a file, a folder, a pipe, another
    // device) is left alone, or closed again at once, as a failure. A failure
    // is reported, not thrown.
    void Open();
    // Why the path cannot name a serial device (empty when it names a
    // character device, as serial lines and pseudo-terminals are).
    static std::string SerialDeviceProblem(const std::string& aPath);
    bool IsOpen() const;
    // Applies aSetting (without storing it); throws NWUtilsException
    // "COM_OPEN_FAILED" for a value outside the lists, leaving the device as it was.
    void SetPortSetting(const NSerialPortSetting& aSetting);
    void Close();

    // Up to aLength bytes that are waiting; 0 when none (or on a failure).
    unsigned Read(char* aBuffer, unsigned aLength);
    // Writes all aLength bytes. A full output buffer is waited for as long as
    // it drains within the write deadline; three errors in a row, or no
    // progress for the deadline, throw NWException "Serial port write error".
    unsigned Write(const char* aData, unsigned aLength);

    void SetLoggingEnabled(bool aEnabled) { mLoggingEnabled = aEnabled; }
    // The bytes as printable text, other bytes as "<hh>".
    std::string BinaryToString(const char* aData, unsigned aLength) const;

    // Changes the terminal attributes aTio as aSetting asks; throws
    // "COM_OPEN_FAILED" (with aTio partly changed) for a value outside the lists.
    void FillAttributes(termios& aTio, const NSerialPortSetting& aSetting) const;

    void SetDTR(bool) const {}
    void SetRTS(bool) const {}
    void DisableTimeouts() {}

    void Execute() override;
    // One pass of the worker: sends what the output stream holds, then moves
    // what the device has received to the input stream (its observers run on
    // the calling thread). The worker's passes and a caller's never overlap,
    // so the bytes keep their order. A caller that must not wait for the
    // worker's next pass (a reply due now) makes one itself. True when
    // anything moved.
    bool Pump();

    // How long a write may make no progress before it fails.
    static constexpr int kWriteDeadlineMs = 5000;

private:
    void ApplySetting(const NSerialPortSetting& aSetting);
    void CloseLocked(bool aReport);

    int mFd = 0;   // 0 closed, negative after a failed open
    NLogSource mLogSource;
    std::string mDevice;
    NSerialPortSetting mSetting;
    std::shared_ptr<NInputStream> mInput;
    std::shared_ptr<NOutputStream> mOutput;
    std::atomic<bool> mStopRequested{false};
    std::atomic<bool> mLoggingEnabled{false};
    int mIdlePauseMs = 100;
    // The descriptor: the worker and the owner never use it at once.
    mutable std::recursive_mutex mPortLock;
    // One pass at a time, the worker's or a caller's.
    std::mutex mPumpLock;
};

} // namespace NUtils
