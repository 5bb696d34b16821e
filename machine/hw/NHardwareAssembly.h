#pragma once
// What stands behind the parts' hardware variants when machine.xml says the
// hardware is simulated ("SimulatedHardware"): the application hands the
// machine a maker of that assembly, and the parts container makes it, starts
// it before the parts, and tells it as the parts come and go. The control
// code knows nothing more of what is behind the parts.

#include <functional>
#include <memory>
#include <string>

class NMachineParts;
class NMachineHardwareInterface;

class NHardwareAssembly {
public:
    virtual ~NHardwareAssembly() = default;

    // Starts what the parts will talk to, before any part exists; a device
    // that does not start is a keyed error (the machine does not start).
    virtual void Start(NMachineParts& parts, NMachineHardwareInterface* hardware) = 0;
    // The serial device the part of that UID opens instead of the
    // configured one.
    virtual std::string SerialDevice(const std::string& partUid, const std::string& configured) = 0;
    // Every part exists; the motion-profile thread has not started yet.
    virtual void PartsBuilt(NMachineParts& parts, NMachineHardwareInterface* hardware) = 0;
    // The parts are about to go: nothing may watch them any more.
    virtual void PartsLeaving(NMachineParts& parts) = 0;
};

using NHardwareAssemblyMaker = std::function<std::unique_ptr<NHardwareAssembly>()>;
