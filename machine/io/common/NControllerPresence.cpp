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
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The claims this process holds: claim file -> its open, locked descriptor.
// They stay open until the process ends.
std::mutex gClaimsMutex;
std::map<std::string, int> gClaims;

constexpr const char* kDefaultMqttPort = "1883";
constexpr size_t kMaxNameLength = 96;

} // namespace

void NControllerPresence_Language::DefineText()
{
    SetText("ANOTHER_CONTROLLER", "Another edger application already controls the I/O daemon on the broker "
                                  "%ADDRESS%: this one does not start.");
    SetText("CLAIM_FAILED", "The claim on the I/O daemon on the broker %ADDRESS% cannot be taken (%FILE%: "
                            "%REASON%): this application does not start.");
}

std::string NControllerPresence::LockFolder()
{
    if (const char* folder = std::getenv("ARVEX_LOCK_DIR"); folder != nullptr && *folder != '\0')
        return folder;
    std::error_code ec;
    for (const char* folder : {"/run/lock", "/var/lock"})
        if (std::filesystem::is_directory(folder, ec))
            return folder;
    return "/run/lock";
}

std::string NControllerPresence::ClaimFile(const std::string& address)
{
    std::string rest = address;
    if (const size_t scheme = rest.find("://"); scheme != std::string::npos)
        rest.erase(0, scheme + 3);
    if (const size_t path = rest.find('/'); path != std::string::npos)
        rest.resize(path);
    std::transform(rest.begin(), rest.end(), rest.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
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
    if (host.empty() || host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0)
        host = "localhost";
    if (port.empty())
        port = kDefaultMqttPort;
    std::string name = host + "-" + port;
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
    auto cannot = [&](int error) {
        NControllerPresence_Language texts;
        NUtils::NWStringVar vars("ADDRESS", address);
        vars.Set("FILE", path);
        vars.Set("REASON", std::strerror(error));
        return NUtils::NWException(NUtils::NWStringID(texts.GetClassID(), "CLAIM_FAILED"), vars);
    };
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // Taking the lock needs no write access: a file another user made will do.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw cannot(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return false;
        throw cannot(error);
    }
    // The holder's process id, for whoever looks.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, pid.data(), pid.size(), 0);
    gClaims.emplace(path, fd);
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
