#include "dcs/protocol/records/NDcsRecordTRCFMT.h"

#include "dcs/protocol/NDcsBinaryTrace.h"
#include "dcs/protocol/NDcsPacket.h"
#include "job/outline/NShape.h"
#include "nutils/geometry/NAngle.h"
#include "nutils/param/NBoolParam.h"
#include "nutils/thread/NLog.h"
#include "nutils/text/NWException.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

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

[[noreturn]] void FailTrace(const char* key)
{
    const NDcsRecordTRCFMT_Language texts;
    const NUtils::NWLanguage language(texts.GetClassID());
    throw NUtils::NWException(&language, key);
}

} // namespace

NDcsRecordTRCFMT_Language::NDcsRecordTRCFMT_Language() : NUtils::NWLanguageDefinition("NDcs", "NDcsRecordTRCFMT")
{
    LoadText();
}

void NDcsRecordTRCFMT_Language::DefineText()
{
    SetText("ERR_TRACE_POINT_COUNT", "The trace announces a number of points that is negative or too large.");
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

unsigned NDcsRecordRA::Parse(const std::string& label, unsigned index, NJob::NShape* outline, unsigned format)
{
    if (format == NDcsRecordTRCFMT::TRACE_FORMAT_TEXT) {
        const bool radius = IsRadiusLabel(label);
        if (!radius && !IsAngleLabel(label)) {
            return index;
        }
        for (unsigned k = 0; HasValue(k); ++k, ++index) {
            NJob::NShapePoint& point = (*outline)[static_cast<int>(index)];
            const double value = GetValue(k)->GetInt() / 100.0;
            if (radius) {
                point.R.SetValue(value);
            } else {
                point.A.SetDegrees(value);
            }
        }
        return index;
    }
    ParseBinaryTrace(label, index, outline, format);
    return index + 1;
}

void NDcsRecordRA::ParseBinaryTrace(const std::string& label, unsigned, NJob::NShape* outline, unsigned format)
{
    const auto separator = mLine.find(mLabelSeparator);
    const std::string data = separator == std::string::npos ? std::string() : mLine.substr(separator + 1);
    // Sized to the record: the decoder refuses data that cannot fill the outline.
    const std::vector<unsigned char> bytes = RemoveEscapeCharacters(data);
    const int n = outline->GetNumPoints();
    std::vector<double> values;
    NDcsBinaryTrace codec;
    switch (format) {
    case NDcsRecordTRCFMT::TRACE_FORMAT_ABSOLUTE:
        values.assign(static_cast<std::size_t>(n), 0.0);
        codec.ExtractAbsoluteBinaryData(&values, bytes.data(), bytes.size(), n);
        break;
    case NDcsRecordTRCFMT::TRACE_FORMAT_PACKED:
        values.assign(static_cast<std::size_t>(n), 0.0);
        codec.ExtractPackedBinaryData(&values, bytes.data(), bytes.size(), n);
        break;
    case NDcsRecordTRCFMT::TRACE_FORMAT_DIFFERENTIAL:
        codec.ExtractBinaryDifferential(&values, bytes.data(), bytes.size(), n);
        break;
    default:
        break;
    }
    const bool radius = IsRadiusLabel(label);
    for (int i = 0; i < n; ++i) {
        // No values for an unknown format: the first point raises out_of_range.
        const double value = values.at(static_cast<std::size_t>(i)) / 100.0;
        NJob::NShapePoint& point = (*outline)[i];
        if (radius) {
            point.R.SetValue(value);
        } else {
            point.A.SetDegrees(value);
        }
    }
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

    mCurrent = packet->findRecord(label);
    while (mCurrent) {
        if (mCurrent->HasValue(0)) {
            const int format = mCurrent->GetValue(0)->GetInt();
            if (format != 0) {
                NJob::NShape* outline = ParseTrcfmt();
                ParseR(packet, outline, radiusLabel, static_cast<unsigned>(format));
                ParseA(packet, outline, angleLabel, static_cast<unsigned>(format));
            }
        }
        mCurrent = packet->findRecord(label, mCurrent);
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

NJob::NShape* NDcsRecordTRCFMT::ParseTrcfmt()
{
    const std::string label = GetLabel() ? GetLabel()->Get() : std::string();
    NDcsRecordTRCFMT format(label);
    format.DecodeLine(mCurrent->mLine);
    if (mCurrent->GetNumberOfValue() < 4) {
        return nullptr;
    }
    const std::string side = mCurrent->GetValue(3)->Get();
    NJob::NShape* outline = nullptr;
    if (side == "R" || side == "B") {
        mSide = 'R';
        outline = mRight;
        mRightRead = true;
    } else if (side == "L") {
        mSide = 'L';
        outline = mLeft;
        mLeftRead = true;
    }
    if (outline) {
        format.Parse(outline);
    }
    return outline;
}

void NDcsRecordTRCFMT::Parse(NJob::NShape* outline)
{
    for (unsigned i = 0; i < 5; ++i) {
        if (!HasValue(i)) {
            return;
        }
    }
    const int count = GetValue(1)->GetInt();
    if (count < 0 || count > mMaxTracePoints) {
        FailTrace("ERR_TRACE_POINT_COUNT");
    }
    outline->NumPoints.SetValue(count);
    outline->AllocateStorage();
}

unsigned NDcsRecordTRCFMT::ParseRecords(NDcsPacket* packet, NJob::NShape* outline, const std::string& label,
                                        unsigned format)
{
    unsigned index = 0;
    NDcsRecord* record = packet->findNextRecord(label, mCurrent);
    while (record) {
        if (outline) {
            NDcsRecordRA ra(record->mLine);
            index = ra.Parse(label, index, outline, format);
        }
        mCurrent = record;
        record = packet->findNextRecord(label, record);
    }
    return index;
}

void NDcsRecordTRCFMT::ParseR(NDcsPacket* packet, NJob::NShape* outline, const std::string& label, unsigned format)
{
    ParseRecords(packet, outline, label, format);
    if (label == "R" && outline) {
        for (int i = 0; i < outline->GetNumPoints(); ++i) {
            outline->CheckAndSetPointRadiusInvalid(i);
        }
    }
}

void NDcsRecordTRCFMT::ParseA(NDcsPacket* packet, NJob::NShape* outline, const std::string& label, unsigned format)
{
    const unsigned index = ParseRecords(packet, outline, label, format);
    if (index == 0 && outline) {
        const int n = outline->GetNumPoints();
        for (int i = 0; i < n; ++i) {
            (*outline)[i].A.SetDegrees(i * 360.0 / n);
        }
    }
}
