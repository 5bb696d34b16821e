/*
 * Measures the bridge a clip would get from the drill manager's two bridge-tagged holes and, in
 * the other direction, moves those holes until the bridge matches a chosen size. Changes arrive
 * through UpdateObserver, which fits the holes when the chosen size or the manager's NOTIFY_CHEM_Y
 * code calls for it and then refreshes the shown text. The frame DBL and the drill manager are
 * linked from outside and are not owned, so both must stay alive while linked.
 */
#include "job/drill/NChemistrieHelper.h"

#include "nutils/thread/NLog.h"
#include "nutils/text/NWException.h"

#include <cmath>
#include <cstdio>
#include <vector>

using NJob::NDrillFeature;
using NJob::NDrillFeatureMgr;

namespace {
const NLogSource kSource("NChemistrieHelper");

std::string Mm(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2fmm", value);
    return text;
}

[[noreturn]] void RefuseBridge(double value)
{
    char text[160];
    std::snprintf(text, sizeof text, "The bridge size %.2f mm is outside the clip's range of %.0f to %.0f mm.", value,
                  NChemistrieHelper::kMinBridge, NChemistrieHelper::kMaxBridge);
    throw NUtils::NWException(std::string(text));
}
} // namespace

NChemistrieHelper::NChemistrieHelper()
{
    BridgeSize.Init("Unknown", "BridgeSize");
    BridgeSize.SetVisible(false);
    ActualBridgeSize.Init(31.0, kMinBridge, kMaxBridge, "ActualBridgeSize");
    ActualBridgeSize.SetUnit(NUtils::NUIParam::UNIT_MM);
    ActualBridgeSize.SetPrecision(0);
    ActualBridgeSize.SetVisible(false);
    ActualBridgeSize.AddObserver(this);
}

NChemistrieHelper::~NChemistrieHelper()
{
    ActualBridgeSize.RemoveObserver(this);
    if (mDrillFeatureMgr)
        mDrillFeatureMgr->RemoveObserver(this);
}

void NChemistrieHelper::LinkDrillManager(NDrillFeatureMgr* manager)
{
    // The old manager is let go before the pointer changes, so this helper is never registered
    // with a manager it no longer knows. Null simply unlinks.
    if (mDrillFeatureMgr)
        mDrillFeatureMgr->RemoveObserver(this);
    mDrillFeatureMgr = manager;
    if (mDrillFeatureMgr)
        mDrillFeatureMgr->AddObserver(this);
}

double NChemistrieHelper::GetClipDBL() const
{
    return (mFrameDBL ? mFrameDBL->GetValue() : 0) + GetClipOversize();
}

NDrillFeature NChemistrieHelper::GetInnerBridgeHole() const
{
    std::vector<NDrillFeature*> holes;
    if (mDrillFeatureMgr) {
        NJob::NDrill& list = mDrillFeatureMgr->GetActiveDrillFeatures();
        for (int i = 0; i < list.GetNumFeatures(); ++i)
            if (list[i].GetTag() == NDrillFeatureMgr::TAG_BRIDGE)
                holes.push_back(&list[i]);
    }
    // The clip needs exactly two tagged holes; with any other number there is no telling which one
    // is inner. The hole nearer the center wins, so X values of -25 and -21 pick the second, and a
    // tie keeps the first. The result is a copy that callers may convert freely.
    if (holes.size() != 2)
        throw NUtils::NWException("No Inner Bridge Hole");
    NDrillFeature* inner = holes[0];
    if (std::fabs(holes[1]->GetStartXFromCenter()) < std::fabs(holes[0]->GetStartXFromCenter()))
        inner = holes[1];
    return *inner;
}

double NChemistrieHelper::GetClipInnerEdge() const
{
    NDrillFeature hole = GetInnerBridgeHole();
    // The conversion to edge coordinates is done by the feature's own observer and needs an
    // outline, so both must be in place before the system is switched. Otherwise StartX would keep
    // its old meaning.
    hole.EnableInternalObservers();
    hole.SetShapePointer(mDrillFeatureMgr->GetActiveLensShape());
    hole.CoordSystem.GoToID(NJob::DRILL_SYSTEM_EDGE);
    double e = std::fabs(hole.StartX.GetValue()) + 1.75;
    // With EdgeChemClip off, half the oversize is added: a hole 3.0 from the edge and an oversize
    // of 2.0 give 3.0 + 1.75 + 1.0 = 5.75.
    if (!mDrillFeatureMgr->GetActiveDrillFeatures().EdgeChemClip.GetValue())
        e += GetClipOversize() / 2.0;
    return e;
}

