// Filling a job tray from a DCS packet.

#include "dcs/lensdb/NDcsDatabase.h"
#include "dcs/convert/NDcsInterpreter.h"
#include "dcs/protocol/NDcsLogText.h"
#include "dcs/protocol/NDcsPacket.h"
#include "dcs/protocol/NDcsParser.h"
#include "dcs/protocol/records/NDcsRecordEdgeStyle.h"
#include "dcs/protocol/records/NDcsRecordBevel.h"
#include "dcs/protocol/records/NDcsRecordCustom.h"
#include "dcs/protocol/records/NDcsRecordDrill.h"
#include "dcs/protocol/records/NDcsRecordLensType.h"
#include "dcs/protocol/records/NDcsRecordTRCFMT.h"
#include "nutils/text/NWException.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <string>

#include "job/outline/NJobTypes.h"
#include "job/lens/NLensToolSelection.h"
#include "job/tray/NTray.h"

namespace {

// Lowers both lenses' downloading flags however the conversion ends.
class DownloadingScope {
public:
    // Raises the flag on both lenses for as long as the object lives. It holds a reference only,
    // so the tray must outlive it.
    explicit DownloadingScope(NJob::NTray& tray) : mTray(tray)
    {
        for (NJob::NLens* lens : {&mTray.RightLens, &mTray.LeftLens}) {
            lens->DownloadingFromJob.SetValue(true);
        }
    }
    ~DownloadingScope()
    {
        // The try block sits inside the loop so that a failure on the right lens does not keep the
        // left flag from being lowered. An exception leaving a destructor would end the program.
        for (NJob::NLens* lens : {&mTray.RightLens, &mTray.LeftLens}) {
            try {
                lens->DownloadingFromJob.SetValue(false);
            } catch (...) {
                // An observer refusing the lowered flag must not hide the
                // conversion's own exception; the flag itself is down.
            }
        }
    }
    // A copy would lower the flags at its own destruction, while the first object's conversion is
    // still running.
    DownloadingScope(const DownloadingScope&) = delete;
    DownloadingScope& operator=(const DownloadingScope&) = delete;

private:
    NJob::NTray& mTray;
};

// Searches the selection's parameters by exact name. The result still belongs to the selection and
// is null if no name matches; Parse then receives null for that side.
NUtils::NParam* ToolParameter(NJob::NLensToolSelection& selection, const std::string& name)
{
    for (NUtils::NIntParam* parameter : selection.UIDs()) {
        if (parameter->GetName() == name) {
            return parameter;
        }
    }
    return nullptr;
}

// Decides when a fallback record is consulted: the value is absent, or present but not one the
// parameter accepts.
bool IsEmptyOrInvalid(const NUtils::NParam& parameter)
{
    return parameter.IsEmpty() || !parameter.IsValid();
}

// A groove size the host sent that the groove cannot take (outside its range,
// or no number) refuses the job, naming the host's record, with the groove's
// own reason as its child: it would otherwise read as 0, the request for the
// default size, and be cut at a size nobody ordered. A size of 0 is taken.
void RefuseUnusableGrooveSize(const NDcsPacket& packet, const char* label, const NJob::NEye& right,
                              const NJob::NEye& left, bool width)
{
    // Runs on the parameters after they were read, so the label must name the record that filled
    // them and the width flag must agree with it. The right eye is checked first, and its reason
    // is the one reported if both are bad.
    for (const NJob::NEye* eye : {&right, &left}) {
        const NJob::NGroove& groove = eye->Groove;
        const NUtils::NParam& size = width ? groove.Width : groove.Depth;
        // An empty size means that none was given, which is allowed; only a value that is present
        // and invalid goes on to the refusal.
        if (size.IsEmpty() || size.IsValid()) {
            continue;
        }
        // The message quotes the host's whole record line, or just the label if the packet has no
        // such record.
        const NDcsRecord* record = packet.findRecord(label);
        NUtils::NWStringVar vars;
        vars.Set("STRING_A", record ? NDcsCustom::LineOf(*record) : std::string(label));
        const NUtils::NWException reason(groove.GetStringID(width ? "ERR_WIDTH_INVALID" : "ERR_DEPTH_INVALID"));
        throw NUtils::NWException(
            reason, NUtils::NWStringIdVar(NUtils::NWStringID(NDcsRecord_Language().GetClassID(), "ERR_RECORD_REFUSED"),
                                          vars));
    }
}

// A record longer than a job's record may be is refused before anything of
// the packet reaches the tray, named by its beginning (never the whole of it:
// the text goes to the operator and the logs).
void RefuseOverlongRecords(const NDcsPacket& packet)
{
    // Number of characters of the refused line passed to SafeHead for the message.
    constexpr std::size_t kShown = 40;
    for (const auto& record : packet.GetRecords()) {
        // A record may have no label object. It then gets an empty name and goes through the
        // length check like the others.
        const std::string label = record->GetLabel() ? record->GetLabel()->Get() : std::string();
        // Radius and angle records are exempt from the limit and are skipped before their line is
        // built.
        if (NDcsRecordRA::IsRadiusLabel(label) || NDcsRecordRA::IsAngleLabel(label)) {
            continue;
        }
        const std::string line = NDcsCustom::LineOf(*record);
        // The limit is inclusive: a line of exactly kMaxRecordLength characters passes, and one
        // more is refused.
        if (line.size() <= NDcsParser::kMaxRecordLength) {
            continue;
        }
        const NUtils::NWClassID records = NDcsRecord_Language().GetClassID();
        NUtils::NWStringVar lengths;
        // The message variable is an int, so the size is capped before the cast; a larger size
        // would not fit and would be shown as a wrong number.
        lengths.Set("INT_A", static_cast<int>(std::min<std::size_t>(line.size(), INT_MAX)));
        lengths.Set("INT_B", static_cast<int>(NDcsParser::kMaxRecordLength));
        const NUtils::NWException reason(NUtils::NWStringIdVar(NUtils::NWStringID(records, "ERR_RECORD_TOO_LONG"), lengths));
        NUtils::NWStringVar named;
        named.Set("STRING_A", NDcsLogText::SafeHead(line, kShown) + "...");
        throw NUtils::NWException(reason,
                                  NUtils::NWStringIdVar(NUtils::NWStringID(records, "ERR_RECORD_REFUSED"), named));
    }
}

} // namespace

