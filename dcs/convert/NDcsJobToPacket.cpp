// Writing a job tray into a DCS packet.

#include "dcs/protocol/NDcsPacket.h"
#include "dcs/protocol/NDcsParser.h"
#include "dcs/protocol/records/NDcsRecordEdgeStyle.h"
#include "dcs/protocol/records/NDcsRecordBevel.h"
#include "dcs/protocol/records/NDcsRecordDrill.h"
#include "dcs/protocol/records/NDcsRecordLensType.h"
#include "dcs/protocol/records/NDcsRecordTRCFMT.h"

#include <memory>
#include <string>
#include <utility>

#include "job/tray/NTray.h"

// ---------------------------------------------------------------- writers

bool NDcsParser::ParseNonChiralIfNeeded(unsigned served, unsigned kind, const std::string& label,
                                        const NUtils::NParam* right)
{
    if (served != kind) {
        return false;
    }
    auto record = std::make_unique<NDcsRecordNonChiral>(DcsRecordType(kind), label);
    record->Parse(right);
    mPacket->addRecord(std::move(record));
    return true;
}

bool NDcsParser::ParseChiralIfNeeded(unsigned served, unsigned kind, const std::string& label,
                                     const NUtils::NParam* right, const NUtils::NParam* left)
{
    if (served != kind) {
        return false;
    }
    auto record = std::make_unique<NDcsRecordChiral>(DcsRecordType(kind), OptionalChiral(kind), label);
    record->Parse(label, right, left);
    mPacket->addRecord(std::move(record));
    return true;
}

template <class Record>
bool NDcsParser::ParseCustomIfNeeded(unsigned served, unsigned kind, const std::string& label,
                                     const NUtils::NParam* right, const NUtils::NParam* left)
{
    if (served != kind) {
        return false;
    }
    auto record = std::make_unique<Record>(label);
    record->Parse(right, left);
    mPacket->addRecord(std::move(record));
    return true;
}

void NDcsParser::Parse(const std::string& label, const NUtils::NParam* right, const NUtils::NParam* left)
{
    unsigned kind = 0;
    if (!mPacket || !FindLabel(label, kind)) {
        return;
    }
    (void)(ParseNonChiralIfNeeded(KIND_SINGLE_INTEGER, kind, label, right) ||
           ParseNonChiralIfNeeded(KIND_SINGLE_DECIMAL, kind, label, right) ||
           ParseNonChiralIfNeeded(KIND_SINGLE_TEXT, kind, label, right) ||
           ParseChiralIfNeeded(KIND_CHIRAL_INTEGER, kind, label, right, left) ||
           ParseChiralIfNeeded(KIND_CHIRAL_DECIMAL, kind, label, right, left) ||
           ParseChiralIfNeeded(KIND_CHIRAL_DECIMAL_OPTIONAL, kind, label, right, left) ||
           ParseChiralIfNeeded(KIND_CHIRAL_DECIMAL_2, kind, label, right, left) ||
           ParseChiralIfNeeded(KIND_CHIRAL_DECIMAL_OPTIONAL_2, kind, label, right, left) ||
           ParseChiralIfNeeded(KIND_CHIRAL_TEXT, kind, label, right, left) ||
           ParseChiralIfNeeded(KIND_CHIRAL_TEXT_OPTIONAL, kind, label, right, left) ||
           ParseCustomIfNeeded<NDcsRecordSTATUS>(KIND_STATUS, kind, label, right, left) ||
           ParseCustomIfNeeded<NDcsRecordBEVA>(KIND_BEVA, kind, label, right, left) ||
           ParseCustomIfNeeded<NDcsRecordBEVP>(KIND_BEVP, kind, label, right, left) ||
           ParseCustomIfNeeded<NDcsRecordLTYPE>(KIND_LTYPE, kind, label, right, left) ||
           ParseCustomIfNeeded<NDcsRecordINDEX>(KIND_INDEX, kind, label, right, left));
}

