/*
 * Assembles tools, measures and parameters around one setup file and passes the installed location
 * on to the tools. Build makes the file and binds the parameters; after that either Load or the
 * copying constructor adds tools, then measures, connects them, and finally saves and registers
 * the file. That order matters because measure links find their tools by name. Later changes to
 * the installed flag or the active cutter arrive in UpdateObserver, which decides which tools get
 * a location.
 */
#include "tooling/NToolAssembly.h"

#include "nutils/thread/NSystemTime.h"
#include "nutils/text/NWException.h"

#include <cinttypes>
#include <cstdio>
#include <mutex>

using namespace NUtils;

namespace {
// Takes the part of the file name between the last slash and the first blank after it. With the
// folder "defaults/", "setup/W7 0001.xml" has start 6 and blank 8, which gives "defaults/W7.xml".
// A blank in the directory part is ignored, a name without a blank yields an empty result, and the
// folder must bring its own trailing slash.
std::string DefaultsFileOf(const std::string& fileName, const std::string& defaultsFolder)
{
    const size_t slash = fileName.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t blank = fileName.find(' ', start);
    // Without a defaults folder (catalogue entries) there is no defaults file.
    if (blank == std::string::npos || defaultsFolder.empty())
        return "";
    return defaultsFolder + fileName.substr(start, blank - start) + ".xml";
}
} // namespace

NToolAssembly::NToolAssembly(const std::string& fileName, NProcessDataLibrary* processLibrary,
                             NMaterialLibrary* materialLibrary, const std::string& defaultsFolder)
    : mProcessLibrary(processLibrary), mMaterialLibrary(materialLibrary)
{
    Build(fileName, defaultsFolder);
}

NToolAssembly::NToolAssembly(NProcessDataLibrary* processLibrary, NMaterialLibrary* materialLibrary)
    : mProcessLibrary(processLibrary), mMaterialLibrary(materialLibrary)
{
    Build("noname.xml", "");
}

void NToolAssembly::Build(const std::string& fileName, const std::string& defaultsFolder)
{
    mDefaultsFolder = defaultsFolder;
    mDefaultsFile = DefaultsFileOf(fileName, defaultsFolder);
    mFile = std::make_unique<NDynamicSetupFile>(fileName, mDefaultsFile);

    // Shares the name "image" with mImage below; the two stay apart because this one goes into the
    // toolEditing group and the other directly into the file.
    mEditingImage.Init("", "image");
    mId.Init("", "id");
    mUid.Init("", "uid");
    mUid.SetEnabled(false);
    mUid.SetLabel(true);
    mName.Init("", "name");
    mName.SetEnabled(false);
    mDescription.Init("", "description");
    mDescription.SetEnabled(false);
    mImage.Init("", "image");
    mLength.Init(20.0, 0.0, 120.0, "length");
    mLocationName.Init("", "Location");
    mLocationName.SetUILabel("Location");
    mInstalled.Init(false, "IsInstalled");
    mInstalled.SetUILabel("Is Installed");
    mFourAxes.Init(false, "CanDoFourAxes");
    mActiveCutter.SetName("Active_Cutter_ID");
    mActiveCutter.SetUILabel("Active Cutter");
    mActiveCutter.AddItem(std::make_unique<NListItem>("(not cutter))", "", NO_CUTTER, false));
    mActiveCutter.AddItem(std::make_unique<NListItem>("STANDARD", "", 100, true));
    mActiveCutter.AddItem(std::make_unique<NListItem>("SHALLOW", "", 101, true));
    mActiveCutter.AddItem(std::make_unique<NListItem>("HI-WRAP", "", 102, true));
    mActiveCutter.GoToID(NO_CUTTER);
    mActiveCutter.SetDefaultValue(NO_CUTTER);
    mEditingGroup.Add(mEditingImage);

    for (NParam* p : std::initializer_list<NParam*>{&mId, &mUid, &mName, &mDescription, &mImage, &mLength,
                                                   &mInstalled, &mLocationName, &mFourAxes, &mActiveCutter})
        mFile->AddParam(*p);
    mFile->Add(mAssemblyGroup);
    mFile->Add(mEditingGroup);
    // Observers are attached after the initial values are set, so none of the set-up above reaches
    // UpdateObserver.
    mInstalled.AddObserver(this);
    mLocationName.AddObserver(this);
    mActiveCutter.AddObserver(this);
    CreateToolFactory();
}

