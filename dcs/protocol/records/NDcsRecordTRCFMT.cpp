#include "dcs/protocol/records/NDcsRecordTRCFMT.h"

#include "dcs/protocol/NDcsBinaryTrace.h"
#include "dcs/protocol/NDcsPacket.h"
#include "job/outline/NShape.h"
#include "nutils/geometry/NAngle.h"
#include "nutils/param/NBoolParam.h"
#include "nutils/thread/NLog.h"
#include "nutils/text/NWException.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <string_view>

namespace {

struct TraceLabels {
    const char* format;
    const char* radius;
    const char* angle;
};

constexpr TraceLabels kTraceLabels[] = {
    {"TRCFMT", "R", "A"},
    {"SHLFFMT", "S", "SA"},
    {"_SHLFFMT", "_S", "_SA"},
};

constexpr unsigned kTextValuesPerRecord = 10;

// Whether writing the value notifies: the parameter notifies when its
// stored value moves by more than a millionth.
bool WillNotify(const NJob::NShapePointValue& parameter, double value)
{
    return std::fabs(parameter.GetRawValue() - value) > 1e-6;
}


// The radius's and the angle's notifications reach the point alone, the
// point's reach its outline alone, and the position is tied to nothing else:
// one turn of the point then leaves everything as two turns would.
bool CanMergeTurns(const NJob::NShapePoint& point, const NJob::NShape& outline)
{
    return point.R.NotifiesOnlyItsPoint() && point.A.NotifiesOnlyItsPoint() &&
           point.GetNumberOfObserver() == 1 &&
           point.GetObserver(0) == static_cast<const NUtils::NObserver*>(&outline) &&
           point.GetRestriction() == NUtils::OBSERVER_NORMAL && !point.X.IsLinkEnabled() &&
           !point.Y.IsLinkEnabled();
}

[[noreturn]] void FailTrace(const char* key)
{
    const NDcsRecordTRCFMT_Language texts;
    const NUtils::NWLanguage language(texts.GetClassID());
    throw NUtils::NWException(&language, key);
}

// A text trace holding more values than the point count it announces: the
// message names both counts.
[[noreturn]] void FailTraceTooLong(std::size_t held, int announced)
{
    const NDcsRecordTRCFMT_Language texts;
    const NUtils::NWLanguage language(texts.GetClassID());
    NUtils::NWStringVar counts;
    counts.Set("INT_A", static_cast<int>(std::min<std::size_t>(held, INT_MAX)));
    counts.Set("INT_B", announced);
    throw NUtils::NWException(&language, "ERR_TRACE_DATA_TOO_LONG", counts);
}

// A trace in a format this machine has no reader for: the message names it.
[[noreturn]] void FailTraceFormat(int format)
{
    const NDcsRecordTRCFMT_Language texts;
    const NUtils::NWLanguage language(texts.GetClassID());
    throw NUtils::NWException(&language, "ERR_TRACE_FORMAT_NOT_READ", NUtils::NWStringVar("INT_A", format));
}

[[noreturn]] void FailBinaryTrace(const char* key)
{
    const NDcsBinaryTrace_Language texts;
    const NUtils::NWLanguage language(texts.GetClassID());
    throw NUtils::NWException(&language, key);
}

// The values of one binary record for `count` points: the data after the
// first '=' of its line, taken whole, without its escape layer.
std::vector<double> DecodeBinary(const std::string& line, char separator, unsigned format, int count)
{
    const auto at = line.find(separator);
    const std::string data = at == std::string::npos ? std::string() : line.substr(at + 1);
    const std::vector<unsigned char> bytes = NDcsRecordRA::RemoveEscapeCharacters(data);
    std::vector<double> values;
    if (count <= 0) {
        return values;
    }
    if (format < NDcsRecordTRCFMT::TRACE_FORMAT_ABSOLUTE || format > NDcsRecordTRCFMT::TRACE_FORMAT_PACKED) {
        // No values for an unknown format: its first point is out of range.
        throw std::out_of_range("trace format " + std::to_string(format) + " holds no values");
    }
    // Every value takes at least one nibble: data that cannot hold the
    // points is refused before room is made for them.
    if (static_cast<std::size_t>(count) > 2 * bytes.size()) {
        FailBinaryTrace("ERR_TRACE_DATA_TOO_SHORT");
    }
    NDcsBinaryTrace codec;
    switch (format) {
    case NDcsRecordTRCFMT::TRACE_FORMAT_ABSOLUTE:
        values.assign(static_cast<std::size_t>(count), 0.0);
        codec.ExtractAbsoluteBinaryData(&values, bytes.data(), bytes.size(), count);
        break;
    case NDcsRecordTRCFMT::TRACE_FORMAT_PACKED:
        values.assign(static_cast<std::size_t>(count), 0.0);
        codec.ExtractPackedBinaryData(&values, bytes.data(), bytes.size(), count);
        break;
    case NDcsRecordTRCFMT::TRACE_FORMAT_DIFFERENTIAL:
        codec.ExtractBinaryDifferential(&values, bytes.data(), bytes.size(), count);
        break;
    default:
        break;
    }
    return values;
}

// The text without blanks at its ends, as a view into it.
std::string_view TrimBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The integer a field value holds, as NDcsFieldValue::GetInt reads it. A
// trace holds hundreds of radii, nearly all of them a few plain digits:
// those are read here at once, anything else as a field value.
int IntOf(std::string_view value)
{
    if (!value.empty() && value.size() <= 9 &&
        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        int result = 0;
        for (const char c : value) {
            result = result * 10 + (c - '0');
        }
        return result;
    }
    return NDcsFieldValue::FromView(value).GetInt();
}

// Hands the values of a record line to `take`, in order, up to the first
// value that is empty or unknown: the values a record decoded from the line
// holds while HasValue is true. A trace holds hundreds of such lines, so the
// line is cut up in place instead of being decoded into a record.
template <class Take>
void ForEachLeadingValue(const std::string& text, Take&& take)
{
    if (text.find(NDcsRecord::mLabelSeparator) == std::string::npos) {
        return; // a label alone: no values
    }
    const std::string_view line = TrimBlanks(text);
    const std::string_view values = TrimBlanks(line.substr(line.find(NDcsRecord::mLabelSeparator) + 1));
    const auto lastField = values.find_last_not_of(NDcsRecord::mFieldSeparator);
    if (lastField == std::string_view::npos) {
        return; // the only value is empty
    }
    const std::string_view fields = values.substr(0, lastField + 1);
    std::string_view::size_type start = 0;
    while (true) {
        const auto next = fields.find(NDcsRecord::mFieldSeparator, start);
        const std::string_view field =
            TrimBlanks(fields.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start));
        std::string_view::size_type from = 0;
        while (true) {
            const auto comma = field.find(NDcsRecord::mCodeSeparator, from);
            const std::string_view value =
                TrimBlanks(field.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
            if (value.empty() || value == NDcsFieldValue::mUnknownData) {
                return;
            }
            take(value);
            if (comma == std::string_view::npos) {
                break;
            }
            from = comma + 1;
        }
        if (next == std::string_view::npos) {
            return;
        }
        start = next + 1;
    }
}

} // namespace