void NDcsParser::Parse(const std::string& label, const void* right, const void* left)
{
    unsigned kind = 0;
    if (!mPacket || !FindLabel(label, kind)) {
        return;
    }
    switch (kind) {
    case KIND_BEVEL: {
        NDcsRecordBEVEL record(label);
        record.Parse(mPacket, static_cast<const NJob::NEdgeStyle*>(right), static_cast<const NJob::NEdgeStyle*>(left));
        break;
    }
    case KIND_DRILLE: {
        NDcsRecordDRILLE record(label);
        record.Parse(mPacket, static_cast<const NJob::NDrill*>(right), static_cast<const NJob::NDrill*>(left));
        break;
    }
    case KIND_DRILLS: {
        NDcsRecordDRILLS record(label);
        record.Parse(mPacket, static_cast<const NJob::NSideDrill*>(right),
                     static_cast<const NJob::NSideDrill*>(left));
        break;
    }
    case KIND_LBEVEL: {
        NDcsRecordLBEVEL record(label);
        record.Parse(mPacket, static_cast<const NJob::NEdgeAngle*>(right), static_cast<const NJob::NEdgeAngle*>(left));
        break;
    }
    case KIND_SHLFH: {
        NDcsRecordSHLFH record(label);
        record.Parse(mPacket, static_cast<const NJob::NStepBevel*>(right), static_cast<const NJob::NStepBevel*>(left));
        break;
    }
    case KIND_TRCFMT: {
        NDcsRecordTRCFMT record(label);
        record.Parse(mPacket, right, left, mTraceFormat);
        break;
    }
    case KIND_BEVA: {
        NDcsRecordBEVA record(label);
        record.Parse(mPacket, static_cast<const NJob::NEdgeAngle*>(right), nullptr);
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------- conversion

void NDcsParser::Parse(const NJob::NTray& tray, bool noLensData)
{
    const NJob::NFrame& frame = tray.Frame;
    const NJob::NEye& rightEye = frame.RightEye;
    const NJob::NEye& leftEye = frame.LeftEye;
    const NJob::NLens& right = tray.RightLens;
    const NJob::NLens& left = tray.LeftLens;

    // 1. The job.
    Parse("JOB", &tray.Number, nullptr);
    Parse("STATUS", &tray.Status, &tray.StatusText);
    Parse("DO", &tray.DO, nullptr);
    Parse("REM", &tray.Remarks, nullptr);

    // 2. The frame.
    Parse("FMFR", &frame.Manufacturer, nullptr);
    Parse("FRAM", &frame.Model, nullptr);
    Parse("EYESIZ", &frame.EyeSize, nullptr);
    Parse("DBL", &frame.DBL, nullptr);
    Parse("FUPC", &frame.UPC, nullptr);
    Parse("ETYP", &frame.Etyp, nullptr);
    Parse("FTYP", &frame.Ftyp, nullptr);

    // 3., 4. The eyes.
    Parse("FCRV", &rightEye.Curve, &leftEye.Curve);
    Parse("GWIDTH", &rightEye.Groove.Width, &leftEye.Groove.Width);
    Parse("GDEPTH", &rightEye.Groove.Depth, &leftEye.Groove.Depth);
    Parse("_BEVEL", static_cast<const void*>(&rightEye.EdgeStyle), static_cast<const void*>(&leftEye.EdgeStyle));
    Parse("DRILLE", static_cast<const void*>(&rightEye.Drill), static_cast<const void*>(&leftEye.Drill));

    // 5., 6. Box values and traces.
    Parse("HBOX", &right.EdgeShape.ADisplay, &left.EdgeShape.ADisplay);
    Parse("VBOX", &right.EdgeShape.BDisplay, &left.EdgeShape.BDisplay);
    Parse("CIRC", &right.EdgeShape.CDisplay, &left.EdgeShape.CDisplay);
    Parse("TRCFMT", static_cast<const void*>(&rightEye.EdgeTrace), static_cast<const void*>(&leftEye.EdgeTrace));

    // 7. Lens types; the older label as well when a type is missing. A type
    // that names no lens type goes out as "?", as a missing one does, and
    // takes the older label too: read back, "?" leaves a type as it was, so
    // only then does the packet read into a job that writes it again alike.
    Parse("LTYPE", &right.Type, &left.Type);
    const NDcsRecordLTYPE types("LTYPE");
    auto unknown = [&types](const NUtils::NIntParam& type) {
        std::string text;
        NDcsRecordLTYPE::SetLensType(text, types.GetLensTypes(), type);
        return type.IsEmpty() || !type.IsValid() || text == NDcsFieldValue::mUnknownData;
    };
    if (unknown(right.Type) || unknown(left.Type)) {
        Parse("LTYP", &right.Type, &left.Type);
    }

    // 8. Surfaces and measurements.
    if (!noLensData) {
        Parse("FRNT", &right.FrontCurve.BaseCurve, &left.FrontCurve.BaseCurve);
        Parse("GBASE", &right.BackCurve.BaseCurve, &left.BackCurve.BaseCurve);
        Parse("GCROS", &right.BackCurve.CrossCurve, &left.BackCurve.CrossCurve);
        Parse("AX", &right.BackCurve.LayoutAxis, &left.BackCurve.LayoutAxis);
        Parse("PRVM", &right.BackCurve.Prism, &left.BackCurve.Prism);
        Parse("PRVA", &right.BackCurve.PrismAxis, &left.BackCurve.PrismAxis);
        Parse("CTHICK", &right.Thickness, &left.Thickness);
        Parse("DIA", &right.Diameter, &left.Diameter);
        const std::pair<const char*, NUtils::NDoubleParam NJob::NLens::*> measurements[] = {
            {"IPD", &NJob::NLens::IPD},       {"NPD", &NJob::NLens::NPD},       {"OCHT", &NJob::NLens::OCHT},
            {"SEGHT", &NJob::NLens::SEGHT},   {"BCOCIN", &NJob::NLens::BCOCIN}, {"BCOCUP", &NJob::NLens::BCOCUP},
            {"FBOCIN", &NJob::NLens::FBOCIN}, {"FBOCUP", &NJob::NLens::FBOCUP}, {"FBERIN", &NJob::NLens::FBERIN},
            {"FBERUP", &NJob::NLens::FBERUP}, {"FBSGIN", &NJob::NLens::FBSGIN}, {"FBSGUP", &NJob::NLens::FBSGUP},
            {"SGOCIN", &NJob::NLens::SGOCIN}, {"SGOCUP", &NJob::NLens::SGOCUP},
        };
        for (const auto& [label, member] : measurements) {
            Parse(label, &(right.*member), &(left.*member));
        }
    }

    // 9. Edge finish.
    Parse("CRIB", &right.Crib, &left.Crib);
    Parse("BEVP", &right.BevelPosition.Type, &left.BevelPosition.Type);
    Parse("BEVM", &right.BevelPosition.Modifier, &left.BevelPosition.Modifier);
    Parse("BEVC", &right.BevelPosition.Curve, &left.BevelPosition.Curve);
    Parse("SHLFP", &right.ShelfPosition.Type, &left.ShelfPosition.Type);
    Parse("SHLFM", &right.ShelfPosition.Modifier, &left.ShelfPosition.Modifier);
    Parse("SHLFC", &right.ShelfPosition.Curve, &left.ShelfPosition.Curve);

    // 10., 11. Polish and safety bevels.
    Parse("POLISH", &right.Polish, nullptr);
    if (right.FrontSB.GetValue() || left.FrontSB.GetValue()) {
        Parse("FPINB", &right.FrontSBWidth, &left.FrontSBWidth);
    }
    if (right.BackSB.GetValue() || left.BackSB.GetValue()) {
        Parse("PINB", &right.BackSBWidth, &left.BackSBWidth);
    }

    // 12. Sizes and material.
    Parse("BSIZ", &right.BoxSize, &left.BoxSize);
    Parse("CSIZ", &right.CircSize, &left.CircSize);
    Parse("LMATTYPE", &right.LMATTYPE, &left.LMATTYPE);
    Parse("LMATID", &right.LMATID, &left.LMATID);
}
