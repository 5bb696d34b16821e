// The tray's structure, copy, clearing, checks and job file.

#include "job/tray/NTray.h"

#include "nutils/file/NSafeFile.h"
#include "nutils/text/NWException.h"
#include "nutils/setup/XMLNode.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <type_traits>

namespace NJob {

namespace {

// The mask for checks that are tied to no single bit.
constexpr uint32_t kAllBits = 0xFFFFFFFFu;

// Takes its own copy, so a caller may pass the very string that it is about to replace.
std::string WithoutQuotes(std::string text)
{
    std::erase(text, '"');
    return text;
}

} // namespace

void NTray_Language::DefineText()
{
    SetText("ERR_TRAY_FILE_NOT_FOUND", "The requested file cannot be located.");
    SetText("ERR_TRAY_FILE_DAMAGED", "The requested file cannot be read.");
    SetText("ERR_JOB_NUMBER_INVALID", "The job number is invalid.");
    SetText("ERR_DO_INVALID", "The DO field is invalid.");
    SetText("ERR_REMARKS_INVALID", "The remarks field is invalid.");
    SetText("ERR_SIDE_TO_EDIT_INVALID", "The side to edit field is invalid.");
    SetText("Local File", "Local File");
    SetText("Host", "Host");
    SetText("Recut", "Recut");
    SetText("Frame", "Frame");
    SetText("Chemistrie", "Chemistrie");
    SetText("Box", "Box");
    SetText("Circumference", "Circumference");
}

// The frame and both lenses hang themselves in mJobFile, which makes it the root of all that is
// saved. Both lenses are given the address of the same Frame.DBL, so there is one value for the
// two sides.
NTray::NTray()
    : NWLanguage(NTray_Language().GetClassID()),
      mJobFile(""),
      Frame("Frame", &mJobFile),
      RightLens("RightLens", &mJobFile, &Frame.DBL),
      LeftLens("LeftLens", &mJobFile, &Frame.DBL)
{
    BuildTree();
    AddObservers();
}

NTray::NTray(const NTray& other)
    : NObserver(),
      NWLanguage(other),
      mJobFile(""),
      Frame("Frame", &mJobFile),
      RightLens("RightLens", &mJobFile, &Frame.DBL),
      LeftLens("LeftLens", &mJobFile, &Frame.DBL)
{
    BuildTree();
    *this = other;
    // Signs on only after the copy, so the assigned values do not come back to this tray as
    // changes, such as a job number to be checked.
    AddObservers();
}

NTray::~NTray() { RemoveObservers(); }

// Holds what is done once for each tray. The link switch is set up here and not in Initialize, so
// a later call of Initialize leaves the operator's choice alone.
void NTray::BuildTree()
{
    Frame.GetDrillFeatureMgr().SetShapePointers(&RightLens.EdgeShape, &LeftLens.EdgeShape);
    LinkSidesSwitch.Init(false, "LinkSides");
    LinkSidesSwitch.SetUILabel("Link Sides");
    Initialize(true);
}

// Gives the tray's own fields their start values, names and labels. Pass true only once for a
// tray: that part adds the parameters to the job file, and a second time would add them again.
void NTray::Initialize(bool addToJobFile)
{
    // The ids follow the order of the keys from 0, so Host is 1 and Recut is 2 in Source. A key
    // put in between would shift the ids behind it. Each key also needs its text in DefineText.
    auto fillList = [this](NUtils::NUIListParam& list, std::initializer_list<const char*> keys) {
        list.ClearItems();
        int id = 0;
        for (const char* key : keys)
            list.AddItem(std::make_unique<NUtils::NListItem>(GetTranslatedText(key).Str(), "", id++, true));
        list.SetDefaultValue(0);
        list.GoToID(0, NUtils::NListParam::DEFAULT_CHOICE);
    };

    // CheckJobFileNumber looks for a node of this name in the file, so the two must change
    // together.
    Number.Init("", "Number");
    fillList(Source, {"Local File", "Host", "Recut"});
    Source.SetName("Source");
    Source.SetUILabel("Source");
    Source.SetVisible(true);
    Source.SetEnabled(true);
    DO.Init("", "DO");
    Remarks.Init("", "Remarks");
    Remarks.SetUILabel("Remarks");
    Remarks.SetVisible(true);
    Remarks.SetEnabled(false);
    SideToEdit.Init("B", "SideToEdit");
    Status.Init(0, 0, 2048, "Status");
    StatusText.Init("", "StatusText");
    StatusText.SetUILabel("");
    StatusText.SetVisible(true);
    StatusText.SetEnabled(false);
    JobDataReady.Init(false, "JobDataReady");
    fillList(SizingMethod, {"Box", "Circumference"});
    SizingMethod.SetName("SizingMethod");
    SizingMethod.SetUILabel("Default Sizing Method");
    SizingMethod.SetVisible(true);
    SizingMethod.SetEnabled(true);
    MergedWithFrameFile.Init(false, "MergedWithFrameFile");
    LastJobDuration.Init("", "LastJobDuration");
    LastJobDuration.SetUILabel("Last Cycle Time");
    LastJobDuration.SetVisible(true);
    LastJobDuration.SetEnabled(false);
    // The number to fall back on starts out empty, like the field itself, until UpdateJobNumber
    // accepts another.
    mAcceptedNumber = Number.GetValue();

    if (addToJobFile) {
        for (NUtils::NParam* p : std::initializer_list<NUtils::NParam*>{&Number, &DO, &Remarks, &SideToEdit, &Status,
                                                                        &StatusText, &MergedWithFrameFile})
            mJobFile.AddParam(p);
        mCheckList.SetLanguage(this);
        mCheckList.ClearChecks();
        mCheckList.AddCheck(&Number, kAllBits, "ERR_JOB_NUMBER_INVALID");
        mCheckList.AddCheck(&DO, kAllBits, "ERR_DO_INVALID");
        mCheckList.AddCheck(&Remarks, 0, "ERR_REMARKS_INVALID");
        mCheckList.AddCheck(&SideToEdit, kAllBits, "ERR_SIDE_TO_EDIT_INVALID");
    }
    AdjustPointers();
}

// Ties each lens shape to the trace of its own eye, and each eye's drills to the edge shape of its
// own lens. These are addresses inside this tray, so they have to be set for every tray
// separately.
void NTray::AdjustPointers()
{
    RightLens.EdgeShape.SetFrameInfo(&Frame.RightEye.EdgeTrace, 'R');
    RightLens.ShelfShape.SetFrameInfo(&Frame.RightEye.ShelfTrace, 'R');
    LeftLens.EdgeShape.SetFrameInfo(&Frame.LeftEye.EdgeTrace, 'L');
    LeftLens.ShelfShape.SetFrameInfo(&Frame.LeftEye.ShelfTrace, 'L');
    Frame.RightEye.Drill.SetShapePointer(&RightLens.EdgeShape);
    Frame.LeftEye.Drill.SetShapePointer(&LeftLens.EdgeShape);
    Frame.RightEye.SideDrill.SetShapePointer(&RightLens.EdgeShape);
    Frame.LeftEye.SideDrill.SetShapePointer(&LeftLens.EdgeShape);
}

NTray& NTray::operator=(const NTray& other)
{
    if (this == &other)
        return *this;
    // Has to come before the frame is assigned: that replaces the drill features, and the manager
    // must not keep hold of one that is gone.
    DropDrillSelection();
    Frame = other.Frame;
    RightLens = other.RightLens;
    LeftLens = other.LeftLens;
    Number = other.Number;
    DO = other.DO;
    Remarks = other.Remarks;
    SideToEdit = other.SideToEdit;
    Status = other.Status;
    StatusText = other.StatusText;
    LastJobDuration = other.LastJobDuration;
    // Set once more, so that the links lead to this tray's own eyes and shapes whatever the
    // assignments above did to them.
    AdjustPointers();
    return *this;
}

void NTray::DropDrillSelection()
{
    // The drill lists drop their features without telling anybody: the
    // manager lets go of its active feature before it is deleted.
    Frame.GetDrillFeatureMgr().ClearAllFeatures();
}

// Clears the frame and the lenses but none of the tray's own fields: number, DO, remarks and
// status stay, and ReadFromXml resets those itself. With quiet set, the final notice on the job
// number is left out, which suits a caller that is about to fill the job again.
void NTray::ClearData(bool quiet)
{
    DropDrillSelection();
    Frame.Reset();
    Frame.GetDrillFeatureMgr().ClearAllFeatures();
    RightLens.ClearLens();
    LeftLens.ClearLens();
    if (!quiet) {
        // Pages and graphics refresh on the job number, also when it stays.
        Number.SetChanged(true, nullptr);
        Number.NotifyObservers();
    }
}

void NTray::CheckIsJobValid(uint32_t mask) const
{
    mCheckList.Run(mask);
    Frame.CheckIsJobValid(mask);
    RightLens.CheckIsJobValid(mask);
    LeftLens.CheckIsJobValid(mask);
}

// Only the left lens is left out. The frame's check still covers both eyes, so a fault in the left
// eye counts here too.
void NTray::CheckRightEyeIsJobValid(uint32_t mask) const
{
    mCheckList.Run(mask);
    Frame.CheckIsJobValid(mask);
    RightLens.CheckIsJobValid(mask);
}

// The counterpart for the left side; here as well the frame is checked with both of its eyes.
void NTray::CheckLeftEyeIsJobValid(uint32_t mask) const
{
    mCheckList.Run(mask);
    Frame.CheckIsJobValid(mask);
    LeftLens.CheckIsJobValid(mask);
}

// Accepts 1 to kMaxJobNumberLength characters out of plain letters, digits, hyphen and underscore:
// "A-12_b" passes, "12/3" and "12 3" do not. The ranges are written out, so the result does not
// depend on the locale and accented letters are refused.
bool NTray::IsValidJobNumber(const std::string& number)
{
    if (number.empty() || number.size() > kMaxJobNumberLength)
        return false;
    for (const char c : number) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '-' && c != '_')
            return false;
    }
    return true;
}

