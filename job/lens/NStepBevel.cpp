/*
 * Keeps the shelf heights of a lens consistent and turns them into a shelf outline. The object
 * observes its own nine height parameters: a new overall height is copied to the eight regions,
 * and a new side height recomputes the two corners beside it. These writes are announced with
 * kOwnNotification, which UpdateObserver ignores, so they set off no further round. Assignment and
 * Clear change many heights at once and detach links and observers first. CreateStepBevelFromEdge
 * reads the eight regional heights, not the overall one, and shifts the edge outline by them.
 */
#include "job/lens/NStepBevel.h"

#include "nutils/geometry/NInterpolate.h"

#include <cmath>
#include <cstdio>

namespace NJob {

namespace {
constexpr double kPi = NAngle::PI;
void* OwnArg() { return NUtils::NObservable::CodeArg(NStepBevel::kOwnNotification); }
} // namespace

NStepBevel::NStepBevel(NShape& shelfShape, NShape& edgeShape, const std::string& name, NSetupGroup* parent)
    : NBevel(name, parent), mShelfShape(shelfShape), mEdgeShape(edgeShape)
{
    Initialize();
    AddObservers();
}

// The copy refers to the same shelf and edge outlines as its source, so both must outlive it too.
// The observable base starts without the source's observers.
NStepBevel::NStepBevel(const NStepBevel& other)
    : NBevel(other), NObservable(), mShelfShape(other.mShelfShape), mEdgeShape(other.mEdgeShape)
{
    Initialize();
    AddObservers();
}

NStepBevel::~NStepBevel() { RemoveObservers(); }

void NStepBevel::Initialize()
{
    struct Entry {
        NUtils::NUIDoubleParam* param;
        const char* name;
    };
    const Entry heights[] = {
        {&HeightTop, "HeightTop"},           {&HeightBottom, "HeightBottom"},
        {&HeightLeft, "HeightLeft"},         {&HeightRight, "HeightRight"},
        {&HeightTopLeft, "HeightTopLeft"},   {&HeightBotLeft, "HeightBotLeft"},
        {&HeightTopRight, "HeightTopRight"}, {&HeightBotRight, "HeightBotRight"},
        {&HeightAll, "HeightAll"},
    };
    for (const Entry& e : heights) {
        e.param->Init(0.0, -10.0, 6.5, e.name);
        e.param->SetPrecision(2);
    }
    LensSideReference.Init('R', 'F', 'R', "LensSideReference");
    LensSideReference.SetPrecision(2);
    mWidthChecks.SetLanguage(this);
    NBevel::Clear();
}

// The order must stay the same from call to call, because assignment saves and restores link
// states by position.
std::vector<NUtils::NParam*> NStepBevel::LinkedParams()
{
    return {&HeightTop,      &HeightBottom,   &HeightLeft, &HeightRight, &HeightTopLeft, &HeightBotLeft,
            &HeightTopRight, &HeightBotRight, &HeightAll,  &Type,        &Modifier,      &Curve};
}

void NStepBevel::DisableLinks()
{
    for (NUtils::NParam* p : LinkedParams())
        p->EnableLink(false, false);
}

void NStepBevel::EnableLinks()
{
    for (NUtils::NParam* p : LinkedParams())
        p->EnableLink(true, false);
}

void NStepBevel::AddObservers()
{
    for (NUtils::NUIDoubleParam* h : {&HeightTop, &HeightTopLeft, &HeightLeft, &HeightBotLeft, &HeightBottom,
                                      &HeightBotRight, &HeightRight, &HeightTopRight, &HeightAll})
        h->AddObserver(this);
}

void NStepBevel::RemoveObservers()
{
    for (NUtils::NUIDoubleParam* h : {&HeightTop, &HeightTopLeft, &HeightLeft, &HeightBotLeft, &HeightBottom,
                                      &HeightBotRight, &HeightRight, &HeightTopRight, &HeightAll})
        h->RemoveObserver(this);
}

NStepBevel& NStepBevel::operator=(const NStepBevel& other)
{
    if (this == &other)
        return *this;
    // Links are switched off while copying so that the copy does not reach the
    // other lens; each is then put back as it was.
    std::vector<bool> linked;
    // Read before DisableLinks, which would otherwise leave nothing but false to remember.
    for (NUtils::NParam* p : LinkedParams())
        linked.push_back(p->IsLinkEnabled());
    DisableLinks();
    // While detached, a changing height cannot recompute corners from a mix of old and new sides.
    RemoveObservers();
    Type.GoToID(other.Type.GetId(), NUtils::NListParam::CURRENT_MOVED);
    Modifier = other.Modifier;
    Curve = other.Curve;
    HeightAll = other.HeightAll;
    HeightTop = other.HeightTop;
    HeightBottom = other.HeightBottom;
    HeightLeft = other.HeightLeft;
    HeightRight = other.HeightRight;
    HeightTopLeft = other.HeightTopLeft;
    HeightTopRight = other.HeightTopRight;
    HeightBotLeft = other.HeightBotLeft;
    HeightBotRight = other.HeightBotRight;
    AddObservers();
    auto params = LinkedParams();
    for (size_t i = 0; i < params.size(); ++i)
        if (linked[i])
            params[i]->EnableLink(true, false);
    return *this;
}

// The bevel settings matter only once there is a shelf outline; the width checks run without one.
void NStepBevel::CheckIsJobValid(uint32_t mask) const
{
    mWidthChecks.Run(mask);
    if (mShelfShape.GetNumPoints() > 0)
        NBevel::CheckIsJobValid(mask);
}

// Links end up enabled on all twelve parameters whatever they were before, unlike assignment,
// which restores them. Passing withoutChecks leaves no width checks; otherwise the four sides are
// checked and the corners are not.
void NStepBevel::Clear(bool withoutChecks, bool clearValues)
{
    DisableLinks();
    RemoveObservers();
    // Emptied first so that repeated calls do not pile up the same checks.
    mWidthChecks.ClearChecks();
    if (!withoutChecks) {
        mWidthChecks.AddCheck(&HeightTop, 4, "ERR_INVALID_SHELF_WIDTH");
        mWidthChecks.AddCheck(&HeightBottom, 4, "ERR_INVALID_SHELF_WIDTH");
        mWidthChecks.AddCheck(&HeightLeft, 4, "ERR_INVALID_SHELF_WIDTH");
        mWidthChecks.AddCheck(&HeightRight, 4, "ERR_INVALID_SHELF_WIDTH");
    }
    if (clearValues) {
        NBevel::Clear();
        // HeightAll is cleared last and notifies. If this object were still observing, that would
        // write its value into the eight heights just marked empty.
        for (NUtils::NUIDoubleParam* h : {&HeightTop, &HeightBottom, &HeightLeft, &HeightRight, &HeightTopLeft,
                                          &HeightBotLeft, &HeightTopRight, &HeightBotRight, &HeightAll})
            ClearAndSetEmpty(*h);
    }
    AddObservers();
    EnableLinks();
}

void NStepBevel::ClearAndSetEmpty(NUtils::NUIDoubleParam& height)
{
    height.SetThisValue(0.0, false, nullptr, false);
    height.SetEmpty(true);
    height.SetValueChanged(true);
    height.SetChanged(true, this);
    height.NotifyObservers();
}

// The own code stops UpdateObserver here, while other observers of the target still learn of the
// change.
void NStepBevel::Propagate(NUtils::NUIDoubleParam& target, double value)
{
    target.SetValue(value, false, nullptr, false, false);
    target.SetChanged(true, this);
    target.NotifyObservers(OwnArg());
}

// A corner is the mean of its two sides: top 2 and left 4 give a top left of 3. A corner set
// directly keeps its value until one of those sides or HeightAll changes. Changing one region does
// not alter HeightAll.
void NStepBevel::UpdateObserver(NUtils::NObservable* source, void* argument)
{
    if (NObservable::CodeOf(argument) == kOwnNotification)
        return;
    auto mean = [](const NUtils::NUIDoubleParam& a, const NUtils::NUIDoubleParam& b) {
        return (a.GetValue() + b.GetValue()) / 2.0;
    };
    if (source == &HeightAll) {
        const double v = HeightAll.GetValue();
        NUtils::NUIDoubleParam* targets[] = {&HeightTop,     &HeightBottom,   &HeightRight,   &HeightLeft,
                                             &HeightTopLeft, &HeightTopRight, &HeightBotLeft, &HeightBotRight};
        for (auto* t : targets)
            t->SetValue(v, false, nullptr, false, false);
        // Notified in a second pass, so an observer that reads several heights finds all eight
        // already updated.
        for (auto* t : targets) {
            t->SetChanged(true, this);
            t->NotifyObservers(OwnArg());
        }
    } else if (source == &HeightTop) {
        Propagate(HeightTopLeft, mean(HeightTop, HeightLeft));
        Propagate(HeightTopRight, mean(HeightTop, HeightRight));
    } else if (source == &HeightBottom) {
        Propagate(HeightBotLeft, mean(HeightBottom, HeightLeft));
        Propagate(HeightBotRight, mean(HeightBottom, HeightRight));
    } else if (source == &HeightLeft) {
        Propagate(HeightTopLeft, mean(HeightTop, HeightLeft));
        Propagate(HeightBotLeft, mean(HeightBottom, HeightLeft));
    } else if (source == &HeightRight) {
        Propagate(HeightTopRight, mean(HeightTop, HeightRight));
        Propagate(HeightBotRight, mean(HeightBottom, HeightRight));
    } else {
        NBevel::UpdateObserver(source, argument);
    }
    NObservable::SetChanged(true, this);
    NObservable::NotifyObservers();
}

// Wraps an index around the closed outline: with 8 points, -1 gives 7 and 8 gives 0. The second
// addition handles indices below -count, such as -9, which also gives 7. The count must not be 0.
unsigned NStepBevel::ModIndex(int index, unsigned count)
{
    // A signed type keeps a negative index from turning into a huge unsigned number.
    const long long n = count;
    return static_cast<unsigned>(((index + n) % n + n) % n);
}

// Returns the direction that halves the corner at a point, pointing out of the lens when the
// outline runs counterclockwise. For neighbours (0,-1) and (0,1) around (1,0), alpha is -135 and
// beta 135 degrees, so the result is 0, away from the centre. A clockwise outline would give the
// opposite direction.
double NStepBevel::FindGamma(int index, const NShape& outline)
{
    const unsigned n = static_cast<unsigned>(outline.GetNumPoints());
    const NShapePoint p = outline[static_cast<int>(ModIndex(index - 1, n))];
    const NShapePoint c = outline[static_cast<int>(ModIndex(index, n))];
    const NShapePoint q = outline[static_cast<int>(ModIndex(index + 1, n))];
    const double alpha = std::atan2(p.Y.GetValue() - c.Y.GetValue(), p.X.GetValue() - c.X.GetValue());
    const double beta = std::atan2(q.Y.GetValue() - c.Y.GetValue(), q.X.GetValue() - c.X.GetValue());
    if (beta > alpha)
        return (beta - alpha) / 2.0 + alpha;
    // Here the plain mean points inwards, so half a turn is taken off: alpha -45 and beta -135
    // degrees give -270, which is straight up.
    return (alpha + beta) / 2.0 - kPi;
}

// Needs ascending angles from 0 to a full turn and one height per angle. An angle of -pi/8 becomes
// 15pi/8 and falls between the last two entries.
double NStepBevel::GetShelfOffset(double angle, const std::vector<double>& angles, const std::vector<double>& heights)
{
    const double twoPi = 2.0 * kPi;
    while (angle < 0.0)
        angle += twoPi;
    while (angle >= twoPi)
        angle -= twoPi;
    size_t k = 0;
    for (size_t i = 0; i + 1 < angles.size(); ++i) {
        const bool last = i + 2 == angles.size();
        if (angles[i] <= angle && (angle < angles[i + 1] || (last && angle <= angles[i + 1]))) {
            k = i;
            break;
        }
    }
    return NInterpolate::Interpolate(angle, angles[k], angles[k + 1], heights[k], heights[k + 1]);
}

void NStepBevel::CreateStepBevelFromEdge(double originX, double originY)
{
    if (mEdgeShape.GetNumPoints() == 0 || LensSideReference.GetValue() != 'R')
        return;
    // Missing points are filled in on a copy, so the edge outline itself is not changed.
    NShape copy(mEdgeShape);
    copy.InterpolateMissingPoints(0.75, INTERPOLATE_LINEAR);
    mShelfShape.UpdateFromFrame();
    mShelfShape.ClearPoints();
    // Paired by index with the heights below, counterclockwise from the right. HeightRight stands
    // at both 0 and 2 pi, so the offset has no jump where the outline closes.
    const std::vector<double> angles = {0.0,           kPi / 4.0, kPi / 2.0,       3.0 * kPi / 4.0, kPi,
                                        5 * kPi / 4.0, 3 * kPi / 2, 7.0 * kPi / 4.0, 2.0 * kPi};
    const std::vector<double> heights = {HeightRight.GetValue(),   HeightTopRight.GetValue(), HeightTop.GetValue(),
                                         HeightTopLeft.GetValue(), HeightLeft.GetValue(),     HeightBotLeft.GetValue(),
                                         HeightBottom.GetValue(),  HeightBotRight.GetValue(), HeightRight.GetValue()};
    const int n = copy.GetNumPoints();
    for (int i = 0; i < n; ++i) {
        const NShapePoint& point = copy[i];
        const double x = point.X.GetValue();
        const double y = point.Y.GetValue();
        const double h = GetShelfOffset(point.A.GetRadians(), angles, heights);
        const double gamma = FindGamma(i, copy);
        // For a counterclockwise outline a positive height moves the point inwards: (20,0) with
        // gamma 0 and height 1.5 becomes (18.5,0). A negative height moves it outwards.
        mShelfShape.AddPoint(x - h * std::cos(gamma), y - h * std::sin(gamma), 0.0);
    }
    // Shifting can make neighbouring points bunch up or cross at tight bends, so the outline is
    // repaired before it is normalized.
    mShelfShape.FixBadShapePoints();
    mShelfShape.NormalizePoints();
    if (mEdgeShape.IsOriginUpdated())
        mShelfShape.SetOrigin(originX, originY);
}

std::string NStepBevel::ToString() const
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%0.2f", HeightAll.GetValue());
    return buffer;
}

// Asks for a valid height, not a nonzero one; a single valid parameter is enough.
bool NStepBevel::HasHeight() const
{
    for (const NUtils::NUIDoubleParam* h : {&HeightTop, &HeightBottom, &HeightLeft, &HeightRight, &HeightTopLeft,
                                            &HeightBotLeft, &HeightTopRight, &HeightBotRight, &HeightAll})
        if (h->IsValid())
            return true;
    return false;
}

} // namespace NJob
