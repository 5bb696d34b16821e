/*
 * Runs a program from an argument vector, without a shell, and collects its standard output and
 * exit code. Callers reach the runner in force through Instance; Replace swaps it under a lock,
 * which lets a recording fake stand in for the real one.
 */
#include "nutils/system/NCommandRunner.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace NUtils {

namespace {
std::mutex gRunnerMutex;
std::shared_ptr<NCommandRunner>& Current()
{
    static std::shared_ptr<NCommandRunner> runner = std::make_shared<NSystemCommandRunner>();
    return runner;
}
} // namespace

NCommandRunner& NCommandRunner::Instance()
{
    std::lock_guard<std::mutex> lock(gRunnerMutex);
    return *Current();
}

std::shared_ptr<NCommandRunner> NCommandRunner::Replace(std::shared_ptr<NCommandRunner> runner)
{
    std::lock_guard<std::mutex> lock(gRunnerMutex);
    // Null brings back the real runner, so there is always one to return.
    if (!runner)
        runner = std::make_shared<NSystemCommandRunner>();
    std::swap(runner, Current());
    return runner;
}

NCommandResult NSystemCommandRunner::Run(const std::vector<std::string>& argv)
{
    NCommandResult result;
    if (argv.empty() || argv[0].empty())
        return result;

    int fds[2];
    // Close-on-exec keeps both pipe ends out of the started program; the copy made as its standard
    // output stays open.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // A command that reads its input sees the end at once and does not wait on ours.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The read below ends only when no write end is open, so ours must go first.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return result;
    }

    char buffer[4096];
    for (;;) {
        // Output is drained before waiting, since a command facing a full pipe would block and
        // never exit.
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            result.mOutput.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(fds[0]);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal gives no exit status and is reported as -1.
    result.mExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

NCommandResult NFakeCommandRunner::Run(const std::vector<std::string>& argv)
{
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCalls.push_back(argv);
        // Copied so that it runs without the lock and may itself call Calls or SetHandler.
        handler = mHandler;
    }
    if (handler)
        return handler(argv);
    NCommandResult ok;
    ok.mExitCode = 0;
    return ok;
}

std::vector<std::vector<std::string>> NFakeCommandRunner::Calls() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCalls;
}

void NFakeCommandRunner::SetHandler(Handler handler)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mHandler = std::move(handler);
}

} // namespace NUtils