// ---------------------------------------------------------------- readers

bool NDcsParser::ParseNonChiralIfNeeded(unsigned served, unsigned kind, const NDcsRecord& found,
                                        NUtils::NParam* right, NUtils::NParam* left) const
{
    // A false result lets the chain in Parse try the next kind. True ends the chain because the
    // kind matched, whatever values the record held.
    if (served != kind) {
        return false;
    }
    const NDcsRecordNonChiral record(DcsRecordType(kind), NDcsCustom::LineOf(found));
    record.Parse(right, left);
    return true;
}

bool NDcsParser::ParseChiralIfNeeded(unsigned served, unsigned kind, const NDcsRecord& found,
                                     NUtils::NParam* right, NUtils::NParam* left) const
{
    if (served != kind) {
        return false;
    }
    // Differs from the non-chiral reader in the extra argument: OptionalChiral derives from the
    // kind whether the record's sides are optional, so one reader serves both variants.
    const NDcsRecordChiral record(DcsRecordType(kind), OptionalChiral(kind), NDcsCustom::LineOf(found));
    record.Parse(right, left);
    return true;
}

// For kinds with a record class of their own. The class is named at the call and must be
// constructible from a record line and offer Parse for two parameters.
template <class Record>
bool NDcsParser::ParseCustomIfNeeded(unsigned served, unsigned kind, const NDcsRecord& found,
                                     NUtils::NParam* right, NUtils::NParam* left) const
{
    if (served != kind) {
        return false;
    }
    Record record(NDcsCustom::LineOf(found));
    record.Parse(right, left);
    return true;
}

