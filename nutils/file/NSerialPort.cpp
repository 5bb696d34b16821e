/*
 * Moves bytes between a terminal device and two shared streams. Execute repeats Pump on the worker
 * thread; each pass sends a block from the output stream, then puts what the device has received
 * into the input stream. The descriptor is guarded by a recursive lock, passes are serialised by a
 * second one, and each stream is guarded by its own semaphore. A descriptor above 0 means open,
 * while 0 and -1 both mean closed. Open checks the device before and after opening it, then
 * applies the line settings.
 */
#include "nutils/file/NSerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace NUtils {

void NSerialPort_Language::DefineText() { SetText("COM_OPEN_FAILED", "Failed to open serial port."); }

NSerialPort::NSerialPort(const std::string& aDevice)
    : NThread(this, NORMAL, aDevice.c_str()),
      NWLanguage(NSerialPort_Language().GetClassID()),
      mLogSource(aDevice),
      mDevice(aDevice) {
    // Without streams there is nothing for a worker to move, so Execute would end at once; such a
    // port is used through Read and Write directly.
    mStopRequested = true;
}

NSerialPort::NSerialPort(const std::string& aDevice, std::shared_ptr<NInputStream> aInput,
                         std::shared_ptr<NOutputStream> aOutput)
    : NThread(this, NORMAL, aDevice.c_str()),
      NWLanguage(NSerialPort_Language().GetClassID()),
      mLogSource(aDevice),
      mDevice(aDevice),
      mInput(std::move(aInput)),
      mOutput(std::move(aOutput)) {}

NSerialPort::~NSerialPort() {
    // Set before waiting, since Execute leaves its loop only when it sees this flag.
    mStopRequested = true;
    // The worker may be inside a read or write: the device is closed only
    // once it has ended.
    WaitForEnd();
    Close();
}

