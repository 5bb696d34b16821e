/*
 * Converts between DCS records and the lens edge settings: edge angle type and modifier, bevel and
 * shelf position codes, edge angle segments and shelf heights. Overloads with non-const targets
 * read, those with const sources write. The forms that take a packet look up records by this
 * object's own label, so it must be constructed with that label first; when no such record exists,
 * the targets stay as they were. The forms without a packet work on the values this record already
 * holds.
 */
#include "dcs/protocol/records/NDcsRecordBevel.h"

#include "dcs/protocol/records/NDcsRecordCustom.h"
#include "job/lens/NEdgeAngle.h"
#include "job/lens/NStepBevel.h"
#include "nutils/param/NBoolParam.h"
#include "nutils/param/NListParam.h"

#include <array>
#include <memory>

namespace {

// Within each table no number occurs twice in a column, so a lookup from either side has at most
// one answer. Keep it so when adding rows, since the search stops at the first match.
constexpr std::array<NDcsRecordBEVP::Row, 8> kBevelRows{{
    {1, 6}, {2, 7}, {3, 4}, {4, 3}, {5, 2}, {6, 5}, {7, 1}, {8, 10},
}};
// Not a subset of the bevel rows: 6 is paired with 8 here but with 5 above, so using the wrong
// table gives a wrong position without any error.
constexpr std::array<NDcsRecordBEVP::Row, 3> kShelfRows{{{1, 6}, {3, 4}, {6, 8}}};

// A template because the two tables are arrays of different sizes and thus different types. The
// returned pointer refers into a constant table and stays valid.
template <typename Rows, typename Pred>
const NDcsRecordBEVP::Row* FindRow(const Rows& rows, Pred pred)
{
    for (const auto& row : rows) {
        if (pred(row)) {
            return &row;
        }
    }
    return nullptr;
}

const NDcsRecordBEVP::Row* FindByCode(bool shelf, int code)
{
    auto pred = [code](const NDcsRecordBEVP::Row& row) { return row.dcsCode == code; };
    return shelf ? FindRow(kShelfRows, pred) : FindRow(kBevelRows, pred);
}

const NDcsRecordBEVP::Row* FindById(bool shelf, int id)
{
    auto pred = [id](const NDcsRecordBEVP::Row& row) { return row.jobId == id; };
    return shelf ? FindRow(kShelfRows, pred) : FindRow(kBevelRows, pred);
}

std::string LabelOf(const NDcsRecord& record)
{
    return record.GetLabel() ? record.GetLabel()->Get() : std::string();
}

} // namespace

// ---------------------------------------------------------------- _ZRV_BEVA

NDcsRecordBEVA::NDcsRecordBEVA(const std::string& text) : NDcsRecordNonChiral(NDcsFieldValue::FIELD_DECIMAL, text) {}

// Only a leading 'F' means fixed; any other letter means dynamic. Value 0 must exist, because
// GetValue throws otherwise, so the caller checks HasValue(0) first.
void NDcsRecordBEVA::ConvertType(const NDcsRecord& record, NJob::NEdgeAngle& edgeAngle)
{
    const int id = record.GetValue(0)->GetChar() == 'F' ? NJob::EDGE_ANGLE_FIXED : NJob::EDGE_ANGLE_DYNAMIC;
    edgeAngle.Type.GoToID(id, NUtils::NListParam::CURRENT_MOVED);
}

// Both eyes receive the same values: value 0 is the type and value 1 the modifier, not right and
// left. A null target or one of another type fails the cast and is skipped.
void NDcsRecordBEVA::Parse(NUtils::NParam* right, NUtils::NParam* left)
{
    for (NUtils::NParam* target : {right, left}) {
        auto* edgeAngle = dynamic_cast<NJob::NEdgeAngle*>(target);
        if (!edgeAngle) {
            continue;
        }
        if (HasValue(0)) {
            // Here the first character itself is the list ID, unlike ConvertType, which maps it to
            // one of two. HasValue has ruled out an empty text, and the unsigned cast keeps
            // characters above 127 from becoming negative IDs.
            edgeAngle->Type.GoToID(static_cast<unsigned char>(GetValue(0)->Get()[0]),
                                   NUtils::NListParam::CURRENT_MOVED);
        }
        double degrees = 0.0;
        if (NDcsCustom::ReadDecimal(*this, 1, degrees)) {
            edgeAngle->Modifier.SetDegrees(degrees);
        }
    }
}