// Reads one record into one or two parameters. The two need not be the two sides: STATUS puts its
// value and its text into them. Either pointer may be null if only one target is wanted.
void NDcsParser::Parse(const std::string& label, NUtils::NParam* right, NUtils::NParam* left,
                       const std::string& alternative) const
{
    if (!mPacket) {
        return;
    }
    const NDcsRecord* found = mPacket->findRecord(label);
    // The alternative label is tried only if the main one is absent; if the packet holds both, the
    // main one wins.
    if (!found && !alternative.empty()) {
        found = mPacket->findRecord(alternative);
    }
    // An absent record empties the parameters only if both were passed. With a single target the
    // old value stays, which the fallbacks in Fill rely on: an absent LTYP leaves the lens type as
    // LTYPE left it.
    if (!found) {
        if (right && left) {
            right->SetEmpty(true);
            left->SetEmpty(true);
        }
        return;
    }
    unsigned kind = 0;
    // The kind is looked up from the main label even if the alternative record was found, so both
    // must have the same format. An unknown label leaves the parameters as they were.
    if (!FindLabel(label, kind)) {
        return;
    }
    // The chain below stops at the first reader whose kind matches, so at most one runs. A kind
    // that is not listed changes nothing.
    const NDcsRecord& record = *found;
    (void)(ParseNonChiralIfNeeded(KIND_SINGLE_INTEGER, kind, record, right, left) ||
           ParseNonChiralIfNeeded(KIND_SINGLE_DECIMAL, kind, record, right, left) ||
           ParseNonChiralIfNeeded(KIND_SINGLE_TEXT, kind, record, right, left) ||
           ParseChiralIfNeeded(KIND_CHIRAL_INTEGER, kind, record, right, left) ||
           ParseChiralIfNeeded(KIND_CHIRAL_DECIMAL, kind, record, right, left) ||
           ParseChiralIfNeeded(KIND_CHIRAL_DECIMAL_OPTIONAL, kind, record, right, left) ||
           ParseChiralIfNeeded(KIND_CHIRAL_DECIMAL_2, kind, record, right, left) ||
           ParseChiralIfNeeded(KIND_CHIRAL_DECIMAL_OPTIONAL_2, kind, record, right, left) ||
           ParseChiralIfNeeded(KIND_CHIRAL_TEXT, kind, record, right, left) ||
           ParseChiralIfNeeded(KIND_CHIRAL_TEXT_OPTIONAL, kind, record, right, left) ||
           ParseCustomIfNeeded<NDcsRecordSTATUS>(KIND_STATUS, kind, record, right, left) ||
           ParseCustomIfNeeded<NDcsRecordBEVA>(KIND_BEVA, kind, record, right, left) ||
           ParseCustomIfNeeded<NDcsRecordBEVP>(KIND_BEVP, kind, record, right, left) ||
           ParseCustomIfNeeded<NDcsRecordLTYPE>(KIND_LTYPE, kind, record, right, left) ||
           ParseCustomIfNeeded<NDcsRecordINDEX>(KIND_INDEX, kind, record, right, left));
}

// Reads records that fill whole objects instead of single parameters. Calls with two trailing
// pointers, even null ones, come here; calls with a trailing string go to the overload above. Here
// an absent record leaves the targets untouched and does not empty them.
void NDcsParser::Parse(const std::string& label, void* right, void* left, NUtils::NBoolParam* rightFlag,
                       NUtils::NBoolParam* leftFlag) const
{
    unsigned kind = 0;
    if (!mPacket || !mPacket->findRecord(label) || !FindLabel(label, kind)) {
        return;
    }
    // The pointers arrive without a type, so the compiler cannot check them: the caller must pass
    // objects of the type that the label's kind is cast to below. A wrong pairing would compile
    // and write into the wrong object.
    switch (kind) {
    case KIND_BEVA: {
        NDcsRecordBEVA record(label);
        record.Parse(mPacket, static_cast<NJob::NEdgeAngle*>(right), static_cast<NJob::NEdgeAngle*>(left));
        break;
    }
    case KIND_BEVEL: {
        NDcsRecordBEVEL record(label);
        record.Parse(mPacket, static_cast<NJob::NEdgeStyle*>(right), static_cast<NJob::NEdgeStyle*>(left));
        break;
    }
    case KIND_DRILLE: {
        NDcsRecordDRILLE record(label);
        record.Parse(mPacket, static_cast<NJob::NDrill*>(right), static_cast<NJob::NDrill*>(left));
        break;
    }
    case KIND_DRILLS: {
        NDcsRecordDRILLS record(label);
        record.Parse(mPacket, static_cast<NJob::NSideDrill*>(right), static_cast<NJob::NSideDrill*>(left));
        break;
    }
    case KIND_LBEVEL: {
        NDcsRecordLBEVEL record(label);
        record.Parse(mPacket, static_cast<NJob::NEdgeAngle*>(right), static_cast<NJob::NEdgeAngle*>(left));
        break;
    }
    // The pointers go on without a cast, together with the two flags, which in Fill are the eyes'
    // ReceivedFromHost.
    case KIND_TRCFMT: {
        NDcsRecordTRCFMT record(label);
        record.Parse(mPacket, right, left, rightFlag, leftFlag);
        break;
    }
    // The flags are the lenses' StepBevel parameters in Fill, whose last step reads them again.
    case KIND_SHLFH: {
        NDcsRecordSHLFH record(label);
        record.Parse(mPacket, static_cast<NJob::NStepBevel*>(right), static_cast<NJob::NStepBevel*>(left),
                     rightFlag, leftFlag);
        break;
    }
    // Kinds that only fill single parameters are ignored here.
    default:
        break;
    }
}

