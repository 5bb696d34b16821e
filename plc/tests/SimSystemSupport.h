#pragma once

#include "PlcTestSupport.h"

#include "plc/src/system/kv4/System_Kv4.h"

#include <map>
#include <thread>

// The daemon's system object on the simulated boards and machine model,
// driven pass by pass; the simulated machine's clock moves on by the
// runner's period before each pass, as it does with a daemon on time.
struct SimSystem {
    TestSimClock clock;
    std::unique_ptr<System_Kv4> system;
    SimSystem() {
        System_Kv4::Options options;
        options.simulate = true;
        options.simClock = clock.Clock();
        testing::internal::CaptureStdout();
        system = std::make_unique<System_Kv4>(options);
        testing::internal::GetCapturedStdout();
    }
    StateMachineRunner& Runner() { return system->GetIoSystem().GetRunner(); }
    SimulatedMachine& Machine() { return *system->GetSimulatedMachine(); }
    void Passes(int aCount, int aSleepMs = 0) {
        testing::internal::CaptureStdout();
        for (int i = 0; i < aCount; ++i) {
            clock.Advance(std::chrono::milliseconds(IoSystem::PERIOD_MS));
            Runner().ExecuteStates();
            if (aSleepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(aSleepMs));
        }
        testing::internal::GetCapturedStdout();
    }
    // Runs passes until the machine's current state is aState (at most aMax).
    bool PassUntil(StateMachine& aMachine, const std::string& aState, int aMax = 400, int aSleepMs = 0) {
        for (int i = 0; i < aMax; ++i) {
            if (aMachine.IsCurrentStateIs(aState)) return true;
            Passes(1, aSleepMs);
        }
        return aMachine.IsCurrentStateIs(aState);
    }
    static void Remote(DataGroup& aGroup, const std::string& aValue, const std::string& aText) {
        aGroup.GetValue(aValue)->DeserializeFromRemote(aText);
    }
};

// The states a machine went through, from the "CURRENT state changed" lines.
class StateTrail {
public:
    StateTrail() {
        SysLog::SetSink([this](int, const std::string& aLine) {
            // "CURRENT state changed {<name>}: <from> => <to>"
            static const std::string head = "CURRENT state changed {";
            if (aLine.rfind(head, 0) != 0) return;
            const size_t close = aLine.find("}: ", head.size());
            const size_t arrow = aLine.find(" => ", close);
            if (close == std::string::npos || arrow == std::string::npos) return;
            const std::string name = aLine.substr(head.size(), close - head.size());
            std::lock_guard<std::mutex> lock(mLock);
            mTrail[name] += (mTrail[name].empty() ? "" : " ") + aLine.substr(arrow + 4);
        });
    }
    ~StateTrail() { SysLog::SetSink({}); }
    std::string Of(const std::string& aName) {
        std::lock_guard<std::mutex> lock(mLock);
        return mTrail[aName];
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mLock);
        mTrail.clear();
    }

private:
    std::mutex mLock;
    std::map<std::string, std::string> mTrail;
};
