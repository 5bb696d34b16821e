/*
 * Answers the host's serial packets from a thread of its own. Run gathers bytes from the master
 * side of the pseudo-terminal, TakeRequest cuts whole packets out of them, and Answer applies a
 * write or looks up a read in mValues before Send returns the reply. The motor has no thread: its
 * speed is worked out from the clock when something asks for it, and stored back into mValues.
 * mLock guards the values, the ramp, the recorded speeds and the responder, which callers share
 * with Run; the stop, silence and request count are atomics.
 */
#include "sim/hardware/NSimulatedSpindleDrive.h"
#include "nutils/thread/NThreadStart.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace {
constexpr uint8_t kStart = 0xA5;
constexpr uint8_t kDriveAddress = 0xFF;
constexpr uint8_t kLineFeed = 0x0A;
constexpr size_t kMaxData = 64; // bytes of data in one write request
// Limit on received bytes waiting to be parsed, well above the 75 bytes of the longest write
// request.
constexpr size_t kMaxPending = 4096;

// A value as the drive's data carries it: least significant byte first, in
// whole words (one word: its 16 bits; missing bytes count as 0).
int32_t ToCount(const std::vector<uint8_t>& data)
{
    // Built unsigned, so that the fourth byte can be shifted into the top bit. {0x9A, 0x19, 0, 0}
    // gives 0x199A = 6554, and {0xFF, 0xFF} gives 65535, not -1.
    uint32_t raw = 0;
    for (size_t i = 0; i < data.size() && i < 4; ++i)
        raw |= static_cast<uint32_t>(data[i]) << (8 * i);
    return static_cast<int32_t>(raw);
}
std::vector<uint8_t> FromCount(int32_t count)
{
    const auto raw = static_cast<uint32_t>(count);
    return {static_cast<uint8_t>(raw & 0xFF), static_cast<uint8_t>((raw >> 8) & 0xFF),
            static_cast<uint8_t>((raw >> 16) & 0xFF), static_cast<uint8_t>((raw >> 24) & 0xFF)};
}
} // namespace

// A raw value of 1 comes to 10 000 counts a second, so 10 counts per ms; 13 gives 130. The sign is
// dropped, because SpeedCountNow takes the direction from the ramp's two ends.
double NSimulatedSpindleDrive::CountsPerMs(int32_t rawAcceleration)
{
    // The host's acceleration unit per raw value, and velocity counts per
    // host velocity unit: the drive's velocity unit per second.
    const double hostUnits = static_cast<double>(rawAcceleration) * 400000000.0 / 262144.0 / 4000.0 * 60.0;
    const double countsPerSecond = hostUnits * 66.66666666666667 * 6.5536;
    return std::fabs(countsPerSecond) / 1000.0;
}

double NSimulatedSpindleDrive::RpmPerSecondPerCount()
{
    return CountsPerMs(1) * 1000.0 * RpmPerCount();
}

// Works the speed out from the ramp's start and the time since, not from the last stored value, so
// the rounding of stored counts does not add up over many reads. From 0 to 6554 at 10 counts per
// ms it gives 1000 after 100 ms, and ends after about 655 ms.
double NSimulatedSpindleDrive::SpeedCountNow() const
{
    auto found = mValues.find({0x11, 0});
    const double held = found == mValues.end() ? 0.0 : ToCount(found->second);
    if (!mRamping)
        return held;
    const auto rateOf = [this](uint8_t offset) {
        auto value = mValues.find({0x3E, offset});
        return value == mValues.end() ? 0.0 : CountsPerMs(ToCount(value->second));
    };
    // Compared by magnitude: from -3000 to -1000 is slowing down and takes the deceleration.
    const bool slowing = std::fabs(mRampTo) < std::fabs(mRampFrom);
    const double rate = slowing ? rateOf(2) : rateOf(0);
    // A clock that steps back counts as no time passed, so the speed cannot run back past the
    // ramp's start.
    const double elapsed =
        std::max(0.0, std::chrono::duration<double, std::milli>(mClock() - mRampStart).count());
    const double span = mRampTo - mRampFrom;
    double now = mRampTo;
    // A rate of 0, or a span of 0, fails this test and ends the ramp on its target at once.
    if (rate > 0.0 && rate * elapsed < std::fabs(span))
        now = mRampFrom + (span > 0 ? 1.0 : -1.0) * rate * elapsed;
    else
        mRamping = false;
    mValues[{0x11, 0}] = FromCount(static_cast<int32_t>(std::lround(now)));
    return now;
}