void NSerialPort::Open() {
    std::lock_guard<std::recursive_mutex> lock(mPortLock);
    // Opening an open port replaces the descriptor, without the "Port closed" message.
    if (mFd > 0)
        CloseLocked(false);
    // Only a character device is opened at all (opening a file read-write
    // would let the port's writes change it), and only a terminal is kept.
    const std::string problem = SerialDeviceProblem(mDevice);
    // O_NOCTTY keeps the device from becoming the controlling terminal of the process, and
    // O_NONBLOCK keeps the call from waiting for a modem's carrier signal.
    mFd = problem.empty() ? ::open(mDevice.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (mFd == 0) {
        // Descriptor 0 means "closed" here (standard input was closed).
        int moved = ::fcntl(0, F_DUPFD_CLOEXEC, 1);
        ::close(0);
        // The duplicate gets the lowest free number from 1 upwards, or -1 when duplication fails,
        // which is handled below as a failed open.
        mFd = moved;
    }
    if (mFd > 0) {
        // Checks the opened descriptor itself, because the path could have come to name something
        // else since the first check. isatty also turns away character devices that are no
        // terminals, such as /dev/null.
        struct stat st {};
        if (::fstat(mFd, &st) != 0 || !S_ISCHR(st.st_mode) || !::isatty(mFd)) {
            ::close(mFd);
            mFd = -1;
            NLog::Log(&mLogSource, NLog::LOG_COMM, NLog::LEVEL_ERR, "Not a serial device: %s", mDevice.c_str());
        }
    } else if (struct stat st {}; !problem.empty() && ::stat(mDevice.c_str(), &st) == 0) {
        NLog::Log(&mLogSource, NLog::LOG_COMM, NLog::LEVEL_ERR, "Not a serial device: %s", mDevice.c_str());
    }
    if (mFd < 0) {
        std::printf("unable to open serial port for : %sret = %d\n", mDevice.c_str(), mFd);
        std::fflush(stdout);
        NLog::Log(&mLogSource, NLog::LOG_COMM, NLog::LEVEL_ERR, "Unable to open port: %s", mDevice.c_str());
    }
    SetPortSetting(mSetting);
    DisableTimeouts();
}

// Returns a phrase saying what is wrong with the path, or an empty string when it names a
// character device. The embedded zero is tested because c_str() would end there and a different,
// shorter path would be examined.
std::string NSerialPort::SerialDeviceProblem(const std::string& aPath) {
    if (aPath.empty())
        return "names no device";
    if (aPath.find('\0') != std::string::npos)
        return "is no path";
    struct stat st {};
    if (::stat(aPath.c_str(), &st) != 0)
        return "does not exist";
    if (!S_ISCHR(st.st_mode))
        return "is no character device";
    return {};
}

bool NSerialPort::IsOpen() const {
    std::lock_guard<std::recursive_mutex> lock(mPortLock);
    return mFd > 0;
}

void NSerialPort::SetPortSetting(const NSerialPortSetting& aSetting) {
    std::lock_guard<std::recursive_mutex> lock(mPortLock);
    if (mFd <= 0) {
        std::printf("Can't set port settings because the port is not opened.\n");
        std::fflush(stdout);
        return;
    }
    ApplySetting(aSetting);
}

// The caller holds mPortLock and has checked that the port is open.
void NSerialPort::ApplySetting(const NSerialPortSetting& aSetting) {
    termios tio{};
    // Starts from the device's present attributes, so that flags not handled here stay as they
    // are; if they cannot be read, it starts from zeros.
    if (::tcgetattr(mFd, &tio) != 0)
        std::memset(&tio, 0, sizeof tio);
    // Throws before anything reaches the device.
    FillAttributes(tio, aSetting);
    ::tcsetattr(mFd, TCSANOW, &tio);
    int flags = ::fcntl(mFd, F_GETFL);
    if (flags >= 0)
        ::fcntl(mFd, F_SETFL, flags | O_NONBLOCK);
}

// Changes only the caller's structure, so a setting refused halfway has no effect on the device.
void NSerialPort::FillAttributes(termios& tio, const NSerialPortSetting& aSetting) const {
    // Makes the line raw: no CR to NL translation on input, no echo, line editing or signal
    // characters, and no output processing, so binary data passes unchanged.
    tio.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IGNBRK);
    tio.c_lflag = 0;
    tio.c_oflag = 0;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 5;

    auto fail = [this] { throw NWUtilsException(static_cast<const NWLanguage*>(this), "COM_OPEN_FAILED"); };
    // mBaudRate is an index into this table, not a speed: 0 selects 9600 and 4 selects 115200.
    // Extending the table means changing the range check too.
    static const speed_t kSpeeds[] = {B9600, B19200, B38400, B57600, B115200};
    if (aSetting.mBaudRate < 0 || aSetting.mBaudRate > 4)
        fail();
    ::cfsetispeed(&tio, kSpeeds[aSetting.mBaudRate]);
    ::cfsetospeed(&tio, kSpeeds[aSetting.mBaudRate]);

    if (aSetting.mStopBits == 1)
        tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    else if (aSetting.mStopBits == 2)
        tio.c_cflag |= CSTOPB;
    else
        fail();

    // 0 is no parity, 1 odd and 2 even. Even parity must clear PARODD explicitly, as it may remain
    // from the attributes read from the device.
    if (aSetting.mParity == 0)
        tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD);
    else if (aSetting.mParity == 1)
        tio.c_cflag |= PARENB | PARODD;
    else if (aSetting.mParity == 2) {
        tio.c_cflag |= PARENB;
        tio.c_cflag &= ~static_cast<tcflag_t>(PARODD);
    } else
        fail();

    if (aSetting.mDataBits == 7) {
        // CSIZE is a mask over several bits, so the old size is cleared before the new one is set.
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
        tio.c_cflag |= CS7;
    } else if (aSetting.mDataBits == 8) {
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
        tio.c_cflag |= CS8;
    } else
        fail();

    // Only 0, no flow control, is accepted. CLOCAL ignores the modem control lines and CREAD
    // enables the receiver.
    if (aSetting.mFlowControl == 0) {
        tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        tio.c_cflag |= CLOCAL | CREAD;
        tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    } else
        fail();
}

void NSerialPort::Close() {
    std::lock_guard<std::recursive_mutex> lock(mPortLock);
    CloseLocked(true);
}

// Needs mPortLock held. It may be called repeatedly: once mFd is 0, nothing is closed or printed
// again.
void NSerialPort::CloseLocked(bool aReport) {
    if (mFd > 0) {
        ::close(mFd);
        if (aReport) {
            std::printf("Port closed\n");
            std::fflush(stdout);
        }
    }
    mFd = 0;
}

// Returns at once with what has arrived, as the descriptor is non-blocking. 0 stands alike for no
// data, a closed port and a read error; the buffer is zeroed in advance whenever it is usable.
unsigned NSerialPort::Read(char* aBuffer, unsigned aLength) {
    if (!aBuffer || aLength == 0)
        return 0;
    std::memset(aBuffer, 0, aLength);
    std::lock_guard<std::recursive_mutex> lock(mPortLock);
    if (mFd <= 0)
        return 0;
    ssize_t n = ::read(mFd, aBuffer, aLength);
    return n > 0 ? static_cast<unsigned>(n) : 0;
}