// Brings a newly set number into order. A scanned "A12" in quotes is written back as A12 and
// accepted on the next round. If A/13 follows, the field returns to A12 and the caller gets the
// exception.
void NTray::UpdateJobNumber()
{
    const std::string& value = Number.GetValue();
    if (value.find('"') != std::string::npos) {
        // The write-back notifies again and is checked there.
        Number.SetValue(WithoutQuotes(value));
        return;
    }
    // No number at all is the state of a cleared job; the checks refuse it.
    if (value.empty() || IsValidJobNumber(value)) {
        // Remembered also when empty, so a bad entry after clearing goes back to empty and not to
        // the number of an earlier job.
        mAcceptedNumber = value;
        return;
    }
    // Put back before the throw, so that the refused text is not left standing in the field when
    // the message appears.
    Number.SetValue(mAcceptedNumber);
    throw NUtils::NWException(GetStringID("ERR_JOB_NUMBER_INVALID"));
}

bool NTray::SaveToXml(const std::string& path)
{
    // The file holds the material id and no width of a safety bevel that is
    // switched off. Those values go in through stand-ins, so the live job,
    // its observers and the other side never see them.
    std::vector<std::unique_ptr<NUtils::NParam>> standIns;
    // Maps a live parameter to the copy written in its place. It holds bare pointers, while
    // standIns owns the copies; both must last until Save has returned.
    NSetupSubstitutes substitutes;
    auto standIn = [&](const auto& live, auto value) {
        using Param = std::remove_cvref_t<decltype(live)>;
        // The type comes from the reference passed in, which is why the calls below cast to the
        // plain parameter class: the copy is then of that class and not of the field's own.
        auto copy = std::make_unique<Param>(live);
        copy->SetValue(value);
        substitutes[&live] = copy.get();
        standIns.push_back(std::move(copy));
    };
    for (NLens* lens : {&RightLens, &LeftLens}) {
        standIn(static_cast<const NUtils::NIntParam&>(lens->LMATTYPE), lens->Material.GetId());
        // With the bevel off, a width of 0.4 goes into the file as 0, while the live field keeps
        // 0.4 for when the bevel is switched on again.
        if (!lens->BackSB.GetValue())
            standIn(static_cast<const NUtils::NDoubleParam&>(lens->BackSBWidth), 0.0);
        if (!lens->FrontSB.GetValue())
            standIn(static_cast<const NUtils::NDoubleParam&>(lens->FrontSBWidth), 0.0);
    }
    return mJobFile.Save(path, substitutes);
}

