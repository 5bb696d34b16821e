#include "job/lens/NEdgeAngle.h"

#include "job/outline/NDegrees.h"
#include "job/outline/NJobTypes.h"
#include "nutils/text/NWException.h"

#include <cmath>
#include <cstdio>

namespace NJob {

namespace {
bool OnArc(double x, double start, double end, double* fraction = nullptr)
{
    return NAngle(x, NAngle::RADIANS).IsBetween(NAngle(start, NAngle::RADIANS), NAngle(end, NAngle::RADIANS), fraction);
}
} // namespace

void NEdgeAngle_Language::DefineText()
{
    SetText("ERR_EDGE_ANGLE_OUT_OF_RANGE", "The requested edge segment index is out of range.");
    SetText("ERR_EDGE_ANGLE_CANT_INSERT", "The segment cannot be inserted at the requested location.");
    SetText("ERR_EDGE_ANGLE_CONFLICT",
            "The new segment produces a conflict in edge angles.  The new segment overlaps an existing segment.");
    SetText("ERR_EDGE_ANGLE_CANT_DELETE", "The segment cannot be deleted from the requested location.");
    SetText("ERR_TYPE_INVALID", "The edge angle segment type is invalid.");
    SetText("ERR_MODIFIER_INVALID", "The edge angle segment modifier is invalid.");
    SetText("DYNAMIC", "Dynamic");
    SetText("FIXED", "Fixed");
}

void NEdgeAngleSegment_Language::DefineText()
{
    SetText("ERR_EDGE_ANGLE_ANGLE_ERROR", "The specified end angle must be greater than the start angle.");
    SetText("ERR_EDGE_ANGLE_RANGE_ERROR",
            "The difference between the end angle and start angle must be < 360 degrees.");
    SetText("ERR_TYPE_INVALID", "The edge angle segment type is invalid.");
    SetText("ERR_MODIFIER_INVALID", "The edge angle segment modifier is invalid.");
    SetText("ERR_START_ANGLE_MIN_INVALID", "The edge angle segment start angle minimum is invalid.");
    SetText("ERR_START_ANGLE_MAX_INVALID", "The edge angle segment start angle maximum is invalid.");
    SetText("ERR_END_ANGLE_MIN_INVALID", "The edge angle segment end angle minimum is invalid.");
    SetText("ERR_END_ANGLE_MAX_INVALID", "The edge angle segment end angle maximum is invalid.");
}

// ---------------------------------------------------------------- segment

NEdgeAngleSegment::NEdgeAngleSegment(const std::string& name, NSetupGroup* parent)
    : NWLanguage(NEdgeAngleSegment_Language().GetClassID()), mParentGroup(parent), mGroup(name)
{
    if (parent)
        parent->AddGroup(&mGroup);
    Initialize();
}

NEdgeAngleSegment::NEdgeAngleSegment(const NEdgeAngleSegment& other)
    : NObserver(), NWLanguage(other), mParentGroup(nullptr), mGroup(other.mGroup.GetName())
{
    Initialize();
    *this = other;
}

NEdgeAngleSegment::~NEdgeAngleSegment()
{
    if (mParentGroup && !mGroup.GetName().empty())
        mParentGroup->RemoveGroup(mGroup.GetName());
    StartAngleMin.RemoveObserver(this);
    StartAngleMax.RemoveObserver(this);
    EndAngleMax.RemoveObserver(this);
    EndAngleMin.RemoveObserver(this);
}

void NEdgeAngleSegment::Initialize()
{
    Type.SetName("Type");
    if (Type.GetItemCount() == 0) {
        Type.AddItem(std::make_unique<NUtils::NListItem>("Dynamic", "", EDGE_ANGLE_DYNAMIC, true));
        Type.AddItem(std::make_unique<NUtils::NListItem>("Fixed", "", EDGE_ANGLE_FIXED, true));
    }
    Type.GoToID(EDGE_ANGLE_FIXED, NUtils::NListParam::CURRENT_MOVED);
    Modifier.InitAngle(Degrees(0.0), Degrees(0.0), Degrees(55.0), "Modifier");
    StartAngleMin.InitAngle(Degrees(-kJobUnsetValue), Degrees(-360.0), Degrees(360.0), "StartAngleMin");
    StartAngleMax.InitAngle(Degrees(-kJobUnsetValue), Degrees(-360.0), Degrees(360.0), "StartAngleMax");
    EndAngleMax.InitAngle(Degrees(-kJobUnsetValue), Degrees(-360.0), Degrees(360.0), "EndAngleMax");
    EndAngleMin.InitAngle(Degrees(-kJobUnsetValue), Degrees(-360.0), Degrees(360.0), "EndAngleMin");
    mGroup.AddParam(&Type);
    mGroup.AddParam(&Modifier);
    mGroup.AddParam(&StartAngleMin);
    mGroup.AddParam(&StartAngleMax);
    mGroup.AddParam(&EndAngleMax);
    mGroup.AddParam(&EndAngleMin);
    StartAngleMin.AddObserver(this);
    StartAngleMax.AddObserver(this);
    EndAngleMax.AddObserver(this);
    EndAngleMin.AddObserver(this);
    mCheckList.SetLanguage(this);
    mCheckList.ClearChecks();
    mCheckList.AddCheck(&Type, 4, "ERR_TYPE_INVALID");
    mCheckList.AddCheck(&Modifier, 4, "ERR_MODIFIER_INVALID");
    mCheckList.AddCheck(&StartAngleMin, 4, "ERR_START_ANGLE_MIN_INVALID");
    mCheckList.AddCheck(&StartAngleMax, 4, "ERR_START_ANGLE_MAX_INVALID");
    mCheckList.AddCheck(&EndAngleMax, 4, "ERR_END_ANGLE_MIN_INVALID");
    mCheckList.AddCheck(&EndAngleMin, 4, "ERR_END_ANGLE_MAX_INVALID");
}

NEdgeAngleSegment& NEdgeAngleSegment::operator=(const NEdgeAngleSegment& other)
{
    if (this == &other)
        return *this;
    // The six arrive one by one; a window that is consistent before and after
    // the copy must not fail on a mix of old and new angles.
    mCopying = true;
    try {
        Type = other.Type;
        Modifier = other.Modifier;
        StartAngleMin = other.StartAngleMin;
        StartAngleMax = other.StartAngleMax;
        EndAngleMax = other.EndAngleMax;
        EndAngleMin = other.EndAngleMin;
    } catch (...) {
        mCopying = false;
        throw;
    }
    mCopying = false;
    CheckWindow();
    return *this;
}

void NEdgeAngleSegment::CheckIsJobValid(uint32_t mask) const { mCheckList.Run(mask); }

void NEdgeAngleSegment::UpdateObserver(NUtils::NObservable* source, void*)
{
    if (mCopying)
        return;
    if (source == &StartAngleMin || source == &StartAngleMax || source == &EndAngleMax || source == &EndAngleMin)
        CheckWindow();
}

void NEdgeAngleSegment::CheckWindow() const
{
    if (!StartAngleMin.IsValid() || !StartAngleMax.IsValid() || !EndAngleMax.IsValid() || !EndAngleMin.IsValid())
        return;
    const double a = StartAngleMin.GetRadians();
    const double b = StartAngleMax.GetRadians();
    const double c = EndAngleMax.GetRadians();
    const double d = EndAngleMin.GetRadians();
    if (a > b || b > c || c > d)
        throw NUtils::NWException(GetStringID("ERR_EDGE_ANGLE_ANGLE_ERROR"));
    if (d - a >= 6.283185307179586)
        throw NUtils::NWException(GetStringID("ERR_EDGE_ANGLE_RANGE_ERROR"));
}

// ---------------------------------------------------------------- edge angle

NEdgeAngle::NEdgeAngle(const std::string& name, NSetupGroup* parent)
    : NWLanguage(NEdgeAngle_Language().GetClassID()), mGroup(name)
{
    if (parent)
        parent->AddGroup(&mGroup);
    Initialize();
}

NEdgeAngle::NEdgeAngle(const NEdgeAngle& other) : NObserver(), NWLanguage(other), mGroup(other.mGroup.GetName())
{
    Initialize();
    *this = other;
}

NEdgeAngle::~NEdgeAngle()
{
    Type.RemoveObserver(this);
    mSegments.clear();
}

void NEdgeAngle::Throw(const char* key) const { throw NUtils::NWException(GetStringID(key)); }

void NEdgeAngle::Initialize()
{
    Type.SetName("Type");
    if (Type.GetItemCount() == 0) {
        Type.AddItem(std::make_unique<NUtils::NListItem>(GetTranslatedText("FIXED").GetUTF8(), "", EDGE_ANGLE_FIXED,
                                                         true));
        Type.AddItem(std::make_unique<NUtils::NListItem>(GetTranslatedText("DYNAMIC").GetUTF8(), "",
                                                         EDGE_ANGLE_DYNAMIC, true));
    }
    Type.GoToID(EDGE_ANGLE_FIXED, NUtils::NListParam::CURRENT_MOVED);
    Modifier.InitAngle(Degrees(0.0), Degrees(0.0), Degrees(55.0), "Modifier");
    Modifier.SetUILabel("");
    Modifier.SetUnit(NUtils::NUIParam::UNIT_DEGREE);
    Modifier.SetVisible(true);
    NumSegments.Init(0, 0, 2147483647, "NumSegments");
    UseAux.Init(false, "UseAux");
    UseAux.SetUILabel("Use Aux");
    UseAux.SetVisible(false);
    mGroup.AddParam(&UseAux);
    mGroup.AddParam(&Type);
    mGroup.AddParam(&Modifier);
    mGroup.AddParam(&NumSegments);
    Type.AddObserver(this);
    mCheckList.SetLanguage(this);
    mCheckList.ClearChecks();
    mCheckList.AddCheck(&Type, 4, "ERR_TYPE_INVALID");
    mCheckList.AddCheck(&Modifier, 4, "ERR_MODIFIER_INVALID");
}

NEdgeAngle& NEdgeAngle::operator=(const NEdgeAngle& other)
{
    if (this == &other)
        return *this;
    mSegments.clear();
    Type = other.Type;
    UseAux = other.UseAux;
    Modifier = other.Modifier;
    for (const auto& source : other.mSegments) {
        auto segment = std::make_unique<NEdgeAngleSegment>(NameSegment(GetNumSegments()), &mGroup);
        *segment = *source;
        mSegments.push_back(std::move(segment));
    }
    UpdateNumSegments();
    return *this;
}

void NEdgeAngle::CheckIsJobValid(uint32_t mask) const
{
    mCheckList.Run(mask);
    for (const auto& segment : mSegments)
        segment->CheckIsJobValid(mask);
}

void NEdgeAngle::UpdateFieldVisibility() { Modifier.SetVisible(Type.GetId() == EDGE_ANGLE_FIXED); }

void NEdgeAngle::UpdateObserver(NUtils::NObservable* source, void*)
{
    if (source != &Type)
        return;
    UpdateFieldVisibility();
    if (Type.GetId() == EDGE_ANGLE_DYNAMIC)
        Modifier.SetValid(true);
}

NEdgeAngleSegment& NEdgeAngle::operator[](int index)
{
    if (index < 0 || index >= GetNumSegments())
        Throw("ERR_EDGE_ANGLE_OUT_OF_RANGE");
    return *mSegments[static_cast<size_t>(index)];
}

NEdgeAngleSegment NEdgeAngle::operator[](int index) const
{
    if (index < 0 || index >= GetNumSegments())
        Throw("ERR_EDGE_ANGLE_OUT_OF_RANGE");
    return NEdgeAngleSegment(*mSegments[static_cast<size_t>(index)]);
}

std::string NEdgeAngle::NameSegment(int index) { return "Segment" + std::to_string(index); }

void NEdgeAngle::InsertSegment(int index, const NEdgeAngleSegment& source)
{
    const int count = GetNumSegments();
    if (index == APPEND)
        index = count;
    if (index < 0 || index > count)
        Throw("ERR_EDGE_ANGLE_CANT_INSERT");

    const double na = source.StartAngleMin.GetRawValue();
    const double nd = source.EndAngleMin.GetRawValue();
    for (const auto& existing : mSegments) {
        const double ea = existing->StartAngleMin.GetRawValue();
        const double ed = existing->EndAngleMin.GetRawValue();
        if (OnArc(na, ea, ed) || OnArc(nd, ea, ed) || OnArc(ea, na, nd) || OnArc(ed, na, nd))
            Throw("ERR_EDGE_ANGLE_CONFLICT");
    }

    // Destroying the new segment on failure takes its group out again.
    auto segment = std::make_unique<NEdgeAngleSegment>(NameSegment(count), &mGroup);
    segment->Type.GoToID(source.Type.GetId(), NUtils::NListParam::CURRENT_MOVED);
    segment->Modifier.SetRadians(source.Modifier.GetRawValue());
    segment->StartAngleMin.SetRadians(source.StartAngleMin.GetRawValue());
    segment->StartAngleMax.SetRadians(source.StartAngleMax.GetRawValue());
    segment->EndAngleMax.SetRadians(source.EndAngleMax.GetRawValue());
    segment->EndAngleMin.SetRadians(source.EndAngleMin.GetRawValue());
    mSegments.insert(mSegments.begin() + index, std::move(segment));
    UpdateNumSegments();
}

void NEdgeAngle::DeleteSegment(int index)
{
    if (index < 0 || index >= GetNumSegments())
        Throw("ERR_EDGE_ANGLE_CANT_DELETE");
    mSegments.erase(mSegments.begin() + index);
    UpdateNumSegments();
}

void NEdgeAngle::ClearSegments()
{
    mSegments.clear();
    UpdateNumSegments();
}

void NEdgeAngle::UpdateNumSegments()
{
    NumSegments.SetValue(GetNumSegments());
    for (int i = 0; i < GetNumSegments(); ++i)
        mSegments[static_cast<size_t>(i)]->GetGroup()->SetName(NameSegment(i));
}

void NEdgeAngle::AllocateStorage()
{
    const int n = NumSegments.GetValue();
    ClearSegments();
    for (int i = 0; i < n; ++i)
        mSegments.push_back(std::make_unique<NEdgeAngleSegment>(NameSegment(i), &mGroup));
    UpdateNumSegments();
}

bool NEdgeAngle::GetEdgeAngle(const NAngle& angle, int* type, NAngle* modifier, double* weight) const
{
    if (!type || !modifier || !weight)
        return false;
    const double x = angle.GetRadians();
    for (const auto& segment : mSegments) {
        const double a = segment->StartAngleMin.GetRawValue();
        const double b = segment->StartAngleMax.GetRawValue();
        const double c = segment->EndAngleMax.GetRawValue();
        const double d = segment->EndAngleMin.GetRawValue();
        if (!OnArc(x, a, d))
            continue;
        *type = segment->Type.GetId();
        *modifier = segment->Modifier.GetAngle();
        double fraction = 0.0;
        if (OnArc(x, b, c))
            *weight = 1.0;
        else if (OnArc(x, c, d, &fraction))
            *weight = 1.0 - fraction;
        else {
            OnArc(x, a, b, &fraction);
            *weight = fraction;
        }
        return true;
    }
    *type = Type.GetId();
    *modifier = Modifier.GetAngle();
    *weight = 1.0;
    return true;
}

std::string NEdgeAngle::ToString() const
{
    char buffer[512];
    if (Type.GetId() == EDGE_ANGLE_FIXED)
        std::snprintf(buffer, sizeof(buffer), "%c;%0.2f", static_cast<char>(Type.GetId()), Modifier.GetDegrees());
    else
        std::snprintf(buffer, sizeof(buffer), "%c", static_cast<char>(Type.GetId()));
    return buffer;
}

} // namespace NJob
