// What the tray derives when a field of the job changes: frame-to-block
// positions, the sizes of the lens outlines, the step-bevel shelf and the
// Chemistrie clip.

#include "job/outline/NJobTypes.h"
#include "job/tray/NTray.h"

namespace NJob {

namespace {
// Zero counts as "not given", the same as an invalid field, so callers leave their derived value
// alone instead of computing from 0.
bool ValidNonZero(const NUtils::NDoubleParam& p) { return p.IsValid() && p.GetValue() != 0.0; }

// Written without notifying and without the link.
void SetSilently(NUtils::NDoubleParam& p, double value) { p.SetValue(value, false, nullptr, false, false); }

// Written with notification, not carried over to the other side.
void AddUnlinked(NUtils::NDoubleParam& p, double delta) { p.SetValue(p.GetValue() + delta, false, nullptr, true, false); }
} // namespace

// Turns a height into an offset from the middle of the trace by taking off half its B size: an
// OCHT of 22 on a B of 40 gives 22 - 20 = 2. OCHT and SEGHT write the same offset, so the one
// edited last wins.
void NTray::UpdateFrameToBlockY(NUtils::NObservable* source)
{
    const std::pair<NLens*, NEye*> sides[] = {{&RightLens, &Frame.RightEye}, {&LeftLens, &Frame.LeftEye}};
    for (const auto& [lens, eye] : sides) {
        // An OCHT change with an invalid or zero value falls through to the SEGHT test, which
        // cannot match the same source, so the offset stays as it was.
        if (source == &lens->OCHT && ValidNonZero(lens->OCHT))
            lens->SetFrameToBlockY(lens->OCHT.GetValue() - eye->EdgeTrace.GetB() / 2.0);
        else if (source == &lens->SEGHT && ValidNonZero(lens->SEGHT))
            lens->SetFrameToBlockY(lens->SEGHT.GetValue() - eye->EdgeTrace.GetB() / 2.0);
    }
}

// Takes the PD from half the bridge plus half the width of the trace: with DBL 18, A 50 and PD 31
// the offset is 9 + 25 - 31 = 3.
void NTray::UpdateDecentration(NUtils::NObservable* source)
{
    // DBL enters both sides' sums, so a change of any of the three fields recomputes both sides,
    // not just the one edited.
    if (source != &Frame.DBL && source != &RightLens.PD && source != &LeftLens.PD)
        return;
    // Without a bridge size neither side can be computed; the earlier offsets stay.
    if (!Frame.DBL.IsValid() || Frame.DBL.GetValue() == 0)
        return;
    const double dbl = Frame.DBL.GetValue();
    const std::pair<NLens*, NEye*> sides[] = {{&RightLens, &Frame.RightEye}, {&LeftLens, &Frame.LeftEye}};
    for (const auto& [lens, eye] : sides) {
        const double a = eye->EdgeTrace.GetA();
        // A side with no trace width or no usable PD is passed over by itself; the other one is
        // still updated.
        if (a != 0.0 && ValidNonZero(lens->PD))
            lens->SetFrameToBlockX(dbl / 2.0 + a / 2.0 - lens->PD.GetValue());
    }
}

// Hands the A and B sizes of each edge outline to the lens's decentration. The initialized flags
// follow in a loop of their own, so both lenses have their values before either one is marked.
void NTray::UpdateDxDy()
{
    for (NLens* lens : {&RightLens, &LeftLens}) {
        const bool singleVision = lens->IsLensType(1);
        lens->GetDecentration().SetBlankToBlockX(lens->EdgeShape.GetA(), singleVision);
        lens->GetDecentration().SetBlankToBlockY(lens->EdgeShape.GetB(), singleVision);
    }
    for (NLens* lens : {&RightLens, &LeftLens}) {
        lens->GetDecentration().SetXInitialized(true);
        lens->GetDecentration().SetYInitialized(true);
    }
}

void NTray::UpdateResize(NUtils::NObservable* source, void* argument)
{
    // A download on either lens holds back resizing on both, so outlines are not rebuilt from
    // half-filled fields.
    if (RightLens.DownloadingFromJob.GetValue() || LeftLens.DownloadingFromJob.GetValue())
        return;
    for (NLens* lens : {&RightLens, &LeftLens})
        if (source == &lens->BoxSize || source == &lens->CircSize)
            UpdateResize(*lens);
    for (NLens* lens : {&RightLens, &LeftLens})
        if (source == &lens->UserBoxSize || source == &lens->UserCircSize)
            UpdateUserResize(*lens, argument);
    // The shelf has only a box correction, so there is no equivalent field to write back as there
    // is for the edge.
    for (NLens* lens : {&RightLens, &LeftLens})
        if (source == &lens->UserShelfBoxSize)
            lens->ShelfShape.Resize(lens->UserShelfBoxSize.GetValue(), SIZING_BOX);
}

void NTray::ResizeEdge(NLens& lens, double value, NSizingMethodType method) { lens.EdgeShape.Resize(value, method); }

// Resizes the edge outline from the job's own sizes and fills in the other measure. When both are
// usable, CircSize decides and BoxSize is recomputed from it.
void NTray::UpdateResize(NLens& lens)
{
    NShape& shape = lens.EdgeShape;
    if (shape.GetNumPoints() == 0)
        return;
    // Both flags are read before the silent writes below, which change the very fields they test.
    const bool box = ValidNonZero(lens.BoxSize);
    const bool circ = ValidNonZero(lens.CircSize);
    shape.CheckIsJobValid(4);
    if (circ) {
        // The equivalent is measured, not calculated: the outline is sized to a correction of 0,
        // then to the real one, and the difference in A is the box size. An A of 50.0 growing to
        // 50.6 gives a BoxSize of 0.6.
        ResizeEdge(lens, 0.0, SIZING_CIRCUMFERENCE);
        const double a0 = shape.GetA();
        ResizeEdge(lens, lens.CircSize.GetValue(), SIZING_CIRCUMFERENCE);
        // BoxSize is observed by the tray, so a notifying write would start this resize again from
        // within itself.
        SetSilently(lens.BoxSize, shape.GetA() - a0);
    } else if (box) {
        ResizeEdge(lens, 0.0, SIZING_BOX);
        const double c0 = shape.GetC();
        ResizeEdge(lens, lens.BoxSize.GetValue(), SIZING_BOX);
        SetSilently(lens.CircSize, shape.GetC() - c0);
    } else {
        // With neither size usable both fields are set to 0 and the outline is rebuilt with no
        // correction.
        SetSilently(lens.BoxSize, 0.0);
        SetSilently(lens.CircSize, 0.0);
        ResizeEdge(lens, 0.0, SIZING_BOX);
    }
}

// Puts the operator's correction on top of the job's size. SizingMethod, not the field that was
// edited, picks which user field is the input; the other is overwritten with its measured
// equivalent.
void NTray::UpdateUserResize(NLens& lens, void*)
{
    NShape& shape = lens.EdgeShape;
    // An outline tied to its frame trace is reloaded from it by every resize,
    // so resizing it to the size it already has gives the same outline again:
    // when the operator's correction adds nothing, the second rebuild is
    // skipped (the equivalent of the other field is then 0 either way).
    const NShape* frame = shape.GetFrameShape();
    const bool reloads = frame && frame != &shape;
    if (SizingMethod.GetId() == SIZING_CIRCUMFERENCE) {
        const double base = lens.CircSize.GetValue();
        ResizeEdge(lens, base, SIZING_CIRCUMFERENCE);
        const double total = lens.CircSize.GetValue() + lens.UserCircSize.GetValue();
        const double a0 = shape.GetA();
        if (!reloads || total != base)
            ResizeEdge(lens, total, SIZING_CIRCUMFERENCE);
        SetSilently(lens.UserBoxSize, shape.GetA() - a0);
    } else {
        // With a BoxSize of 0.5 and a UserBoxSize of 0.2, the outline is sized to 0.5, its C is
        // noted, then it is sized to 0.7; the growth in C becomes UserCircSize.
        const double base = lens.BoxSize.GetValue();
        ResizeEdge(lens, base, SIZING_BOX);
        const double total = lens.BoxSize.GetValue() + lens.UserBoxSize.GetValue();
        const double c0 = shape.GetC();
        if (!reloads || total != base)
            ResizeEdge(lens, total, SIZING_BOX);
        SetSilently(lens.UserCircSize, shape.GetC() - c0);
    }
}

void NTray::UpdateStepBevel(NUtils::NObservable* source)
{
    // Until the job data are ready, shelf fields can change without the shelf being built or
    // cleared.
    if (!JobDataReady.GetValue())
        return;
    // One source matches at most one of these two: the StepBevel switch or the ShelfPosition
    // itself. Switching on reaches EditStepBevel through the notification that EnableStepBevel
    // sends.
    EnableStepBevel(source);
    EditStepBevel(source);
}

void NTray::EnableStepBevel(NUtils::NObservable* source)
{
    const std::pair<NLens*, NEye*> sides[] = {{&RightLens, &Frame.RightEye}, {&LeftLens, &Frame.LeftEye}};
    for (const auto& [lens, eye] : sides) {
        if (source != &lens->StepBevel)
            continue;
        NStepBevel& bevel = lens->ShelfPosition;
        if (lens->StepBevel.GetValue()) {
            bevel.Clear(false, false);
            // When heights exist, ShelfPosition reports itself as changed, which brings the tray
            // back with it as the source and builds the shelf. The qualified names call the
            // NObservable versions directly, bypassing any override.
            if (bevel.HasHeight()) {
                bevel.NUtils::NObservable::SetChanged(true, nullptr);
                bevel.NUtils::NObservable::NotifyObservers();
            } else {
                bevel.Type.GoToID(0, NUtils::NListParam::CURRENT_MOVED);
            }
            // Set after the notifications above, so whatever those trigger, the modifier ends up
            // required and not yet valid.
            bevel.Modifier.SetValueRequired(true);
            bevel.Modifier.SetValid(false);
        } else {
            // The lens outline and the eye's trace are emptied together. UpdateJobRequiredParams
            // goes by the point count of ShelfShape, and the fields are marked valid so that
            // leftovers of a dropped shelf do not count as errors.
            lens->ShelfShape.ClearPoints();
            eye->ShelfTrace.ClearPoints();
            bevel.Type.SetValid(true);
            bevel.Modifier.SetValid(true);
            bevel.Curve.SetValid(true);
        }
        // The modifier's flags changed but not its value, so its observers are told explicitly, in
        // both cases.
        bevel.Modifier.SetChanged(true, nullptr);
        bevel.Modifier.NotifyObservers();
    }
}

void NTray::EditStepBevel(NUtils::NObservable* source)
{
    const std::pair<NLens*, NEye*> sides[] = {{&RightLens, &Frame.RightEye}, {&LeftLens, &Frame.LeftEye}};
    for (const auto& [lens, eye] : sides) {
        // The cast gives the same base pointer that StepBevelObservables registers. Changes to
        // ShelfPosition while the switch is off build nothing.
        if (source != static_cast<NUtils::NObservable*>(&lens->ShelfPosition) || !lens->StepBevel.GetValue())
            continue;
        lens->ShelfPosition.CreateStepBevelFromEdge(lens->GetFrameToBlockX(), lens->GetFrameToBlockY());
        // The assignment copies a whole shape, so the trace's own frame side is kept aside and put
        // back.
        const char side = eye->ShelfTrace.GetFrameSide();
        eye->ShelfTrace = lens->ShelfShape;
        eye->ShelfTrace.SetFrameSide(side);
        // Resizing after the copy keeps the operator's shelf correction out of the eye's trace.
        lens->ShelfShape.Resize(lens->UserShelfBoxSize.GetValue(), SIZING_BOX);
    }
}

void NTray::UpdateChemistrie(NUtils::NObservable* source)
{
    NDrillFeatureMgr& manager = Frame.GetDrillFeatureMgr();
    NChemistrieHelper& helper = Frame.GetChemistrieHelper();
    // The flag is a one-time request, reset at the end of the block; a change to false does not
    // match here.
    if (source == &Frame.AttempToLoadChem && Frame.AttempToLoadChem.GetValue()) {
        const double oversize = manager.GetClipOversize(Frame.Model.GetValue());
        // Both helper boxes are taken before the oversize is added to the lens. With a user size
        // of 0.2 and an oversize of 1.0 the shape gets 0.2 and the clip 1.2; read later, the clip
        // would get 2.2.
        helper.UpdateShapeBox(RightLens.UserBoxSize.GetValue());
        helper.UpdateClipBox(RightLens.UserBoxSize.GetValue() + oversize);
        // Each side gets its own addition, so the link must stay out of it: carried over, the left
        // lens would receive the oversize twice. The notification is kept because it resizes the
        // outline.
        AddUnlinked(RightLens.UserBoxSize, oversize);
        AddUnlinked(LeftLens.UserBoxSize, oversize);
        RightLens.ChemistrieClipBoxAdj.SetValue(oversize);
        LeftLens.ChemistrieClipBoxAdj.SetValue(oversize);
        helper.UpdateBridgeSize();
        Frame.RightEye.Drill.UpdateInitialBridgeSize(Frame.DBL.GetValue(), RightLens.ChemistrieClipBoxAdj.GetValue());
        Frame.LeftEye.Drill.UpdateInitialBridgeSize(Frame.DBL.GetValue(), LeftLens.ChemistrieClipBoxAdj.GetValue());
        RightLens.SetChemBackupData();
        LeftLens.SetChemBackupData();
        if (!MergedWithFrameFile.GetValue())
            manager.AddChemistrieFeatures(Frame.Model.GetValue());
        Frame.AttempToLoadChem.SetValue(false);
    }
    if (source == &Frame.RightEye.Drill.EdgeChemClip)
        UpdateChemClipSwitch(Frame.RightEye, Frame.LeftEye, RightLens);
    if (source == &Frame.LeftEye.Drill.EdgeChemClip)
        UpdateChemClipSwitch(Frame.LeftEye, Frame.RightEye, LeftLens);
}

void NTray::UpdateChemClipSwitch(NEye& eye, NEye& other, NLens& lens)
{
    // While a load request is pending, the switches it may touch are ignored, since the load sets
    // the sizes itself.
    if (!JobDataReady.GetValue() || Frame.AttempToLoadChem.GetValue())
        return;
    NDrillFeatureMgr& manager = Frame.GetDrillFeatureMgr();
    NChemistrieHelper& helper = Frame.GetChemistrieHelper();
    NEdgeStyle& style = eye.EdgeStyle;
    if (eye.Drill.EdgeChemClip.GetValue()) {
        // The type is saved only when it is not already rimless; otherwise the way back to the
        // lens would find nothing to restore.
        if (style.Type.GetId() != FRAME_RIMLESS) {
            style.SetSavedType(style.Type.GetId());
            style.Type.GoToID(FRAME_RIMLESS, NUtils::NListParam::CURRENT_MOVED);
        }
        manager.ExecutePreClip(eye, other);
        eye.Drill.ConvertChemFeaturesToCenter();
        lens.SwitchToChemClipData(Frame.Model.GetValue());
        // The other branch takes off the same ChemistrieClipBoxAdj, so the two additions cancel
        // out over a round trip. Neither is carried to the other side, which has a switch of its
        // own.
        AddUnlinked(lens.UserBoxSize, lens.ChemistrieClipBoxAdj.GetValue());
        manager.ExecutePostClip(eye, other);
        helper.AdjustActualBridgeToClosest(false);
    } else {
        // A saved type that no item has (-1: never switched) leaves the type.
        if (style.Type.GetId() == FRAME_RIMLESS && style.GetSavedType() != FRAME_RIMLESS &&
            style.Type.IsIdValid(style.GetSavedType()))
            style.Type.GoToID(style.GetSavedType(), NUtils::NListParam::CURRENT_MOVED);
        manager.ExecutePreLens(eye, other);
        eye.Drill.ConvertChemFeaturesToCenter();
        lens.SwitchToLensData();
        AddUnlinked(lens.UserBoxSize, -lens.ChemistrieClipBoxAdj.GetValue());
        manager.ExecutePostLens(eye, other);
        helper.UpdateBridgeSize();
    }
}

} // namespace NJob