// ---------------------------------------------------------------- helpers

void NDcsParser::SetFrameWithoutEtyp(NJob::NTray* tray) const
{
    if (!tray) {
        return;
    }
    NJob::NFrame& frame = tray->Frame;
    // An edge type that is already set is never overridden; the derivation below is only for the
    // value 0.
    if (frame.Etyp.GetValue() != 0) {
        return;
    }
    int style = NJob::FRAME_NONE;
    int etyp = 0;
    switch (frame.Ftyp.GetValue()) {
    case 1:
        style = NJob::FRAME_PLASTIC;
        etyp = 1;
        break;
    case 2:
        style = NJob::FRAME_METAL;
        etyp = 1;
        break;
    // Frame type 3 covers two cases, told apart by drill features: a single feature on either eye
    // gives the rimless style with edge type 2, none at all gives the groove style with edge type
    // 3.
    case 3: {
        const bool drilled = frame.RightEye.Drill.GetNumFeatures() > 0 || frame.LeftEye.Drill.GetNumFeatures() > 0;
        style = drilled ? NJob::FRAME_RIMLESS : NJob::FRAME_GROOVE;
        etyp = drilled ? 2 : 3;
        break;
    }
    // For other frame types nothing can be derived, so both style and edge type stay as they are.
    default:
        return;
    }
    frame.RightEye.EdgeStyle.Type.GoToID(style, NUtils::NListParam::CURRENT_MOVED);
    frame.Etyp.SetValue(etyp);
}

void NDcsParser::RemoveSpecialCharacters(NUtils::NStringParam* parameter) const
{
    if (!parameter) {
        return;
    }
    static const std::string special = "/\\:*?\"<>|";
    std::string text = parameter->GetValue();
    // remove_if moves the kept characters to the front and erase cuts off the rest, so the order
    // is preserved: "A/B:C" becomes "ABC".
    text.erase(std::remove_if(text.begin(), text.end(),
                              [](char c) { return special.find(c) != std::string::npos; }),
               text.end());
    parameter->SetValue(text);
}

// Turns a text from the host into a single folder name, or into an empty string if no acceptable
// name remains. For example, "..AC/ME" first loses the slash and then the leading dots, giving
// "ACME".
std::string NDcsParser::SafeFolderName(const std::string& name)
{
    std::string text;
    for (char c : name) {
        // Compared as unsigned because bytes from 0x80 up, as in UTF-8 text, are negative where
        // char is signed and would be dropped as control characters.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || std::string("/\\:*?\"<>|").find(c) != std::string::npos) {
            continue;
        }
        text += c;
    }
    // A leading dot would make the name hidden, "." or ".." a step out of the folder.
    text.erase(0, text.find_first_not_of('.'));
    if (text.find_first_not_of('.') == std::string::npos) {
        text.clear();
    }
    // The database's own check has the last word: a name it rejects is replaced by an empty
    // string, not repaired further.
    return text.empty() || NDcsDatabase::IsSafeName(text) ? text : std::string();
}

// ---------------------------------------------------------------- conversion