// Looks at the number straight in the file and changes nothing in the tray. Stricter than
// UpdateJobNumber: a missing or empty number is refused here, as a file has to name its job.
void NTray::CheckJobFileNumber(const std::string& path) const
{
    const XMLNode root = XMLNode::openFileHelper(path.c_str(), "xml").getChildNode("root");
    if (root.isEmpty())
        throw NUtils::NWException(GetStringID("ERR_TRAY_FILE_DAMAGED"));
    const XMLNode number = root.getChildNode("Number");
    const char* valid = number.isEmpty() ? nullptr : number.getAttribute("valid");
    const char* empty = number.isEmpty() ? nullptr : number.getAttribute("empty");
    const char* text = number.isEmpty() ? nullptr : number.getText(0);
    // Either attribute may be missing. A "valid" that is present must say yes, and an "empty" that
    // says yes rules the number out even if there is text.
    const bool usable = text && !(valid && std::strcmp(valid, "yes") != 0) && !(empty && std::strcmp(empty, "yes") == 0);
    // The order matters: usable is false for a null text, and only the short cut of || keeps that
    // null from being made into a string.
    if (!usable || !IsValidJobNumber(WithoutQuotes(text)))
        throw NUtils::NWException(GetStringID("ERR_JOB_NUMBER_INVALID"));
}

