#pragma once
// The one way this system runs an operating-system command.
//
// Every command goes through NCommandRunner::Instance() as an argument vector;
// no shell sees outside input. Tests install a fake runner with Replace() so
// that nothing (shutdown, reboot, pkill, sync, apt, ...) really runs.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace NUtils {

struct NCommandResult {
    int mExitCode = -1;      // exit status; -1 when the command could not be started or was killed
    std::string mOutput;     // everything the command wrote to standard output
    bool Succeeded() const { return mExitCode == 0; }
};

class NCommandRunner {
public:
    virtual ~NCommandRunner() = default;

    // Runs argv[0] (looked up in PATH) with the other entries as its arguments
    // and waits for it. Standard error is passed through to ours.
    virtual NCommandResult Run(const std::vector<std::string>& argv) = 0;

    // The runner in force for the whole process.
    static NCommandRunner& Instance();
    // Installs another runner; returns the one that was in force.
    static std::shared_ptr<NCommandRunner> Replace(std::shared_ptr<NCommandRunner> runner);
};

// Runs commands for real with fork/exec.
class NSystemCommandRunner : public NCommandRunner {
public:
    NCommandResult Run(const std::vector<std::string>& argv) override;
};

// Test double: records every call and answers from a handler (or with an
// empty success when there is none).
class NFakeCommandRunner : public NCommandRunner {
public:
    using Handler = std::function<NCommandResult(const std::vector<std::string>&)>;

    explicit NFakeCommandRunner(Handler handler = {}) : mHandler(std::move(handler)) {}

    NCommandResult Run(const std::vector<std::string>& argv) override;

    std::vector<std::vector<std::string>> Calls() const;
    void SetHandler(Handler handler);

private:
    mutable std::mutex mMutex;
    Handler mHandler;
    std::vector<std::vector<std::string>> mCalls;
};

// Installs a runner for the lifetime of a scope and puts the previous one back.
class NScopedCommandRunner {
public:
    explicit NScopedCommandRunner(std::shared_ptr<NCommandRunner> runner)
        : mPrevious(NCommandRunner::Replace(std::move(runner))) {}
    ~NScopedCommandRunner() { NCommandRunner::Replace(std::move(mPrevious)); }
    NScopedCommandRunner(const NScopedCommandRunner&) = delete;
    NScopedCommandRunner& operator=(const NScopedCommandRunner&) = delete;

private:
    std::shared_ptr<NCommandRunner> mPrevious;
};

} // namespace NUtils
