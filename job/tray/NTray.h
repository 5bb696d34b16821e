#pragma once
// The job: one lens pair with its frame, both eyes and both lenses, as one
// tree of setup groups rooted in the tray's own setup file. The tray watches
// its job: it keeps derived fields (frame-to-block positions, outline sizes,
// shelves, the Chemistrie clip) in step, links the right and the left side so
// that an edit on one side carries over, and saves and reads the job file.

#include "job/tray/NFrame.h"
#include "job/outline/NJobValidCheck.h"
#include "job/lens/NLens.h"
#include "nutils/setup/NSetupFile.h"
#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace NJob {

class NTray_Language : public NUtils::NWLanguageDefinition {
public:
    NTray_Language() : NWLanguageDefinition("NJob", "NTray") { LoadText(); }
    void DefineText() override;
};

class NTray : public NUtils::NObserver, public NUtils::NWLanguage {
public:
    enum SourceType { SOURCE_LOCAL_FILE = 0, SOURCE_HOST = 1, SOURCE_RECUT = 2 };
    static constexpr size_t kMaxJobNumberLength = 64;

    NTray();
    NTray(const NTray& other);
    ~NTray() override;
    NTray& operator=(const NTray& other);

    // ---- Reactions to the observed fields of the job
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

    // ---- Job file. False when the file could not be written (the old one is kept).
    virtual bool SaveToXml(const std::string& path);
    // The file replaces the whole job (what it lacks takes its default) or is
    // refused before anything changes: a missing file, one that cannot be
    // parsed, an invalid job number, or a count of points, features or
    // segments that the file's groups do not back.
    virtual void ReadFromXml(const std::string& path);

    // ---- Structure
    void Initialize(bool addToJobFile);
    void AdjustPointers();
    // Empties the frame, the eyes and the lenses; the tray's own fields stay.
    void ClearData(bool quiet);
    void CheckIsJobValid(uint32_t mask) const;
    void CheckRightEyeIsJobValid(uint32_t mask) const;
    void CheckLeftEyeIsJobValid(uint32_t mask) const;
    // Job numbers become file names: letters, digits, '-' and '_', 1 to 64 of them.
    static bool IsValidJobNumber(const std::string& number);

    NSetupFile& GetSetupFile() { return mJobFile; }
    const NSetupFile& GetSetupFile() const { return mJobFile; }

    // ---- Observers and the side link
    void AddObservers();
    void RemoveObservers();
    void AddStepBevelObservers();
    void RemoveStepBevelObservers();
    // Needs both eyes' lens tool selections attached. Before the selections
    // are destroyed, RemoveObservers lets go of their finishing-tool lists.
    void AddToolObserver();
    void UpdateFieldVisibility(NUtils::NObservable* source, void* argument);
    void UpdateJobRequiredParams(NEye& eye, NLens& lens);
    void LinkSides();
    void UnlinkSides();
    void SyncSides();
    static void UpdateLink(NUtils::NParam& a, NUtils::NParam& b);
    static void DisableLink(NUtils::NParam& a, NUtils::NParam& b);
    // The pairs of the side link, right parameter first, in link order (1 to
    // 51; the tool lists only while both tool selections are attached). The
    // production page joins each pair once with NParam::LinkWith.
    using ParamPair = std::pair<NUtils::NParam*, NUtils::NParam*>;
    std::vector<ParamPair> GetSideLinkPairs();

    // ---- Derived values
    void UpdateFrameToBlockY(NUtils::NObservable* source);
    void UpdateDecentration(NUtils::NObservable* source);
    void UpdateDxDy();
    void UpdateResize(NUtils::NObservable* source, void* argument);
    void UpdateResize(NLens& lens);
    void UpdateUserResize(NLens& lens, void* argument);
    void UpdateStepBevel(NUtils::NObservable* source);
    void EnableStepBevel(NUtils::NObservable* source);
    void EditStepBevel(NUtils::NObservable* source);
    void UpdateChemistrie(NUtils::NObservable* source);

private:
    // The setup file comes first: the frame and the lenses hang their groups in it.
    NSetupFile mJobFile;
    NJobValidCheck mCheckList;

public:
    NFrame Frame;
    NLens RightLens;
    NLens LeftLens;
    NUtils::NStringParam Number;
    NUtils::NUIListParam Source;
    NUtils::NStringParam DO;
    NUtils::NUIStringParam Remarks;
    NUtils::NStringParam SideToEdit;
    NUtils::NIntParam Status{false};
    NUtils::NUIStringParam StatusText;
    NUtils::NBoolParam JobDataReady{false};
    NUtils::NUIListParam SizingMethod;
    NUtils::NBoolParam MergedWithFrameFile{false};
    NUtils::NUIStringParam LastJobDuration;
    // The operator's side-link switch ("LinkSides"); not in the job file.
    NUtils::NUIBoolParam LinkSidesSwitch;

private:
    // What both constructors do once the members exist.
    void BuildTree();
    void DropDrillSelection();
    void UpdateJobNumber();
    void UpdatePolishSwitch(NUtils::NObservable* source);
    void UpdateChemClipSwitch(NEye& eye, NEye& other, NLens& lens);
    void ResizeEdge(NLens& lens, double value, NSizingMethodType method);
    std::vector<NUtils::NObservable*> ObservedParams();
    std::vector<NUtils::NObservable*> StepBevelObservables();
    std::vector<NUtils::NObservable*> ToolObservables();
    void CheckJobFileNumber(const std::string& path) const;
    void CheckJobFileCounts(const std::string& path) const;

    std::string mAcceptedNumber;
    bool mToolObserved = false;
};

} // namespace NJob
