#include "machine/io/common/NControllerPresence.h"

#include "data/DataGroup.h"
#include "data/DataValue.h"
#include "data/sync/mqtt/MqttClient.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NThread.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>
#include <functional>
#include <map>
#include <mutex>
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The claims this process holds: claim file -> its open, locked descriptor.
// They stay open until the process ends.
std::mutex gClaimsMutex;
std::map<std::string, int> gClaims;

// The application's own folder of claims, inside the host's lock folder.
constexpr const char* kClaimsFolder = "arvex";
constexpr const char* kDefaultMqttPort = "1883";
constexpr size_t kMaxNameLength = 96;
constexpr size_t kMaxHostName = 253;

// A descriptor closed when it goes.
struct Descriptor {
    explicit Descriptor(int fd) : mFd(fd) {}
    ~Descriptor()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Release()
    {
        const int fd = mFd;
        mFd = -1;
        return fd;
    }
    int mFd;
};

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The name without the root's dot ("localhost." is "localhost").
std::string WithoutRootDot(std::string name)
{
    if (name.size() > 1 && name.back() == '.')
        name.pop_back();
    return name;
}

// An IPv4 address written as IPv6 (::ffff:a.b.c.d) as the IPv4 address it is.
sockaddr_storage Unmapped(const sockaddr* address, socklen_t length)
{
    sockaddr_storage result{};
    std::memcpy(&result, address, std::min<size_t>(length, sizeof result));
    if (address->sa_family == AF_INET6) {
        const auto* six = reinterpret_cast<const sockaddr_in6*>(address);
        if (IN6_IS_ADDR_V4MAPPED(&six->sin6_addr)) {
            sockaddr_in four{};
            four.sin_family = AF_INET;
            std::memcpy(&four.sin_addr, &six->sin6_addr.s6_addr[12], 4);
            result = sockaddr_storage{};
            std::memcpy(&result, &four, sizeof four);
        }
    }
    return result;
}

bool SameAddress(const sockaddr_storage& a, const sockaddr* b)
{
    if (a.ss_family != b->sa_family)
        return false;
    if (a.ss_family == AF_INET)
        return reinterpret_cast<const sockaddr_in&>(a).sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in*>(b)->sin_addr.s_addr;
    return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(a).sin6_addr,
                       &reinterpret_cast<const sockaddr_in6*>(b)->sin6_addr, sizeof(in6_addr)) == 0;
}

// Whether a broker at the address would be on this host: a loopback
// address, the unspecified one (a connection to it reaches this host), or
// an address of one of its interfaces.
bool IsThisHost(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET) {
        const uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr);
        if ((ip >> 24) == 127 || ip == INADDR_ANY)
            return true;
    } else if (address.ss_family == AF_INET6) {
        const in6_addr& ip = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&ip) || IN6_IS_ADDR_UNSPECIFIED(&ip))
            return true;
    } else {
        return false;
    }
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0)
        return false;
    bool own = false;
    for (const ifaddrs* it = interfaces; it != nullptr && !own; it = it->ifa_next)
        own = it->ifa_addr != nullptr && SameAddress(address, it->ifa_addr);
    ::freeifaddrs(interfaces);
    return own;
}

// The host's own name, as names are compared here.
std::string ThisHostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return WithoutRootDot(Lower(name));
}

// One spelling for the host of a broker address: "localhost" for this host
// under any of its names and addresses, an address in its usual written
// form, else the name in lower case without the root's dot.
std::string CanonicalHost(const std::string& spelled)
{
    const std::string host = WithoutRootDot(Lower(spelled));
    if (host.empty())
        return "localhost";
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found != nullptr) {
        const sockaddr_storage address = Unmapped(found->ai_addr, found->ai_addrlen);
        ::freeaddrinfo(found);
        if (IsThisHost(address))
            return "localhost";
        char text[NI_MAXHOST] = {};
        const socklen_t length = address.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, text, sizeof text, nullptr, 0,
                          NI_NUMERICHOST) == 0)
            return text;
        return host;
    }
    if (host == "localhost" || (host.size() > 10 && host.compare(host.size() - 10, 10, ".localhost") == 0) ||
        host == ThisHostName())
        return "localhost";
    // A name: this host when it resolves to one of its addresses. Only what
    // can be a host name is looked up.
    const bool name = host.size() <= kMaxHostName && std::all_of(host.begin(), host.end(), [](unsigned char c) {
                          return std::isalnum(c) || c == '-' || c == '.' || c == '_';
                      });
    if (name) {
        hints.ai_flags = 0;
        found = nullptr;
        if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0) {
            bool thisHost = false;
            for (const addrinfo* it = found; it != nullptr && !thisHost; it = it->ai_next)
                thisHost = IsThisHost(Unmapped(it->ai_addr, it->ai_addrlen));
            ::freeaddrinfo(found);
            if (thisHost)
                return "localhost";
        }
    }
    return host;
}