NDcsRecordTRCFMT_Language::NDcsRecordTRCFMT_Language() : NUtils::NWLanguageDefinition("NDcs", "NDcsRecordTRCFMT")
{
    LoadText();
}

void NDcsRecordTRCFMT_Language::DefineText()
{
    SetText("ERR_TRACE_POINT_COUNT", "The trace announces a number of points that is negative or too large.");
    SetText("ERR_TRACE_DATA_TOO_SHORT", "The trace holds fewer radii than the number of points it announces.");
    SetText("ERR_TRACE_DATA_TOO_LONG", "The host's trace holds more points (%INT_A%) than it announces (%INT_B%).");
    SetText("ERR_TRACE_FORMAT_NOT_READ", "The host sent the trace in format %INT_A%, which this machine does not "
                                         "read: send it in format 1, 2, 3 or 4.");
}

// ---- NDcsRecordRA

NDcsRecordRA::NDcsRecordRA(const std::string& text) : NDcsRecordNonChiral(NDcsFieldValue::FIELD_DECIMAL, text) {}

NDcsRecordRA::NDcsRecordRA(const std::string& label, unsigned count, const int* values)
    : NDcsRecordNonChiral(NDcsFieldValue::FIELD_DECIMAL, label)
{
    for (unsigned i = 0; i < count && values; ++i) {
        auto value = std::make_unique<NDcsFieldValue>();
        value->Set(values[i]);
        AddValue(std::move(value));
    }
    mLine = ToString();
}