void NTray::CheckJobFileCounts(const std::string& path) const
{
    // Every count of points, features or segments must be backed by as many
    // groups in the file: the storage is made from the count before the
    // groups are read, and a damaged file must not allocate without bound.
    const XMLNode root = XMLNode::openFileHelper(path.c_str(), "xml").getChildNode("root");
    // The level of node below the root, 1 for the root's own children. The walk goes down and back
    // up in a loop instead of by recursion, so deep nesting in a file does not use up the stack.
    unsigned depth = 1;
    XMLNode node = root.getFirstChildNode();
    while (!node.isEmpty()) {
        for (const char* countName : {"NumPoints", "NumFeatures", "NumSegments"}) {
            const XMLNode count = node.getChildNode(countName);
            const char* text = count.isEmpty() ? nullptr : count.getText(0);
            if (!text)
                continue;
            // Only children that have children themselves count as groups; plain value nodes, the
            // count among them, do not. Counting stops at NShape::kMaxFilePoints, so a larger
            // count is refused even if the file holds that many groups.
            int groups = 0;
            for (XMLNode child = node.getFirstChildNode(); !child.isEmpty() && groups < NShape::kMaxFilePoints;
                 child = child.getNextSiblingNode())
                if (child.hasChildNode())
                    ++groups;
            // Text that is no number gives 0 and passes as no elements; a number too large for the
            // type becomes the largest value and fails below.
            const long long announced = std::strtoll(text, nullptr, 10);
            // A count of 5 over 3 groups is refused, since storage would be made for 5. A count of
            // 3 over 5 groups is let through.
            if (announced < 0 || announced > groups)
                throw NUtils::NWException(GetStringID("ERR_TRAY_FILE_DAMAGED"));
        }
        XMLNode child = node.getFirstChildNode();
        if (!child.isEmpty()) {
            node = child;
            ++depth;
            continue;
        }
        while (true) {
            XMLNode next = node.getNextSiblingNode();
            if (!next.isEmpty()) {
                node = next;
                break;
            }
            // No sibling is left, so the walk climbs until a parent has one. From a last
            // grandchild the depth goes from 2 to 1, then to 0 at the root, which means that every
            // node has been seen.
            node = node.getParentNode();
            if (--depth == 0)
                return;
        }
    }
}