// About 0.763 RPM per count, so 5000 RPM is close to 6554 counts.
double NSimulatedSpindleDrive::RpmPerCount()
{
    // Drive velocity units per count, and three motor turns per spindle turn.
    return 20000.0 / 131072.0 / (200.0 / 3.0) * 1000.0 / 3.0;
}

uint16_t NSimulatedSpindleDrive::Crc(const uint8_t* bytes, size_t size)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        // The byte enters at the top of the register, since the bits are shifted out highest
        // first.
        crc = static_cast<uint16_t>(crc ^ (bytes[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 0x8000) ? ((crc << 1) ^ 0x1021) : (crc << 1));
    }
    return crc;
}

// Both CRCs go out high byte first, unlike the data. A reply with two words takes 6 + 2 + 4 + 2 =
// 14 bytes, and one without data stops after the 8 bytes of the header and its CRC.
std::vector<uint8_t> NSimulatedSpindleDrive::Reply(uint8_t address, uint8_t control, uint8_t status1,
                                                   const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out = {kStart, address, control, status1, 0x00, static_cast<uint8_t>(data.size() / 2)};
    const uint16_t headerCrc = Crc(out.data(), out.size());
    out.push_back(static_cast<uint8_t>(headerCrc >> 8));
    out.push_back(static_cast<uint8_t>(headerCrc & 0xFF));
    if (!data.empty()) {
        out.insert(out.end(), data.begin(), data.end());
        const uint16_t dataCrc = Crc(data.data(), data.size());
        out.push_back(static_cast<uint8_t>(dataCrc >> 8));
        out.push_back(static_cast<uint8_t>(dataCrc & 0xFF));
    }
    return out;
}

void NSimulatedSpindleDrive::RampTo(double count)
{
    // Read before the target and start time change, since the speed now still depends on the old
    // ramp.
    mRampFrom = SpeedCountNow();
    mRampTo = count;
    mRampStart = mClock();
    mRamping = true;
    // Settles a ramp that is over at once, so mValues holds the new speed and mRamping is cleared
    // without waiting for a read.
    SpeedCountNow();
}

NSimulatedSpindleDrive::NSimulatedSpindleDrive(int32_t acceleration, int32_t deceleration, Clock clock)
    : mClock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
{
    mValues[{0x3E, 0}] = FromCount(acceleration);
    mValues[{0x3E, 2}] = FromCount(deceleration);
    mMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
    // On a failure here the device name stays empty and no thread starts, which is what IsOpen
    // reports.
    if (mMaster < 0 || ::grantpt(mMaster) != 0 || ::unlockpt(mMaster) != 0) {
        if (mMaster >= 0)
            ::close(mMaster);
        mMaster = -1;
        return;
    }
    char name[128] = {};
    if (::ptsname_r(mMaster, name, sizeof name) != 0) {
        ::close(mMaster);
        mMaster = -1;
        return;
    }
    ::fcntl(mMaster, F_SETFL, ::fcntl(mMaster, F_GETFL) | O_NONBLOCK);
    // Keeps the device side open (the master never sees a hang-up while the
    // part reopens its port) and raw until the part sets its own attributes.
    mKeep = ::open(name, O_RDWR | O_NOCTTY);
    if (mKeep >= 0) {
        termios tio{};
        ::tcgetattr(mKeep, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(mKeep, TCSANOW, &tio);
    }
    mDevice = name;
    mValues[{0x11, 0}] = {0, 0, 0, 0};
    // Started last, because Run uses the descriptors and values set above without waiting for
    // them.
    mThread = NUtils::StartThread([this] { Run(); });
}

NSimulatedSpindleDrive::~NSimulatedSpindleDrive()
{
    // The thread polls and writes the descriptors, so it has to be joined before they are closed.
    // The flag also cuts short a Send that is still retrying.
    mStop = true;
    if (mThread.joinable())
        mThread.join();
    if (mKeep >= 0)
        ::close(mKeep);
    if (mMaster >= 0)
        ::close(mMaster);
}

std::vector<double> NSimulatedSpindleDrive::CommandedSpeeds() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mCommanded;
}