NDcsRecordRA::NDcsRecordRA(const std::string& label, unsigned count, unsigned first, const NJob::NShape* outline)
    : NDcsRecordNonChiral(NDcsFieldValue::FIELD_DECIMAL, label)
{
    const bool radius = IsRadiusLabel(label);
    if (outline && (radius || IsAngleLabel(label))) {
        for (unsigned i = first; i < first + count; ++i) {
            const NJob::NShapePoint point = (*outline)[static_cast<int>(i)];
            auto value = std::make_unique<NDcsFieldValue>();
            value->Set(ToHundredths(radius ? point.R.GetValue() : point.A.GetDegrees()));
            AddValue(std::move(value));
        }
    }
    mLine = ToString();
}

NDcsRecordRA::NDcsRecordRA(const std::string& label, const NJob::NShape* outline, int format)
    : NDcsRecordNonChiral(NDcsFieldValue::FIELD_DECIMAL, label)
{
    const bool radius = IsRadiusLabel(label);
    std::vector<short> values;
    if (outline) {
        values.reserve(static_cast<std::size_t>(outline->GetNumPoints()));
        for (int i = 0; i < outline->GetNumPoints(); ++i) {
            const NJob::NShapePoint point = (*outline)[i];
            const int hundredths = ToHundredths(radius ? point.R.GetValue() : point.A.GetDegrees());
            // Kept in 16 bits: a value beyond them is carried modulo 65536.
            values.push_back(static_cast<short>(static_cast<std::uint16_t>(hundredths & 0xFFFF)));
        }
    }
    NDcsBinaryTrace codec;
    const std::string data = ConvertVectorToString(codec.ConvertToBinaryData(values, format));
    mBinary = true;
    AddValue(std::make_unique<NDcsFieldValue>(data));
    const std::string label0 = GetLabel() ? GetLabel()->GetRaw() : label;
    mLine = label0 + mLabelSeparator + data;
    NLog::Log("NDcsRecordRA", NLog::LOG_DCS, NLog::LEVEL_DBG, "%s=%s", radius ? "R" : "A",
              NLog::GetCStyleSafeString(data, false).c_str());
}

std::string NDcsRecordRA::ToString() const
{
    // The data may begin or end with blanks or hold ';' and ',' bytes: it is
    // written as built, not from the trimmed and split field values.
    if (mBinary) {
        return mLine;
    }
    return NDcsRecordNonChiral::ToString();
}

bool NDcsRecordRA::IsRadiusLabel(const std::string& label)
{
    return label == "R" || label == "S" || label == "_S";
}

bool NDcsRecordRA::IsAngleLabel(const std::string& label)
{
    return label == "A" || label == "SA" || label == "_SA";
}

int NDcsRecordRA::ToHundredths(double value)
{
    return static_cast<int>(100.0 * value + 0.5);
}