NToolAssembly::NToolAssembly(const NToolAssembly& source, NProcessDataLibrary* processLibrary,
                             NMaterialLibrary* materialLibrary, const std::string& folder,
                             const std::string& defaultsFolder)
    : mProcessLibrary(processLibrary), mMaterialLibrary(materialLibrary)
{
    // A provisional name, as the final one needs the ID and UID set below. It has no blank, so
    // mDefaultsFile stays empty until it is set explicitly.
    Build("new.xml", defaultsFolder);
    mId.SetValue(source.GetAssemblyID());
    mId.SetEnabled(false);
    mUid.SetValue(GetNewUID());
    // The blank between ID and UID is where DefaultsFileOf splits the name, so the ID itself must
    // contain none.
    mFile->SetFileName(folder + GetAssemblyID() + " " + GetAssemblyUID() + ".xml");
    mDefaultsFile = defaultsFolder + GetAssemblyID() + ".xml";
    mFile->SetDefaultFile(mDefaultsFile);
    mName.SetValue(source.GetName());
    std::unique_ptr<NSystemTime> now(NSystemTime::GetCurrentTimes());
    char created[64];
    std::snprintf(created, sizeof created, "%02u/%02u/%04u %02u:%02u:%02u.%03u", now->GetMonth(), now->GetDay(),
                  now->GetYear(), now->GetHour(), now->GetMinute(), now->GetSecond(), now->GetMilliseconds());
    mDescription.SetValue(std::string("Created on ") + created);
    mLength = source.mLength;
    mEditingImage.SetValue(source.mEditingImage.GetValue());
    mImage.SetValue(source.GetImage());
    mImage.SetEnabled(false);
    mFourAxes.SetValue(source.CanDoFourAxes());
    mFourAxes.SetEnabled(false);
    mLocation = source.mLocation;
    mLocationName.SetValue(source.mLocationName.GetValue());
    mActiveCutter.GoToID(source.mActiveCutter.GetId());
    // An assembly with four axes has no choice of active cutter: the list is locked and put back
    // to NO_CUTTER. No tools exist yet, so a notification raised here moves no location.
    if (!CanDoFourAxes()) {
        mActiveCutter.SetEnabled(true);
    } else {
        mActiveCutter.SetEnabled(false);
        mActiveCutter.GoToID(NO_CUTTER, NListParam::CURRENT_MOVED);
    }
    for (const auto& tool : source.mTools) {
        // The copy keeps its name, since the measures copied below look their tools up by it.
        std::unique_ptr<NTool> copy(tool->CreateNew(tool->GetName()));
        copy->SetToolCounterID(tool->GetToolCounterID());
        AdoptTool(std::move(copy));
    }
    for (const auto& measure : source.mMeasures)
        AddMeasure(new NToolAssemblyMeasure(*measure));
    ConnectMeasure();
    SaveIfChangedAndRegister();
}

NToolAssembly::~NToolAssembly()
{
    if (mRegistered)
        NDynamicSetupSystem::Remove(mFile.get());
    mInstalled.RemoveObserver(this);
    mLocationName.RemoveObserver(this);
    mActiveCutter.RemoveObserver(this);
    // The file is emptied and freed first, while the parameters, groups, tools and measures it was
    // given still exist.
    mFile->DeleteAllGroup();
    mFile.reset();
    mMeasures.clear();
    mTools.clear();
    DeleteToolFactory();
}

void NToolAssembly::CreateToolFactory()
{
    AddToolGeometryToFactory(new NCylinderTool("TOOL_FACTORY"));
    AddToolGeometryToFactory(new NBevelTool("TOOL_FACTORY"));
    AddToolGeometryToFactory(new NAngledTool("TOOL_FACTORY"));
}

// Takes ownership and stores the prototype under the geometry it reports; a second one with the
// same geometry would replace and delete the first.
void NToolAssembly::AddToolGeometryToFactory(NTool* tool)
{
    mToolFactory[tool->GetGeometry()].reset(tool);
}