void NDcsParser::Parse(NJob::NTray* tray, NDcsInterpreter* interpreter) const
{
    if (!tray) {
        return;
    }
    // Done ahead of Fill so that a refusal here leaves the tray exactly as it was.
    if (mPacket) {
        RefuseOverlongRecords(*mPacket);
    }
    // Reading the traces either replaces them whole or leaves them as they
    // were. A conversion that fails later leaves no outline of this packet
    // behind either: the traces it read, and the lens outlines once they were
    // copied from them, are cleared, so that no outline of the failed packet
    // is taken for part of the job.
    OutlineStage stage = OutlineStage::Untouched;
    // By the time the handler runs, the locals of Fill are gone, so the downloading flags are
    // already lowered. The stage variable lives out here because the handler needs to know how far
    // Fill came.
    try {
        Fill(*tray, interpreter, stage);
    } catch (...) {
        NJob::NFrame& frame = tray->Frame;
        if (stage != OutlineStage::Untouched) {
            frame.RightEye.EdgeTrace.Clear();
            frame.LeftEye.EdgeTrace.Clear();
        }
        // This stage comes after the traces were read, so both blocks run in that case and traces
        // and lens outlines are cleared together.
        if (stage == OutlineStage::LensesCopied) {
            tray->RightLens.EdgeShape.Clear();
            tray->LeftLens.EdgeShape.Clear();
        }
        // Passes on the same exception, so the caller sees the reason for the failure unchanged.
        throw;
    }
}

