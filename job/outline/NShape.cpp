/*
 * Keeps an outline as an ordered, closed list of point objects and measures its box, circumference
 * and largest diameter on demand. A changed point makes the outline mark its figures stale; the
 * Get methods then let Recalculate walk the list and publish the results to the display
 * parameters. Points given up go to a bounded store of the thread, from which growing outlines
 * take them again. When point groups are in use, GroupsFollowPoints tests whether the children of
 * mGroup match the list and UpdateNumPoints restores that. The lock is recursive, so locked
 * methods may call each other.
 */
#include "job/outline/NShape.h"
#include "job/outline/NScratchList.h"
#include "job/outline/NShapeErrorKeys.h"

#include "nutils/text/NWException.h"

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace NJob {

using Lock = std::lock_guard<std::recursive_mutex>;

namespace {
constexpr const char* ERR_SHAPE_POINT_CANT_INSERT = "ERR_SHAPE_POINT_CANT_INSERT";
constexpr const char* ERR_SHAPE_POINT_CANT_DELETE = "ERR_SHAPE_POINT_CANT_DELETE";
constexpr const char* ERR_SHAPE_NOT_DEFINED = "ERR_SHAPE_NOT_DEFINED";

std::string PointName(int index)
{
    // "Point%d", written without the printf machinery: every point of every
    // outline copy that needs new points is named here.
    char buffer[20] = "Point";
    // The digits start after the five letters; even the longest int, -2147483648 with 11
    // characters, ends at 16 of the 20 bytes. to_chars writes no terminator, so the string is
    // built up to the end pointer.
    const auto written = std::to_chars(buffer + 5, buffer + sizeof(buffer), index);
    return std::string(buffer, written.ptr);
}

// Points that outlines on this thread gave up, kept for the next outline
// that needs points. Building a point costs a dozen allocations and giving
// one back as many frees; for a large outline the heap also hands its pages
// back to the system, to fault them in again at the next copy. The store is
// bounded, so a thread keeps at most about ten megabytes of points.
class SparePoints {
public:
    static constexpr size_t kMaxPoints = 8192;
    ~SparePoints() { sGone = true; }

    static std::unique_ptr<NShapePoint> Take()
    {
        // The flag is tested before Get(), because the thread's store must not be touched once its
        // destructor has run. Null tells the caller to build a point itself.
        if (sGone)
            return nullptr;
        auto& points = Get().mPoints;
        if (points.empty())
            return nullptr;
        std::unique_ptr<NShapePoint> point = std::move(points.back());
        points.pop_back();
        return point;
    }

    // Up to `count` points for one outline, in the order they lie in
    // memory: an outline's passes then walk its points forwards through
    // memory, however the points were handed back.
    static std::vector<std::unique_ptr<NShapePoint>> TakeMany(size_t count)
    {
        std::vector<std::unique_ptr<NShapePoint>> taken;
        if (sGone)
            return taken;
        auto& points = Get().mPoints;
        const size_t n = std::min(count, points.size());
        taken.reserve(n);
        for (size_t k = 0; k < n; ++k) {
            taken.push_back(std::move(points.back()));
            points.pop_back();
        }
        // Points handed back in list order come out in it again: sorting is
        // needed only once an outline's order was mixed up.
        auto before = [](const auto& a, const auto& b) { return std::less<const NShapePoint*>()(a.get(), b.get()); };
        if (!std::is_sorted(taken.begin(), taken.end(), before))
            std::sort(taken.begin(), taken.end(), before);
        return taken;
    }

    // Takes a point that belongs to no outline; drops it when full.
    static void Give(std::unique_ptr<NShapePoint> point)
    {
        // Without a store, and also when it is full, the point is freed as the parameter goes out
        // of scope.
        if (sGone)
            return;
        auto& points = Get().mPoints;
        if (points.size() < kMaxPoints)
            points.push_back(std::move(point));
    }

private:
    static SparePoints& Get()
    {
        thread_local SparePoints spares;
        return spares;
    }

    // Set when this thread's store is gone (thread end, process exit):
    // outlines destroyed after it free their points at once.
    static thread_local bool sGone;
    std::vector<std::unique_ptr<NShapePoint>> mPoints;
};

thread_local bool SparePoints::sGone = false;

// A set of point groups: one flat table probed from a hash of the address,
// instead of a heap node per group; the table is a working list of the
// thread, so that a large outline does not allocate and free it each time.
class GroupSet {
public:
    explicit GroupSet(size_t count) : mSlots(*mTable)
    {
        size_t size = 16;
        // A power of two lets a mask replace a division, and at least twice count slots leave half
        // of them empty, so a probe always meets an empty slot and ends: 1000 groups get 2048
        // slots. No more than count different groups may be inserted.
        while (size < 2 * count)
            size *= 2;
        mSlots.assign(size, nullptr);
        mMask = size - 1;
    }
    void Insert(const NSetupGroup* group)
    {
        // Null marks a free slot, so null itself cannot be a member. On a collision the search
        // moves to the next slot and wraps at the end of the table.
        for (size_t k = Slot(group);; k = (k + 1) & mMask) {
            if (mSlots[k] == group)
                return;
            if (!mSlots[k]) {
                mSlots[k] = group;
                return;
            }
        }
    }
    bool Holds(const NSetupGroup* group) const
    {
        for (size_t k = Slot(group);; k = (k + 1) & mMask) {
            if (mSlots[k] == group)
                return true;
            if (!mSlots[k])
                return false;
        }
    }

private:
    size_t Slot(const NSetupGroup* group) const
    {
        // The low four address bits are dropped because alignment tends to make them alike for all
        // groups; the product spreads the rest, and its upper half picks the slot.
        const auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(group));
        return static_cast<size_t>(((a >> 4) * 0x9E3779B97F4A7C15ull) >> 32) & mMask;
    }

    // Must stay declared before mSlots, which the constructor binds to this list.
    NScratchList<const NSetupGroup*> mTable;
    std::vector<const NSetupGroup*>& mSlots;
    size_t mMask = 0;
};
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
    // Under a parent the points carry parameter groups from the start; without one they get them
    // only when GetGroup is called, so a working copy can go without.
    if (parent) {
        mPointGroups = true;
        parent->AddGroup(&mGroup);
    }
}