// Counts up from the last number when the clock gives nothing newer, be it through two calls in
// one millisecond, a clock set back or a text that parses to 0. If the last number ends in 59999
// and the same moment comes again, the result ends in 60000, so a UID need not be a valid time.
std::string NToolAssembly::GetNewUID()
{
    static std::mutex mutex;
    static uint64_t last = 0;
    std::unique_ptr<NSystemTime> now(NSystemTime::GetCurrentTimes());
    uint64_t value = std::strtoull(now->GetYYYYMMDDHHMMSSMLL().c_str(), nullptr, 10);
    std::lock_guard<std::mutex> lock(mutex);
    // Two assemblies made within one millisecond would share a file: take the next free number.
    if (value <= last)
        value = last + 1;
    last = value;
    char text[32];
    std::snprintf(text, sizeof text, "%017" PRIu64, value);
    return text;
}

void NToolAssembly::SaveIfChangedAndRegister()
{
    mFile->Save(true);
    // The destructor removes the file once, so it is added once, however often this runs.
    if (!mRegistered) {
        NDynamicSetupSystem::Add(mFile.get());
        mRegistered = true;
    }
}

// Expects a freshly built assembly, as it adds to mTools and mMeasures without clearing them. An
// unknown geometry makes AddTool throw, which leaves the tools read so far in place and the file
// unregistered.
void NToolAssembly::Load()
{
    mFile->Load();
    NDynamicSetupGroup* tools = mFile->GetGroup("toolAssembly", 0, true);
    for (unsigned i = 0; i < tools->GetNbrOfGroup("tool"); ++i) {
        NDynamicSetupGroup* tool = tools->GetGroup("tool", i, false);
        AddTool(tool->GetData("geometry")->GetData(), tool->GetData("name")->GetData());
    }
    NDynamicSetupGroup* editing = mFile->GetGroup("toolEditing", 0, true);
    // Measures are counted after this reset, so they come from the default data and not from
    // values loaded for this assembly.
    editing->ResetToDefaultData();
    for (unsigned j = 0; j < editing->GetNbrOfGroup("Measure"); ++j) {
        const std::string type = editing->GetGroup("Measure", j, false)->GetData("type")->GetData();
        AddMeasure(new NToolAssemblyMeasure(type, j));
    }
    ConnectMeasure();
    SaveIfChangedAndRegister();
}

void NToolAssembly::Save()
{
    mFile->Save(false);
}

// The one place where mTools grows. Null is ignored, so the list never holds a null pointer and
// the loops over it need no check.
void NToolAssembly::AdoptTool(std::unique_ptr<NTool> tool)
{
    if (!tool)
        return;
    NTool* raw = tool.get();
    mTools.push_back(std::move(tool));
    mAssemblyGroup.Add(raw->GetSetupData());
    mFile->UpdateParamGroupStructure(false);
    raw->SetProcess(mProcessLibrary);
    raw->SetMaterialLibrary(mMaterialLibrary);
}

void NToolAssembly::AddTool(NTool* tool)
{
    AdoptTool(std::unique_ptr<NTool>(tool));
}

void NToolAssembly::AddTool(const std::string& geometry, const std::string& name)
{
    auto it = mToolFactory.find(geometry);
    if (it == mToolFactory.end())
        throw NWException("Trying to create a tool geometry that doesn't exist.");
    AdoptTool(std::unique_ptr<NTool>(it->second->CreateNew(name)));
}

// Returns the first match if names repeat, and throws rather than returning null.
NTool* NToolAssembly::GetTool(const std::string& name) const
{
    for (const auto& tool : mTools)
        if (tool->GetName() == name)
            return tool.get();
    throw NWException("Tool name not found");
}

bool NToolAssembly::Exist(const NTool* tool) const
{
    for (const auto& own : mTools)
        if (own.get() == tool)
            return true;
    return false;
}

void NToolAssembly::GetListOfTool(NListParam& list, const std::string& material, const std::string& phase)
{
    for (auto& tool : mTools)
        tool->GetListOfTool(list, material, phase);
}

