/*
 * Wraps the descriptor of one event device: the opener opens it, Grab takes it exclusively, and
 * Read hands out whole kernel records while a second descriptor can cut the wait short. Bytes of
 * an unfinished record stay in the buffer between calls, so reads must not overlap.
 */
#include "machine/barcode/NInputDevice.h"

#include <linux/input.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

const size_t NInputDevice::kRecordSize = sizeof(input_event);

static_assert(sizeof(input_event) <= 64, "an input record fits the device's buffer");

NInputDevice::NInputDevice(int fd) : mFd(fd) {}

NInputDevice::~NInputDevice()
{
    if (mFd >= 0)
        ::close(mFd);
}

bool NInputDevice::Grab(bool exclusive)
{
    return ::ioctl(mFd, EVIOCGRAB, exclusive ? 1 : 0) == 0;
}

NInputDevice::ReadResult NInputDevice::Read(NInputEvent& event, int timeoutMs, int wakeFd)
{
    pollfd fds[2] = {{mFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int ready = ::poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs);
    if (ready < 0)
        return errno == EINTR ? ReadResult::WAITING : ReadResult::FAILED;
    // The wake descriptor wins over waiting data, which stays unread for the next call. A hang-up
    // or error on the device also sets revents and goes on to the read, which tells what happened.
    if (ready == 0 || (wakeFd >= 0 && (fds[1].revents & POLLIN)) || fds[0].revents == 0)
        return ReadResult::WAITING;
    // Asks only for the missing bytes: with 24-byte records, a first read of 10 gives WAITING and
    // the next call asks for the other 14.
    const ssize_t got = ::read(mFd, mBuffer + mHave, kRecordSize - mHave);
    if (got == 0)
        return ReadResult::NO_DATA;
    if (got < 0)
        return errno == EINTR || errno == EAGAIN ? ReadResult::WAITING : ReadResult::FAILED;
    mHave += static_cast<size_t>(got);
    if (mHave < kRecordSize)
        return ReadResult::WAITING;
    input_event record;
    std::memcpy(&record, mBuffer, sizeof(record));
    mHave = 0;
    event.mType = record.type;
    event.mCode = record.code;
    event.mValue = record.value;
    return ReadResult::EVENT;
}

std::string NInputDevice::Record(uint16_t type, uint16_t code, int32_t value)
{
    input_event record;
    std::memset(&record, 0, sizeof(record));
    record.type = type;
    record.code = code;
    record.value = value;
    return std::string(reinterpret_cast<const char*>(&record), sizeof(record));
}

std::unique_ptr<NInputDevice> NInputDeviceOpener::Open(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::make_unique<NInputDevice>(fd);
}