// The copy takes the name, frame link, side and points, but stands under no parent group, and its
// figures are measured afresh when first asked for.
NShape::NShape(const NShape& other)
    : NObserver(), NWLanguage(other), mGroup(other.mGroup.GetName())
{
    mCheckList.SetLanguage(this);
    Initialize();
    {
        // Read under the source's lock, as the copy of its points below: a
        // writer may be replacing its outline.
        std::scoped_lock lock(mLock, other.mLock);
        mFrameShape = other.mFrameShape;
        mFrameSide = other.mFrameSide;
    }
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
    AssignPoints(other);
    return *this;
}

// Returns whether the number of points or any point value changed, which lets UpdateFromFrame skip
// measuring. Points are reused by position: with 360 needed, an outline holding 300 overwrites
// them and adds 60, one holding 400 drops 40.
bool NShape::AssignPoints(const NShape& other)
{
    if (this == &other)
        return false;
    std::scoped_lock lock(mLock, other.mLock);
    mFrameSide = other.mFrameSide;
    // The points this outline has already take the source's values; the
    // result is the same as with new points: every value and the corner mark
    // copied, the central-corner mark cleared.
    const size_t n = other.mPoints.size();
    const size_t kept = std::min(n, mPoints.size());
    const bool ordered = GroupsFollowPoints();
    bool changed = n != mPoints.size();
    for (size_t i = 0; i < kept; ++i) {
        NShapePoint& p = *mPoints[i];
        // Assign stands first so that it runs for every point; behind the || it would be skipped
        // once changed is true.
        changed = p.Assign(*other.mPoints[i]) || changed;
        p.SetCentralCorner(false);
    }
    DropPointsFrom(n);
    auto spares = SparePoints::TakeMany(n - kept);
    for (size_t i = kept; i < n; ++i) {
        const size_t k = i - kept;
        *NewPoint(PointName(static_cast<int>(i)), k < spares.size() ? std::move(spares[k]) : nullptr) =
            *other.mPoints[i];
    }
    // New points were named by their index, so the list is renamed only if the groups were out of
    // order before.
    UpdateNumPoints(!ordered);
    return changed;
}

// Only marks the figures stale, so changing a thousand points costs no measuring until a figure is
// asked for.
void NShape::UpdateObserver(NUtils::NObservable*, void*) { mValuesStale = true; }

NShapePoint* NShape::NewPoint(const std::string& name) { return NewPoint(name, SparePoints::Take()); }

