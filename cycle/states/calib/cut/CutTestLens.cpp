#include "cycle/states/calib/cut/CutTestLens.h"

#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/NEdgerCalibrationCycleState.h"
#include "job/lens/NLens.h"
#include "job/tray/NTray.h"
#include "machine/prefs/NPreferences.h"

namespace NEdgerCycleStates {

namespace {
constexpr int kBevelCenter = 3;
}

double ReadStartRadius(NEdgerCalibrationCycleState& state, const NCycleMessage& message, double minRadius,
                       const std::string& tooSmallText)
{
    const double radius = message.doubleValueA.GetValue() / 2.0;
    if (!(radius >= minRadius)) {
        NCycleMessage tooSmall;
        tooSmall.type = NCycleMessage::MSG_TYPE_INPUT;
        tooSmall.buttons = NCycleMessage::MSG_BUTTONS_OK;
        tooSmall.text = tooSmallText;
        state.SendCycleMessage(tooSmall);
        state.SetStep(0);
    }
    return radius;
}

void PrepareTestLens(NJob::NTray& tray, int edgeType, double radius, NPreferences* preferences, bool simulation)
{
    NJob::NLens& lens = tray.RightLens;
    tray.Frame.RightEye.EdgeStyle.Type.GoToID(edgeType);
    lens.BevelPosition.Type.GoToID(kBevelCenter);
    lens.Polish = false;
    lens.BackSB = false;
    lens.FrontSB = false;
    lens.UserBoxSize.SetValue(2.0 * radius - lens.EdgeShape.GetA());
    if (simulation) {
        if (preferences != nullptr)
            preferences->SimulateProbing.SetValue(true);
        lens.BackCurve.CrossCurve.SetValue(0.0);
        lens.BackCurve.BaseCurve.SetValue(0.0);
        lens.FrontCurve.BaseCurve.SetValue(0.0);
        lens.Thickness.SetValue(4.0);
        lens.Diameter.SetValue(80.0);
    } else if (preferences != nullptr) {
        preferences->SimulateProbing.SetValue(false);
    }
}

} // namespace NEdgerCycleStates