// The steps run in a fixed order because later ones use earlier results: fallbacks look at what
// the main record left, the derived edge type needs the drill features, and the lens outlines are
// taken from the frame only once the traces are in. The stage is raised along the way for the
// caller's clean-up.
void NDcsParser::Fill(NJob::NTray& target, NDcsInterpreter* interpreter, OutlineStage& stage) const
{
    NJob::NTray* tray = &target;
    NJob::NFrame& frame = tray->Frame;
    NJob::NEye& rightEye = frame.RightEye;
    NJob::NEye& leftEye = frame.LeftEye;
    NJob::NLens& right = tray->RightLens;
    NJob::NLens& left = tray->LeftLens;

    // 1.
    rightEye.ReceivedFromHost.SetValue(false);
    // Lowered before reading because the trace reader is not run for a packet without TRCFMT, and
    // a flag raised by an earlier job would otherwise stay up.
    leftEye.ReceivedFromHost.SetValue(false);
    // A named local, so that it lasts until Fill ends, by return or by exception.
    DownloadingScope downloading(*tray);

    // 2.
    if (interpreter && mPacket) {
        // The interpreter gets the packet before the first field is read, so that anything it does
        // to the records counts for the whole conversion.
        interpreter->ApplyInterpreter(mPacket);
    }

    // 3.
    Parse("JOB", &tray->Number, nullptr, "");
    // The two targets are different parameters of the tray, not two sides. As both are passed, a
    // packet without STATUS empties them.
    Parse("STATUS", &tray->Status, &tray->StatusText, "");
    Parse("DO", &tray->DO, nullptr, "");
    Parse("REM", &tray->Remarks, nullptr, "");
    Parse("FMFR", &frame.Manufacturer, nullptr, "");
    Parse("FRAM", &frame.Model, nullptr, "");

    // 4. Maker and model name lens-database folders and files.
    for (NUtils::NStringParam* name : {static_cast<NUtils::NStringParam*>(&frame.Manufacturer),
                                       static_cast<NUtils::NStringParam*>(&frame.Model)}) {
        // Both names are stripped, put in upper case and then checked as a folder name: "Acme/One"
        // is stored as "ACMEONE". A name that fails the check ends up empty.
        RemoveSpecialCharacters(name);
        std::string text = name->GetValue();
        // The lambda takes unsigned char because toupper is undefined for negative values other
        // than EOF, which a plain char can hold.
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        name->SetValue(SafeFolderName(text));
    }

    // 5.
    Parse("EYESIZ", &frame.EyeSize, nullptr, "");
    // (the frame's DBL takes a lab's decimals rounded itself)
    Parse("DBL", &frame.DBL, nullptr, "");
    Parse("FUPC", &frame.UPC, nullptr, "");
    Parse("ETYP", &frame.Etyp, nullptr, "");
    Parse("FTYP", &frame.Ftyp, nullptr, "");

    // 6.
    Parse("FCRV", &rightEye.Curve, &leftEye.Curve, "");
    Parse("GWIDTH", &rightEye.Groove.Width, &leftEye.Groove.Width, "");
    Parse("GDEPTH", &rightEye.Groove.Depth, &leftEye.Groove.Depth, "");
    if (mPacket) {
        // Checked right after reading, before the traces are touched, so that a refusal here
        // leaves the outlines alone.
        RefuseUnusableGrooveSize(*mPacket, "GWIDTH", rightEye, leftEye, true);
        RefuseUnusableGrooveSize(*mPacket, "GDEPTH", rightEye, leftEye, false);
    }

    // 7.
    Parse("_BEVEL", &rightEye.EdgeStyle, &leftEye.EdgeStyle, nullptr, nullptr);
    Parse("TRCFMT", &rightEye.EdgeTrace, &leftEye.EdgeTrace, &rightEye.ReceivedFromHost, &leftEye.ReceivedFromHost);
    // Raised only once the reader has returned. If it throws, the stage is still Untouched and the
    // handler leaves the tray's earlier traces in place.
    stage = OutlineStage::TracesRead;

    // 8.
    if (rightEye.ShelfTrace.GetNumPoints() == 0 && leftEye.ShelfTrace.GetNumPoints() == 0) {
        // Read only if neither eye has a shelf trace; points on one eye are enough to skip the
        // record for both.
        Parse("_SHLFH", &right.ShelfPosition, &left.ShelfPosition, &right.StepBevel, &left.StepBevel);
    }

    // 9.
    Parse("LMFR", &right.Manufacturer, &left.Manufacturer, "");
    Parse("LNAM", &right.Name, &left.Name, "");
    Parse("LTYPE", &right.Type, &left.Type, "");
    // The fallback is decided for each side alone, with null for the other. If LTYPE gave a usable
    // type only for the right lens, LTYP is read for the left one and the right keeps its value.
    if (IsEmptyOrInvalid(right.Type)) {
        Parse("LTYP", &right.Type, nullptr, "");
    }
    if (IsEmptyOrInvalid(left.Type)) {
        Parse("LTYP", nullptr, &left.Type, "");
    }
    Parse("LIND", &right.Index, &left.Index, "");
    Parse("AR", &right.AR, &left.AR, "");
    Parse("CPID", &right.CPID, &left.CPID, "");
    Parse("POLAR", &right.Polarized, &left.Polarized, "");
    Parse("GRADIENT", &right.GradientTinted, &left.GradientTinted, "");
    Parse("TINT", &right.Tint, &left.Tint, "");
    Parse("FRNT", &right.FrontCurve.BaseCurve, &left.FrontCurve.BaseCurve, "");
    Parse("GBASE", &right.BackCurve.BaseCurve, &left.BackCurve.BaseCurve, "");
    Parse("GCROS", &right.BackCurve.CrossCurve, &left.BackCurve.CrossCurve, "");
    Parse("AX", &right.BackCurve.LayoutAxis, &left.BackCurve.LayoutAxis, "");
    Parse("PRVM", &right.BackCurve.Prism, &left.BackCurve.Prism, "");
    Parse("PRVA", &right.BackCurve.PrismAxis, &left.BackCurve.PrismAxis, "");
    Parse("CTHICK", &right.Thickness, &left.Thickness, "");
    Parse("DIA", &right.Diameter, &left.Diameter, "");
    Parse("CRIB", &right.Crib, &left.Crib, "");
    Parse("SPH", &right.Sphere, &left.Sphere, "");
    Parse("CYL", &right.Cylinder, &left.Cylinder, "");
    Parse("BEVP", &right.BevelPosition.Type, &left.BevelPosition.Type, "");
    Parse("BEVM", &right.BevelPosition.Modifier, &left.BevelPosition.Modifier, "");
    Parse("BEVC", &right.BevelPosition.Curve, &left.BevelPosition.Curve, "");
    // FCRV was already read as the eyes' curve; here the same record stands in for a missing or
    // unusable bevel curve, again side by side.
    if (IsEmptyOrInvalid(right.BevelPosition.Curve)) {
        Parse("FCRV", &right.BevelPosition.Curve, nullptr, "");
    }
    if (IsEmptyOrInvalid(left.BevelPosition.Curve)) {
        Parse("FCRV", nullptr, &left.BevelPosition.Curve, "");
    }
    Parse("_ZRV_BEVA", &right.BevelPosition.EdgeAngle, &left.BevelPosition.EdgeAngle, nullptr, nullptr);
    Parse("_ZRV_GRVA", &right.GrooveAngle, &left.GrooveAngle, nullptr, nullptr);
    Parse("SHLFP", &right.ShelfPosition.Type, &left.ShelfPosition.Type, "_SHLFP");
    for (NJob::NLens* lens : {&right, &left}) {
        // The list needs a selection to work with, so a lens for which neither record gave a type
        // falls back to the entry with id 0.
        if (lens->ShelfPosition.Type.IsEmpty()) {
            lens->ShelfPosition.Type.GoToID(0, NUtils::NListParam::CURRENT_MOVED);
        }
    }
    Parse("SHLFM", &right.ShelfPosition.Modifier, &left.ShelfPosition.Modifier, "_SHLFM");
    Parse("SHLFC", &right.ShelfPosition.Curve, &left.ShelfPosition.Curve, "");
    Parse("POLISH", &right.Polish, &left.Polish, "");
    Parse("FPINB", &right.FrontSBWidth, &left.FrontSBWidth, "");
    Parse("PINB", &right.BackSBWidth, &left.BackSBWidth, "");

    // 10., 11.
    Parse("DRILLE", &rightEye.Drill, &leftEye.Drill, nullptr, nullptr);
    // Must follow the drill records: for frame type 3 the number of drill features decides between
    // rimless and groove.
    SetFrameWithoutEtyp(tray);

    // 12. Safety-bevel and polish flags: the operator's, then the host's.
    for (NJob::NLens* lens : {&right, &left}) {
        // The host sends widths, not flags: 0.5 switches the safety bevel on, 0 switches it off.
        lens->FrontSB.SetValue(lens->FrontSBWidth.GetValue() != 0.0);
        lens->BackSB.SetValue(lens->BackSBWidth.GetValue() != 0.0);
        // An empty width means that nothing was ordered, which is not the same as off, so the flag
        // is marked empty after its value was set.
        if (lens->FrontSBWidth.IsEmpty()) {
            lens->FrontSB.SetEmpty(true);
        }
        if (lens->BackSBWidth.IsEmpty()) {
            lens->BackSB.SetEmpty(true);
        }
        // The saved flags repeat value and emptiness, keeping a record of what the host asked for
        // beside the working flags.
        lens->SavedFrontSB.SetValue(lens->FrontSB.GetValue());
        if (lens->FrontSBWidth.IsEmpty()) {
            lens->SavedFrontSB.SetEmpty(true);
        }
        lens->SavedBackSB.SetValue(lens->BackSB.GetValue());
        if (lens->BackSBWidth.IsEmpty()) {
            lens->SavedBackSB.SetEmpty(true);
        }
        lens->SavedPolish.SetValue(lens->Polish.GetValue());
        // Polish has no width to tell off from not given, so false is saved as empty. For the
        // bevels, a width of 0 that was sent saves a plain false.
        if (!lens->Polish.GetValue()) {
            lens->SavedPolish.SetEmpty(true);
        }
    }

    // 13.
    Parse("BSIZ", &right.BoxSize, &left.BoxSize, "");
    Parse("CSIZ", &right.CircSize, &left.CircSize, "");
    Parse("_USERBSIZ", &right.UserBoxSize, &left.UserBoxSize, "");
    Parse("_USERCSIZ", &right.UserCircSize, &left.UserCircSize, "");
    Parse("LMATTYPE", &right.LMATTYPE, &left.LMATTYPE, "");
    Parse("LMATID", &right.LMATID, &left.LMATID, "");

    // 14.
    NJob::NLensToolSelection* rightTools = rightEye.GetToolSelection();
    NJob::NLensToolSelection* leftTools = leftEye.GetToolSelection();
    // Both eyes must have a tool selection; if one is missing, the tool records are read for
    // neither.
    if (rightTools && leftTools) {
        for (const char* label : {"_ZRV_ROUGH_TOOL", "_ZRV_FINISH_TOOL", "_ZRV_GROOVE_TOOL", "_ZRV_DRY_POLISH_TOOL",
                                  "_ZRV_WET_POLISH_TOOL", "_ZRV_DRILL_TOOL", "_ZRV_SHELF_TOOL", "_ZRV_FRONT_SB_TOOL",
                                  "_ZRV_BACK_SB_TOOL"}) {
            // The record label is also the name of the tool parameter. If only one side has that
            // parameter and the record is absent, the other side keeps its value, since Parse
            // empties only complete pairs.
            Parse(label, ToolParameter(*rightTools, label), ToolParameter(*leftTools, label), "");
        }
    }

    // 15.
    const std::pair<const char*, NUtils::NDoubleParam NJob::NLens::*> measurements[] = {
        {"IPD", &NJob::NLens::IPD},         {"NPD", &NJob::NLens::NPD},         {"OCHT", &NJob::NLens::OCHT},
        {"SEGHT", &NJob::NLens::SEGHT},     {"SWIDTH", &NJob::NLens::SEGWIDTH}, {"BCOCIN", &NJob::NLens::BCOCIN},
        {"BCOCUP", &NJob::NLens::BCOCUP},   {"FBOCIN", &NJob::NLens::FBOCIN},   {"FBOCUP", &NJob::NLens::FBOCUP},
        {"FBERIN", &NJob::NLens::FBERIN},   {"FBERUP", &NJob::NLens::FBERUP},   {"FBSGIN", &NJob::NLens::FBSGIN},
        {"FBSGUP", &NJob::NLens::FBSGUP},   {"SGOCIN", &NJob::NLens::SGOCIN},   {"SGOCUP", &NJob::NLens::SGOCUP},
        {"TIND", &NJob::NLens::TIND},       {"EROCIN", &NJob::NLens::EROCIN},   {"EROCUP", &NJob::NLens::EROCUP},
        {"ERDRIN", &NJob::NLens::ERDRIN},   {"ERDRUP", &NJob::NLens::ERDRUP},   {"ERNRIN", &NJob::NLens::ERNRIN},
        {"ERNRUP", &NJob::NLens::ERNRUP},   {"ADD", &NJob::NLens::ADD},         {"ADD2", &NJob::NLens::ADD2},
        {"LDDRSPH", &NJob::NLens::LDDRSPH}, {"LDDRCYL", &NJob::NLens::LDDRCYL}, {"LDNRSPH", &NJob::NLens::LDNRSPH},
        {"LDNRCYL", &NJob::NLens::LDNRCYL}, {"LDSPH", &NJob::NLens::LDSPH},     {"LDCYL", &NJob::NLens::LDCYL},
        {"LDADD", &NJob::NLens::LDADD},     {"BCSGIN", &NJob::NLens::BCSGIN},   {"BCSGUP", &NJob::NLens::BCSGUP},
        {"FCOCIN", &NJob::NLens::FCOCIN},   {"FCOCUP", &NJob::NLens::FCOCUP},   {"FBFCIN", &NJob::NLens::FBFCIN},
        {"FBFCUP", &NJob::NLens::FBFCUP},
    };
    // Each row pairs a label with a pointer to a lens member, so one row serves both lenses. A new
    // two-sided measurement needs only a row of its own, provided the label is known to FindLabel.
    for (const auto& [label, member] : measurements) {
        Parse(label, &(right.*member), &(left.*member), "");
    }

    // 16.
    right.DownloadingFromJob.SetValue(false);
    // Lowered here and not left to the scope object, so that the outline updates and notifications
    // below take place with the flags already down. The scope's destructor lowers them once more,
    // which changes nothing.
    left.DownloadingFromJob.SetValue(false);

    // 17.
    rightEye.EdgeTrace.SetFrameSide('R');
    // Each trace and each lens outline is told its side before the outlines are updated from the
    // frame.
    right.EdgeShape.SetFrameSide('R');
    leftEye.EdgeTrace.SetFrameSide('L');
    left.EdgeShape.SetFrameSide('L');
    // Raised before the first copy, not after the second: if the left update throws, the right
    // outline is already filled and must be cleared as well.
    stage = OutlineStage::LensesCopied;
    right.EdgeShape.UpdateFromFrame();
    left.EdgeShape.UpdateFromFrame();

    // 18.
    for (NJob::NLens* lens : {&right, &left}) {
        // Marked as changed by hand so that observers are told even if reading the packet left the
        // value as it was. This comes after the outlines were updated, so observers find the new
        // ones.
        lens->BoxSize.SetChanged(true, nullptr);
        lens->BoxSize.NotifyObservers();
    }
    for (NJob::NLens* lens : {&right, &left}) {
        // A loop of its own, so that the box sizes of both lenses are announced before either user
        // box size.
        lens->UserBoxSize.SetChanged(true, nullptr);
        lens->UserBoxSize.NotifyObservers();
    }

    // 19.
    for (NJob::NLens* lens : {&right, &left}) {
        // The shelf height is announced only for a lens whose StepBevel is on, and last, when
        // sizes and outlines are settled.
        if (lens->StepBevel.GetValue()) {
            lens->ShelfPosition.HeightAll.SetChanged(true, nullptr);
            lens->ShelfPosition.HeightAll.NotifyObservers();
        }
    }
}
