#pragma once
// Lengthens the tool-centre path of a segmented shelf at both ends, in steps
// of 0.5 mm along the direction in which its outline ends, so that the shelf
// runs out past the ends of its outline.

#include "nutils/text/NWLanguage.h"
#include "toolpath/step/NPoint5DTaskProcessor.h"

#include <cstdint>
#include <string>
#include <vector>

class NExtendShelf_Language : public NUtils::NWLanguageDefinition {
public:
    NExtendShelf_Language() : NWLanguageDefinition("NToolPath", "NExtendShelf") { LoadText(); }
    void DefineText() override;
};

class NExtendShelf : public NPoint5DTaskProcessor, public NUtils::NWLanguage {
public:
    NExtendShelf(NPoint5DTaskProcessor* path, NPoint5DTaskProcessor* outline, NSpiralParameters* parameters);
    ~NExtendShelf() override = default;

    void PreExecute() override;
    void ExecuteTask(unsigned long task) override;
    void PostExecute() override;
    bool CanExecuteTask(unsigned long) const override { return true; }
    std::string GetTaskName() const override { return "ExtendShelf"; }
    unsigned long GetNumberOfTask() const override { return mTaskCount; }

    // Needs three outline points for each end's direction (ERR_OUTLINE_TOO_SHORT).
    void ExtendShelf();
    // Mean of two directions (radians) the short way round, in [0, 2pi]
    // (exactly 2pi is not reduced).
    static double AverageAngles(double a, double b);

private:
    NPoint5DTaskProcessor* mPath;
    NPoint5DTaskProcessor* mOutline;
    std::vector<NPoint5D> mOutlinePoints;
    uint64_t mTaskCount = 1;
};