// Returns only when all bytes have been accepted by the device and throws otherwise. The port lock
// is held throughout, so a Close from another thread waits until this ends.
unsigned NSerialPort::Write(const char* aData, unsigned aLength) {
    using Clock = std::chrono::steady_clock;
    std::lock_guard<std::recursive_mutex> lock(mPortLock);
    unsigned written = 0;
    int failures = 0;
    auto lastProgress = Clock::now();
    while (written < aLength) {
        ssize_t n = mFd > 0 ? ::write(mFd, aData + written, aLength - written) : -1;
        if (n > 0) {
            written += static_cast<unsigned>(n);
            failures = 0;
            lastProgress = Clock::now();
            continue;
        }
        if (mFd > 0 && (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            // The device's output buffer is full: wait for it to drain.
            failures = 0;
            // Measured from the last accepted byte, not from the start, so a long block on a slow
            // line may take longer than the deadline as long as it advances.
            if (Clock::now() - lastProgress > std::chrono::milliseconds(kWriteDeadlineMs))
                throw NWException("Serial port write error");
            pollfd p{mFd, POLLOUT, 0};
            ::poll(&p, 1, 50);
            continue;
        }
        std::printf("did not write valid data to serialport\n");
        std::fflush(stdout);
        ++failures;
        NThread::Sleep(10);
        // The third failure in a row throws, after about 30 ms of pauses. A closed port takes this
        // path as well; progress or a full buffer resets the count.
        if (failures > 2)
            throw NWException("Serial port write error");
    }
    return aLength;
}

std::string NSerialPort::BinaryToString(const char* aData, unsigned aLength) const {
    return NLog::GetCStyleSafeString(std::string(aData, aLength), false);
}

// Makes one pass in each direction and returns whether any byte moved, which Execute uses to
// decide on a pause.
bool NSerialPort::Pump() {
    constexpr unsigned kBufferSize = 1024;
    constexpr size_t kLogPiece = 2000;
    // Held for the whole pass, so that two threads pumping at once cannot swap the order of blocks
    // between stream and device.
    std::lock_guard<std::mutex> pass(mPumpLock);
    if (!IsOpen())
        return false;
    char buffer[kBufferSize];
    bool busy = false;

    if (mOutput) {
        unsigned count = 0;
        mOutput->Acquire();
        if (!mOutput->IsEmpty()) {
            // Takes at most one buffer: of 2500 waiting bytes, successive passes send 1024, 1024
            // and 452.
            auto take = static_cast<unsigned>(std::min<unsigned long>(mOutput->GetSize(), kBufferSize));
            count = mOutput->Read(buffer, take);
        }
        // Released before the device write, which can wait for long; other threads can go on
        // queuing output meanwhile.
        mOutput->Release();
        if (count > 0) {
            Write(buffer, count);
            if (mLoggingEnabled)
                NLog::Log(&mLogSource, NLog::LOG_COMM, NLog::LEVEL_DBG, "Sent: %s",
                          BinaryToString(buffer, count).c_str());
            busy = true;
        }
    }

    unsigned got = Read(buffer, kBufferSize);
    if (got > 0) {
        if (mLoggingEnabled) {
            std::string text = BinaryToString(buffer, got);
            // Long texts are logged in pieces: 4500 characters become entries of 2000, 2000 and
            // 500.
            for (size_t at = 0; at < text.size(); at += kLogPiece)
                NLog::Log(&mLogSource, NLog::LOG_COMM, NLog::LEVEL_DBG, "Received: %s",
                          text.substr(at, kLogPiece).c_str());
        }
        if (mInput) {
            mInput->Acquire();
            // Observers triggered by this write run on this thread while the semaphore is still
            // held, so they must not acquire it again.
            mInput->Write(buffer, got);
            mInput->Release();
        }
        busy = true;
    }
    return busy;
}

// Checks the stop flag once per pass, so stopping takes effect after the current pass or pause. A
// closed port is polled every 100 ms, which lets the worker start before Open and survive a Close.
void NSerialPort::Execute() {
    while (!mStopRequested) {
        if (!IsOpen()) {
            NThread::Sleep(100);
            continue;
        }
        // Pauses only after a pass that moved nothing, so a steady flow of data is not slowed
        // down.
        if (!Pump())
            NThread::Sleep(static_cast<unsigned long>(mIdlePauseMs));
    }
}

} // namespace NUtils