void NToolAssembly::GetFrameSpecificListOfTool(NListParam& list, const std::string& material,
                                               const std::string& phase, bool cylinderOnly)
{
    for (auto& tool : mTools)
        tool->GetFrameSpecificListOfTool(list, material, phase, cylinderOnly);
}

void NToolAssembly::GetListOfTool(NListParam& list)
{
    for (auto& tool : mTools)
        tool->GetListOfTool(list);
}

bool NToolAssembly::IsActiveCutter(int uid, int cutter) const
{
    return uid == cutter || uid == cutter + 100;
}

// With cutter 100, tools 100 and 200 get the location, as do tools from 300 up, while 101 and 202
// get null. With NO_CUTTER all tools get it. The flag is set before the loop because its observer
// also writes tool locations, and the loop must have the last word.
void NToolAssembly::SetLocation(NToolStoreLocation* location)
{
    mLocation = location;
    mInstalled.SetValue(location != nullptr);
    const int cutter = mActiveCutter.GetId();
    for (auto& tool : mTools) {
        const int uid = tool->GetUID();
        const bool off = cutter != NO_CUTTER && uid < 300 && !IsActiveCutter(uid, cutter);
        tool->SetLocation(off ? nullptr : mLocation);
    }
}

// The source is recognised by address. The members are cast to NObservable for this, because a
// base part can lie at another address than the whole object.
void NToolAssembly::UpdateObserver(NObservable* source, void*)
{
    const int cutter = mActiveCutter.GetId();
    if (source == static_cast<NObservable*>(&mInstalled)) {
        std::printf("Installed flag changed, update location for %d\n", mInstalled.GetValue() ? 1 : 0);
        std::fflush(stdout);
        if (!mInstalled.GetValue()) {
            SetLocation(nullptr);
        } else if (cutter == NO_CUTTER) {
            SetLocation(mInstallLocation);
        } else {
            for (auto& tool : mTools) {
                const int uid = tool->GetUID();
                tool->SetLocation(uid > 299 || IsActiveCutter(uid, cutter) ? mInstallLocation : nullptr);
            }
        }
    } else if (source == static_cast<NObservable*>(static_cast<NParam*>(&mActiveCutter))) {
        std::printf("cutter list id changed, update appropriate locations \n");
        std::fflush(stdout);
        if (cutter == NO_CUTTER)
            return;
        for (auto& tool : mTools) {
            const int uid = tool->GetUID();
            // Tools from 300 up keep the location they have, as the choice of cutter does not
            // concern them.
            if (uid <= 299)
                tool->SetLocation(IsActiveCutter(uid, cutter) ? mInstallLocation : nullptr);
        }
    }
}

void NToolAssembly::AddMeasure(NToolAssemblyMeasure* measure)
{
    if (!measure)
        return;
    mMeasures.emplace_back(measure);
    mEditingGroup.Add(measure->GetGroup());
    mFile->UpdateParamGroupStructure(false);
}

// Run after the tools are added: a link whose tool is missing at that point is passed over.
void NToolAssembly::ConnectMeasure()
{
    for (auto& measure : mMeasures)
        for (unsigned i = 0; i < measure->GetNumberOfLink(); ++i)
            ConnectMeasureLink(*measure->GetDimensionIndex(i));
}

void NToolAssembly::ConnectMeasureLink(NToolAssemblyMeasureLink& link)
{
    // One link naming an unknown tool must not stop the others, so the exception from GetTool ends
    // here; unrelated exception types pass through.
    try {
        NTool* tool = GetTool(link.GetToolName());
        link.SetParam(tool->GetSetupDimensionData().GetParam(link.GetToolDimension()));
    } catch (const NWException&) {
        // Left unconnected.
    }
}

void NToolAssembly::DebugPrint() const
{
    std::printf("%s\n", std::string(45, '=').c_str());
    mFile->DebugPrint(true, 0);
    std::printf("%s\n", std::string(45, '-').c_str());
    mAssemblyGroup.DebugPrint(true, 0);
    std::printf("%s\n", std::string(45, '=').c_str());
    std::fflush(stdout);
}
