/*
 * Edits the loaded calibration job in place so that its right lens becomes a flat rimless test
 * piece with a shifted drill hole. A caller loads the job first, takes the radius of the tool from
 * FirstPolyDrill for the shift, and then sets the lens to the wanted size. Missing tools or
 * features are reported by exception, before anything in the drill feature is moved.
 */
#include "cycle/states/calib/setup/DrillTestJob.h"

#include "job/drill/NDrillFeature.h"
#include "job/drill/NDrillFeatureMgr.h"
#include "job/lens/NLens.h"
#include "job/outline/NJobTypes.h"
#include "job/tray/NTray.h"
#include "machine/core/NMachine.h"
#include "machine/prefs/NPreferences.h"
#include "nutils/param/NListParam.h"
#include "nutils/text/NWException.h"
#include "tooling/NProcessData.h"
#include "tooling/NTool.h"
#include "tooling/NToolStore.h"

#include <iostream>

namespace NCalibSetup {

NTool* FirstPolyDrill(NMachine& machine)
{
    NToolStore* store = machine.GetProcessData()->GetToolStore(true);
    NUtils::NListParam tools;
    // Without a store the list stays empty, so that case ends in the same exception as a store
    // without a matching tool.
    if (store != nullptr)
        store->GetListOfToolInstalled(tools, "Poly", "Drilling");
    if (tools.GetItemCount() == 0)
        throw NUtils::NWException("NO_VALID_DRILL");
    std::cout << "Num Tools that were returned = " << tools.GetItemCount() << std::endl;
    auto* tool = static_cast<NTool*>(tools.GetItem());
    if (tool == nullptr)
        throw NUtils::NWException("NO_VALID_DRILL");
    return tool;
}

void ShiftActiveDrillFeature(NJob::NTray& tray, double drillRadius)
{
    NJob::NDrillFeatureMgr& features = tray.Frame.GetDrillFeatureMgr();
    if (features.GetActiveFeature() == nullptr)
        features.SetActiveFeature('R');
    NJob::NDrillFeature* feature = features.GetActiveFeature();
    if (feature == nullptr)
        throw NUtils::NWException("NO_DRILL_FEATURE");
    // Adds to the present StartX, so a second call on the same job shifts the hole again. End X
    // takes the same value, whatever it held before.
    const double x = feature->StartX.GetValue() + drillRadius;
    feature->StartX.SetValue(x);
    feature->EndX.SetValue(x);
}

void PrepareFlatTestLens(NJob::NTray& tray, NMachine& machine, double radius)
{
    NJob::NLens& lens = tray.RightLens;
    tray.Frame.RightEye.EdgeStyle.Type.GoToID(NJob::FRAME_RIMLESS, NUtils::NListParam::CURRENT_MOVED);
    lens.FrontCurve.BaseCurve.SetValue(0.0);
    lens.BackCurve.BaseCurve.SetValue(0.0);
    lens.BackCurve.CrossCurve.SetValue(0.0);
    lens.Thickness.SetValue(4.0);
    // The box size is what has to be added to the shape's own A to reach the diameter: radius 37
    // with an A of 50 gives 24.
    lens.UserBoxSize.SetValue(2.0 * radius - lens.EdgeShape.GetA(nullptr, nullptr, nullptr));
    lens.Polish = false;
    lens.BackSB = false;
    lens.FrontSB = false;
    NPreferences* preferences = machine.GetPreferences();
    const bool simulation = machine.InSimulation();
    // Written in both cases, so a real machine also clears a simulation setting that was left on.
    if (preferences != nullptr)
        preferences->SimulateProbing.SetValue(simulation);
    if (simulation) {
        lens.BackCurve.CrossCurve.SetValue(0.0);
        lens.BackCurve.BaseCurve.SetValue(0.0);
        lens.FrontCurve.BaseCurve.SetValue(0.0);
        lens.Thickness.SetValue(4.0);
        // Of the values in this branch only the diameter is new; outside simulation it is left as
        // it was.
        lens.Diameter.SetValue(80.0);
    }
}

} // namespace NCalibSetup
