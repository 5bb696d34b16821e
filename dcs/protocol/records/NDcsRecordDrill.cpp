/*
 * Turns drilling records into job features and features into records. The constructors that take a
 * feature write it out; for reading, Apply chooses the target lenses from the eye code and calls
 * Parse, which fills one temporary feature and adds it to the drills. DRILLE fields are
 * interpreted one by one and depend on each other, while DRILLS copies nine fields straight into
 * parameters. The IsMirror functions compare a right feature with a left one against the right
 * lens's outline.
 */
#include "dcs/protocol/records/NDcsRecordDrill.h"

#include "job/outline/NJobTypes.h"

#include <cmath>
#include <string>
#include <utility>

using NJob::NDrillFeature;
using NUtils::NListParam;

// ---------------------------------------------------------------- DRILLE

NDcsRecordDRILLE::NDcsRecordDRILLE(const std::string& text) : NDcsListRecord(text) {}

NDcsRecordDRILLE::NDcsRecordDRILLE(const std::string& label, const std::string& eye, const NDrillFeature& feature)
    : NDcsListRecord(label)
{
    // The record is written as its line and read back from it: its values
    // then lie in one block (none of them holds a separator).
    std::string line = label;
    line += mLabelSeparator;
    const auto add = [&line](const std::string& value, bool first = false) {
        if (!first) {
            line += mFieldSeparator;
        }
        line += value;
    };
    // The order of these calls fixes the value indexes that Parse reads: eye 0, location 1, start
    // 2 and 3, diameter 4, end 5 and 6, depth 7, type 8, angle mode 9, angle 10.
    add(eye, true);
    add(LocationText(feature));
    add(DCS2STR(feature.StartX.GetValue()));
    add(DCS2STR(feature.StartY.GetValue()));
    add(DCS2STR(feature.Diameter.GetValue()));
    add(DCS2STR(feature.EndX.GetValue()));
    add(DCS2STR(feature.EndY.GetValue()));
    add(DCS2STR(feature.Depth.GetValue()));
    add(FeatureTypeText(feature));
    add(AngleModeText(feature));
    add(DCS2STR(feature.Angle.GetDegrees()));
    // Five empty values fill indexes 11 to 15, so that the tag lands at index 16, where Parse
    // looks for it.
    for (int i = 0; i < 5; ++i) {
        add(std::string());
    }
    add(std::to_string(feature.DrillTag.GetValue()));
    // Decoding must come before the move below, which gives up the contents of line.
    DecodeLine(line);
    mLine = std::move(line);
}

std::string NDcsRecordDRILLE::LocationText(const NDrillFeature& feature)
{
    std::string text;
    switch (feature.CoordSystem.GetId()) {
    case NJob::DRILL_SYSTEM_CENTER:
        // A centre location carries no side letter. The other systems go on to the side, so a box
        // feature on the nasal side gives "BN".
        return "C";
    case NJob::DRILL_SYSTEM_BOX:
        text = "B";
        break;
    case NJob::DRILL_SYSTEM_EDGE:
        text = "E";
        break;
    default:
        break;
    }
    if (feature.Side.GetId() == NDrillFeature::SIDE_NASAL) {
        text += 'N';
    } else if (feature.Side.GetId() == NDrillFeature::SIDE_TEMPORAL) {
        text += 'T';
    }
    return text;
}

std::string NDcsRecordDRILLE::FeatureTypeText(const NDrillFeature& feature)
{
    // Holes and slots share code 1; reading tells them apart by the end point, see
    // ConvertFeatureType.
    return feature.Type.GetId() == NDrillFeature::TYPE_RECT ? "2" : "1";
}

std::string NDcsRecordDRILLE::AngleModeText(const NDrillFeature& feature)
{
    switch (feature.AngleMode.GetId()) {
    case NDrillFeature::ANGLE_ANGLE:
        return "A";
    case NDrillFeature::ANGLE_FRONT:
        return "F";
    default:
        return "B";
    }
}

double NDcsRecordDRILLE::Decimal(unsigned index) const
{
    double value = 0.0;
    // The fallback is spelled out because ReadDecimal may leave an infinity in value when it
    // fails.
    return NDcsCustom::ReadDecimal(*this, index, value) ? value : 0.0;
}

double NDcsRecordDRILLE::EndValue(unsigned endIndex, unsigned startIndex, bool center) const
{
    // In a centre record an end of 0 counts as not given: start 12.5 with end 0 yields 12.5. In a
    // box or edge record the same 0 is a real coordinate and is returned.
    if (HasValue(endIndex) && !(center && Decimal(endIndex) == 0.0)) {
        return Decimal(endIndex);
    }
    return Decimal(startIndex);
}

