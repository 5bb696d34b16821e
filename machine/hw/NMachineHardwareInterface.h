#pragma once
// The machine's hardware settings (hardware.xml) and the drive system built
// from them: the channel to the three servo drives, one board per axis with
// its setup file, drive software, expected firmware and unit conversion, and
// the drive groups "ALL" and "YXC". It owns the drive system, knows whether
// the whole machine runs in simulation, starts the thread that streams
// multi-axis motion profiles and reports the expected duration of the
// profile it holds.
//
// The machine builds it once, early; a missing hardware.xml is written with
// the defaults at once, so a fresh machine gets a complete file. No drive
// channel is opened here: each thread that uses the drives opens its own.

#include "machine/part/NSimulator.h"
#include "nutils/param/NBoolParam.h"
#include "nutils/param/NIntParam.h"
#include "nutils/param/NStringParam.h"
#include "nutils/setup/NSetupAddress.h"
#include "nutils/text/NWLanguage.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class NTechnosoftBoard;
class NTechnosoftMotionSystem;

class NMachineHardwareInterface_Language : public NUtils::NWLanguageDefinition {
public:
    NMachineHardwareInterface_Language() : NWLanguageDefinition("Kv4", "NMachineHardwareInterface") { LoadText(); }
    void DefineText() override;
};

class NMachineHardwareInterface : private NUtils::NWLanguage, public NSimulatorHost {
public:
    static constexpr const char* kSetupAddress = "hardware.xml:/";
    // The fixed address of the drives' Ethernet adapter (link "RJ-45").
    static constexpr const char* kDriveEthernetAddress = "192.168.1.30";

    NMachineHardwareInterface();
    ~NMachineHardwareInterface() override;
    NMachineHardwareInterface(const NMachineHardwareInterface&) = delete;
    NMachineHardwareInterface& operator=(const NMachineHardwareInterface&) = delete;

    // Builds the drive system, its boards and groups from the settings.
    void InitMotionSystem();
    void InitIoSystem() {}
    void CheckRevision() {}

    NTechnosoftMotionSystem* GetMotionSystem() const { return mMotionSystem.get(); }
    // The board of that name ("Y", "X", "C"), or none.
    NTechnosoftBoard* GetBoard(const std::string& name) const;

    // Whether the motion library the program runs on says it simulates the
    // drives: then no drive, and no machine, is really there.
    static bool AreDrivesSimulated();

    void SetSimulationMode(bool simulation) { mSimulationMode = simulation; }
    bool InSimulationMode() const override { return mSimulationMode.load(); }
    // Opens the calling thread's drive access (for the simulator thread).
    void InitCommunication() override;

    // Starts the motion-profile worker, told whether the machine simulates.
    void StartMotionProfileThread();
    // The sum of the point times of the profile the worker holds, in ms.
    uint64_t GetMotionProfileExpectedDuration() const;

    std::string GetCanHardwareId() const { return mCanHardwareId.GetValue(); }
    int GetCanBaudRateKBits() const { return mCanBaudRateKBits.GetValue(); }
    std::string GetTechnosoftPort() const { return mTechnosoftPort.GetValue(); }
    bool UsePortescap() const { return mUsePortescap.GetValue(); }
    bool UseHighResProbe() const { return mUseHighResProbe.GetValue(); }
    // The machine setup's answers (saved with hardware.xml).
    void SetUsePortescap(bool value) { mUsePortescap.SetValue(value); }
    void SetUseHighResProbe(bool value) { mUseHighResProbe.SetValue(value); }
    std::string GetSpindleComPort() const { return mSpindleComPort.GetValue(); }

private:
    std::unique_ptr<NTechnosoftMotionSystem> mMotionSystem;
    NSetupAddress mSetupAddress{kSetupAddress};
    NUtils::NStringParam mCanHardwareId;
    NUtils::NIntParam mCanBaudRateKBits{1000, true};
    NUtils::NStringParam mTechnosoftPort;
    NUtils::NBoolParam mUsePortescap{true};
    NUtils::NBoolParam mUseHighResProbe{false};
    NUtils::NStringParam mSpindleComPort;
    std::atomic<bool> mSimulationMode{false};
};