double NChemistrieHelper::GetClipShapeOffset() const
{
    const NDrillFeature hole = GetInnerBridgeHole();
    NJob::NShape* shape = mDrillFeatureMgr->GetActiveLensShape();
    if (!shape)
        throw NUtils::NWException("No lens outline");
    const double x = shape->GetXAtY(hole.StartY.GetValue(), NDrillFeature::SIDE_NASAL);
    // Half the gap between the nasal edge at the hole's height and half the A width. An edge at 24
    // with A of 50 gives -0.5.
    return (std::fabs(x) - shape->GetA() / 2.0) / 2.0;
}

double NChemistrieHelper::CalcBridgeSize() const
{
    if (!mDrillFeatureMgr || !mFrameDBL)
        return 0.0;
    try {
        // Inner edge 5.75, clip DBL 20 and offset -0.5 give 11.5 + 20 + 1 = 32.5. The next line
        // rounds to hundredths, so 31.456 becomes 31.46.
        const double bridge = 2.0 * GetClipInnerEdge() + GetClipDBL() - 2.0 * GetClipShapeOffset();
        return static_cast<double>(static_cast<long long>(bridge * 100.0 + 0.5)) / 100.0;
    } catch (const std::exception&) {
        // Zero stands for unknown here; missing holes or a missing outline end up as this value
        // instead of an exception.
        return 0.0;
    }
}

void NChemistrieHelper::UpdateBridgeSize()
{
    double size = 0.0;
    if (mDrillFeatureMgr && mFrameDBL && mDrillFeatureMgr->IsClipSelected())
        size = CalcBridgeSize();
    BridgeSize = size != 0.0 ? Mm(size) : std::string("Unknown");
}

void NChemistrieHelper::UpdateBridgeHoleLocations()
{
    if (!mDrillFeatureMgr || !mDrillFeatureMgr->IsClipSelected())
        return;
    // An invalid entry would read back as the default; never fit the holes to that.
    if (!ActualBridgeSize.IsValid())
        RefuseBridge(ActualBridgeSize.GetRawValue());
    // The inner edge counts twice in the bridge, so the holes move by half the difference: 33
    // wanted against 31 computed gives 1.0. Differences too small to matter leave them alone.
    const double dx = (ActualBridgeSize.GetValue() - CalcBridgeSize()) / 2.0;
    if (std::fabs(dx) < 0.01)
        return;
    mDrillFeatureMgr->MoveBridgeHoles(dx);
}

void NChemistrieHelper::AdjustActualBridgeToClosest(bool roundUp)
{
    const double size = CalcBridgeSize();
    if (size == 0.0)
        return;
    const double whole = roundUp ? std::ceil(size) : std::round(size);
    // The range is tested before the parameter is touched, so a refusal leaves the earlier value
    // in place. A size of 31.2 becomes 32 when rounding up and 31 otherwise.
    if (whole < kMinBridge || whole > kMaxBridge)
        RefuseBridge(whole);
    ActualBridgeSize.SetValue(whole, false, nullptr, false);
    ActualBridgeSize.SetChanged(true, nullptr);
    // This notification reaches UpdateObserver, which then moves the holes to the new size.
    ActualBridgeSize.NotifyObservers();
}

void NChemistrieHelper::UpdateObserver(NUtils::NObservable* source, void* argument)
{
    const bool chemY = mDrillFeatureMgr && source == mDrillFeatureMgr &&
                       argument == NUtils::NObservable::CodeArg(NDrillFeatureMgr::NOTIFY_CHEM_Y);
    if (source == &ActualBridgeSize || chemY) {
        try {
            UpdateBridgeHoleLocations();
        } catch (const std::exception& e) {
            // A refusal is logged and goes no further, so it cannot break the notification of
            // other observers. The text below is refreshed either way.
            NLog::Log(&kSource, NLog::LOG_CYCLE, NLog::LEVEL_ERR, "%s", e.what());
        }
    }
    UpdateBridgeSize();
}
