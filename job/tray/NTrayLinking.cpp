// The tray's observations, the dispatch of changes, field visibility and
// required fields by edge style, the polish switch and the link between the
// right and the left side of the job.

#include "job/outline/NJobTypes.h"
#include "job/lens/NLensToolSelection.h"
#include "job/tray/NTray.h"
#include "tooling/NTool.h"

#include <array>
#include <iostream>

namespace NJob {

namespace {
// LinkSides and UnlinkSides address pairs by number, so adding or moving a pair means changing
// this count and their ranges too.
constexpr size_t kSideLinkPairs = 51;
using PairTable = std::array<NTray::ParamPair, kSideLinkPairs>;

// Pair n of the side-link table (1-based).
NTray::ParamPair& Pair(PairTable& table, size_t n) { return table[n - 1]; }

// Lists the linked fields in a fixed order: 1 to 28 are general fields, then the tool lists, 38 to
// 41 the shelf's type, modifier, curve and box size, 42 the StepBevel switch and 43 to 51 the
// heights.
PairTable BuildTable(NFrame& frame, NLens& r, NLens& l)
{
    PairTable t{};
    NEye& re = frame.RightEye;
    NEye& le = frame.LeftEye;
    size_t n = 0;
    auto add = [&](NUtils::NParam* a, NUtils::NParam* b) { t[n++] = {a, b}; };
    add(&r.UserBoxSize, &l.UserBoxSize);
    add(&r.UserCircSize, &l.UserCircSize);
    add(&re.EdgeStyle.Type, &le.EdgeStyle.Type);
    add(&re.Groove.Width, &le.Groove.Width);
    add(&re.Groove.Depth, &le.Groove.Depth);
    add(&r.Material, &l.Material);
    add(&r.AR, &l.AR);
    add(&r.BevelPosition.Type, &l.BevelPosition.Type);
    add(&r.BevelPosition.Modifier, &l.BevelPosition.Modifier);
    add(&r.BevelPosition.EdgeAngle.Type, &l.BevelPosition.EdgeAngle.Type);
    add(&r.BevelPosition.EdgeAngle.Modifier, &l.BevelPosition.EdgeAngle.Modifier);
    add(&r.BevelPosition.Curve, &l.BevelPosition.Curve);
    add(&r.Thick, &l.Thick);
    add(&r.FrontSB, &l.FrontSB);
    add(&r.BackSB, &l.BackSB);
    add(&r.Polish, &l.Polish);
    add(&r.FrontSBWidth, &l.FrontSBWidth);
    add(&r.BackSBWidth, &l.BackSBWidth);
    add(&r.BackCurve.BaseCurve, &l.BackCurve.BaseCurve);
    add(&r.BackCurve.CrossCurve, &l.BackCurve.CrossCurve);
    add(&r.Thickness, &l.Thickness);
    add(&r.Diameter, &l.Diameter);
    add(&r.BlankToBlockX, &l.BlankToBlockX);
    add(&r.BlankToBlockY, &l.BlankToBlockY);
    add(&r.BackCurve.LayoutAxis, &l.BackCurve.LayoutAxis);
    add(&r.BackCurve.Prism, &l.BackCurve.Prism);
    add(&r.BackCurve.PrismAxis, &l.BackCurve.PrismAxis);
    add(&r.FrontCurve.BaseCurve, &l.FrontCurve.BaseCurve);
    NLensToolSelection* rs = re.GetToolSelection();
    NLensToolSelection* ls = le.GetToolSelection();
    // With 28 pairs before and 14 after, the table has room for exactly nine roles. Fewer would
    // shift the numbers that follow, more would write past the end of the array.
    for (int role = 0; role < NLensToolSelection::ROLE_COUNT; ++role) {
        const auto which = static_cast<NLensToolSelection::Role>(role);
        if (rs && ls)
            add(&rs->GetList(which), &ls->GetList(which));
        else
            add(nullptr, nullptr);
    }
    NStepBevel& rb = r.ShelfPosition;
    NStepBevel& lb = l.ShelfPosition;
    add(&rb.Type, &lb.Type);
    add(&rb.Modifier, &lb.Modifier);
    add(&rb.Curve, &lb.Curve);
    add(&r.UserShelfBoxSize, &l.UserShelfBoxSize);
    add(&r.StepBevel, &l.StepBevel);
    add(&rb.HeightTop, &lb.HeightTop);
    // The two lenses mirror each other, so a left region of one side belongs to the right region
    // of the other. Top, bottom and the whole height pair with themselves.
    add(&rb.HeightTopLeft, &lb.HeightTopRight);
    add(&rb.HeightTopRight, &lb.HeightTopLeft);
    add(&rb.HeightLeft, &lb.HeightRight);
    add(&rb.HeightRight, &lb.HeightLeft);
    add(&rb.HeightBottom, &lb.HeightBottom);
    add(&rb.HeightBotRight, &lb.HeightBotLeft);
    add(&rb.HeightBotLeft, &lb.HeightBotRight);
    add(&rb.HeightAll, &lb.HeightAll);
    return t;
}

// Both ends are included and count from 1. Testing the first pointer is enough, because a pair is
// either filled or empty as a whole.
void Update(PairTable& t, size_t first, size_t last)
{
    for (size_t n = first; n <= last; ++n)
        if (Pair(t, n).first)
            NTray::UpdateLink(*Pair(t, n).first, *Pair(t, n).second);
}

// The shelf heights spread a rewritten value to their neighbours (the whole
// height to every region, a side to its corners): where both sides agree the
// link is enabled without rewriting, so that linking changes no height.
void UpdateHeights(PairTable& t, size_t first, size_t last)
{
    for (size_t n = first; n <= last; ++n) {
        NUtils::NParam& a = *Pair(t, n).first;
        NUtils::NParam& b = *Pair(t, n).second;
        // Compared once, before either link is touched, so both sides get the same answer. No test
        // for empty pairs is needed: the heights are always filled in.
        const bool agree = a.ToString() == b.ToString();
        a.EnableLink(agree, false);
        b.EnableLink(agree, false);
    }
}

void Disable(PairTable& t, size_t first, size_t last)
{
    for (size_t n = first; n <= last; ++n)
        if (Pair(t, n).first)
            NTray::DisableLink(*Pair(t, n).first, *Pair(t, n).second);
}
} // namespace

// Built anew on every call, because the tool selections can be attached or detached between calls;
// empty places are left out, so an index here need not match the table number.
std::vector<NTray::ParamPair> NTray::GetSideLinkPairs()
{
    std::vector<ParamPair> pairs;
    for (const ParamPair& p : BuildTable(Frame, RightLens, LeftLens))
        if (p.first)
            pairs.push_back(p);
    return pairs;
}

// Adding and removing both walk this one list, so a field added here is also released again. A
// handler reached through UpdateObserver only runs for fields that are listed here, in
// StepBevelObservables or in ToolObservables.
std::vector<NUtils::NObservable*> NTray::ObservedParams()
{
    NEye& re = Frame.RightEye;
    NEye& le = Frame.LeftEye;
    return {&re.EdgeStyle.Type,
            &le.EdgeStyle.Type,
            &Frame.AttempToLoadChem,
            &re.Drill.EdgeChemClip,
            &le.Drill.EdgeChemClip,
            &RightLens.BoxSize,
            &RightLens.CircSize,
            &LeftLens.BoxSize,
            &LeftLens.CircSize,
            &RightLens.UserBoxSize,
            &RightLens.UserShelfBoxSize,
            &RightLens.UserCircSize,
            &LeftLens.UserBoxSize,
            &LeftLens.UserShelfBoxSize,
            &LeftLens.UserCircSize,
            &Frame.DBL,
            &RightLens.PD,
            &LeftLens.PD,
            &RightLens.OCHT,
            &RightLens.SEGHT,
            &LeftLens.OCHT,
            &LeftLens.SEGHT,
            &Number};
}

// Kept apart from the main list so that these observations can be removed and added on their own.
// ShelfPosition is observed as a whole, under its NObservable base.
std::vector<NUtils::NObservable*> NTray::StepBevelObservables()
{
    return {&RightLens.StepBevel, static_cast<NUtils::NObservable*>(&RightLens.ShelfPosition), &LeftLens.StepBevel,
            static_cast<NUtils::NObservable*>(&LeftLens.ShelfPosition)};
}

// An eye without a tool selection adds nothing, so the list has zero to two entries.
std::vector<NUtils::NObservable*> NTray::ToolObservables()
{
    std::vector<NUtils::NObservable*> lists;
    for (NEye* eye : {&Frame.RightEye, &Frame.LeftEye})
        if (NLensToolSelection* selection = eye->GetToolSelection())
            lists.push_back(&selection->GetList(NLensToolSelection::FINISHING));
    return lists;
}

void NTray::AddObservers()
{
    for (NUtils::NObservable* o : ObservedParams())
        o->AddObserver(this);
    AddStepBevelObservers();
}

void NTray::RemoveObservers()
{
    for (NUtils::NObservable* o : ObservedParams())
        o->RemoveObserver(this);
    RemoveStepBevelObservers();
    // The lists are looked up afresh from the eyes, so the selections must still be the ones that
    // AddToolObserver saw. Without the flag, lists that were never observed would be asked to let
    // go.
    if (mToolObserved)
        for (NUtils::NObservable* o : ToolObservables())
            o->RemoveObserver(this);
    mToolObserved = false;
}

void NTray::AddStepBevelObservers()
{
    for (NUtils::NObservable* o : StepBevelObservables())
        o->AddObserver(this);
}

void NTray::RemoveStepBevelObservers()
{
    for (NUtils::NObservable* o : StepBevelObservables())
        o->RemoveObserver(this);
}

void NTray::AddToolObserver()
{
    std::cout << "Observer of finishing tools" << std::endl;
    for (NUtils::NObservable* o : ToolObservables())
        o->AddObserver(this);
    mToolObserved = true;
}

// Offers the change to each handler in turn; a handler compares the source with its own fields and
// ignores the rest. Handlers that write with notification come back in here before the outer call
// has finished, so they must tolerate nesting.
void NTray::UpdateObserver(NUtils::NObservable* source, void* argument)
{
    // Comes first so that visibility and required flags already fit a new edge style when later
    // handlers run.
    UpdateFieldVisibility(source, argument);
    UpdateFrameToBlockY(source);
    UpdateResize(source, argument);
    UpdateDecentration(source);
    UpdateStepBevel(source);
    UpdateChemistrie(source);
    if (source == &Number) {
        UpdateJobNumber();
        return;
    }
    UpdatePolishSwitch(source);
}

// Only a change of an edge style type gets past the test, and only that eye and its lens are
// updated.
void NTray::UpdateFieldVisibility(NUtils::NObservable* source, void*)
{
    const std::pair<NEye*, NLens*> sides[] = {{&Frame.RightEye, &RightLens}, {&Frame.LeftEye, &LeftLens}};
    for (const auto& [eye, lens] : sides) {
        if (source != &eye->EdgeStyle.Type)
            continue;
        lens->UpdateFieldVisibility(eye->EdgeStyle.Type.GetId());
        UpdateJobRequiredParams(*eye, *lens);
        if (NLensToolSelection* selection = eye->GetToolSelection())
            selection->UpdateLists();
    }
}

// Works by resetting first and then adding back what applies: the flags are cleared, the edge
// style sets its own, and the shelf decides last. The order matters, since a later step overrides
// an earlier one.
void NTray::UpdateJobRequiredParams(NEye& eye, NLens& lens)
{
    NBevel& bevel = lens.BevelPosition;
    NStepBevel& shelf = lens.ShelfPosition;
    for (NUtils::NParam* p : std::initializer_list<NUtils::NParam*>{
             &eye.Groove.Depth, &eye.Groove.Width, &bevel.Modifier, &bevel.EdgeAngle.Modifier, &bevel.EdgeAngle.Type,
             &shelf.Modifier, &shelf.Curve, &shelf.EdgeAngle.Modifier, &shelf.EdgeAngle.Type})
        p->SetValueRequired(false);
    // The label is reset as well, or "Groove" would stay after a change from a grooved edge to
    // another style.
    bevel.Type.SetUILabel("Bevel");
    switch (eye.EdgeStyle.Type.GetId()) {
    case FRAME_GROOVE:
        eye.Groove.Depth.SetValueRequired(true);
        eye.Groove.Width.SetValueRequired(true);
        bevel.Type.SetUILabel("Groove");
        break;
    // The curve is also marked valid, so that a bad value left from a beveled edge does not hold
    // up a rimless job.
    case FRAME_RIMLESS:
        bevel.Curve.SetValueRequired(false);
        bevel.Curve.SetValid(true);
        eye.Groove.Depth.SetValueRequired(false);
        eye.Groove.Width.SetValueRequired(false);
        break;
    default:
        break;
    }
    // Whether a shelf exists is judged by its points, not by the StepBevel switch. An outline with
    // points makes all five shelf fields required.
    if (lens.ShelfShape.GetNumPoints() > 0) {
        for (NUtils::NParam* p : std::initializer_list<NUtils::NParam*>{
                 &shelf.Type, &shelf.Modifier, &shelf.Curve, &shelf.EdgeAngle.Modifier, &shelf.EdgeAngle.Type})
            p->SetValueRequired(true);
        // Setting the required flag leaves the value as it was, so the modifier's observers are
        // told separately.
        shelf.Modifier.SetChanged(true, nullptr);
        shelf.Modifier.NotifyObservers();
    } else {
        // The two edge angle fields are missing here because the first loop has already made them
        // optional.
        for (NUtils::NParam* p : std::initializer_list<NUtils::NParam*>{&shelf.Type, &shelf.Modifier, &shelf.Curve}) {
            p->SetValueRequired(false);
            p->SetValid(true);
        }
    }
}

void NTray::UpdatePolishSwitch(NUtils::NObservable* source)
{
    const std::pair<NEye*, NLens*> sides[] = {{&Frame.RightEye, &RightLens}, {&Frame.LeftEye, &LeftLens}};
    for (const auto& [eye, lens] : sides) {
        NLensToolSelection* selection = eye->GetToolSelection();
        // Runs for a change of an eye's finishing list only; an eye without a selection has no
        // such list to compare.
        if (!selection || source != &selection->GetList(NLensToolSelection::FINISHING))
            continue;
        const NTool* tool = selection->GetFinishingTool();
        // With no finishing tool chosen polish stays available; only a chosen tool with another
        // geometry rules it out.
        if (!tool || tool->MatchesPolishGeometry()) {
            lens->Polish.SetEnabled(true);
        } else {
            // The value is cleared along with the switch, so a disabled field cannot still ask for
            // polish. Enabling it later does not bring the old value back.
            lens->Polish.SetEnabled(false);
            lens->Polish.SetValue(false);
        }
    }
}

void NTray::UpdateLink(NUtils::NParam& a, NUtils::NParam& b)
{
    a.EnableLink(a.ToString() == b.ToString(), true);
    b.EnableLink(b.ToString() == a.ToString(), true);
}

void NTray::DisableLink(NUtils::NParam& a, NUtils::NParam& b)
{
    a.EnableLink(false, true);
    b.EnableLink(false, true);
}

// Links pair by pair, in ranges, with extra handling between them for AR, the step bevel and the
// heights. Required fields are worked out after that, and the drill features are linked last.
void NTray::LinkSides()
{
    PairTable t = BuildTable(Frame, RightLens, LeftLens);
    Update(t, 1, 7);
    // Equal AR values count as entered, even if both were still empty. Both fields are prepared
    // before either notifies, so an observer that reads the two sides never sees one of them half
    // done.
    if (RightLens.AR.GetValue() == LeftLens.AR.GetValue()) {
        for (NUtils::NUIBoolParam* ar : {&RightLens.AR, &LeftLens.AR}) {
            ar->SetEmpty(false);
            ar->SetValid(true);
            ar->SetChanged(true, nullptr);
        }
        RightLens.AR.NotifyObservers();
        LeftLens.AR.NotifyObservers();
    }
    Update(t, 8, 41);
    // With shelf data present the switch is linked without being rewritten, because a rewrite
    // could reach EnableStepBevel, which clears the bevel or empties the shelf. If the two
    // switches differ, their link state is left as it is.
    if (!Frame.RightEye.HasShelfData()) {
        Update(t, 42, 42);
    } else if (RightLens.StepBevel.GetValue() == LeftLens.StepBevel.GetValue()) {
        RightLens.StepBevel.EnableLink(true, false);
        LeftLens.StepBevel.EnableLink(true, false);
    }
    UpdateHeights(t, 43, 51);
    UpdateJobRequiredParams(Frame.RightEye, RightLens);
    UpdateJobRequiredParams(Frame.LeftEye, LeftLens);
    Frame.GetDrillFeatureMgr().LinkFeatures();
}

// Goes by the same numbers as LinkSides. Pairs 3, 10 and 11, the edge style type and the bevel's
// edge angle, lie outside these ranges and keep their link state. The whole shelf height, 51, is
// released before the single regions.
void NTray::UnlinkSides()
{
    PairTable t = BuildTable(Frame, RightLens, LeftLens);
    Disable(t, 1, 2);
    Disable(t, 4, 9);
    Disable(t, 12, 41);
    Disable(t, 51, 51);
    Disable(t, 42, 42);
    Disable(t, 43, 50);
}

// Copies the side named in SideToEdit onto the other and mirrors it, overwriting what was there.
// Any other value, an empty one included, changes nothing.
void NTray::SyncSides()
{
    const std::string side = SideToEdit.GetValue();
    if (side != "R" && side != "L")
        return;
    NEye& from = side == "R" ? Frame.RightEye : Frame.LeftEye;
    NEye& to = side == "R" ? Frame.LeftEye : Frame.RightEye;
    // A 90 degree axis is vertical, so the flip swaps left and right and keeps the heights.
    const NAngle axis(90.0, NAngle::DEGREES);
    // The traces are copied and mirrored first, so the drill data below are attached to an outline
    // that is already in its final form.
    to.EdgeTrace = from.EdgeTrace;
    to.EdgeTrace.FlipPoints(axis);
    to.ShelfTrace = from.ShelfTrace;
    to.ShelfTrace.FlipPoints(axis);
    to.EdgeStyle = from.EdgeStyle;
    to.EdgeStyle.FlipSegments();
    DropDrillSelection();
    to.Drill = from.Drill;
    // The copied drill data may still point to the trace of the source eye. They are tied to this
    // eye's own trace before the flip, so that the features are mirrored against the right
    // outline; the side drill needs the same order.
    to.Drill.SetShapePointer(&to.EdgeTrace);
    to.Drill.FlipFeatures();
    to.SideDrill = from.SideDrill;
    to.SideDrill.SetShapePointer(&to.EdgeTrace);
    to.SideDrill.FlipFeatures();
}

} // namespace NJob
