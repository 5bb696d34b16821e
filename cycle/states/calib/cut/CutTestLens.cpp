/*
 * Turns the operator's blank size into a radius, sets up the lens in the tray for a test cut and
 * picks the tool for it. The functions keep no state of their own: they change the calibration
 * state, tray, preferences or tool list handed to them, and the callers must act on the returned
 * values.
 */
#include "cycle/states/calib/cut/CutTestLens.h"

#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/NEdgerCalibrationCycleState.h"
#include "job/lens/NLens.h"
#include "job/tray/NTray.h"
#include "machine/prefs/NPreferences.h"
#include "nutils/param/NListParam.h"
#include "tooling/NTool.h"

#include <cstdio>

namespace NEdgerCycleStates {

namespace {
// An id in the bevel position type list, not a distance.
constexpr int kBevelCenter = 3;
}

double ReadStartRadius(NEdgerCalibrationCycleState& state, const NCycleMessage& message, double minRadius,
                       const std::string& tooSmallText)
{
    const double radius = message.doubleValueA.GetValue() / 2.0;
    // Negated on purpose: a comparison with NaN is false, so an entry that is no number is refused
    // too. With a minimum of 25, a 48 mm blank gives 24 and is refused, while 50 mm just passes.
    if (!(radius >= minRadius)) {
        NCycleMessage tooSmall;
        tooSmall.type = NCycleMessage::MSG_TYPE_INPUT;
        tooSmall.buttons = NCycleMessage::MSG_BUTTONS_OK;
        tooSmall.text = tooSmallText;
        state.SendCycleMessage(tooSmall);
        state.SetStep(0);
    }
    // Returned even when refused, so callers must not take the result as proof of a usable blank;
    // the step set to 0 is the only sign.
    return radius;
}

// The lens data are overwritten only in simulation, where probing finds no real lens. The
// preference is written in both cases, so a value left from an earlier run does not carry over.
void SetUpTestBlank(NJob::NLens& lens, const TestBlank& blank, NPreferences* preferences, bool simulation)
{
    if (simulation) {
        if (preferences != nullptr)
            preferences->SimulateProbing.SetValue(true);
        lens.BackCurve.CrossCurve.SetValue(blank.backCurve);
        lens.BackCurve.BaseCurve.SetValue(blank.backCurve);
        lens.FrontCurve.BaseCurve.SetValue(blank.frontCurve);
        lens.Thickness.SetValue(blank.thickness);
        lens.Diameter.SetValue(blank.diameter);
    } else if (preferences != nullptr) {
        preferences->SimulateProbing.SetValue(false);
    }
}

void PrepareTestLens(NJob::NTray& tray, int edgeType, double radius, NPreferences* preferences, bool simulation)
{
    NJob::NLens& lens = tray.RightLens;
    tray.Frame.RightEye.EdgeStyle.Type.GoToID(edgeType);
    lens.BevelPosition.Type.GoToID(kBevelCenter);
    lens.Polish = false;
    lens.BackSB = false;
    lens.FrontSB = false;
    // The box size is entered relative to the shape's own A size. For a radius of 37 and a shape
    // with A = 50 it is 74 - 50 = 24.
    lens.UserBoxSize.SetValue(2.0 * radius - lens.EdgeShape.GetA());
    SetUpTestBlank(lens, kZeroBaseBlank, preferences, simulation);
}

// A tool passed in is kept and must itself meet `usable` to be found. When the result is false the
// list's current item has not been moved.
bool SelectCalibrationTool(NUtils::NListParam& list, NTool*& tool, const std::function<bool(const NTool&)>& usable)
{
    // The list's own choice first, when it will do.
    if (tool == nullptr) {
        auto* current = static_cast<NTool*>(list.GetItem());
        if (current != nullptr && usable(*current))
            tool = current;
    }
    for (unsigned i = 0; i < list.GetItemCount(); ++i) {
        NUtils::NListItem* item = list.GetListItem(static_cast<int>(i));
        auto* listed = item != nullptr ? static_cast<NTool*>(item->GetItem()) : nullptr;
        if (listed == nullptr || !usable(*listed))
            continue;
        if (tool == nullptr)
            tool = listed;
        // Also true for a tool adopted just above, so choosing and selecting it take a single pass
        // through the list.
        if (listed == tool) {
            std::printf("Use Tool %s\n", item->GetLabel().c_str());
            std::fflush(stdout);
            list.GoToID(item->GetId(), NUtils::NListParam::CURRENT_MOVED);
            return true;
        }
    }
    return false;
}

} // namespace NEdgerCycleStates
