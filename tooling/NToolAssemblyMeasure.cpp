/*
 * Ties a displayed number to one or two tool parameters and carries changes both ways between
 * them. A parameter change reaches its link, which notifies the measure, which recomputes mValue
 * in UpdateMeasure; an edit of mValue goes the other way through UpdateTool into the first link.
 * The type string given at construction decides how many links exist and which formula applies. A
 * link starts without a parameter, so SetParam has to attach one before values flow.
 */
#include "tooling/NToolAssemblyMeasure.h"

#include <cstdio>
#include <cstdlib>

using namespace NUtils;

// ---------------------------------------------------------------- link

NToolAssemblyMeasureLink::NToolAssemblyMeasureLink(const std::string& groupName) : mGroup(groupName)
{
    mToolName.Init("", "toolName");
    mToolDimension.Init("", "toolDimension");
    mGroup.Add(mToolName);
    mGroup.Add(mToolDimension);
}

NToolAssemblyMeasureLink::~NToolAssemblyMeasureLink()
{
    if (mParam)
        mParam->RemoveObserver(this);
}

void NToolAssemblyMeasureLink::SetParam(NParam* param)
{
    // The old parameter is released first, or its changes would go on triggering this link. Null
    // unlinks, and observers are notified then too, so the measure recomputes with 0.0 from this
    // side.
    if (mParam)
        mParam->RemoveObserver(this);
    mParam = param;
    if (mParam)
        mParam->AddObserver(this);
    SetChanged(true, nullptr);
    NotifyObservers();
}

double NToolAssemblyMeasureLink::GetValue() const
{
    if (!mParam)
        return 0.0;
    // Reads the number from the parameter's text. Text with no leading number gives 0.0, the same
    // result as an unlinked link.
    return std::strtod(mParam->ToString().c_str(), nullptr);
}

void NToolAssemblyMeasureLink::SetValue(double value)
{
    // Skipping an equal value keeps parameter, link and measure from writing the same number back
    // to each other in turn.
    if (!mParam || GetValue() == value)
        return;
    char text[128];
    // Six decimals survive: 1.23456789 is written as 1.234568.
    std::snprintf(text, sizeof text, "%f", value);
    mParam->SetValueAsString(text);
}

std::string NToolAssemblyMeasureLink::GetDefault() const
{
    return mParam ? mParam->GetDefaultToString() : std::string();
}

void NToolAssemblyMeasureLink::SetDefault(const std::string& text)
{
    if (mParam)
        mParam->SetDefaultValueAsString(text);
}

void NToolAssemblyMeasureLink::UpdateObserver(NObservable*, void*)
{
    SetChanged(true, nullptr);
    NotifyObservers();
}

void NToolAssemblyMeasureLink::CopyFrom(const NToolAssemblyMeasureLink& other)
{
    // Copies which tool and dimension are named, not the attached parameter, so a copied link
    // stays unlinked until SetParam is called on it.
    mToolName.SetValue(other.mToolName.GetValue());
    mToolDimension.SetValue(other.mToolDimension.GetValue());
}

// ---------------------------------------------------------------- measure

NToolAssemblyMeasure::NToolAssemblyMeasure(const std::string& type, unsigned index)
{
    Build(type, index);
}

NToolAssemblyMeasure::NToolAssemblyMeasure(const NToolAssemblyMeasure& other) : NObserver()
{
    // Builds groups, links and observer registrations anew for this object, so that it shares no
    // link with the source. The source's type goes in here because it decides how many links exist
    // for CopyFrom to fill.
    Build(other.mType.GetValue(), other.mGroup.GetIndex());
    mLabel = other.mLabel;
    mType.SetValue(other.mType.GetValue());
    for (size_t i = 0; i < mLinks.size() && i < other.mLinks.size(); ++i)
        mLinks[i]->CopyFrom(*other.mLinks[i]);
}