// Appends the point whatever place it is meant for; InsertNewPoint moves it. The name counts only
// while point groups are in use. A recycled point is adopted or reset, a null one is replaced by a
// new object, and either way this outline becomes its owner and observer.
NShapePoint* NShape::NewPoint(const std::string& name, std::unique_ptr<NShapePoint> point)
{
    Lock lock(mLock);
    if (mPointGroups) {
        if (point)
            point->Adopt(name, &mGroup);
        else
            point = std::make_unique<NShapePoint>(name, &mGroup);
    } else if (point) {
        point->ResetToNew();
    } else {
        point = std::make_unique<NShapePoint>(std::string(), nullptr);
    }
    point->mOwner = this;
    point->AddObserver(this, NUtils::OBSERVER_NORMAL);
    mPoints.push_back(std::move(point));
    return mPoints.back().get();
}

void NShape::BuildPointGroups()
{
    Lock lock(mLock);
    if (mPointGroups)
        return;
    for (size_t i = 0; i < mPoints.size(); ++i)
        mPoints[i]->Build(PointName(static_cast<int>(i)), &mGroup);
    mPointGroups = true;
}

NSetupGroup* NShape::GetGroup()
{
    BuildPointGroups();
    return &mGroup;
}

const NSetupGroup* NShape::GetGroup() const
{
    const_cast<NShape*>(this)->BuildPointGroups();
    return &mGroup;
}

// Cuts the ties to this outline, so that a point waiting in the store does not refer to an outline
// that may be gone.
void NShape::ReleasePoint(NShapePoint& p)
{
    p.RemoveObserver(this);
    p.DropGroup();
    p.mOwner = nullptr;
}

// Compares the addresses of the groups, not their names. A child of mGroup that belongs to no
// point makes the counts differ, so the answer is then false and the callers rename.
bool NShape::GroupsFollowPoints() const
{
    if (!mPointGroups)
        return true;
    if (mGroup.GetNbrOfGroup() != mPoints.size())
        return false;
    for (size_t i = 0; i < mPoints.size(); ++i)
        if (mGroup.GetGroup(static_cast<unsigned>(i)) != mPoints[i]->GetGroup())
            return false;
    return true;
}

void NShape::DropPointsFrom(size_t first)
{
    if (first >= mPoints.size())
        return;
    if (!mPointGroups) {
        // Taken from the end, three points enter the store as 2, 1, 0, and the next outline pops
        // them as 0, 1, 2.
        while (mPoints.size() > first) {
            ReleasePoint(*mPoints.back());
            SparePoints::Give(std::move(mPoints.back()));
            mPoints.pop_back();
        }
        return;
    }
    // A point would take its group out of ours by name, searching the whole
    // list each time: the outline takes them all out at once instead.
    GroupSet dropped(mPoints.size() - first);
    for (size_t i = first; i < mPoints.size(); ++i)
        dropped.Insert(mPoints[i]->GetGroup());
    std::vector<NSetupGroup*> kept;
    kept.reserve(mGroup.GetNbrOfGroup());
    for (unsigned i = 0; i < mGroup.GetNbrOfGroup(); ++i) {
        NSetupGroup* g = mGroup.GetGroup(i);
        if (!dropped.Holds(g))
            kept.push_back(g);
    }
    mGroup.ClearGroups();
    for (NSetupGroup* g : kept)
        mGroup.AddGroup(g);
    while (mPoints.size() > first) {
        NShapePoint& p = *mPoints.back();
        p.SetParentGroup(nullptr);
        ReleasePoint(p);
        SparePoints::Give(std::move(mPoints.back()));
        mPoints.pop_back();
    }
}

// Leaves NumPoints and the stale mark to the callers. With reset, the points kept from before are
// made new again; added ones come from NewPoint.
void NShape::ResizePointList(size_t count, bool reset)
{
    const size_t kept = std::min(count, mPoints.size());
    if (reset)
        for (size_t i = 0; i < kept; ++i)
            mPoints[i]->ResetToNew();
    DropPointsFrom(count);
    auto spares = SparePoints::TakeMany(count - kept);
    for (size_t i = kept; i < count; ++i) {
        const size_t k = i - kept;
        NewPoint(PointName(static_cast<int>(i)), k < spares.size() ? std::move(spares[k]) : nullptr);
    }
}

// ---------------------------------------------------------------- point list

void NShape::AddPoint(double x, double y, double z) { InsertPoint(APPEND, x, y, z); }

void NShape::AddPoint(double r, const NAngle& a, double z) { InsertPoint(APPEND, r, a, z); }

// Runs before a point is created, so a refused index leaves the outline as it was. An index equal
// to the count is allowed and appends: with 5 points, 5 passes and 6 throws.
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
    // With 4 points and index 1, the new point stands at 4 and is moved to 1, and the old 1 to 3
    // become 2 to 4. The names then no longer fit the places, so they are all redone.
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

