/*
 * Turns the first SIGTERM or SIGINT into a request for an orderly end. The pipe has to exist
 * before the handlers are set, because the handler writes to it without checking. A signal that
 * comes before the detached thread runs is not lost: its byte waits in the pipe until Serve reads
 * it.
 */
#include "app/entry/NTerminationSignals.h"
#include "nutils/system/NStandardOutput.h"

#include "nutils/system/NApplicationExit.h"
#include "nutils/thread/NThreadStart.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

int gSignalPipe[2] = {-1, -1};
std::atomic<int> gSignalsReceived{0};
std::atomic<bool> gInstalled{false};

extern "C" void OnTerminationSignal(int signalNumber)
{
    // fetch_add gives the count before this signal: 0 lets the first one through, and the next one
    // ends here, SIGINT (2) with status 130.
    if (gSignalsReceived.fetch_add(1) > 0)
        _exit(128 + signalNumber);
    // write may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = write(gSignalPipe[1], &number, 1);
    errno = savedErrno;
}

const char* NameOf(int signalNumber)
{
    return signalNumber == SIGINT ? "SIGINT" : signalNumber == SIGTERM ? "SIGTERM" : "a termination signal";
}

void Serve(int graceSeconds)
{
    unsigned char number = 0;
    for (;;) {
        const ssize_t read = ::read(gSignalPipe[0], &number, 1);
        if (read == 1)
            break;
        if (read < 0 && errno == EINTR)
            continue;
        return; // the pipe is gone: nothing left to serve
    }
    const std::string name = NameOf(number);
    std::printf("%s received: the application saves its setup and counters and ends\n", name.c_str());
    std::fflush(stdout);
    NUtils::NApplicationExit::Request(name);

    // The process normally ends long before; this thread ends with it.
    std::this_thread::sleep_for(std::chrono::seconds(graceSeconds));
    std::printf("The application did not end within %d s of %s: it ends now\n", graceSeconds, name.c_str());
    std::fflush(stdout);
    // Its reader gets that line (and what came before) before the end.
    NUtils::NStandardOutput::Flush(std::chrono::seconds(2));
    _exit(1);
}

} // namespace

void InstallTerminationSignals(int graceSeconds)
{
    if (gInstalled.exchange(true))
        return;
    // On failure gInstalled stays true, so later calls do not try again and both signals keep the
    // action they had.
    if (pipe2(gSignalPipe, O_CLOEXEC) != 0) {
        std::perror("termination signals: pipe");
        return;
    }
    // Only the write end is non-blocking: the handler cannot hang in write, while Serve still
    // sleeps in read.
    fcntl(gSignalPipe[1], F_SETFL, O_NONBLOCK);

    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    NUtils::StartThread(Serve, graceSeconds).detach();
}