void NDcsRecordBEVA::Parse(const NUtils::NParam* right, const NUtils::NParam* left)
{
    const auto* rightList = dynamic_cast<const NUtils::NListParam*>(right);
    const auto* leftList = dynamic_cast<const NUtils::NListParam*>(left);
    const std::string line = (right || left) ? FormatRecord(rightList ? rightList->ToChar() : std::string(),
                                                            leftList ? leftList->ToChar() : std::string())
                                             : std::string();
    // AddLine appends, so a record that already holds values keeps them in front of the new ones.
    // With both sides null the line is empty: the label stays and two empty values are added.
    AddLine(line);
}

void NDcsRecordBEVA::Parse(NDcsPacket* packet, NJob::NEdgeAngle* right, NJob::NEdgeAngle* left)
{
    const NDcsRecord* found = packet ? packet->findRecord(LabelOf(*this)) : nullptr;
    if (!found) {
        return;
    }
    for (NJob::NEdgeAngle* edgeAngle : {right, left}) {
        if (!edgeAngle) {
            continue;
        }
        if (found->HasValue(0)) {
            ConvertType(*found, *edgeAngle);
        }
        double degrees = 0.0;
        // Read independently of the type, so a record with an unreadable modifier still sets the
        // type and leaves the modifier unchanged.
        if (NDcsCustom::ReadDecimal(*found, 1, degrees)) {
            edgeAngle->Modifier.SetDegrees(degrees);
        }
    }
}

void NDcsRecordBEVA::Parse(NDcsPacket* packet, const NJob::NEdgeAngle* right, const NJob::NEdgeAngle* left)
{
    const std::string line = (right || left) ? FormatRecord(right ? right->ToString() : std::string(),
                                                            left ? left->ToString() : std::string())
                                             : std::string();
    AddLine(line);
    if (packet) {
        // The packet gets its own plain copy of the label and values, and gets it even when both
        // sides are null.
        packet->addRecord(std::make_unique<NDcsRecord>(static_cast<const NDcsRecord&>(*this)));
    }
}

// ---------------------------------------------------------------- BEVP, SHLFP

NDcsRecordBEVP::NDcsRecordBEVP(const std::string& text) : NDcsRecordChiral(NDcsFieldValue::FIELD_TEXT, true, text) {}

bool NDcsRecordBEVP::IsShelf() const
{
    return mLabel && (mLabel->Is("SHLFP") || mLabel->Is("_SHLFP"));
}

// Returns false for a code that has no row and leaves the list's selection alone.
bool NDcsRecordBEVP::DcsToZrv(NUtils::NListParam& list, int code, bool shelf)
{
    const Row* row = FindByCode(shelf, code);
    if (!row) {
        return false;
    }
    list.GoToID(row->jobId, NUtils::NListParam::CURRENT_MOVED);
    return true;
}

// An ID without a row is written as the unknown-data text rather than as an empty value.
std::string NDcsRecordBEVP::ZrvToDcs(const NUtils::NListParam& list, bool shelf)
{
    const Row* row = FindById(shelf, list.GetId());
    return row ? std::to_string(row->dcsCode) : NDcsFieldValue::mUnknownData;
}