// The caller must hold the lock, have checked the index, and call UpdateNumPoints afterwards.
void NShape::DeletePointNoLock(int index)
{
    auto it = mPoints.begin() + index;
    NShapePoint& p = **it;
    if (mPointGroups) {
        std::vector<NSetupGroup*> kept;
        kept.reserve(mGroup.GetNbrOfGroup());
        for (unsigned i = 0; i < mGroup.GetNbrOfGroup(); ++i)
            if (mGroup.GetGroup(i) != p.GetGroup())
                kept.push_back(mGroup.GetGroup(i));
        mGroup.ClearGroups();
        for (NSetupGroup* g : kept)
            mGroup.AddGroup(g);
        p.SetParentGroup(nullptr);
    }
    ReleasePoint(p);
    // p refers to the object given away here and must not be used after this; the erase then
    // removes only an empty pointer.
    SparePoints::Give(std::move(*it));
    mPoints.erase(it);
}

void NShape::DeletePoint(int index)
{
    Lock lock(mLock);
    if (index < 0 || index >= GetNumPoints())
        Throw(ERR_SHAPE_POINT_CANT_DELETE);
    DeletePointNoLock(index);
    // Later points move up by one, so with point groups in use, deleting index 2 turns Point3 into
    // Point2.
    UpdateNumPoints(true);
}

// Leaves the measured figures as they are, and Recalculate does not measure an empty outline,
// which is why Clear sets them to zero itself.
void NShape::ClearPoints()
{
    Lock lock(mLock);
    DropPointsFrom(0);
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
    // NumPoints is the wanted size here and is read before the list changes; a negative value
    // counts as 0.
    const int n = std::max(NumPoints.GetValue(), 0);
    // Points kept from before are made new again: the same as new points.
    const bool ordered = GroupsFollowPoints();
    ResizePointList(static_cast<size_t>(n), true);
    if (!ordered)
        UpdateNumPoints(true);
    NumPoints.SetValue(n);
    mValuesStale = true;
}

// Overwrites values only: the list keeps its length, points beyond the source's count stay as they
// were, and a source with more points than this outline throws before anything is copied.
void NShape::CopyPoints(const NShape& source)
{
    if (this == &source)
        return;
    std::scoped_lock lock(mLock, source.mLock);
    const int n = source.GetNumPoints();
    if (n > GetNumPoints())
        Throw(ERR_SHAPE_POINT_OUT_OF_RANGE);
    for (int i = 0; i < n; ++i)
        *mPoints[static_cast<size_t>(i)] = *source.mPoints[static_cast<size_t>(i)];
}

// The reference outlives the lock taken here and is good only while the point stays in this
// outline. The const overload hands out a copy instead.
NShapePoint& NShape::operator[](int index)
{
    Lock lock(mLock);
    if (index < 0 || index >= GetNumPoints())
        Throw(ERR_SHAPE_POINT_OUT_OF_RANGE);
    return *mPoints[static_cast<size_t>(index)];
}

NShapePoint NShape::operator[](int index) const
{
    Lock lock(mLock);
    if (index < 0 || index >= GetNumPoints())
        Throw(ERR_SHAPE_POINT_OUT_OF_RANGE);
    return NShapePoint(*mPoints[static_cast<size_t>(index)]);
}

// Unlike operator[] this checks nothing; the index must be valid.
NShapePoint& NShape::GetOrigPoint(int index) const
{
    Lock lock(mLock);
    return *mPoints[static_cast<size_t>(index)];
}

NShapePoint& NShape::back()
{
    Lock lock(mLock);
    if (mPoints.empty())
        throw NUtils::NWException("Invalid Index");
    return *mPoints.back();
}

// The outline keeps ownership. A dropped point may be recycled for another outline, so the
// pointers must not be kept past a change of the list.
std::vector<NShapePoint*> NShape::GetPoints() const
{
    Lock lock(mLock);
    std::vector<NShapePoint*> out;
    out.reserve(mPoints.size());
    for (const auto& p : mPoints)
        out.push_back(p.get());
    return out;
}

void NShape::NamePoint(int index, char* buffer, size_t size) const
{
    Lock lock(mLock);
    if (buffer && size > 0)
        std::snprintf(buffer, size, "Point%d", index);
}