// Needs the coordinate system set beforehand, because the end-point rule depends on it.
void NDcsRecordDRILLE::ConvertFeatureType(NDrillFeature& feature) const
{
    int type = 0;
    // Code 2 settles the type at once. A missing, unreadable or different code leaves the decision
    // to the end point.
    if (NDcsCustom::ReadCode(*this, 8, type) && type == 2) {
        feature.Type.GoToID(NDrillFeature::TYPE_RECT, NListParam::CURRENT_MOVED);
        return;
    }
    // The end point after the end-point rule decides: a centre record whose
    // end is written as 0 is a hole at its start point, not a slot.
    const bool center = feature.CoordSystem.GetId() == NJob::DRILL_SYSTEM_CENTER;
    // Both end values must be present, and one differing coordinate is enough. In a box record,
    // start (10, 5) with end (14, 5) is a slot, while end (10, 5) is a hole.
    const bool slot = HasValue(5) && HasValue(6) &&
                      (EndValue(5, 2, center) != Decimal(2) || EndValue(6, 3, center) != Decimal(3));
    feature.Type.GoToID(slot ? NDrillFeature::TYPE_SLOT : NDrillFeature::TYPE_HOLE, NListParam::CURRENT_MOVED);
}

void NDcsRecordDRILLE::ConvertSystem(NDrillFeature& feature) const
{
    const std::string& text = GetValue(1)->Get();
    int system = 0;
    switch (text.empty() ? '\0' : text[0]) {
    case 'C':
        system = NJob::DRILL_SYSTEM_CENTER;
        break;
    case 'B':
        system = NJob::DRILL_SYSTEM_BOX;
        break;
    case 'E':
        system = NJob::DRILL_SYSTEM_EDGE;
        break;
    default:
        break;
    }
    feature.CoordSystem.GoToID(system, NListParam::CURRENT_MOVED);
}

void NDcsRecordDRILLE::ConvertSide(NDrillFeature& feature) const
{
    const std::string& text = GetValue(1)->Get();
    const char side = text.size() > 1 ? text[1] : '\0';
    // Without a known second letter, as in "C", the feature keeps the side it was constructed
    // with.
    if (side == 'N') {
        feature.Side.GoToID(NDrillFeature::SIDE_NASAL, NListParam::CURRENT_MOVED);
    } else if (side == 'T') {
        feature.Side.GoToID(NDrillFeature::SIDE_TEMPORAL, NListParam::CURRENT_MOVED);
    }
}

void NDcsRecordDRILLE::ConvertAngleMode(NDrillFeature& feature) const
{
    const std::string& text = GetValue(9)->Get();
    // Front is the result for F and for every letter other than A and B.
    int mode = NDrillFeature::ANGLE_FRONT;
    if (!text.empty() && text[0] == 'A') {
        mode = NDrillFeature::ANGLE_ANGLE;
    } else if (!text.empty() && text[0] == 'B') {
        mode = NDrillFeature::ANGLE_BACK;
    }
    feature.AngleMode.GoToID(mode, NListParam::CURRENT_MOVED);
}

void NDcsRecordDRILLE::Parse(NJob::NDrill* first, NJob::NDrill* second, bool single)
{
    bool complete = true;
    // Eye, location and both start coordinates are required; the later fields have fallbacks.
    for (unsigned i = 0; i <= 3; ++i) {
        complete = complete && HasValue(i);
    }
    // Short records are padded even when they are rejected just below, so this call can lengthen
    // the record without adding a feature.
    while (GetNumberOfValue() < kValueCount) {
        Add(NDcsFieldValue::mUnknownData);
    }
    if (!complete) {
        return;
    }

    NDrillFeature feature("", nullptr);
    // The system comes first: ConvertFeatureType and the end points below read it back from the
    // feature.
    ConvertSystem(feature);
    ConvertSide(feature);
    ConvertFeatureType(feature);
    const bool center = feature.CoordSystem.GetId() == NJob::DRILL_SYSTEM_CENTER;
    feature.StartX.SetValue(Decimal(2));
    feature.StartY.SetValue(Decimal(3));
    feature.EndX.SetValue(EndValue(5, 2, center));
    feature.EndY.SetValue(EndValue(6, 3, center));
    feature.Diameter.SetValue(HasValue(4) ? Decimal(4) : kDefaultDiameter);

    // The sign carries the depth type and the entry field gets the magnitude: -1.5 becomes entry
    // 1.5 with DEPTH_REMAIN, while Depth keeps -1.5. A missing depth reads as 0 and so means
    // through.
    const double depth = Decimal(7);
    feature.UIDepthEntry.SetValue(std::fabs(depth));
    feature.UIDepthType.GoToID(depth == 0.0  ? NDrillFeature::DEPTH_THROUGH
                               : depth > 0.0 ? NDrillFeature::DEPTH_REMOVE
                                             : NDrillFeature::DEPTH_REMAIN,
                               NListParam::CURRENT_MOVED);
    feature.Depth.SetValue(depth);

    // The record's angle fields where it carries them; the drilling angle
    // of 15 degrees otherwise.
    if (HasValue(9)) {
        ConvertAngleMode(feature);
    } else {
        feature.AngleMode.GoToID(NDrillFeature::ANGLE_ANGLE, NListParam::CURRENT_MOVED);
    }
    feature.Angle.SetDegrees(HasValue(10) ? Decimal(10) : kDefaultAngle);

    int tag = 0;
    // The result can be ignored, since a failed read leaves tag at 0.
    NDcsCustom::ReadCode(*this, 16, tag);
    feature.DrillTag.SetValue(tag);
    feature.Linked.SetValue(!single);

    if (first) {
        first->AddFeature(feature);
    }
    if (!single && second) {
        // The mirror image as NDrill::AddFlippedFeature makes it; a copied
        // feature does not carry Linked, which both eyes' features share here.
        NDrillFeature mirrored(feature);
        mirrored.FlipFeature();
        mirrored.Linked.SetValue(true);
        second->AddFeature(mirrored);
    }
}

