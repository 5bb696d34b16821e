#pragma once

#include "plc/src/i2c/I2cBus_OrangePi.h"
#include "plc/src/i2c/I2cSimulator.h"
#include "plc/src/i2c/SimClock.h"
#include "plc/src/stateMachine/StateMachine.h"
#include "plc/src/system/SysLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Collects the system-log lines while it lives.
class LogCapture {
public:
    LogCapture() {
        SysLog::SetSink([this](int aPriority, const std::string& aLine) {
            std::lock_guard<std::mutex> lock(mLock);
            mLines.push_back({aPriority, aLine});
        });
    }
    ~LogCapture() { SysLog::SetSink({}); }
    int Count(const std::string& aText, int aPriority = -1) {
        std::lock_guard<std::mutex> lock(mLock);
        int n = 0;
        for (const auto& [priority, line] : mLines)
            if (line == aText && (aPriority < 0 || priority == aPriority)) ++n;
        return n;
    }
    int CountContaining(const std::string& aText) {
        std::lock_guard<std::mutex> lock(mLock);
        int n = 0;
        for (const auto& entry : mLines)
            if (entry.second.find(aText) != std::string::npos) ++n;
        return n;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mLock);
        mLines.clear();
    }

private:
    std::mutex mLock;
    std::vector<std::pair<int, std::string>> mLines;
};

// A clock for the simulated chips and machine that moves only when the test
// moves it; its copies share the time.
class TestSimClock {
public:
    SimClock Clock() const {
        return [now = mNow] { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(now->load())); };
    }
    void Advance(std::chrono::nanoseconds aBy) { mNow->fetch_add(aBy.count()); }

private:
    std::shared_ptr<std::atomic<int64_t>> mNow =
        std::make_shared<std::atomic<int64_t>>(std::chrono::nanoseconds(std::chrono::hours(1)).count());
};

// A connected bus on the simulator; chip models are added by the test.
struct SimulatedBus {
    I2cSimulator* sim;
    std::unique_ptr<I2cBus_OrangePi> bus;
    SimulatedBus() {
        auto s = std::make_unique<I2cSimulator>();
        sim = s.get();
        bus = std::make_unique<I2cBus_OrangePi>("/dev/i2c-gpio", std::move(s));
        testing::internal::CaptureStdout();
        bus->Connect();
        testing::internal::GetCapturedStdout();
    }
};

// One runner pass over the given machines: levels 0..4, machines in order.
inline void RunPass(std::initializer_list<StateMachine*> aMachines, int aPasses = 1) {
    for (int p = 0; p < aPasses; ++p)
        for (int level = StateMachine::LEVEL_IO_READ; level < StateMachine::LEVEL_MAX; ++level)
            for (StateMachine* m : aMachines) m->TryExecuteState(level);
}

// Runs a pass with standard output captured (chips print progress lines).
inline void RunQuietPass(std::initializer_list<StateMachine*> aMachines, int aPasses = 1) {
    testing::internal::CaptureStdout();
    RunPass(aMachines, aPasses);
    testing::internal::GetCapturedStdout();
}
