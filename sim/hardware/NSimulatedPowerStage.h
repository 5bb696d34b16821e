#pragma once
// The power stage of the simulated machine: the I/O daemon's switched 24 V,
// as it feeds the drives' motors. It hears the daemon's own 24 V readings on
// the daemon's broker (a link of its own, apart from the application's) and
// switches the simulated drives' power with them, as the real power stage
// switches the real drives': while the daemon reads its 24 V off the drives
// lose their motor power and refuse motion. A copy the broker kept is no
// reading; until the first one the drives keep theirs.

#include "data/DataGroup.h"
#include "data/DataValue.h"

#include <memory>
#include <string>

class MqttClient;

class NSimulatedPowerStage {
public:
    explicit NSimulatedPowerStage(const std::string& brokerAddress);
    // The drives go back to an unmodelled power stage.
    ~NSimulatedPowerStage();
    NSimulatedPowerStage(const NSimulatedPowerStage&) = delete;
    NSimulatedPowerStage& operator=(const NSimulatedPowerStage&) = delete;

private:
    class Reading : public DataValueBoolean {
    public:
        Reading();
        bool ReceiveFromRemote(const std::string& text, const DataReceipt& receipt) override;
    };

    DataGroup mRoot{"kv4"};
    DataGroup mLogic{"logic"};
    DataGroup mSafety{"safety"};
    Reading m24vOk;
    std::unique_ptr<MqttClient> mLink;
};