void NDcsRecordDRILLE::Apply(char eye, NJob::NDrill* right, NJob::NDrill* left)
{
    switch (eye) {
    case 'R':
        Parse(right, left, true);
        break;
    case 'L':
        // The left drill goes in as first, so the feature is stored as written, without flipping;
        // with single set, the second argument is not used.
        Parse(left, right, true);
        break;
    default:
        // Any other eye code means both lenses: the record describes the right one, and the left
        // one receives the mirror image.
        Parse(right, left, false);
        break;
    }
}

bool NDcsRecordDRILLE::IsMirror(const NJob::NDrill& right, int i, const NJob::NDrill& left, int j)
{
    // Without an outline nothing is a mirror image; spare the feature copies.
    NJob::NShape* outline = right.GetShapePointer();
    if (!outline || outline->GetNumPoints() == 0) {
        return false;
    }
    return right.GetFeature(i).IsMirrorImage(left.GetFeature(j), outline);
}

// ---------------------------------------------------------------- DRILLS

NDcsRecordDRILLS::NDcsRecordDRILLS(const std::string& text) : NDcsListRecord(text) {}

NDcsRecordDRILLS::NDcsRecordDRILLS(const std::string& label, const std::string& eye,
                                   const NJob::NSideDrillFeature& feature)
    : NDcsListRecord(label)
{
    Add(eye);
    Add(feature.Type.ToString());
    Add(DCS2STR(feature.StartAngle.GetDegrees()));
    Add(feature.StartDistance.ToString());
    Add(DCS2STR(feature.EndAngle.GetDegrees()));
    Add(feature.EndDistance.ToString());
    Add(feature.Diameter.ToString());
    Add(feature.Depth.ToString());
    Add(DCS2STR(feature.LateralAngle.GetDegrees()));
    Add(DCS2STR(feature.RotationalAngle.GetDegrees()));
    // Rendered last, so that the line holds all ten values.
    mLine = ToString();
}

void NDcsRecordDRILLS::Parse(NJob::NSideDrill* first, NJob::NSideDrill* second) const
{
    // All ten values are required, the eye included; one gap drops the whole record, as there are
    // no defaults here.
    for (unsigned i = 0; i <= 9; ++i) {
        if (!HasValue(i)) {
            return;
        }
    }
    NJob::NSideDrillFeature feature("", nullptr);
    NUtils::NParam* const targets[] = {&feature.Type,         &feature.StartAngle, &feature.StartDistance,
                                       &feature.EndAngle,     &feature.EndDistance, &feature.Diameter,
                                       &feature.Depth,        &feature.LateralAngle, &feature.RotationalAngle};
    for (unsigned i = 0; i < 9; ++i) {
        // Value 0 is the eye, so target i takes value i + 1: target 3, EndAngle, reads value 4.
        // The targets must stay in the order in which the constructor adds the fields.
        targets[i]->SetValueAsString(GetValue(i + 1)->Get(), false, nullptr, true);
    }
    if (first) {
        first->AddFeature(feature);
    }
    if (second) {
        second->AddFlippedFeature(feature);
    }
}

void NDcsRecordDRILLS::Apply(char eye, NJob::NSideDrill* right, NJob::NSideDrill* left) const
{
    switch (eye) {
    case 'R':
        Parse(right, nullptr);
        break;
    case 'L':
        // A record for one lens passes null as second, so that nothing is flipped, not even for
        // the left lens.
        Parse(left, nullptr);
        break;
    default:
        Parse(right, left);
        break;
    }
}

bool NDcsRecordDRILLS::IsMirror(const NJob::NSideDrill& right, int i, const NJob::NSideDrill& left, int j)
{
    // Index i counts the right lens's features and j the left lens's, so the two drills cannot be
    // swapped without swapping the indexes.
    return right.GetFeature(i).IsMirrorImage(left.GetFeature(j), right.GetShapePointer());
}