void NTray::ReadFromXml(const std::string& path)
{
    if (!NUtils::NSafeFile::IsFile(path))
        throw NUtils::NWException(GetStringID("ERR_TRAY_FILE_NOT_FOUND"));
    // Refused before anything is read, so that the previous job stays whole.
    CheckJobFileNumber(path);
    CheckJobFileCounts(path);

    // The file replaces the whole job: what it does not hold takes its
    // default, never the previous job's value (a new number over an old
    // trace would edge the wrong lens).
    ClearData(true);
    // ClearData leaves these alone, so they are set back here. Source, JobDataReady, SizingMethod
    // and LastJobDuration are not in the job file and therefore keep their defaults after the
    // reading.
    for (NUtils::NParam* own : std::initializer_list<NUtils::NParam*>{
             &Number, &Source, &DO, &Remarks, &SideToEdit, &Status, &StatusText, &JobDataReady, &SizingMethod,
             &MergedWithFrameFile, &LastJobDuration})
        own->ResetToDefault();
    // Dropped before the first reading, so that no segment of the previous job is left if the new
    // file has none.
    for (NLens* lens : {&RightLens, &LeftLens}) {
        lens->BevelPosition.EdgeAngle.ClearSegments();
        lens->ShelfPosition.EdgeAngle.ClearSegments();
        lens->GrooveAngle.ClearSegments();
    }
    // The first of two readings. It brings in the counts, from which the storage is made below;
    // points, features and segments have no place to go to yet.
    if (mJobFile.Read(path) != NSetupReadResult::READ)
        throw NUtils::NWException(GetStringID("ERR_TRAY_FILE_DAMAGED"));

    // Allocating makes the drill features anew, so the manager must let go of its active one
    // first.
    DropDrillSelection();
    for (NEye* eye : {&Frame.RightEye, &Frame.LeftEye}) {
        eye->EdgeTrace.AllocateStorage();
        eye->ShelfTrace.AllocateStorage();
    }
    Frame.RightEye.Drill.AllocateStorage();
    Frame.LeftEye.Drill.AllocateStorage();
    Frame.RightEye.SideDrill.AllocateStorage();
    Frame.LeftEye.SideDrill.AllocateStorage();
    Frame.RightEye.EdgeStyle.AllocateStorage();
    Frame.LeftEye.EdgeStyle.AllocateStorage();
    for (NLens* lens : {&RightLens, &LeftLens}) {
        lens->EdgeShape.AllocateStorage();
        lens->ShelfShape.AllocateStorage();
    }
    for (NLens* lens : {&RightLens, &LeftLens}) {
        lens->BevelPosition.EdgeAngle.AllocateStorage();
        lens->ShelfPosition.EdgeAngle.AllocateStorage();
        // The groove angle's segments too, or a job holding them would lose them.
        lens->GrooveAngle.AllocateStorage();
    }
    // The second reading fills the elements that now exist. Anything with a count of its own has
    // to be allocated above this line, or its contents are lost.
    mJobFile.Read(path);

    // Done by hand at the end, when the edge style of each eye is final; each lens follows the eye
    // of its own side.
    RightLens.UpdateFieldVisibility(Frame.RightEye.EdgeStyle.Type.GetId());
    LeftLens.UpdateFieldVisibility(Frame.LeftEye.EdgeStyle.Type.GetId());
    for (NEye* eye : {&Frame.RightEye, &Frame.LeftEye}) {
        NDrill& drill = eye->Drill;
        // Sets every feature's coordinate system to the one it has just read, so that the call
        // works on the final values. It must follow the second reading, as before that the
        // features are still unfilled.
        for (int i = 0; i < drill.GetNumFeatures(); ++i)
            drill[i].SetValueCoordSystem(drill[i].CoordSystem.GetId());
    }
}

} // namespace NJob
