/*
 * Passes the daemon's 24 V readings to the drive simulation: a live text that parses goes straight
 * to SetPowerStage, and one that does not leaves the drives as they were.
 */
#include "sim/hardware/NSimulatedPowerStage.h"

#include "data/sync/mqtt/MqttClient.h"
#include "sim/drives/NTmlSimulation.h"

#include <unistd.h>

NSimulatedPowerStage::Reading::Reading() : DataValueBoolean("24vOk", false)
{
    ListenToRemoteChanges(true);
    SetTimeCritical(true);
}

bool NSimulatedPowerStage::Reading::ReceiveFromRemote(const std::string& text, const DataReceipt& receipt)
{
    if (receipt.mRetained)
        return true; // a stopped daemon's, maybe
    if (!DeserializeFromRemote(text))
        return false;
    NTmlSimulation::Instance().SetPowerStage(Get());
    return true;
}

NSimulatedPowerStage::NSimulatedPowerStage(const std::string& brokerAddress)
{
    mSafety.AddValue(m24vOk);
    mLogic.AddGroup(&mSafety);
    mRoot.AddGroup(&mLogic);
    // The process id keeps this name different between simulators running at once on one host.
    mLink = std::make_unique<MqttClient>(brokerAddress, "arvex-sim-power-" + std::to_string(::getpid()), &mRoot, 100);
    mLink->Start();
}

NSimulatedPowerStage::~NSimulatedPowerStage()
{
    // The link goes first: a reading arriving after the nullopt would set the power stage again.
    mLink->Stop();
    mLink.reset();
    NTmlSimulation::Instance().SetPowerStage(std::nullopt);
}