std::vector<unsigned char> NDcsRecordRA::ConvertStringToVector(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

std::string NDcsRecordRA::ConvertVectorToString(const std::vector<unsigned char>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::vector<unsigned char> NDcsRecordRA::RemoveEscapeCharacters(const std::string& data)
{
    std::vector<unsigned char> out;
    out.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (byte == 0x1B) {
            if (i + 1 >= data.size()) {
                break;
            }
            out.push_back(static_cast<unsigned char>(static_cast<unsigned char>(data[++i]) & 0x7F));
        } else if (byte == '\r' || byte == '\n') {
            break;
        } else {
            out.push_back(byte);
        }
    }
    return out;
}

// ---- NDcsRecordTRCFMT

NDcsRecordTRCFMT::NDcsRecordTRCFMT(const std::string& label)
    : NDcsRecordNonChiral(NDcsFieldValue::FIELD_DECIMAL, label)
{
}

NDcsRecordTRCFMT::NDcsRecordTRCFMT(const std::string& label, NTraceFormat format, const std::string& side,
                                   const std::string& fifth, unsigned points, const std::string& spacing)
    : NDcsRecordNonChiral(NDcsFieldValue::FIELD_DECIMAL, label)
{
    const bool known = format >= TRACE_FORMAT_TEXT && format <= TRACE_FORMAT_PACKED;
    for (const std::string& text : {std::to_string(known ? static_cast<unsigned>(format) : 1u),
                                    std::to_string(points), spacing, side, fifth}) {
        AddValue(std::make_unique<NDcsFieldValue>(text));
    }
    mLine = ToString();
}

void NDcsRecordTRCFMT::GetRadiusAndAngleLabels(std::string* radius, std::string* angle) const
{
    const std::string label = GetLabel() ? GetLabel()->Get() : std::string();
    for (const auto& labels : kTraceLabels) {
        if (label == labels.format) {
            if (radius) {
                *radius = labels.radius;
            }
            if (angle) {
                *angle = labels.angle;
            }
            return;
        }
    }
}

void NDcsRecordTRCFMT::Parse(NDcsPacket* packet, const void* right, const void* left, NTraceFormat format)
{
    const auto* rightShape = static_cast<const NJob::NShape*>(right);
    const auto* leftShape = static_cast<const NJob::NShape*>(left);
    if (rightShape && rightShape->GetNumPoints() > 0) {
        FormatShapeData(packet, rightShape, "R", format);
    }
    if (leftShape && leftShape != rightShape && leftShape->GetNumPoints() > 0) {
        FormatShapeData(packet, leftShape, "L", format);
    }
}

void NDcsRecordTRCFMT::FormatShapeData(NDcsPacket* packet, const NJob::NShape* outline, const char* side,
                                       NTraceFormat format)
{
    std::string radiusLabel;
    std::string angleLabel;
    GetRadiusAndAngleLabels(&radiusLabel, &angleLabel);
    const bool even = outline->IsEvenlySpaced();
    const std::string spacing = even ? "E" : outline->HasSwitchBack() ? "C" : "U";
    const auto n = static_cast<unsigned>(outline->GetNumPoints());
    const std::string label = GetLabel() ? GetLabel()->GetRaw() : std::string();
    packet->addRecord(std::make_unique<NDcsRecordTRCFMT>(label, format, side, "F", n, spacing));

    if (format == TRACE_FORMAT_TEXT) {
        for (const std::string* recordLabel : {&radiusLabel, &angleLabel}) {
            if (recordLabel == &angleLabel && even) {
                break;
            }
            for (unsigned i = 0; i < n; i += kTextValuesPerRecord) {
                packet->addRecord(
                    std::make_unique<NDcsRecordRA>(*recordLabel, std::min(kTextValuesPerRecord, n - i), i, outline));
            }
        }
        return;
    }
    packet->addRecord(std::make_unique<NDcsRecordRA>(radiusLabel, outline, static_cast<int>(format)));
    if (!even) {
        packet->addRecord(std::make_unique<NDcsRecordRA>(angleLabel, outline, static_cast<int>(format)));
    }
}

// One trace block of a packet: its format record and the radius and angle
// records right behind it.
struct NDcsRecordTRCFMT::NTraceBlock {
    NDcsRecord* format = nullptr;
    unsigned formatNumber = 0;
    std::vector<NDcsRecord*> radii;
    std::vector<NDcsRecord*> angles;
};

namespace {

// The records of `label` (exact label text) from `k` on; returns the index
// behind them.
std::size_t Run(const std::vector<std::unique_ptr<NDcsRecord>>& records, std::size_t k, const std::string& label,
                std::vector<NDcsRecord*>& run)
{
    while (k < records.size() && records[k]->GetLabel() && records[k]->GetLabel()->Get() == label) {
        run.push_back(records[k].get());
        ++k;
    }
    return k;
}

} // namespace

struct NDcsRecordTRCFMT::NTraceValues {
    NJob::NShape* outline = nullptr;
    bool setsCount = false;
    int points = 0;
    bool binaryRadii = false;
    std::vector<double> radii; // mm, from point 0 on
    bool binaryAngles = false;
    std::vector<double> angles; // degrees, from point 0 on
};

void NDcsRecordTRCFMT::Parse(NDcsPacket* packet, void* right, void* left, NUtils::NBoolParam* rightRead,
                             NUtils::NBoolParam* leftRead)
{
    mRight = static_cast<NJob::NShape*>(right);
    mLeft = static_cast<NJob::NShape*>(left);
    mRightRead = false;
    mLeftRead = false;
    mSide = 'N';
    const std::string label = GetLabel() ? GetLabel()->Get() : std::string();
    std::string radiusLabel;
    std::string angleLabel;
    GetRadiusAndAngleLabels(&radiusLabel, &angleLabel);

    // The blocks, in one pass over the packet. A format record whose format
    // is absent or 0 is passed over; its radius and angle records are
    // passed over with it.
    const auto& records = packet->GetRecords();
    std::vector<NTraceBlock> blocks;
    for (std::size_t k = 0; k < records.size(); ++k) {
        NDcsRecord* record = records[k].get();
        if (!record->GetLabel() || !record->GetLabel()->Is(label) || !record->HasValue(0)) {
            continue;
        }
        const int format = record->GetValue(0)->GetInt();
        if (format == 0) {
            continue;
        }
        NTraceBlock block;
        block.format = record;
        block.formatNumber = static_cast<unsigned>(format);
        std::size_t next = Run(records, k + 1, radiusLabel, block.radii);
        next = Run(records, next, angleLabel, block.angles);
        blocks.push_back(std::move(block));
        mCurrent = records[next - 1].get();
        k = next - 1;
    }

    // A packet holds one trace per side; of repeated blocks for one side the
    // last one counts, and only that one is read.
    const NTraceBlock* chosen[2] = {nullptr, nullptr};
    for (const NTraceBlock& block : blocks) {
        mCurrent = block.format;
        if (ParseTrcfmt()) {
            chosen[mSide == 'R' ? 0 : 1] = &block;
        }
    }

    // Every value is read and checked before any outline changes: a block
    // that fails leaves both outlines as they were.
    std::vector<NTraceValues> read;
    for (const NTraceBlock& block : blocks) {
        for (int side = 0; side < 2; ++side) {
            if (chosen[side] == &block) {
                read.push_back(ReadBlock(block, side == 0 ? mRight : mLeft));
            }
        }
    }
    for (const NTraceValues& values : read) {
        WriteBlock(values, radiusLabel == "R");
    }

    if (rightRead && mRight && mRight->GetNumPoints() > 0) {
        rightRead->SetValue(true);
    }
    if (leftRead && mLeft && mLeft->GetNumPoints() > 0) {
        leftRead->SetValue(true);
    }

    const NAngle axis(90.0, NAngle::DEGREES);
    if (mRightRead && mRight && mLeft && mLeft->GetNumPoints() == 0) {
        *mLeft = *mRight;
        mLeft->FlipPoints(axis);
    } else if (mLeftRead && mRight && mLeft && mRight->GetNumPoints() == 0) {
        *mRight = *mLeft;
        mRight->FlipPoints(axis);
    }
}

NDcsRecordTRCFMT::NTraceValues NDcsRecordTRCFMT::ReadBlock(const NTraceBlock& block, NJob::NShape* outline) const
{
    if (block.formatNumber < TRACE_FORMAT_TEXT || block.formatNumber > TRACE_FORMAT_PACKED) {
        FailTraceFormat(static_cast<int>(block.formatNumber));
    }
    NTraceValues values;
    values.outline = outline;
    const std::string label = GetLabel() ? GetLabel()->Get() : std::string();
    NDcsRecordTRCFMT format(label);
    format.DecodeLine(block.format->mLine);
    values.setsCount = true;
    for (unsigned i = 0; i < 5; ++i) {
        values.setsCount = values.setsCount && format.HasValue(i);
    }
    if (values.setsCount) {
        values.points = format.GetValue(1)->GetInt();
        if (values.points < 0 || values.points > mMaxTracePoints) {
            FailTrace("ERR_TRACE_POINT_COUNT");
        }
    } else {
        // Without a point count the values fill the points the outline has.
        values.points = outline->GetNumPoints();
    }
    const int n = values.points;
    const unsigned formatNumber = block.formatNumber;

    // Text values go to the points in order, each record after the one
    // before. Values beyond an announced count are counted (the error names
    // how many the trace holds) but not kept; without a count, a value
    // beyond the outline's last point is an error of the outline's.
    auto readText = [&](const std::vector<NDcsRecord*>& run, std::vector<double>& out) {
        std::size_t held = 0;
        for (const NDcsRecord* record : run) {
            ForEachLeadingValue(record->mLine, [&](std::string_view value) {
                ++held;
                if (out.size() >= static_cast<std::size_t>(n)) {
                    if (values.setsCount) {
                        return;
                    }
                    throw NUtils::NWException(outline->GetStringID("ERR_SHAPE_POINT_OUT_OF_RANGE"));
                }
                out.push_back(IntOf(value) / 100.0);
            });
        }
        if (held > static_cast<std::size_t>(n)) {
            FailTraceTooLong(held, n);
        }
    };
    // Binary data always fills the points from the first one on, so the
    // last record of a run is what stays; each is decoded all the same.
    auto readBinary = [&](const std::vector<NDcsRecord*>& run, std::vector<double>& out) {
        for (const NDcsRecord* record : run) {
            std::vector<double> decoded = DecodeBinary(record->mLine, mLabelSeparator, formatNumber, n);
            for (double& v : decoded) {
                v /= 100.0;
            }
            out = std::move(decoded);
        }
    };

    if (formatNumber == TRACE_FORMAT_TEXT) {
        readText(block.radii, values.radii);
        readText(block.angles, values.angles);
    } else {
        values.binaryRadii = !block.radii.empty();
        values.binaryAngles = !block.angles.empty();
        readBinary(block.radii, values.radii);
        readBinary(block.angles, values.angles);
    }
    // An announced point count is bounded by what the block holds: the
    // outline is never built bigger than its radii.
    if (values.setsCount && values.radii.size() < static_cast<std::size_t>(n)) {
        if (formatNumber == TRACE_FORMAT_TEXT) {
            FailTrace("ERR_TRACE_DATA_TOO_SHORT");
        }
        FailBinaryTrace("ERR_TRACE_DATA_TOO_SHORT");
    }
    return values;
}

void NDcsRecordTRCFMT::WriteBlock(const NTraceValues& values, bool checkRadii)
{
    NJob::NShape* outline = values.outline;
    const auto lock = outline->LockPoints();
    if (values.setsCount) {
        outline->NumPoints.SetValue(values.points);
        outline->AllocateStorage();
    }
    const std::vector<NJob::NShapePoint*> points = outline->GetPoints();
    const int n = static_cast<int>(points.size());
    const bool evenlySpaced = values.angles.empty() && !values.binaryAngles;
    const std::size_t angleCount = evenlySpaced ? static_cast<std::size_t>(n) : values.angles.size();
    auto angleOf = [&](std::size_t i) { return evenlySpaced ? static_cast<int>(i) * 360.0 / n : values.angles[i]; };

    // A point works out its position again on each change of R and of A.
    // When the angle written below moves too, the position worked out from
    // the new radius and the old angle is thrown away at once: the radius is
    // written without it and the angle's turn works out the position from
    // both new values. The change flags of X and Y are then set as the
    // position in between would have left them.
    struct Skipped {
        bool merged = false;
        bool between = false; // the radius's turn would have moved the position
        double x = 0.0, y = 0.0;
        bool xChanged = false, yChanged = false;
        void* xUpdater = nullptr;
        void* yUpdater = nullptr;
    };
    std::vector<Skipped> skipped(std::min(values.radii.size(), static_cast<std::size_t>(n)));
    for (std::size_t i = 0; i < skipped.size(); ++i) {
        NJob::NShapePoint& point = *points[i];
        const double radius = values.radii[i];
        if (i < angleCount && CanMergeTurns(point, *outline) &&
            WillNotify(point.A, NAngle(angleOf(i), NAngle::DEGREES).GetRadians())) {
            Skipped& s = skipped[i];
            s.merged = true;
            s.between = WillNotify(point.R, radius);
            s.x = point.X.GetRawValue();
            s.y = point.Y.GetRawValue();
            s.xChanged = point.X.HasChanged();
            s.yChanged = point.Y.HasChanged();
            s.xUpdater = point.X.GetLastUpdater();
            s.yUpdater = point.Y.GetLastUpdater();
            point.R.SetValue(radius, false, nullptr, false, true);
            if (s.between) {
                // As the radius's own notification would have left it.
                point.R.SetChanged(false, nullptr);
            }
        } else {
            point.R.SetValue(radius);
        }
    }
    if (checkRadii) {
        for (int i = 0; i < n; ++i) {
            outline->CheckAndSetPointRadiusInvalid(i);
        }
    }
    for (std::size_t i = 0; i < angleCount && static_cast<int>(i) < n; ++i) {
        NJob::NShapePoint& point = *points[i];
        if (i >= skipped.size() || !skipped[i].merged) {
            point.A.SetDegrees(angleOf(i));
            continue;
        }
        const Skipped& s = skipped[i];
        double xBetween = s.x;
        double yBetween = s.y;
        if (s.between) {
            const double r = point.R.GetRawValue();
            const double a = point.A.GetRadians();
            xBetween = r * std::cos(a);
            yBetween = r * std::sin(a);
        }
        point.A.SetDegrees(angleOf(i));
        const bool xMoved = WillNotify(point.X, xBetween) || std::fabs(s.x - xBetween) > 1e-6;
        const bool yMoved = WillNotify(point.Y, yBetween) || std::fabs(s.y - yBetween) > 1e-6;
        point.X.SetChanged(xMoved || s.xChanged, xMoved ? nullptr : s.xUpdater);
        point.Y.SetChanged(yMoved || s.yChanged, yMoved ? nullptr : s.yUpdater);
    }
}

NJob::NShape* NDcsRecordTRCFMT::ParseTrcfmt()
{
    if (mCurrent->GetNumberOfValue() < 4) {
        return nullptr;
    }
    const std::string side = mCurrent->GetValue(3)->Get();
    if (side == "R" || side == "B") {
        mSide = 'R';
        mRightRead = true;
        return mRight;
    }
    if (side == "L") {
        mSide = 'L';
        mLeftRead = true;
        return mLeft;
    }
    return nullptr;
}