void NToolAssemblyMeasure::Build(const std::string& type, unsigned index)
{
    mGroup.SetIndex(index);
    mLabel.Init("", "label");
    mType.Init(type, "type");
    mValue.SetVisible(false);
    mGroup.Add(mLabel);
    mGroup.Add(mType);
    // These tests read mType, so it has to be initialised first. A type matching none of them gets
    // no links, and both update methods then do nothing.
    if (IsOperationAbs()) {
        CreateToolDimenstionData("DataLink");
    } else if (IsOperationAminB() || IsOperationBminA() || IsOperationEqual()) {
        CreateToolDimenstionData("DataLink_A");
        CreateToolDimenstionData("DataLink_B");
    }
    // Registered last, so that the UpdateMeasure calls made while the links are created cannot run
    // back into UpdateTool.
    mLabel.AddObserver(this);
    mValue.AddObserver(this);
}

NToolAssemblyMeasure::~NToolAssemblyMeasure()
{
    mLabel.RemoveObserver(this);
    mValue.RemoveObserver(this);
    // Detaches before the links are destroyed; a link then detaches from its own parameter in its
    // destructor.
    for (auto& link : mLinks)
        link->RemoveObserver(this);
    mLinks.clear();
}

void NToolAssemblyMeasure::CreateToolDimenstionData(const std::string& linkName)
{
    mLinks.push_back(std::make_unique<NToolAssemblyMeasureLink>(linkName));
    mGroup.Add(mLinks.back()->GetGroup());
    mLinks.back()->AddObserver(this);
    // After the first of two links the count is still 1, so the two-link types compute nothing
    // until the second one is in place.
    UpdateMeasure();
}

void NToolAssemblyMeasure::UpdateObserver(NObservable* source, void*)
{
    if (source == static_cast<NObservable*>(&mLabel)) {
        UpdateLabel();
        // The value stays hidden for as long as the label that names it is empty.
        mValue.SetVisible(!mValue.GetName().empty());
    } else if (source == static_cast<NObservable*>(&mValue)) {
        UpdateTool();
    } else {
        UpdateMeasure();
    }
}

void NToolAssemblyMeasure::UpdateLabel()
{
    mValue.SetName(mLabel.GetValue());
    // A UI label that is already set is kept: after "Front" and then "Back", the name is "Back"
    // and the UI label still "Front".
    if (mValue.GetUILabel().empty())
        mValue.SetUILabel(mLabel.GetValue());
}

void NToolAssemblyMeasure::UpdateMeasure()
{
    // Link 0 is A and link 1 is B. With A at 12.5 and B at 10, Diff(A-B) gives 2.5 and Diff(B-A)
    // gives -2.5.
    const size_t n = mLinks.size();
    if (IsOperationAbs() && n == 1) {
        mValue.SetValue(mLinks[0]->GetValue());
        mValue.SetDefaultValueAsString(mLinks[0]->GetDefault());
    } else if (IsOperationAminB() && n == 2) {
        mValue.SetValue(mLinks[0]->GetValue() - mLinks[1]->GetValue());
    } else if (IsOperationBminA() && n == 2) {
        mValue.SetValue(mLinks[1]->GetValue() - mLinks[0]->GetValue());
    } else if (IsOperationEqual() && n == 2) {
        // For Equ the measure is held at 0 and A is overwritten with B's value, so A follows B.
        mValue.SetValue(0.0);
        mLinks[0]->SetValue(mLinks[1]->GetValue());
    }
}

void NToolAssemblyMeasure::UpdateTool()
{
    // Solves the formula for A and leaves B alone. With B at 10, setting Diff(A-B) to 3 writes 13
    // to A, and setting Diff(B-A) to 3 writes 7.
    const double v = mValue.GetValue();
    const size_t n = mLinks.size();
    if (IsOperationAbs() && n == 1) {
        mLinks[0]->SetValue(v);
        mValue.SetDefaultValueAsString(mLinks[0]->GetDefault());
    } else if (IsOperationAminB() && n == 2) {
        mLinks[0]->SetValue(v + mLinks[1]->GetValue());
    } else if (IsOperationBminA() && n == 2) {
        mLinks[0]->SetValue(mLinks[1]->GetValue() - v);
    }
}