// Each side ends in one of three ways: a missing, empty or unknown value empties the list, a code
// with a row selects its entry, and a code that is unreadable or has no row changes nothing.
void NDcsRecordBEVP::Parse(NUtils::NParam* right, NUtils::NParam* left)
{
    const bool shelf = IsShelf();
    auto convert = [&](NUtils::NParam* target, unsigned index) {
        auto* list = dynamic_cast<NUtils::NListParam*>(target);
        if (!list) {
            return;
        }
        if (!HasValue(index)) {
            list->SetEmpty(true);
            return;
        }
        int code = 0;
        if (NDcsCustom::ReadCode(*this, index, code)) {
            DcsToZrv(*list, code, shelf);
        }
    };
    convert(right, 0);
    // A single value serves both eyes: "BEVP=7" sets left and right from 7. "BEVP=7;" holds two
    // values, the second empty, so the left list is emptied instead.
    convert(left, GetNumberOfValue() == 1 ? 0u : 1u);
}

void NDcsRecordBEVP::Parse(const NUtils::NParam* right, const NUtils::NParam* left)
{
    const bool shelf = IsShelf();
    auto side = [shelf](const NUtils::NParam* target) {
        const auto* list = dynamic_cast<const NUtils::NListParam*>(target);
        return list ? ZrvToDcs(*list, shelf) : std::string();
    };
    const std::string line = (right || left) ? FormatRecord(side(right), side(left)) : std::string();
    AddLine(line);
}

// ---------------------------------------------------------------- _LBEVEL

NDcsRecordLBEVEL::NDcsRecordLBEVEL(const std::string& text) : NDcsRecordNonChiral(NDcsFieldValue::FIELD_DECIMAL, text)
{
}

// Passing the bare label to the base leaves the record without values, so the eye code lands at
// index 0 and the modifier at index 6, where the reading form expects them.
NDcsRecordLBEVEL::NDcsRecordLBEVEL(const std::string& label, const std::string& eye,
                                   const NJob::NEdgeAngleSegment& segment)
    : NDcsRecordNonChiral(NDcsFieldValue::FIELD_DECIMAL, label)
{
    AddValue(std::make_unique<NDcsFieldValue>(eye));
    // The end maximum comes before the end minimum. Reading uses the same order, so a change here
    // needs the same change there.
    for (const NUtils::NAngleParam* angle :
         {&segment.StartAngleMin, &segment.StartAngleMax, &segment.EndAngleMax, &segment.EndAngleMin}) {
        AddValue(std::make_unique<NDcsFieldValue>(DCS2STR(angle->GetDegrees())));
    }
    // The type travels as the character with that ID: ID 70 is written as "F", and reading turns
    // "F" back into 70.
    AddValue(std::make_unique<NDcsFieldValue>(std::string(1, static_cast<char>(segment.Type.GetId()))));
    AddValue(std::make_unique<NDcsFieldValue>(DCS2STR(segment.Modifier.GetDegrees())));
    // AddValue does not touch the source line, so it is rendered here, once all seven values are
    // in place.
    mLine = ToString();
}

// Adds one segment or nothing. All seven values must be present and the five numbers readable
// before the segment is built, so a damaged record cannot leave a half-filled one.
void NDcsRecordLBEVEL::Parse(char eye, NJob::NEdgeAngle& edgeAngle) const
{
    (void)eye;
    for (unsigned i = 0; i <= 6; ++i) {
        if (!HasValue(i)) {
            return;
        }
    }
    // Sized 5 so that an index here equals the value's index in the record; element 0 stays
    // unused.
    double limits[5] = {};
    for (unsigned i = 1; i <= 4; ++i) {
        if (!NDcsCustom::ReadDecimal(*this, i, limits[i])) {
            return;
        }
    }
    double modifier = 0.0;
    if (!NDcsCustom::ReadDecimal(*this, 6, modifier)) {
        return;
    }
    NJob::NEdgeAngleSegment segment("", nullptr);
    segment.Type.GoToID(static_cast<unsigned char>(GetValue(5)->Get()[0]), NUtils::NListParam::CURRENT_MOVED);
    segment.Modifier.SetDegrees(modifier);
    segment.StartAngleMin.SetDegrees(limits[1]);
    segment.StartAngleMax.SetDegrees(limits[2]);
    segment.EndAngleMax.SetDegrees(limits[3]);
    segment.EndAngleMin.SetDegrees(limits[4]);
    edgeAngle.AddSegment(segment);
}