void NShape::UpdateNumPoints(bool rename)
{
    Lock lock(mLock);
    NumPoints.SetValue(GetNumPoints());
    mValuesStale = true;
    if (!rename || !mPointGroups)
        return;
    // Detach every point group, rename, and attach them again in list order so
    // that the group's children follow the list and no two share a name.
    GroupSet pointGroups(mPoints.size());
    for (const auto& p : mPoints)
        pointGroups.Insert(p->GetGroup());
    std::vector<NSetupGroup*> others;
    for (unsigned i = 0; i < mGroup.GetNbrOfGroup(); ++i) {
        NSetupGroup* g = mGroup.GetGroup(i);
        if (!pointGroups.Holds(g))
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

// A count of 2 turns 0 1 2 3 4 into 2 3 4 0 1; 0 or the full length changes nothing. Point groups
// keep their old order and names here, so GroupsFollowPoints answers false until the next
// renaming.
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
    // As clearing and adding each point (X, Y, then Z 0, no corner mark),
    // on the point objects the outline has.
    // Each kept point is made new and written in one visit, so that a large
    // outline is walked through once, not twice.
    const bool ordered = GroupsFollowPoints();
    auto write = [&](size_t i) {
        NShapePoint& p = *mPoints[i];
        p.X.SetValue(points[i].x);
        p.Y.SetValue(points[i].y);
        p.Z.SetValue(0.0);
        p.SetCorner(false);
    };
    const size_t kept = std::min(points.size(), mPoints.size());
    for (size_t i = 0; i < kept; ++i) {
        mPoints[i]->ResetToNew();
        write(i);
    }
    // The kept points were reset one by one above, so reset is false here; resetting again would
    // wipe the coordinates just written.
    ResizePointList(points.size(), false);
    for (size_t i = kept; i < points.size(); ++i)
        write(i);
    UpdateNumPoints(!ordered);
}

// ------------------------------------------------------------- boxing values

double NShape::GetA(double* a, double* minX, double* maxX)
{
    Lock lock(mLock);
    // Measures only if the figures are stale, so reading several of them in a row costs one pass.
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
    Lock lock(mLock);
    Recalculate();
    if (b)
        *b = mB;
    if (minY)
        *minY = mMinY;
    if (maxY)
        *maxY = mMaxY;
    return mB;
}

// c is the closed length in the XY plane, cSpace the length with Z included.
double NShape::GetC(double* c, double* cSpace)
{
    Lock lock(mLock);
    Recalculate();
    if (c)
        *c = mC;
    if (cSpace)
        *cSpace = mCSpace;
    return mC;
}

double NShape::GetED(double* ed, NAngle* edAngle)
{
    Lock lock(mLock);
    Recalculate();
    if (ed)
        *ed = mED;
    if (edAngle)
        *edAngle = mEDAngle;
    return mED;
}

void NShape::GetDecentration(double* x, double* y)
{
    Lock lock(mLock);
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
    // The extremes start at 0, so the origin counts as part of the box: points with x from 5 to 20
    // give an A of 20.
    mMaxX = mMinX = mMaxY = mMinY = 0.0;
    mC = mCSpace = 0.0;
    mED = 0.0;
    EDDisplay.SetValue(0.0, false, nullptr, false, true);
    // Starting from the last point brings the closing edge into the circumference.
    const NShapePoint* previous = mPoints.back().get();
    for (const auto& p : mPoints) {
        MeasurePoint(*p, *previous);
        previous = p.get();
    }
    PublishBoxing();
}

void NShape::PublishBoxing()
{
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
    Lock lock(mLock);
    NShapePoint* p = mPoints[static_cast<size_t>(index)].get();
    MeasurePoint(*p, *previous);
    previous = p;
}

void NShape::MeasurePoint(const NShapePoint& p, const NShapePoint& previous)
{
    const double x = p.X.GetValue();
    const double y = p.Y.GetValue();
    mMaxX = std::max(mMaxX, x);
    mMinX = std::min(mMinX, x);
    mMaxY = std::max(mMaxY, y);
    mMinY = std::min(mMinY, y);
    const double d = std::hypot(x - previous.X.GetValue(), y - previous.Y.GetValue());
    // The second hypot adds the height to the planar length: steps of 3, 4 and 12 give d = 5 and
    // d3 = 13.
    const double d3 = std::hypot(d, p.Z.GetValue() - previous.Z.GetValue());
    mC += d;
    mCSpace += d3;
    const double diameter = 2.0 * p.R.GetValue();
    // Among equal diameters the first point measured decides the angle.
    if (diameter > mED) {
        mED = diameter;
        mEDAngle = NAngle(p.A.GetRadians(), NAngle::RADIANS);
    }
}

// ------------------------------------------------------------- frame, origin

void NShape::SetFrameSide(char side)
{
    Lock lock(mLock);
    mFrameSide = side;
}

char NShape::GetFrameSide() const
{
    Lock lock(mLock);
    return mFrameSide;
}

// The frame outline is not owned and must live as long as UpdateFromFrame may read it.
void NShape::SetFrameInfo(NShape* frameShape, char side)
{
    Lock lock(mLock);
    mFrameShape = frameShape;
    mFrameSide = side;
}

NShape* NShape::GetFrameShape() const
{
    Lock lock(mLock);
    return mFrameShape;
}

bool NShape::IsOriginUpdated() const
{
    Lock lock(mLock);
    return mOriginMoved;
}

void NShape::UpdateFromFrame()
{
    Lock lock(mLock);
    if (!mFrameShape || mFrameShape == this)
        return;
    // An outline reloaded from a frame outline it already holds (the size
    // observers reload it several times per trace the host sends) keeps
    // what was measured from its points: measuring the same values again
    // gives every result bit for bit, so only what measuring publishes is
    // done again.
    const bool measured = !mValuesStale && !mPoints.empty();
    // AssignPoints marks the figures stale even when nothing differs, so measured has to be taken
    // before this call.
    const bool changed = AssignPoints(*mFrameShape);
    if (measured && !changed) {
        EDDisplay.SetValue(0.0, false, nullptr, false, true);
        PublishBoxing();
    } else {
        mValuesStale = true;
        Recalculate();
    }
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
    Lock lock(mLock);
    // The shift is made once per load; UpdateFromFrame clears the mark. With the box centre at
    // (10, 4) and a call for (0, 0), the points move by (-10, -4).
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
    std::scoped_lock lock(mLock, other.mLock);
    const int n = NumPoints.GetValue();
    if (n > other.GetNumPoints() || n > GetNumPoints())
        return false;
    // Points are compared place by place, so the same outline with another start or direction
    // counts as different. Extra points in other are ignored here; operator== compares the counts
    // first.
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
    Lock lock(mLock);
    NShape flipped(other);
    flipped.FlipPoints(NAngle(90.0, NAngle::DEGREES));
    return IsIdenticalShape(flipped);
}

bool NShape::operator==(const NShape& other) const
{
    std::scoped_lock lock(mLock, other.mLock);
    if (NumPoints.GetValue() != other.NumPoints.GetValue())
        return false;
    return IsIdenticalShape(other) || IsFlippedShape(other);
}

void NShape::CheckIsJobValid(uint32_t mask) const
{
    Lock lock(mLock);
    // An outline without points is refused here only if its group is named EdgeShape; otherwise
    // the parameter checks decide.
    if (mPoints.empty() && mGroup.GetName() == "EdgeShape")
        Throw(ERR_SHAPE_NOT_DEFINED);
    mCheckList.Run(mask);
    for (const auto& p : mPoints)
        p->CheckIsJobValid(mask);
}

void NShape::CheckAndSetPointRadiusInvalid(int index)
{
    Lock lock(mLock);
    if (index < 0 || index >= NumPoints.GetValue() || index >= GetNumPoints())
        return;
    NShapePoint& p = *mPoints[static_cast<size_t>(index)];
    const double r = p.R.GetValue();
    // A radius of exactly 45 keeps its state; 0 and anything above 45 are marked invalid.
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
    Lock lock(mLock);
    auto box = std::make_unique<NShape>("", nullptr);
    if (mPoints.empty())
        return box;
    // Starting from the far ends lets the first point set all four limits, so unlike in
    // Recalculate the origin is not drawn into the box: x from 5 to 20 stays 5 to 20. The corners
    // then run counterclockwise from (maxX, maxY).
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
    // 30 degrees become 330, but 0 becomes a full turn, so a caller that needs the normal range
    // must normalize afterwards.
    point.A.SetRadians(NAngle::TWO_PI - point.A.GetAngle().GetRadians());
}

// Compares the stored angles as they are, so points should be normalized before sorting by this.
bool PointAngleLess(const NShapePoint& p, const NShapePoint& q) { return p.A.GetRadians() < q.A.GetRadians(); }

// Tells whether the step from the last point seen to this one goes in the positive direction,
// taken the short way round: from 350 to 10 degrees the difference of -340 becomes +20. It
// remembers the point it was given, so points must come in list order; an equal angle counts as
// positive.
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