void NSimulatedSpindleDrive::SetMotorFollows(bool follows)
{
    std::lock_guard<std::mutex> lock(mLock);
    mMotorFollows = follows;
}

void NSimulatedSpindleDrive::SetValue(uint8_t index, uint8_t offset, std::vector<uint8_t> data)
{
    std::lock_guard<std::mutex> lock(mLock);
    // A ramp left running would overwrite the value set here at the next look at the speed.
    if (index == 0x11 && offset == 0)
        mRamping = false;
    mValues[{index, offset}] = std::move(data);
}

void NSimulatedSpindleDrive::SetResponder(Responder responder)
{
    std::lock_guard<std::mutex> lock(mLock);
    mResponder = std::move(responder);
}

double NSimulatedSpindleDrive::MeasuredSpeed() const
{
    std::lock_guard<std::mutex> lock(mLock);
    // Rounded to whole counts, so that it agrees with what a read of the speed returns to the
    // host.
    return std::round(SpeedCountNow()) * RpmPerCount();
}

void NSimulatedSpindleDrive::Run()
{
    std::vector<uint8_t> pending;
    uint8_t buffer[512];
    while (!mStop) {
        pollfd p{mMaster, POLLIN, 0};
        // The 20 ms limit lets the loop see mStop while the line is quiet.
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const ssize_t n = ::read(mMaster, buffer, sizeof buffer);
        if (n <= 0) {
            // The part has no side open just now (between two opens).
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        pending.insert(pending.end(), buffer, buffer + n);
        // Keeps the newest bytes and drops the oldest.
        if (pending.size() > kMaxPending)
            pending.erase(pending.begin(), pending.end() - static_cast<long>(kMaxPending));
        // One read may bring several requests, and the start of another stays in pending for the
        // next read.
        while (TakeRequest(pending)) {
        }
    }
}

// True means that something was taken off the front, a request or a false start byte, and that
// another try is worthwhile.
bool NSimulatedSpindleDrive::TakeRequest(std::vector<uint8_t>& pending)
{
    while (!pending.empty() && pending.front() != kStart)
        pending.erase(pending.begin());
    // The shortest request is 9 bytes: six of header, two of CRC and the line feed.
    if (pending.size() < 9)
        return false;
    if (Crc(pending.data(), 6) != ((pending[6] << 8) | pending[7])) {
        pending.erase(pending.begin());
        return true; // look for the next start
    }
    size_t length = 0;
    std::vector<uint8_t> data;
    if ((pending[2] & 3) != 2) {
        length = 9; // header, its CRC and the line feed
    } else {
        // The data runs up to the CRC that fits it and the line feed.
        for (size_t n = 2; 8 + n + 3 <= pending.size() && n <= kMaxData; n += 2) {
            // With 4 bytes of data the CRC is tried over bytes 8 to 11, compared with bytes 12 and
            // 13, and the line feed expected at 14, for a length of 15. The shortest length that
            // fits is taken.
            const uint16_t crc = Crc(pending.data() + 8, n);
            if (pending[8 + n] == (crc >> 8) && pending[9 + n] == (crc & 0xFF) && pending[10 + n] == kLineFeed) {
                data.assign(pending.begin() + 8, pending.begin() + 8 + static_cast<long>(n));
                length = 11 + n;
                break;
            }
        }
        if (length == 0) {
            // The longest write is 11 + 64 = 75 bytes; with more than that waiting and no fit,
            // further bytes cannot complete it.
            if (pending.size() > 11 + kMaxData)
                pending.erase(pending.begin()); // no data CRC fits: not a request
            return false;
        }
    }
    Request request;
    request.bytes.assign(pending.begin(), pending.begin() + static_cast<long>(length));
    request.control = pending[2];
    request.index = pending[3];
    request.offset = pending[4];
    request.words = pending[5];
    request.data = std::move(data);
    request.at = mClock();
    pending.erase(pending.begin(), pending.begin() + static_cast<long>(length));
    Answer(request);
    return true;
}

void NSimulatedSpindleDrive::Answer(const Request& request)
{
    // Counted before the silence is checked, so requests to a silent drive count too, though they
    // change no value and start no ramp.
    ++mRequests;
    if (mSilent)
        return;
    std::vector<uint8_t> data;
    Responder responder;
    {
        std::lock_guard<std::mutex> lock(mLock);
        const uint8_t index = request.index, offset = request.offset;
        // Command 2 writes and 1 reads; a write that matches no case below changes nothing but is
        // still answered.
        if (request.Command() == 2) {
            if (index == 0x45 && offset == 2 && request.data.size() >= 4) {
                // Velocity command: the motor ramps to it.
                if (mMotorFollows)
                    RampTo(ToCount(request.data));
                // Recorded even when the motor does not follow. 6553 and 6554 counts both round to
                // 5000 RPM, so one after the other they leave a single entry.
                const double rpm = std::round(ToCount(request.data) * RpmPerCount());
                if (mCommanded.empty() || mCommanded.back() != rpm)
                    mCommanded.push_back(rpm);
            } else if (index == 0x01 && offset == 0 && request.data == std::vector<uint8_t>{0x01, 0x10}) {
                // Disabled with the brake: the motor runs down to rest.
                if (mMotorFollows)
                    RampTo(0.0);
            } else if (index == 0x3E && (offset == 0 || offset == 2) && !request.data.empty()) {
                // A new maximum acceleration or deceleration: the ramp under
                // way goes on from where it is at the new rate.
                if (mRamping)
                    RampTo(mRampTo);
                // Stored after RampTo has settled the speed at the old rate; stored first, the
                // time already run would be counted at the new one. A one-word {13, 0} is kept as
                // {13, 0, 0, 0}.
                mValues[{index, offset}] = FromCount(ToCount(request.data));
            }
        } else if (request.Command() == 1) {
            // Brings the stored speed up to date before the lookup below reads it.
            if (index == 0x11 && offset == 0)
                SpeedCountNow();
            auto found = mValues.find({index, offset});
            data = found != mValues.end() ? found->second : std::vector<uint8_t>(2u * request.words, 0);
            // The reply carries as many words as were asked for: a longer value loses its high
            // words, a shorter one is filled with zeros.
            data.resize(2u * request.words, 0);
        }
        // Copied so that it can be called without mLock, which lets a responder call SetValue or
        // MeasuredSpeed without a deadlock. By then the request has already taken effect.
        responder = mResponder;
    }
    const std::vector<uint8_t> reply = Reply(kDriveAddress, request.control, 0x01, data);
    if (responder && responder(request, reply))
        return;
    Send(reply);
}

bool NSimulatedSpindleDrive::WaitUntilTheHostCanRead(int aTimeoutMs) const
{
    // poll ignores a negative descriptor and would just wait out the time.
    if (mKeep < 0)
        return false;
    // The device side kept open shares the host's input queue: polling it
    // reads nothing.
    pollfd p{mKeep, POLLIN, 0};
    return ::poll(&p, 1, aTimeoutMs) > 0 && (p.revents & POLLIN) != 0;
}

// The master does not block, so a full queue makes write fail and the loop waits 1 ms before
// trying again. After 1000 tries, or on a stop, the rest is dropped.
void NSimulatedSpindleDrive::Send(const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    for (int tries = 0; done < bytes.size() && tries < 1000 && !mStop; ++tries) {
        const ssize_t n = ::write(mMaster, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
