/*
 * Replaces or extends files through POSIX calls so that each step is confirmed before the next one
 * relies on it. A replacement is built in a neighbouring temporary file and becomes visible by a
 * rename; an append works on the file itself and remembers the old length to cut back to. Failures
 * take one route: a reason is built from errno, stored for the caller and passed to a process-wide
 * listener guarded by a mutex. Flushing the folder afterwards makes the new name itself durable.
 */
#include "nutils/file/NSafeFile.h"

#include "nutils/system/NDiskSpace.h"
#include "nutils/thread/NSystemTime.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace NUtils {

namespace {

// Reads errno, so it must be called straight after the failed call, before a clean-up call can
// overwrite it.
std::string Reason(const char* what, const std::string& path)
{
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// Owns one descriptor and closes it on every way out of a scope; a negative value means there is
// none.
class Fd {
public:
    explicit Fd(int fd) : mFd(fd) {}
    ~Fd()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return mFd; }
    // Closes now; false when closing reports an error.
    bool Close()
    {
        // The member is given up before closing, so the destructor cannot close the same number
        // again, which might by then belong to another file.
        const int fd = mFd;
        mFd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int mFd;
};

// A write may accept only part of the data, so it continues from the count done so far; an
// interrupted call is repeated. On false, errno still holds the cause.
bool WriteAll(int fd, const std::string& content)
{
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReadsBackEqual(const std::string& path, const std::string& content)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        return false;
    std::string back;
    back.reserve(content.size());
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        back.append(buffer, static_cast<size_t>(n));
        // Stops as soon as the file proves longer than expected; a shorter one fails the
        // comparison below.
        if (back.size() > content.size())
            return false;
    }
    return back == content;
}

std::mutex gListenerMutex;

// A static local is built on first use, so the listener can be set or told during the start-up of
// other static objects. Callers hold gListenerMutex while they use the reference.
NSafeFile::FailureListener& Listener()
{
    static NSafeFile::FailureListener listener;
    return listener;
}

void TellFailure(const std::string& path, const std::string& why)
{
    // Copies the listener under the lock and calls it after releasing it, so a listener may itself
    // call SetFailureListener without deadlock.
    NSafeFile::FailureListener listener;
    {
        std::lock_guard<std::mutex> lock(gListenerMutex);
        listener = Listener();
    }
    if (listener)
        listener(path, why);
}

// "logs/a.txt" gives "logs"; a bare "a.txt" has no parent and gives ".", which can be opened and
// asked for its free space.
std::string FolderOf(const std::string& path)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

// A rename or a new file changes the folder, which fsync on the file need not cover. This is best
// effort: no failure is reported.
void SyncFolderOf(const std::string& path)
{
    const std::string folder = FolderOf(path);
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0)
        ::fsync(fd.Get());
}

// Why `written` (the file that takes the bytes, in the folder of `path`)
// cannot take `size` bytes, when its file system lacks the room.
std::optional<std::string> LacksRoom(const std::string& path, const std::string& written, std::uint64_t size)
{
    const std::string folder = FolderOf(path);
    // For 10000 bytes of content, 14096 must be free. When the free space cannot be told, the
    // write goes ahead and reports its own errors.
    const std::uint64_t needed = size + NSafeFile::kRoomBeyondContent;
    if (const auto free = NDiskSpace::Current()->FreeBytes(folder); free && *free < needed)
        return "cannot write " + written + ": " + NDiskSpace::NoSpaceText(folder, *free, needed);
    return std::nullopt;
}

} // namespace

bool NSafeFile::IsFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool NSafeFile::Replace(const std::string& path, const std::string& content, const Check& check, std::string* error)
{
    // Lies in the folder of path, so the rename stays within one file system, where it swaps the
    // name in one step.
    const std::string tmp = path + ".tmp";
    // The reason arrives as a finished string, so unlink cannot disturb the errno it was built
    // from.
    auto fail = [&](const std::string& why) {
        ::unlink(tmp.c_str());
        if (error)
            *error = why;
        TellFailure(path, why);
        return false;
    };

    // A file system without the room is not written at all: the write would
    // fail part-way and say less about why.
    if (const auto lacking = LacksRoom(path, tmp, content.size()))
        return fail(*lacking);

    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.Get() < 0)
        return fail(Reason("cannot create", tmp));
    if (!WriteAll(fd.Get(), content))
        return fail(Reason("cannot write", tmp));
    // Must precede the rename: otherwise a crash could leave the new name on content that never
    // reached the disk.
    if (::fsync(fd.Get()) != 0)
        return fail(Reason("cannot flush", tmp));
    if (!fd.Close())
        return fail(Reason("cannot close", tmp));
    if (!ReadsBackEqual(tmp, content))
        return fail("written file " + tmp + " does not read back as written");
    if (check && !check(tmp))
        return fail("written file " + tmp + " failed its check");
    if (::rename(tmp.c_str(), path.c_str()) != 0)
        return fail(Reason("cannot rename", tmp));
    SyncFolderOf(path);
    return true;
}

bool NSafeFile::Append(const std::string& path, const std::string& content, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        TellFailure(path, why);
        return false;
    };

    if (const auto lacking = LacksRoom(path, path, content.size()))
        return fail(*lacking);

    // Asked before opening, because O_CREAT makes a missing file. Only a new file needs its folder
    // flushed.
    const bool existed = IsFile(path);
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (fd.Get() < 0)
        return fail(Reason("cannot open", path));
    // Takes the length before any byte is written. If the file has 120 bytes and the disk fills
    // after 30 of 50 new ones, takeBack cuts it to 120 again.
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0)
        return fail(Reason("cannot examine", path));
    // The cause is taken before the file is cut back, which sets errno anew.
    auto takeBack = [&](const char* what) {
        const std::string why = Reason(what, path);
        if (::ftruncate(fd.Get(), st.st_size) == 0)
            ::fsync(fd.Get());
        return fail(why);
    };
    if (!WriteAll(fd.Get(), content))
        return takeBack("cannot write");
    if (::fsync(fd.Get()) != 0)
        return takeBack("cannot flush");
    // The content is flushed and the descriptor given up by now, so this failure is only reported
    // and nothing is cut back.
    if (!fd.Close())
        return fail(Reason("cannot close", path));
    if (!existed)
        SyncFolderOf(path);
    return true;
}

NSafeFile::FailureListener NSafeFile::SetFailureListener(FailureListener listener)
{
    std::lock_guard<std::mutex> lock(gListenerMutex);
    // After the swap the parameter holds the previous listener, which is returned.
    std::swap(listener, Listener());
    return listener;
}

bool NSafeFile::Rename(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        return false;
    SyncFolderOf(to);
    return true;
}

std::string NSafeFile::SetAside(const std::string& path)
{
    std::unique_ptr<NSystemTime> now(NSystemTime::GetCurrentTimes());
    const std::string base = path + "." + now->GetYYYYMMDDHHMMSSMLL();
    std::string target = base + ".bad";
    // Files set aside within the same time stamp get "_1", "_2" and so on before ".bad", so that
    // the rename does not overwrite an earlier one.
    for (int i = 1; IsFile(target) && i < 1000; ++i)
        target = base + "_" + std::to_string(i) + ".bad";
    if (!Rename(path, target))
        return {};
    return target;
}

} // namespace NUtils
