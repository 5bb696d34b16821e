#include "job/outline/NShape.h"

#include "nutils/text/NWException.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <unordered_set>

namespace NJob {

using Lock = std::lock_guard<std::recursive_mutex>;

namespace {
constexpr const char* ERR_SHAPE_POINT_OUT_OF_RANGE = "ERR_SHAPE_POINT_OUT_OF_RANGE";
constexpr const char* ERR_SHAPE_POINT_CANT_INSERT = "ERR_SHAPE_POINT_CANT_INSERT";
constexpr const char* ERR_SHAPE_POINT_CANT_DELETE = "ERR_SHAPE_POINT_CANT_DELETE";
constexpr const char* ERR_SHAPE_NOT_DEFINED = "ERR_SHAPE_NOT_DEFINED";

std::string PointName(int index)
{
    char buffer[20];
    std::snprintf(buffer, sizeof(buffer), "Point%d", index);
    return buffer;
}
} // namespace

void NShape_Language::DefineText()
{
    SetText("ERR_SHAPE_POINT_OUT_OF_RANGE", "The requested shape point index is out of range.");
    SetText("ERR_SHAPE_POINT_CANT_INSERT", "The shape point cannot be inserted at the requested location.");
    SetText("ERR_SHAPE_POINT_CANT_DELETE", "The shape point cannot be deleted from the requested location.");
    SetText("ERR_SHAPE_CANT_REALIGN",
            "The shape cannot be resampled at equal angles because its points turn back on themselves.");
    SetText("ERR_SHAPE_NOT_DEFINED", "The shape has an unknown trace format");
    SetText("ERR_SHAPE_CIRCUM_INVALID", "The shape has a circumference too large to process");
    SetText("ERR_SHAPE_CIRCUM_UNREACHABLE",
            "The shape cannot be resized to a circumference of %TARGET% mm.");
    SetText("ERR_SHAPE_FILE_NOT_WRITTEN", "The shape could not be written to the file %PATH%.");
    SetText("ERR_SHAPE_FILE_DAMAGED",
            "The shape file %PATH% is damaged: it announces %COUNT% points but holds at most %HELD%.");
}

NShape::NShape(const std::string& name, NSetupGroup* parent)
    : NWLanguage(NShape_Language().GetClassID()), mGroup(name)
{
    mCheckList.SetLanguage(this);
    Initialize();
    mFrameSide = 'R';
    if (parent)
        parent->AddGroup(&mGroup);
}

NShape::NShape(const NShape& other)
    : NObserver(), NWLanguage(other), mGroup(other.mGroup.GetName())
{
    mCheckList.SetLanguage(this);
    Initialize();
    mFrameShape = other.mFrameShape;
    mFrameSide = other.mFrameSide;
    *this = other;
}

NShape::~NShape() { ClearPoints(); }

void NShape::Initialize()
{
    mPoints.reserve(1000);
    NumPoints.Init(0, 0, INT_MAX, "NumPoints");
    IsEvenlySpacedFlag.Init(false, "IsEvenlySpaced");
    struct Display {
        NUtils::NUIDoubleParam& param;
        double maximum;
        const char* name;
        const char* label;
    } displays[] = {{ADisplay, 100.0, "A", "A:"},
                    {BDisplay, 100.0, "B", "B:"},
                    {CDisplay, 300.0, "C", "C:"},
                    {EDDisplay, 100.0, "ED", "ED:"}};
    for (Display& d : displays) {
        d.param.Init(0.0, 0.0, d.maximum, d.name);
        d.param.SetUILabel(d.label);
        d.param.SetUnit(1); // mm
        d.param.SetVisible(true);
        d.param.SetEnabled(false);
    }
    mGroup.AddParam(&NumPoints);
    mCheckList.SetLanguage(this);
}

void NShape::Throw(const char* key) const { throw NUtils::NWException(GetStringID(key)); }

NShape& NShape::operator=(const NShape& other)
{
    if (this == &other)
        return *this;
    Lock lock(mLock);
    ClearPoints();
    mFrameSide = other.mFrameSide;
    const int n = other.GetNumPoints();
    for (int i = 0; i < n; ++i) {
        NShapePoint* p = NewPoint(PointName(i));
        *p = *other.mPoints[static_cast<size_t>(i)];
    }
    UpdateNumPoints(true);
    return *this;
}

void NShape::UpdateObserver(NUtils::NObservable*, void*) { mValuesStale = true; }

NShapePoint* NShape::NewPoint(const std::string& name)
{
    auto point = std::make_unique<NShapePoint>(name, &mGroup);
    point->AddObserver(this, NUtils::OBSERVER_NORMAL);
    mPoints.push_back(std::move(point));
    return mPoints.back().get();
}

// ---------------------------------------------------------------- point list

void NShape::AddPoint(double x, double y, double z) { InsertPoint(APPEND, x, y, z); }

void NShape::AddPoint(double r, const NAngle& a, double z) { InsertPoint(APPEND, r, a, z); }

void NShape::CheckInsertIndex(int& index) const
{
    const int n = GetNumPoints();
    if (index == APPEND)
        index = n;
    if (index < 0 || index > n)
        Throw(ERR_SHAPE_POINT_CANT_INSERT);
}

void NShape::InsertNewPoint(int index, NShapePoint* point)
{
    // NewPoint appended it; move it into place.
    const bool appended = index == GetNumPoints() - 1;
    if (!appended) {
        auto owned = std::move(mPoints.back());
        mPoints.pop_back();
        mPoints.insert(mPoints.begin() + index, std::move(owned));
    }
    (void)point;
    UpdateNumPoints(!appended);
}

void NShape::InsertPoint(int index, double x, double y, double z)
{
    Lock lock(mLock);
    CheckInsertIndex(index);
    NShapePoint* p = NewPoint(PointName(GetNumPoints()));
    p->X.SetValue(x);
    p->Y.SetValue(y);
    p->Z.SetValue(z);
    p->SetCorner(false);
    InsertNewPoint(index, p);
}

void NShape::InsertPoint(int index, double r, const NAngle& a, double z)
{
    Lock lock(mLock);
    CheckInsertIndex(index);
    NShapePoint* p = NewPoint(PointName(GetNumPoints()));
    p->R.SetValue(r);
    p->A.SetAngle(a);
    p->Z.SetValue(z);
    p->SetCorner(false);
    InsertNewPoint(index, p);
}

void NShape::DeletePointNoLock(int index)
{
    auto it = mPoints.begin() + index;
    (*it)->RemoveObserver(this);
    mPoints.erase(it);
}

void NShape::DeletePoint(int index)
{
    Lock lock(mLock);
    if (index < 0 || index >= GetNumPoints())
        Throw(ERR_SHAPE_POINT_CANT_DELETE);
    DeletePointNoLock(index);
    UpdateNumPoints(true);
}

void NShape::ClearPoints()
{
    Lock lock(mLock);
    while (!mPoints.empty()) {
        mPoints.back()->RemoveObserver(this);
        mPoints.pop_back();
    }
    NumPoints.SetValue(0);
    mValuesStale = true;
}

void NShape::Clear()
{
    Lock lock(mLock);
    ClearPoints();
    mA = mB = mC = mCSpace = 0.0;
    mMaxX = mMinX = mMaxY = mMinY = 0.0;
    mBoxCenterX = mBoxCenterY = 0.0;
    mED = 0.0;
    ADisplay.SetValue(0.0);
    BDisplay.SetValue(0.0);
    CDisplay.SetValue(0.0);
    EDDisplay.SetValue(0.0);
}

void NShape::Reserve(int count)
{
    Lock lock(mLock);
    if (count > 0)
        mPoints.reserve(static_cast<size_t>(count));
}

void NShape::AllocateStorage()
{
    Lock lock(mLock);
    const int n = NumPoints.GetValue();
    ClearPoints();
    for (int i = 0; i < n; ++i)
        NewPoint(PointName(i));
    NumPoints.SetValue(n);
}

void NShape::CopyPoints(const NShape& source)
{
    Lock lock(mLock);
    const int n = source.GetNumPoints();
    if (n > GetNumPoints())
        Throw(ERR_SHAPE_POINT_OUT_OF_RANGE);
    for (int i = 0; i < n; ++i)
        *mPoints[static_cast<size_t>(i)] = *source.mPoints[static_cast<size_t>(i)];
}

NShapePoint& NShape::operator[](int index)
{
    if (index < 0 || index >= GetNumPoints())
        Throw(ERR_SHAPE_POINT_OUT_OF_RANGE);
    return *mPoints[static_cast<size_t>(index)];
}

NShapePoint NShape::operator[](int index) const
{
    if (index < 0 || index >= GetNumPoints())
        Throw(ERR_SHAPE_POINT_OUT_OF_RANGE);
    return NShapePoint(*mPoints[static_cast<size_t>(index)]);
}

NShapePoint& NShape::back()
{
    if (mPoints.empty())
        throw NUtils::NWException("Invalid Index");
    return *mPoints.back();
}

std::vector<NShapePoint*> NShape::GetPoints() const
{
    std::vector<NShapePoint*> out;
    out.reserve(mPoints.size());
    for (const auto& p : mPoints)
        out.push_back(p.get());
    return out;
}

void NShape::NamePoint(int index, char* buffer, size_t size) const
{
    if (buffer && size > 0)
        std::snprintf(buffer, size, "Point%d", index);
}

void NShape::UpdateNumPoints(bool rename)
{
    Lock lock(mLock);
    NumPoints.SetValue(GetNumPoints());
    mValuesStale = true;
    if (!rename)
        return;
    // Detach every point group, rename, and attach them again in list order so
    // that the group's children follow the list and no two share a name.
    std::unordered_set<const NSetupGroup*> pointGroups;
    for (const auto& p : mPoints)
        pointGroups.insert(p->GetGroup());
    std::vector<NSetupGroup*> others;
    for (unsigned i = 0; i < mGroup.GetNbrOfGroup(); ++i) {
        NSetupGroup* g = mGroup.GetGroup(i);
        if (!pointGroups.count(g))
            others.push_back(g);
    }
    mGroup.ClearGroups();
    for (NSetupGroup* g : others)
        mGroup.AddGroup(g);
    for (size_t i = 0; i < mPoints.size(); ++i) {
        mPoints[i]->GetGroup()->SetName(PointName(static_cast<int>(i)));
        mGroup.AddGroup(mPoints[i]->GetGroup());
    }
}

void NShape::RotateListStart(int count)
{
    Lock lock(mLock);
    if (count <= 0 || count >= GetNumPoints())
        return;
    std::rotate(mPoints.begin(), mPoints.begin() + count, mPoints.end());
}

void NShape::ReverseList()
{
    Lock lock(mLock);
    std::reverse(mPoints.begin(), mPoints.end());
}

void NShape::SetPointsXY(const std::vector<NVec2>& points)
{
    Lock lock(mLock);
    ClearPoints();
    for (const NVec2& v : points)
        AddPoint(v.x, v.y, 0.0);
}

// ------------------------------------------------------------- boxing values

double NShape::GetA(double* a, double* minX, double* maxX)
{
    Recalculate();
    if (a)
        *a = mA;
    if (minX)
        *minX = mMinX;
    if (maxX)
        *maxX = mMaxX;
    return mA;
}

double NShape::GetB(double* b, double* minY, double* maxY)
{
    Recalculate();
    if (b)
        *b = mB;
    if (minY)
        *minY = mMinY;
    if (maxY)
        *maxY = mMaxY;
    return mB;
}

double NShape::GetC(double* c, double* cSpace)
{
    Recalculate();
    if (c)
        *c = mC;
    if (cSpace)
        *cSpace = mCSpace;
    return mC;
}

double NShape::GetED(double* ed, NAngle* edAngle)
{
    Recalculate();
    if (ed)
        *ed = mED;
    if (edAngle)
        *edAngle = mEDAngle;
    return mED;
}

void NShape::GetDecentration(double* x, double* y)
{
    Recalculate();
    if (x)
        *x = mBoxCenterX;
    if (y)
        *y = mBoxCenterY;
}

void NShape::Recalculate()
{
    Lock lock(mLock);
    if (!mValuesStale || mPoints.empty()) {
        mValuesStale = false;
        return;
    }
    mMaxX = mMinX = mMaxY = mMinY = 0.0;
    mC = mCSpace = 0.0;
    mED = 0.0;
    EDDisplay.SetValue(0.0, false, nullptr, false, true);
    NShapePoint* previous = mPoints.back().get();
    for (int i = 0; i < GetNumPoints(); ++i)
        RecalculatePoint(previous, i);
    // The largest diameter is kept even beyond the display range (100 mm).
    EDDisplay.SetValue(mED, false, nullptr, false, true);
    EDDisplay.SetChanged(true, this);
    EDDisplay.NotifyObservers();
    mA = mMaxX - mMinX;
    mB = mMaxY - mMinY;
    ADisplay.SetValue(mA);
    BDisplay.SetValue(mB);
    CDisplay.SetValue(mC);
    mBoxCenterX = (mMinX + mMaxX) / 2.0;
    mBoxCenterY = (mMinY + mMaxY) / 2.0;
    mValuesStale = false;
}

void NShape::RecalculatePoint(NShapePoint*& previous, int index)
{
    NShapePoint* p = mPoints[static_cast<size_t>(index)].get();
    const double x = p->X.GetValue();
    const double y = p->Y.GetValue();
    mMaxX = std::max(mMaxX, x);
    mMinX = std::min(mMinX, x);
    mMaxY = std::max(mMaxY, y);
    mMinY = std::min(mMinY, y);
    const double d = std::hypot(x - previous->X.GetValue(), y - previous->Y.GetValue());
    const double d3 = std::hypot(d, p->Z.GetValue() - previous->Z.GetValue());
    mC += d;
    mCSpace += d3;
    const double diameter = 2.0 * p->R.GetValue();
    if (diameter > mED) {
        mED = diameter;
        mEDAngle = NAngle(p->A.GetRadians(), NAngle::RADIANS);
    }
    previous = p;
}

// ------------------------------------------------------------- frame, origin

void NShape::SetFrameInfo(NShape* frameShape, char side)
{
    mFrameShape = frameShape;
    mFrameSide = side;
}

void NShape::UpdateFromFrame()
{
    if (!mFrameShape || mFrameShape == this)
        return;
    Lock lock(mLock);
    *this = *mFrameShape;
    mValuesStale = true;
    Recalculate();
    mOriginMoved = false;
}

void NShape::MoveOrigin(double dx, double dy)
{
    Lock lock(mLock);
    const int n = std::min(NumPoints.GetValue(), GetNumPoints());
    for (int i = 0; i < n; ++i)
        mPoints[static_cast<size_t>(i)]->Move(dx, dy);
}

void NShape::SetOrigin(double x, double y)
{
    if (mOriginMoved)
        return;
    double cx = 0.0;
    double cy = 0.0;
    GetDecentration(&cx, &cy);
    MoveOrigin(x - cx, y - cy);
    mOriginMoved = true;
}

// ------------------------------------------------------ comparison, validity

bool NShape::IsIdenticalShape(const NShape& other) const
{
    const int n = NumPoints.GetValue();
    if (n > other.GetNumPoints() || n > GetNumPoints())
        return false;
    for (int i = 0; i < n; ++i) {
        const NShapePoint& p = *mPoints[static_cast<size_t>(i)];
        const NShapePoint& q = *other.mPoints[static_cast<size_t>(i)];
        if (std::fabs(p.R.GetValue() - q.R.GetValue()) > 0.001)
            return false;
        if (std::fabs(p.A.GetDegrees() - q.A.GetDegrees()) > 0.001)
            return false;
        if (std::fabs(p.Z.GetValue() - q.Z.GetValue()) > 0.001)
            return false;
    }
    return true;
}

bool NShape::IsFlippedShape(const NShape& other) const
{
    NShape flipped(other);
    flipped.FlipPoints(NAngle(90.0, NAngle::DEGREES));
    return IsIdenticalShape(flipped);
}

bool NShape::operator==(const NShape& other) const
{
    if (NumPoints.GetValue() != other.NumPoints.GetValue())
        return false;
    return IsIdenticalShape(other) || IsFlippedShape(other);
}

void NShape::CheckIsJobValid(uint32_t mask) const
{
    if (mPoints.empty() && mGroup.GetName() == "EdgeShape")
        Throw(ERR_SHAPE_NOT_DEFINED);
    mCheckList.Run(mask);
    for (const auto& p : mPoints)
        p->CheckIsJobValid(mask);
}

void NShape::CheckAndSetPointRadiusInvalid(int index)
{
    if (index < 0 || index >= NumPoints.GetValue() || index >= GetNumPoints())
        return;
    NShapePoint& p = *mPoints[static_cast<size_t>(index)];
    const double r = p.R.GetValue();
    if (r == 0.0 || r > 45.0)
        p.R.SetValid(false);
}

// ------------------------------------------------------------ drawing, boxes

std::vector<NShape::XYPair> NShape::GetShapeAsVecXY() const
{
    Lock lock(mLock);
    std::vector<XYPair> out;
    out.reserve(mPoints.size());
    for (const auto& p : mPoints)
        out.emplace_back(p->X.GetValue(), p->Y.GetValue());
    return out;
}

std::unique_ptr<NShape> NShape::GetBoundingBox() const
{
    auto box = std::make_unique<NShape>("", nullptr);
    if (mPoints.empty())
        return box;
    double minX = 3.4028234663852886e38;
    double minY = 3.4028234663852886e38;
    double maxX = -3.4028234663852886e38;
    double maxY = -3.4028234663852886e38;
    for (const auto& p : mPoints) {
        minX = std::min(minX, p->X.GetValue());
        maxX = std::max(maxX, p->X.GetValue());
        minY = std::min(minY, p->Y.GetValue());
        maxY = std::max(maxY, p->Y.GetValue());
    }
    box->AddPoint(maxX, maxY, 0.0);
    box->AddPoint(minX, maxY, 0.0);
    box->AddPoint(minX, minY, 0.0);
    box->AddPoint(maxX, minY, 0.0);
    return box;
}

// ------------------------------------------------------ point-order helpers

void NormalizePointAngle(NShapePoint& point)
{
    NAngle a = point.A.GetAngle();
    a.Normalize();
    point.A.SetAngle(a);
}

void MirrorPointAngle(NShapePoint& point)
{
    point.A.SetRadians(NAngle::TWO_PI - point.A.GetAngle().GetRadians());
}

bool PointAngleLess(const NShapePoint& p, const NShapePoint& q) { return p.A.GetRadians() < q.A.GetRadians(); }

bool PositiveRotationFunctor::operator()(const NShapePoint* point)
{
    double delta = point->A.GetRadians() - mPrevious->A.GetRadians();
    if (delta > NAngle::PI)
        delta -= NAngle::TWO_PI;
    else if (delta < -NAngle::PI)
        delta += NAngle::TWO_PI;
    mPrevious = point;
    return delta >= 0.0;
}

} // namespace NJob