void NDcsRecordLBEVEL::Parse(NDcsPacket* packet, NJob::NEdgeAngle* right, NJob::NEdgeAngle* left)
{
    if (!packet) {
        return;
    }
    const std::string label = LabelOf(*this);
    for (const NDcsRecord* found = packet->findRecord(label); found; found = packet->findRecord(label, found)) {
        const NDcsRecordLBEVEL record(NDcsCustom::LineOf(*found));
        // Raises "ERR_INVALID_INDEX" for a record without any value.
        const std::string& eyeText = record.GetValue(0)->Get();
        const char eye = eyeText.empty() ? '\0' : eyeText[0];
        // Any first letter other than 'R' selects the left eye. An empty eye text also lands
        // there, but Parse then drops the record because value 0 is missing.
        NJob::NEdgeAngle* target = eye == 'R' ? right : left;
        if (target) {
            record.Parse(eye, *target);
        }
    }
}

void NDcsRecordLBEVEL::Parse(NDcsPacket* packet, const NJob::NEdgeAngle* right, const NJob::NEdgeAngle* left)
{
    // Both eyes are needed: if either is null, nothing is written, not even the other eye's
    // segments.
    if (!packet || !right || !left) {
        return;
    }
    const std::string label = LabelOf(*this);
    for (int i = 0; i < right->GetNumSegments(); ++i) {
        packet->addRecord(std::make_unique<NDcsRecordLBEVEL>(label, "R", (*right)[i]));
    }
    for (int i = 0; i < left->GetNumSegments(); ++i) {
        packet->addRecord(std::make_unique<NDcsRecordLBEVEL>(label, "L", (*left)[i]));
    }
}

// ---------------------------------------------------------------- _SHLFH

NDcsRecordSHLFH::NDcsRecordSHLFH(const std::string& text) : NDcsRecordChiral(NDcsFieldValue::FIELD_DECIMAL, true, text)
{
}

// The flags tell whether a height was found. A flag is set only when its shelf is given, and
// without a record both flags and shelves keep their state.
void NDcsRecordSHLFH::Parse(NDcsPacket* packet, NJob::NStepBevel* right, NJob::NStepBevel* left,
                            NUtils::NBoolParam* rightFlag, NUtils::NBoolParam* leftFlag)
{
    mFound = packet ? packet->findRecord(LabelOf(*this)) : nullptr;
    if (!mFound) {
        return;
    }
    auto apply = [](NJob::NStepBevel* shelf, NUtils::NBoolParam* flag, bool present, double height) {
        if (!shelf) {
            return;
        }
        if (flag) {
            flag->SetValue(present);
        }
        shelf->DisableLinks();
        if (present) {
            shelf->HeightAll.SetValue(height);
        } else {
            shelf->HeightAll.SetEmpty(true);
        }
    };
    double rightHeight = 0.0;
    const bool hasRight = NDcsCustom::ReadDecimal(*mFound, 0, rightHeight);
    apply(right, rightFlag, hasRight, rightHeight);

    double leftHeight = 0.0;
    // The left eye falls back to value 0 when value 1 cannot be read: "_SHLFH=2.5" gives both eyes
    // 2.5, "_SHLFH=2.5;3" gives the left 3. The right eye has no such fallback.
    const bool hasLeft = NDcsCustom::ReadDecimal(*mFound, 1, leftHeight) ||
                         NDcsCustom::ReadDecimal(*mFound, 0, leftHeight);
    apply(left, leftFlag, hasLeft, leftHeight);
}

void NDcsRecordSHLFH::Parse(NDcsPacket* packet, const NJob::NStepBevel* right, const NJob::NStepBevel* left)
{
    const std::string line = (right || left) ? FormatRecord(right ? right->ToString() : std::string(),
                                                            left ? left->ToString() : std::string())
                                             : std::string();
    AddLine(line);
    if (packet) {
        packet->addRecord(std::make_unique<NDcsRecord>(static_cast<const NDcsRecord&>(*this)));
    }
}
