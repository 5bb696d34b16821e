#include "job/lens/NEdgeStyle.h"

#include "job/outline/NDegrees.h"
#include "nutils/text/NWException.h"

#include <algorithm>
#include <cmath>

namespace NJob {

void NEdgeStyle_Language::DefineText()
{
    SetText("ERR_EDGE_STYLE_OUT_OF_RANGE", "The requested edge segment index is out of range.");
    SetText("ERR_EDGE_STYLE_CANT_INSERT", "The segment cannot be inserted at the requested location.");
    SetText("ERR_EDGE_STYLE_CANT_DELETE", "The segment cannot be deleted from the requested location.");
    SetText("ERR_TYPE_INVALID", "The edge style type is invalid.");
    SetText("PLASTIC", "Plastic");
    SetText("METAL", "Metal");
    SetText("RIMLESS", "Rimless");
    SetText("GROOVE", "Groove");
}

void NEdgeStyleSegment_Language::DefineText()
{
    SetText("ERR_EDGE_STYLE_ANGLE_ERROR", "The specified end angle must be greater than the start angle.");
    SetText("ERR_EDGE_STYLE_RANGE_ERROR",
            "The difference between the end angle and start angle must be < 360 degrees.");
    SetText("ERR_TYPE_INVALID", "The edge style segment type is invalid.");
    SetText("ERR_START_ANGLE_INVALID", "The edge style segment start angle is invalid.");
    SetText("ERR_END_ANGLE_INVALID", "The edge style segment end angle is invalid.");
}

// ---------------------------------------------------------------- segment

NEdgeStyleSegment::NEdgeStyleSegment(const std::string& name, NSetupGroup* parent)
    : NWLanguage(NEdgeStyleSegment_Language().GetClassID()), mParentGroup(parent), mGroup(name)
{
    if (parent)
        parent->AddGroup(&mGroup);
    Initialize();
}

NEdgeStyleSegment::NEdgeStyleSegment(const NEdgeStyleSegment& other)
    : NObserver(), NWLanguage(other), mParentGroup(nullptr), mGroup(other.mGroup.GetName())
{
    Initialize();
    *this = other;
}

NEdgeStyleSegment::~NEdgeStyleSegment()
{
    if (mParentGroup && !mGroup.GetName().empty())
        mParentGroup->RemoveGroup(mGroup.GetName());
    StartAngle.RemoveObserver(this);
    EndAngle.RemoveObserver(this);
}

void NEdgeStyleSegment::Initialize()
{
    Type.SetName("Type");
    if (Type.GetItemCount() == 0) {
        const char* labels[] = {"?", "Plastic", "Metal", "Rimless", "Groove", "Custom", "Back SB", "Front SB"};
        for (int id = 0; id < 8; ++id)
            Type.AddItem(std::make_unique<NUtils::NListItem>(labels[id], "", id, true));
    }
    Type.GoToID(FRAME_NONE, NUtils::NListParam::CURRENT_MOVED);
    StartAngle.InitAngle(Degrees(-kJobUnsetValue), Degrees(-720.0), Degrees(720.0), "StartAngle");
    EndAngle.InitAngle(Degrees(-kJobUnsetValue), Degrees(-720.0), Degrees(720.0), "EndAngle");
    mGroup.AddParam(&Type);
    mGroup.AddParam(&StartAngle);
    mGroup.AddParam(&EndAngle);
    StartAngle.AddObserver(this);
    EndAngle.AddObserver(this);
    mCheckList.SetLanguage(this);
    mCheckList.ClearChecks();
    mCheckList.AddCheck(&Type, 4, "ERR_TYPE_INVALID");
    mCheckList.AddCheck(&StartAngle, 4, "ERR_START_ANGLE_INVALID");
    mCheckList.AddCheck(&EndAngle, 4, "ERR_END_ANGLE_INVALID");
}

NEdgeStyleSegment& NEdgeStyleSegment::operator=(const NEdgeStyleSegment& other)
{
    if (this == &other)
        return *this;
    mHoldCheck = true;
    try {
        Type = other.Type;
        StartAngle = other.StartAngle;
        EndAngle = other.EndAngle;
    } catch (...) {
        mHoldCheck = false;
        throw;
    }
    mHoldCheck = false;
    CheckAngles();
    return *this;
}

void NEdgeStyleSegment::CheckIsJobValid(uint32_t mask) const { mCheckList.Run(mask); }

void NEdgeStyleSegment::UpdateObserver(NUtils::NObservable* source, void*)
{
    if (mHoldCheck)
        return;
    if (source == &StartAngle || source == &EndAngle)
        CheckAngles();
}

void NEdgeStyleSegment::CheckAngles() const
{
    if (!StartAngle.IsValid() || !EndAngle.IsValid())
        return;
    const double s = StartAngle.GetRadians();
    const double e = EndAngle.GetRadians();
    if (s > e)
        throw NUtils::NWException(GetStringID("ERR_EDGE_STYLE_ANGLE_ERROR"));
    if (e - s >= 6.283185307179586)
        throw NUtils::NWException(GetStringID("ERR_EDGE_STYLE_RANGE_ERROR"));
}

void NEdgeStyleSegment::UpdateAngles(const NAngle& start, const NAngle& end)
{
    mHoldCheck = true;
    StartAngle.SetAngle(start);
    EndAngle.SetAngle(end);
    mHoldCheck = false;
    CheckAngles();
}

void NEdgeStyleSegment::FlipSegment()
{
    const double s = StartAngle.GetRawValue();
    const double e = EndAngle.GetRawValue();
    UpdateAngles(NAngle(NAngle::PI - e, NAngle::RADIANS), NAngle(NAngle::PI - s, NAngle::RADIANS));
}

bool NEdgeStyleSegment::IsMirrorImage(const NEdgeStyleSegment& other) const
{
    NEdgeStyleSegment flipped(other);
    flipped.FlipSegment();
    return Type.GetId() == flipped.Type.GetId() &&
           std::fabs(StartAngle.GetAngle().GetDegrees() - flipped.StartAngle.GetAngle().GetDegrees()) < 1e-4 &&
           std::fabs(EndAngle.GetAngle().GetDegrees() - flipped.EndAngle.GetAngle().GetDegrees()) < 1e-4;
}

bool NEdgeStyleSegment::InRange(const NAngle& angle) const
{
    return angle.IsBetween(StartAngle.GetAngle(), EndAngle.GetAngle());
}

// ---------------------------------------------------------------- style

NEdgeStyle::NEdgeStyle(const std::string& name, NSetupGroup* parent)
    : NWLanguage(NEdgeStyle_Language().GetClassID()), mGroup(name)
{
    if (parent)
        parent->AddGroup(&mGroup);
    Initialize();
}

NEdgeStyle::NEdgeStyle(const NEdgeStyle& other) : NObserver(), NWLanguage(other), mGroup(other.mGroup.GetName())
{
    Initialize();
    *this = other;
}

NEdgeStyle::~NEdgeStyle()
{
    NumSegments.RemoveObserver(this);
    mSegments.clear();
}

void NEdgeStyle::Throw(const char* key) const { throw NUtils::NWException(GetStringID(key)); }

void NEdgeStyle::Initialize()
{
    Type.SetName("Type");
    Type.SetUILabel("Frame");
    if (Type.GetItemCount() == 0) {
        Type.AddItem(std::make_unique<NUtils::NListItem>("?", "", FRAME_NONE, false));
        const std::pair<const char*, int> kinds[] = {
            {"PLASTIC", FRAME_PLASTIC}, {"METAL", FRAME_METAL}, {"RIMLESS", FRAME_RIMLESS}, {"GROOVE", FRAME_GROOVE}};
        for (const auto& [key, id] : kinds)
            Type.AddItem(std::make_unique<NUtils::NListItem>(GetTranslatedText(key).GetUTF8(), "", id, true));
        auto custom = std::make_unique<NUtils::NListItem>("Custom", "", FRAME_CUSTOM, true);
        custom->SetDisplayed(false);
        Type.AddItem(std::move(custom));
    }
    Type.GoToID(FRAME_METAL, NUtils::NListParam::CURRENT_MOVED);
    NumSegments.Init(0, 0, 2147483647, "NumSegments");
    mGroup.AddParam(&Type);
    mGroup.AddParam(&NumSegments);
    NumSegments.AddObserver(this);
    mCheckList.SetLanguage(this);
    mCheckList.ClearChecks();
    mCheckList.AddCheck(&Type, 5, "ERR_TYPE_INVALID");
    mSavedType = -1;
}

NEdgeStyle& NEdgeStyle::operator=(const NEdgeStyle& other)
{
    if (this == &other)
        return *this;
    mSegments.clear();
    Type = other.Type;
    for (const auto& source : other.mSegments) {
        auto segment = NewSegment(GetNumSegments());
        *segment = *source;
        mSegments.push_back(std::move(segment));
    }
    UpdateNumSegments();
    return *this;
}

void NEdgeStyle::CheckIsJobValid(uint32_t mask) const
{
    mCheckList.Run(mask);
    for (const auto& segment : mSegments)
        segment->CheckIsJobValid(mask);
}

std::unique_ptr<NEdgeStyleSegment> NEdgeStyle::NewSegment(int index)
{
    return std::make_unique<NEdgeStyleSegment>(NameSegment(index), &mGroup);
}

void NEdgeStyle::UpdateObserver(NUtils::NObservable* source, void*)
{
    if (source != &NumSegments)
        return;
    const int n = NumSegments.GetValue();
    ClearSegments();
    const NEdgeStyleSegment empty("", nullptr);
    for (int i = 0; i < n; ++i)
        AddSegment(empty);
}

NEdgeStyleSegment& NEdgeStyle::operator[](int index)
{
    if (index < 0 || index >= GetNumSegments())
        Throw("ERR_EDGE_STYLE_OUT_OF_RANGE");
    return *mSegments[static_cast<size_t>(index)];
}

NEdgeStyleSegment NEdgeStyle::operator[](int index) const
{
    if (index < 0 || index >= GetNumSegments())
        Throw("ERR_EDGE_STYLE_OUT_OF_RANGE");
    return NEdgeStyleSegment(*mSegments[static_cast<size_t>(index)]);
}

std::string NEdgeStyle::NameSegment(int index) { return "Segment" + std::to_string(index); }

void NEdgeStyle::InsertSegment(int index, const NEdgeStyleSegment& source)
{
    const int count = GetNumSegments();
    if (index == APPEND)
        index = count;
    if (index < 0 || index > count)
        Throw("ERR_EDGE_STYLE_CANT_INSERT");
    auto segment = NewSegment(count);
    segment->Type.GoToID(source.Type.GetId(), NUtils::NListParam::CURRENT_MOVED);
    segment->StartAngle.SetRadians(source.StartAngle.GetRawValue());
    segment->EndAngle.SetRadians(source.EndAngle.GetRawValue());
    mSegments.insert(mSegments.begin() + index, std::move(segment));
    // The segments before the new one keep their place and their names.
    UpdateNumSegments(index);
}

void NEdgeStyle::DeleteSegment(int index)
{
    if (index < 0 || index >= GetNumSegments())
        Throw("ERR_EDGE_STYLE_CANT_DELETE");
    mSegments.erase(mSegments.begin() + index);
    UpdateNumSegments(index);
}

void NEdgeStyle::ClearSegments()
{
    mSegments.clear();
    UpdateNumSegments();
}

void NEdgeStyle::UpdateNumSegments(int from)
{
    NumSegments.SetValue(GetNumSegments(), false, nullptr, false);
    for (int i = std::max(from, 0); i < GetNumSegments(); ++i)
        mSegments[static_cast<size_t>(i)]->GetGroup()->SetName(NameSegment(i));
}

void NEdgeStyle::AllocateStorage()
{
    const int n = NumSegments.GetValue();
    ClearSegments();
    for (int i = 0; i < n; ++i)
        mSegments.push_back(NewSegment(i));
    UpdateNumSegments();
}

void NEdgeStyle::AddFlippedSegment(const NEdgeStyleSegment& segment)
{
    NEdgeStyleSegment copy(segment);
    copy.FlipSegment();
    AddSegment(copy);
}

void NEdgeStyle::FlipSegments()
{
    for (auto& segment : mSegments)
        segment->FlipSegment();
}

bool NEdgeStyle::HasStyle(NFrameType type) const
{
    for (const auto& segment : mSegments)
        if (segment->Type.GetId() == type)
            return true;
    return Type.GetId() == type;
}

bool NEdgeStyle::HasStyleAtAngle(NFrameType type, const NAngle& angle) const
{
    for (const auto& segment : mSegments) {
        if (!segment->StartAngle.IsValid() || !segment->EndAngle.IsValid())
            continue;
        const double start = segment->StartAngle.GetDegrees();
        const double end = segment->EndAngle.GetDegrees();
        double a = angle.GetDegrees();
        if (!std::isfinite(a))
            return Type.GetId() == type;
        // Whole turns at once: the angle may be far from the segment.
        if (start > a)
            a += 360.0 * std::ceil((start - a) / 360.0);
        if (a > end)
            a -= 360.0 * std::ceil((a - end) / 360.0);
        if (start <= a && a <= end && segment->Type.GetId() == type)
            return true;
    }
    return Type.GetId() == type;
}

void NEdgeStyle::Reset()
{
    Type.GoToID(FRAME_METAL, NUtils::NListParam::CURRENT_MOVED);
    Type.SetEnabled(true);
    mSavedType = -1;
    NumSegments.SetValue(0);
}

} // namespace NJob
