/*
 * Sets up two observer layers: a link watches one parameter and can itself be watched, and a
 * measure watches its links as well as its own label and value. The measure owns its links, while
 * a link merely points at a parameter that lives elsewhere. The parameter groups follow the same
 * nesting, with a link's group added to that of its measure.
 */
#pragma once
// Measures that the operator reads off a tool assembly, each tied through one
// or two links to tool dimensions, and kept in step in both directions.

#include "nutils/param/NObserver.h"
#include "nutils/param/NParamGroup.h"
#include "nutils/param/NStringParam.h"
#include "nutils/param/NUIDoubleParam.h"
#include "nutils/param/NUIStringParam.h"

#include <memory>
#include <string>
#include <vector>

class NToolAssemblyMeasureLink : public NUtils::NObservable, public NUtils::NObserver {
public:
    explicit NToolAssemblyMeasureLink(const std::string& groupName);
    ~NToolAssemblyMeasureLink() override;
    // Parameter and measure are registered against this object's address, which a copy would not
    // share; CopyFrom transfers the names instead.
    NToolAssemblyMeasureLink(const NToolAssemblyMeasureLink&) = delete;
    NToolAssemblyMeasureLink& operator=(const NToolAssemblyMeasureLink&) = delete;

    NUtils::NParamGroup& GetGroup() { return mGroup; }
    std::string GetToolName() const { return mToolName.GetValue(); }
    std::string GetToolDimension() const { return mToolDimension.GetValue(); }
    void SetParam(NUtils::NParam* param);
    bool IsLinked() const { return mParam != nullptr; }
    // Gives 0.0 when unlinked, so a caller who must tell that from a real zero checks IsLinked
    // first.
    double GetValue() const;
    void SetValue(double value);
    std::string GetDefault() const;
    void SetDefault(const std::string& text);
    void UpdateObserver(NUtils::NObservable* source, void* data) override;
    void CopyFrom(const NToolAssemblyMeasureLink& other);

    NUtils::NStringParam mToolName;
    NUtils::NStringParam mToolDimension;

private:
    NUtils::NParamGroup mGroup;
    // Not owned. The parameter has to outlive the link or be released with SetParam(nullptr),
    // because the destructor still calls RemoveObserver on it.
    NUtils::NParam* mParam = nullptr;
};

class NToolAssemblyMeasure : public NUtils::NObserver {
public:
    NToolAssemblyMeasure(const std::string& type, unsigned index);
    NToolAssemblyMeasure(const NToolAssemblyMeasure& other);
    NToolAssemblyMeasure& operator=(const NToolAssemblyMeasure&) = delete;
    ~NToolAssemblyMeasure() override;

    NUtils::NParamGroup& GetGroup() { return mGroup; }
    unsigned GetNumberOfDimensions() const { return GetNumberOfLink(); }
    unsigned GetNumberOfLink() const { return static_cast<unsigned>(mLinks.size()); }
    // An index past the end throws std::out_of_range. The link remains owned by the measure.
    NToolAssemblyMeasureLink* GetDimensionIndex(unsigned index) const { return mLinks.at(index).get(); }
    void CreateToolDimenstionData(const std::string& linkName);
    // The type is compared anew at each call, but links are created at construction. Changing
    // mType from "Abs" to "Diff(A-B)" later leaves one link where two are needed, and updates then
    // have no effect.
    bool IsOperationAbs() const { return mType.GetValue() == "Abs"; }
    bool IsOperationAminB() const { return mType.GetValue() == "Diff(A-B)"; }
    bool IsOperationBminA() const { return mType.GetValue() == "Diff(B-A)"; }
    bool IsOperationEqual() const { return mType.GetValue() == "Equ"; }

    void UpdateObserver(NUtils::NObservable* source, void* data) override;
    void UpdateLabel();
    void UpdateMeasure();
    void UpdateTool();

    NUtils::NUIStringParam mLabel;
    NUtils::NStringParam mType;
    // Not part of mGroup, which holds the label, the type and the link groups; its number is
    // worked out from the links.
    NUtils::NUIDoubleParam mValue;

private:
    void Build(const std::string& type, unsigned index);
    NUtils::NParamGroup mGroup{"Measure"};
    std::vector<std::unique_ptr<NToolAssemblyMeasureLink>> mLinks;
};