// The port as a number without leading zeros; the scheme's own port when
// none is given.
std::string CanonicalPort(const std::string& scheme, const std::string& spelled)
{
    if (spelled.empty()) {
        if (scheme == "ssl" || scheme == "mqtts")
            return "8883";
        if (scheme == "ws")
            return "80";
        if (scheme == "wss")
            return "443";
        return kDefaultMqttPort;
    }
    if (!std::all_of(spelled.begin(), spelled.end(), [](unsigned char c) { return std::isdigit(c); }))
        return spelled;
    const size_t first = spelled.find_first_not_of('0');
    return first == std::string::npos ? "0" : spelled.substr(first);
}

// The folder tests set for the claims ($ARVEX_LOCK_DIR): the claims then lie
// in a folder "arvex" of the process's own in it. Empty when not set.
std::string TestBase()
{
    const char* folder = std::getenv("ARVEX_LOCK_DIR");
    return folder != nullptr ? std::string(folder) : std::string();
}

// The host's folder of claims and what it must be, unless tests put another in.
std::mutex gPlaceMutex;
std::optional<NControllerPresence::HostPlace> gPlace;

// The group's id by its name; nothing when there is no such group.
std::optional<gid_t> GroupNamed(const char* name)
{
    std::vector<char> buffer(16384);
    group entry {};
    group* found = nullptr;
    if (::getgrnam_r(name, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    return found->gr_gid;
}

// Whether the account of the user is in the group, as the group database
// has it (its own group, or a member of the group's list): what its next
// login gives it. A process keeps the groups its login gave it.
bool AccountIsInGroup(uid_t user, gid_t group)
{
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return false;
    if (found->pw_gid == group)
        return true;
    std::vector<gid_t> groups(64);
    for (int attempt = 0; attempt < 8; ++attempt) {
        int count = static_cast<int>(groups.size());
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) >= 0)
            return std::find(groups.begin(), groups.begin() + count, group) != groups.begin() + count;
        groups.resize(static_cast<size_t>(std::max(count, static_cast<int>(groups.size()) * 2)));
    }
    return false;
}

std::string ModeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

} // namespace

void NControllerPresence_Language::DefineText()
{
    SetText("ANOTHER_CONTROLLER", "Another edger application already controls the I/O daemon on the broker "
                                  "%ADDRESS%: this one does not start.");
    SetText("CLAIM_FAILED", "The claim on the I/O daemon on the broker %ADDRESS% cannot be taken (%FILE%: "
                            "%REASON%): this application does not start.");
}

void NControllerPresence::SetHostPlace(const std::optional<HostPlace>& place)
{
    std::lock_guard<std::mutex> lock(gPlaceMutex);
    gPlace = place;
}

std::string NControllerPresence::LockFolder()
{
    if (const std::string base = TestBase(); !base.empty())
        return (std::filesystem::path(base) / kClaimsFolder).string();
    std::lock_guard<std::mutex> lock(gPlaceMutex);
    return gPlace ? gPlace->folder : std::string(kHostFolder);
}

std::string NControllerPresence::ClaimFile(const std::string& address)
{
    std::string rest = address;
    std::string scheme;
    if (const size_t end = rest.find("://"); end != std::string::npos) {
        scheme = Lower(rest.substr(0, end));
        rest.erase(0, end + 3);
    }
    if (const size_t path = rest.find('/'); path != std::string::npos)
        rest.resize(path);
    std::string host = rest;
    std::string port;
    if (!rest.empty() && rest.front() == '[') { // [IPv6]:port
        const size_t close = rest.find(']');
        host = rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        if (close != std::string::npos && close + 1 < rest.size() && rest[close + 1] == ':')
            port = rest.substr(close + 2);
    } else if (const size_t colon = rest.rfind(':'); colon != std::string::npos && rest.find(':') == colon) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    std::string name = CanonicalHost(host) + "-" + CanonicalPort(scheme, port);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
            c = '_';
    if (name.size() > kMaxNameLength)
        name = name.substr(0, kMaxNameLength) + "-" + std::to_string(std::hash<std::string>{}(name));
    return (std::filesystem::path(LockFolder()) / ("arvex-controller-" + name + ".lock")).string();
}

