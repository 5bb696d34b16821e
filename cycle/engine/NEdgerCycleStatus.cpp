/*
 * Sets up the edger's own parameters and guards the objects that can be replaced while the cycle
 * exists. The state maker and the two connections are shared pointers exchanged under the lock of
 * NCycleStatus. Calibration requests are found by name through a table that runs parallel to their
 * array.
 */
#include "cycle/engine/NEdgerCycleStatus.h"

#include "cycle/states/NEdgerCalibrationCycleState.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "nutils/file/NFolder.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NSystemTime.h"
#include "toolpath/point/NCycleParams.h"

#include <utility>

using namespace NUtils;

// The index links a name to its entry in calibrationRequests, so the order matters. The count must
// match too: a missing name would leave a null pointer that GetCalibrationRequest then compares
// with a string.
const std::array<const char*, NEdgerCycleStatus::kCalibrationRequestCount> NEdgerCycleStatus::kCalibrationRequestNames = {
    "CalibrateAlignClampToCAxis",
    "CalibrateXAxisPositionAndYOffset",
    "CalibrateRoughCutterZ",
    "CalibrateClampForce",
    "CalibrateCAxis",
    "CalibrateProbeXYZ",
    "CalibrateProbeXRefinement",
    "CalibrateRoughDrillPlacement",
    "CalibrateFineDrillPlacement",
    "CalibrateRimlessCutterDiameter",
    "CalibrateRimlessPolishDiameter",
    "CalibrateBevelLocationAndDiameter",
    "CalibratePolishBevelLocationAndDiameter",
    "CalibrateGrooveZLocationAndDiameter",
    "CalibrateDrillDepthAndSize",
    "CalibrateAuxGrooveYOffset",
    "CalibrateAuxGrooveZLocationAndDiameter",
    "CalibrateBackSBZLocation",
};

void NEdgerCycleStatus_Language::DefineText()
{
    SetText("ERR_NO_STATE_MAKER", "The cycle cannot change its state: no maker of its states is set.");
}

NEdgerCycleStatus::NEdgerCycleStatus(NPreferences* preferences) : preferences(preferences)
{
    AuxSpindleBurnin.Init(false, "AuxSpindleBurnin");
    for (int i = 0; i < kCalibrationRequestCount; ++i)
        calibrationRequests[i].Init(false, kCalibrationRequestNames[i]);
    cycleType.Init(0, 0, 10, "(none)");
    // The upper limit of 100 leaves room for both sides, stored as character codes: 82 for right
    // and 76 for left.
    eyeSide.Init(kRightEye, 0, 100, "(none)");
    ClearLastJob.Init(false, "ClearLastJob");
    LensFinished.Init(false, "LensFinished");
    // Only the construction matters here; the object itself is dropped at once.
    NFolder previousJobs("previousjobs/");
}

// Defined here, where NCycleParams and NSystemTime are complete types, as their unique_ptr members
// require for deletion.
NEdgerCycleStatus::~NEdgerCycleStatus() = default;

void NEdgerCycleStatus::CalibrationDeleter::operator()(NEdgerCalibrationCycleState* state) const
{
    delete static_cast<NCycleState*>(state);
}

bool NEdgerCycleStatus::PassesReadinessTest(bool probeCalibrated, bool inSimulation) const
{
    // Start-up and homing have no substitute: with axesHomed false the result is false even in UL
    // mode. With both done, an uncalibrated probe still passes in simulation.
    return startupDone && axesHomed && (ulMode || probeCalibrated || inSimulation);
}

NLogSource NEdgerCycleStatus::GetLogSource() const
{
    return NLogSource(GetCycleState());
}

void NEdgerCycleStatus::SetStateMaker(std::shared_ptr<NEdgerStateMaker> maker)
{
    auto lock = Lock();
    mStateMaker = std::move(maker);
}

NEdgerStateMaker& NEdgerCycleStatus::GetStateMaker() const
{
    auto lock = Lock();
    if (!mStateMaker) {
        NEdgerCycleStatus_Language texts;
        throw NWException(NWStringID(texts.GetClassID(), "ERR_NO_STATE_MAKER"));
    }
    return *mStateMaker;
}

std::shared_ptr<NDcsConnectionToHost> NEdgerCycleStatus::GetHostConnection() const
{
    auto lock = Lock();
    // The caller gets its own shared reference, so a connection replaced meanwhile lives on until
    // that caller lets go of it.
    return mHostConnection;
}

void NEdgerCycleStatus::SetHostConnection(std::shared_ptr<NDcsConnectionToHost> connection)
{
    std::shared_ptr<NDcsConnectionToHost> previous;
    {
        auto lock = Lock();
        previous = std::exchange(mHostConnection, std::move(connection));
    }
    // The replaced connection (and its threads) ends outside the lock.
}

std::shared_ptr<NDcsConnectionToLocalFile> NEdgerCycleStatus::GetLocalFileConnection() const
{
    auto lock = Lock();
    return mLocalFileConnection;
}

void NEdgerCycleStatus::SetLocalFileConnection(std::shared_ptr<NDcsConnectionToLocalFile> connection)
{
    // Declared outside the inner block so that, as with the host connection, the old object is
    // released after the lock.
    std::shared_ptr<NDcsConnectionToLocalFile> previous;
    {
        auto lock = Lock();
        previous = std::exchange(mLocalFileConnection, std::move(connection));
    }
}

NUIBoolParam* NEdgerCycleStatus::GetCalibrationRequest(const std::string& name)
{
    // The match is exact, including case. The pointer returned refers into this status and is
    // valid only as long as it exists.
    for (int i = 0; i < kCalibrationRequestCount; ++i)
        if (name == kCalibrationRequestNames[i])
            return &calibrationRequests[i];
    return nullptr;
}
