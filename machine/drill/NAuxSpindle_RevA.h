#pragma once
// The drill of the machine, run by the I/O daemon. The part publishes its
// requests and the slide's motor currents as values of the data tree and
// follows the states and slide sensors the daemon publishes back: group
// "drill" in combined mode, "drill-position" and "drill-spindle" in
// separate mode (the machine mirrors only the groups of its mode).
//
// A command counts as done only once the daemon has reported a state after
// its request, so a state retained on the broker from an earlier run (or
// left from an earlier request) never completes it; a request is published
// every time, also when it equals the last one, since the daemon may have
// restarted and forgotten it.

#include "data/DataValue.h"
#include "machine/drill/NAuxSpindle.h"
#include "machine/drill/NAuxSpindleCommand.h"
#include "machine/io/common/NIoPartLink.h"
#include "machine/part/NIoData.h"

#include <string>

class NAuxSpindle_RevA : public NAuxSpindle {
public:
    // A new hardware drill when the machine does not simulate and the revision is "A".
    static NAuxSpindle_RevA* CreateIfRevMatch(bool simulation, const std::string& revision,
                                              NMotionSystem* motionSystem, NTechnosoftGroup* group, bool separate);

    NAuxSpindle_RevA(NMotionSystem* motionSystem, NTechnosoftGroup* group, bool separate);
    ~NAuxSpindle_RevA() override;

    // The daemon's values arrive on their own; nothing to poll.
    bool SlowUpdate(bool) override { return false; }

    DataGroup& GetPositionGroup() { return mPositionGroup; }
    DataGroup& GetSpindleGroup() { return mSpindleGroup; }
    // The daemon's liveness: while it is silent the commands cannot run.
    void SetDaemonWatch(NIoDaemonWatch* watch);
    NIoPartLink& GetLink() { return mLink; }
    NIoPartLink& GetPositionLink() { return mPositionLink; }
    NIoPartLink& GetSpindleLink() { return mSpindleLink; }

    class NCommand : public NAuxSpindleCommand {
    public:
        NCommand(NAuxSpindle_RevA* part, const char* nameKey, const char* doError, const char* timeoutError);

    protected:
        // Throws key until the daemon has reported on the link since the last request.
        void CheckAnswered(const NIoPartLink& link, const char* key) const { link.CheckAnswered(mTexts, key); }

        NAuxSpindle_RevA* mPart;
    };

    class NCommandEngage : public NCommand {
    public:
        explicit NCommandEngage(NAuxSpindle_RevA* part);
        void ExecuteCommand() override;
        void CheckIsDone() override;
    };
    class NCommandPark : public NCommand {
    public:
        explicit NCommandPark(NAuxSpindle_RevA* part);
        void ExecuteCommand() override;
        void CheckIsDone() override;
    };
    class NCommandTurnOff : public NCommand {
    public:
        explicit NCommandTurnOff(NAuxSpindle_RevA* part);
        void ExecuteCommand() override;
        void CheckIsDone() override;
    };
    class NCommandTurnOn : public NCommand {
    public:
        explicit NCommandTurnOn(NAuxSpindle_RevA* part);
        void ExecuteCommand() override;
        void CheckIsDone() override;
    };
    class NCommandReset : public NCommand {
    public:
        explicit NCommandReset(NAuxSpindle_RevA* part);
        void ExecuteCommand() override;
        void CheckIsDone() override;
    };
    // The jog requests count as done at once (the daemon shows no jog state).
    class NCommandJogP : public NCommand {
    public:
        explicit NCommandJogP(NAuxSpindle_RevA* part);
        void ExecuteCommand() override;
        void CheckIsDone() override {}
    };
    class NCommandJogN : public NCommand {
    public:
        explicit NCommandJogN(NAuxSpindle_RevA* part);
        void ExecuteCommand() override;
        void CheckIsDone() override {}
    };

private:
    // The slide's currents go out again before each slide request: the
    // daemon keeps defaults of its own until told.
    void PublishCurrents();

    // Built after the base, so they hear of a state after the statuses and
    // before any command.
    NIoPartLink mLink;
    NIoPartLink mPositionLink;
    NIoPartLink mSpindleLink;

    NIoDataString mCurrentValue;
    NIoDataString mRequestedValue;
    DataValueString mLastError;

    NIoDataString mPositionCurrentValue;
    NIoDataString mPositionRequestedValue;
    DataValueString mPositionLastError;
    NIoDataBoolean mRetractedSensor;
    NIoDataBoolean mExtendedSensor;
    NIoDataDouble mRetractStrongValue;
    NIoDataDouble mRetractWeakValue;
    NIoDataDouble mExtendStrongValue;
    NIoDataDouble mExtendWeakValue;

    NIoDataString mSpindleCurrentValue;
    NIoDataString mSpindleRequestedValue;
    DataValueString mSpindleLastError;
};