bool NControllerPresence::ClaimOnThisHost(const std::string& address)
{
    const std::string path = ClaimFile(address);
    std::lock_guard<std::mutex> lock(gClaimsMutex);
    if (gClaims.count(path) != 0)
        return true;
    auto cannot = [&](const std::string& where, const std::string& reason) {
        NControllerPresence_Language texts;
        NUtils::NWStringVar vars("ADDRESS", address);
        vars.Set("FILE", where);
        vars.Set("REASON", reason);
        return NUtils::NWException(NUtils::NWStringID(texts.GetClassID(), "CLAIM_FAILED"), vars);
    };
    const uid_t self = ::geteuid();
    const std::string folder = LockFolder();
    const std::string file = std::filesystem::path(path).filename().string();
    const std::string testBase = TestBase();
    const bool host = testBase.empty();
    struct stat info {};

    // The folder of the claims, opened without following a link, and the
    // group a claim file in it must have.
    Descriptor folderFd(-1);
    gid_t group = 0;
    if (host) {
        // The host's: made by the install step, root's (or the owner tests
        // give), of the group of the application's users, mode 3770: its
        // users may make claims in it, none may remove or rename another's
        // (sticky), every claim has the folder's group (setgid), and nobody
        // else may even look in it. Nor may anyone but root change the
        // folder it lies in.
        HostPlace place{kHostFolder, 0, 0};
        {
            std::lock_guard<std::mutex> lock(gPlaceMutex);
            if (gPlace) {
                place = *gPlace;
            } else if (const std::optional<gid_t> named = GroupNamed(kHostGroup)) {
                place.group = *named;
            } else {
                throw cannot(folder, std::string("there is no group ") + kHostGroup +
                                         " of the application's users; scripts/host-setup.sh makes it");
            }
        }
        group = place.group;
        const std::filesystem::path where(place.folder);
        const std::string above = where.parent_path().string();
        // Passed through, not read: others need not be able to list it.
        const Descriptor aboveFd(::open(above.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (aboveFd.mFd < 0 || ::fstat(aboveFd.mFd, &info) != 0)
            throw cannot(above, std::strerror(errno));
        if (info.st_uid != place.owner || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            throw cannot(above, "the folder above the claims may be changed by another user");
        folderFd.mFd = ::openat(aboveFd.mFd, where.filename().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folderFd.mFd < 0) {
            const int error = errno;
            if (error == ENOENT)
                throw cannot(folder, "there is no such folder; scripts/host-setup.sh makes it");
            if (error == EACCES) {
                if (AccountIsInGroup(self, group))
                    throw cannot(folder, std::string("this account is in the group ") + kHostGroup +
                                             ", but this process is not: the group counts from the account's next "
                                             "login (or `newgrp " + kHostGroup + "`)");
                throw cannot(folder, std::string("this user is not in the group ") + kHostGroup);
            }
            throw cannot(folder, error == ELOOP || error == ENOTDIR ? "not a folder (a link or a file)"
                                                                    : std::strerror(error));
        }
        if (::fstat(folderFd.mFd, &info) != 0)
            throw cannot(folder, std::strerror(errno));
        if (info.st_uid != place.owner)
            throw cannot(folder, place.owner == 0 ? "the folder does not belong to root"
                                                  : "the folder belongs to another user");
        if (info.st_gid != place.group)
            throw cannot(folder, std::string("the folder's group is not ") + kHostGroup);
        if ((info.st_mode & 07777) != 03770)
            throw cannot(folder, "the folder's mode is " + ModeText(info.st_mode) + ", not 3770");
    } else {
        // The test's: made by the process in the folder set, its own, and
        // nobody else may write in it.
        std::error_code ec;
        std::filesystem::create_directories(testBase, ec);
        const Descriptor baseFd(::open(testBase.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (baseFd.mFd < 0)
            throw cannot(testBase, std::strerror(errno));
        if (::mkdirat(baseFd.mFd, kClaimsFolder, 0700) != 0 && errno != EEXIST)
            throw cannot(folder, std::strerror(errno));
        folderFd.mFd = ::openat(baseFd.mFd, kClaimsFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folderFd.mFd < 0)
            throw cannot(folder, errno == ELOOP || errno == ENOTDIR ? "not a folder (a link or a file)"
                                                                    : std::strerror(errno));
        if (::fstat(folderFd.mFd, &info) != 0)
            throw cannot(folder, std::strerror(errno));
        if (info.st_uid != self)
            throw cannot(folder, "the folder belongs to another user");
        if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            throw cannot(folder, "others may write in the folder");
    }

    // The claim file: never through a link, never truncated unless it is a
    // plain file with no other link. In the host's folder it is made whole
    // under a name of its own and then given its name, so that another
    // user's start never finds it before the group may use it.
    const int openFlags = O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    Descriptor fd(-1);
    if (host) {
        const std::string making = ".making-" + std::to_string(::getpid()) + "-" + file;
        ::unlinkat(folderFd.mFd, making.c_str(), 0);
        Descriptor made(::openat(folderFd.mFd, making.c_str(), openFlags | O_CREAT | O_EXCL, 0660));
        if (made.mFd < 0)
            throw cannot(path, std::strerror(errno));
        const bool ready = ::fchmod(made.mFd, 0660) == 0;
        const int error = errno;
        const bool named = ready && ::linkat(folderFd.mFd, making.c_str(), folderFd.mFd, file.c_str(), 0) == 0;
        const int linkError = errno;
        ::unlinkat(folderFd.mFd, making.c_str(), 0);
        if (!ready)
            throw cannot(path, std::strerror(error));
        if (named)
            fd.mFd = made.Release();
        else if (linkError != EEXIST)
            throw cannot(path, std::strerror(linkError));
    }
    if (fd.mFd < 0)
        fd.mFd = ::openat(folderFd.mFd, file.c_str(), openFlags | (host ? 0 : O_CREAT), 0600);
    if (fd.mFd < 0)
        throw cannot(path, errno == ELOOP ? "a link, not a file" : std::strerror(errno));
    if (::fstat(fd.mFd, &info) != 0)
        throw cannot(path, std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        throw cannot(path, "not a plain file");
    if (!host && info.st_uid != self)
        throw cannot(path, "the file belongs to another user");
    if (host && info.st_gid != group)
        throw cannot(path, std::string("the file's group is not ") + kHostGroup);
    if (host && (info.st_mode & S_IRWXO) != 0)
        throw cannot(path, "others may use the file");
    if (info.st_nlink != 1)
        throw cannot(path, "the file has other links");
    if (::flock(fd.mFd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return false;
        throw cannot(path, std::strerror(errno));
    }
    // The holder's process id, for whoever looks.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd.mFd, 0) == 0)
        (void)!::pwrite(fd.mFd, pid.data(), pid.size(), 0);
    gClaims.emplace(path, fd.Release());
    return true;
}

bool NControllerPresence::AnotherIsRunning(const std::string& address, const Timing& timing)
{
    static std::atomic<unsigned> asked{0};
    DataGroup root("kv4");
    DataGroup application("application");
    DataValueString state("currentState", "");
    DataValueInteger heartbeat("heartbeat", 0);
    for (DataValue* value : {static_cast<DataValue*>(&state), static_cast<DataValue*>(&heartbeat)}) {
        value->ListenToRemoteChanges(true);
        application.AddValue(value);
    }
    root.AddGroup(&application);
    MqttClient probe(address,
                     "mrv-io-check-" + std::to_string(::getpid()) + "-" + std::to_string(asked.fetch_add(1)), &root,
                     50);
    probe.SetClearOnStop(false);
    probe.Start();

    auto waitFor = [](unsigned ms, const auto& done) {
        const uint64_t start = NThread::GetTickMs();
        while (!done()) {
            if (NThread::GetTickMs() - start >= ms)
                return false;
            NThread::Sleep(10);
        }
        return true;
    };
    bool another = false;
    // A broker that is not there (refused, or no answer in time): nobody can tell.
    waitFor(timing.connectMs, [&] { return probe.IsConnected() || probe.HasFailedToConnect(); });
    if (probe.IsConnected()) {
        // A running application's state is retained: it arrives at once.
        const bool connected = waitFor(timing.stateMs, [&] { return state.HasChangeRemotely(); }) &&
                               state.Get() == "CONNECTED";
        if (connected)
            another = waitFor(timing.heartbeatMs, [&] { return heartbeat.HasChangeRemotely(); });
    }
    probe.Stop();
    return another;
}

void NControllerPresence::CheckNoOther(const std::string& address)
{
    // This host first: atomic, and whether the broker answers or not.
    if (ClaimOnThisHost(address) && !AnotherIsRunning(address))
        return;
    NControllerPresence_Language texts;
    static const NLogSource source("NControllerPresence");
    NUtils::NWException error(NUtils::NWStringID(texts.GetClassID(), "ANOTHER_CONTROLLER"),
                              NUtils::NWStringVar("ADDRESS", address));
    NLog::Log(&source, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "%s", error.GetText().GetUTF8());
    throw error;
}
