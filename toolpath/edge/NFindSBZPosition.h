#pragma once
// Safety bevels: an angled tool cuts a small chamfer on the front or the back
// edge of the finished lens. The twin steps move every point of the cutting
// path onto the safety-bevel reference point of the edge profile, shift its Z
// so that the tool's cone does not cut into the bevel elsewhere on the edge
// (collateral damage) and so that a thin edge still gets a chamfer of the
// wanted width, and smooth the Z values.

#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"
#include "toolpath/step/NPoint5DTaskProcessor.h"

#include <string>
#include <vector>

class NFindSBZPosition_Language : public NUtils::NWLanguageDefinition {
public:
    NFindSBZPosition_Language() : NWLanguageDefinition("NToolPath", "NFindSBZPosition") { LoadText(); }
    void DefineText() override;
};

// The common work of the front and back steps.
class NFindSBZPosition : public NPoint5DTaskProcessor, public NUtils::NWLanguage {
public:
    ~NFindSBZPosition() override = default;

    void PreExecute() override;
    void ExecuteTask(unsigned long task) override;
    void PostExecute() override;
    bool CanExecuteTask(unsigned long) const override { return true; }
    std::string GetTaskName() const override;
    // X, Y, Z, base X and Y ("CX", "CY"), final X and Y ("FX", "FY").
    void AppendRow(std::string& text, unsigned long row) const override;
    // The number of points of the input step's list.
    unsigned long GetNumberOfTask() const override;

    // Places every point on the reference point of its outline index.
    void FindZPosition();
    void AdjustForCollateralDamage(size_t index);
    // Extra depth where the edge is thinner than the minimum edge, mm.
    double GetOffsetForLimits(size_t index) const;
    void SmoothZ();
    static void Smooth(std::vector<double>& values);
    // Adds the input step's Z to every point (not part of the run).
    void AddZSpiraling();

    double GetWidthTerm() const { return mWidthTerm; }

protected:
    // The phase's tool must be an angled tool; another raises ERR_TOOL_NOT_ANGLED
    // when the step runs.
    NFindSBZPosition(bool front, NPoint5DTaskProcessor* input, NSpiralParameters* parameters, double minEdge);

private:
    bool mFront;
    NPoint5DTaskProcessor* mInput;
    double mMinEdge;
    double mWidthTerm = 0.0;
    std::vector<NPoint5D> mWorkingCopy;
    NLogSource mLogSource;
};

class NFindAltFSBZPosition : public NFindSBZPosition {
public:
    NFindAltFSBZPosition(NPoint5DTaskProcessor* input, NSpiralParameters* parameters, double minEdge)
        : NFindSBZPosition(true, input, parameters, minEdge)
    {
    }
};

class NFindBSBZPosition : public NFindSBZPosition {
public:
    NFindBSBZPosition(NPoint5DTaskProcessor* input, NSpiralParameters* parameters, double minEdge)
        : NFindSBZPosition(false, input, parameters, minEdge)
    {
    }
};
